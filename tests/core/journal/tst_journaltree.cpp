/*
 * Tests how a JournalTree is built from MAGS and CONFORMS, and the helpers around it. These are
 * permission-text resolution and inheritance, journal sign pictures read from the SIGN column or
 * from files, path searches over the tree, the item model that exposes the tree to views, and
 * writing full descriptions back. The loader test stores rows in a chosen order, loads them, and
 * compares a one-line dump of every node. It then checks icons and pictures, a second load and a
 * failed load. The model test keeps QAbstractItemModelTester and signal spies attached while the
 * tree changes underneath, so every tree edit must reach the model as the matching signal.
 */
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Encodes a solid-colour image as BMP bytes, for the SIGN column and for the file-conversion test.
QByteArray bmpBytes(int width, int height, QRgb colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// An absent extension table or picture is passed as a null QVariant and so stored as NULL.
bool addMags(Connection &c,
             const QString &path,
             const QString &name,
             const QString &fullDescription,
             const QVariant &extTable = QVariant(),
             const QVariant &sign = QVariant())
{
    return run(c,
               QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE, "
                              "SIGN) VALUES (?, ?, ?, ?, ?)"),
               {path, name, fullDescription, extTable, sign});
}

// A null text stores NULL permissions, which the loader then leaves out.
bool addRights(Connection &c, const QString &path, const QString &field, const QVariant &text)
{
    return run(
        c,
        QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES (?, ?, ?)"),
        {path, field, text});
}

/// path -> "name|full description|table|permissions" of every node, in
/// traversal order, with the level as indentation.
QStringList dump(const JournalTree &tree)
{
    QStringList out;
    tree.forEach([&out](JournalNode *n) {
        // Two blanks of indent per level. Fields are joined with '|', and an empty table or
        // permission set leaves an empty field.
        out << QString(n->level() * 2, QLatin1Char(' ')) + n->info.FullPath + QLatin1Char('|')
                   + n->text + QLatin1Char('|') + n->info.FullDescription + QLatin1Char('|')
                   + n->info.ExtTable + QLatin1Char('|') + n->info.Permissions;
    });
    return out;
}

} // namespace

class TestJournalTree : public QObject
{
    Q_OBJECT
private slots:
    // The rows show the order in which a value is chosen: the U-1 line first, then G0, then ALL,
    // whatever the line order. A user line with an empty value falls through to the next key.
    // Other users' and groups' lines are ignored, names match without case, the first line of a
    // name wins, and the value is everything after the first '='. Lines may end in CRLF or in LF
    // alone.
    void permissions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("resolved");
        QTest::addRow("group before all") << "G0=r\r\nALL=rw"
                                          << "r";
        QTest::addRow("empty user value falls through") << "U-1=\r\nALL=rw"
                                                        << "rw";
        QTest::addRow("user first") << "ALL=r\r\nG0=rw\r\nU-1=w"
                                    << "w";
        QTest::addRow("keys without case") << "all=r"
                                           << "r";
        QTest::addRow("other users ignored") << "U1=rw\nG5=r"
                                             << "";
        QTest::addRow("first line of a name counts") << "ALL=r\nALL=rw"
                                                     << "r";
        QTest::addRow("value keeps equals signs") << "ALL=r(1=2)"
                                                  << "r(1=2)";
        QTest::addRow("empty text") << ""
                                    << "";
    }
    void permissions()
    {
        QFETCH(QString, text);
        QFETCH(QString, resolved);
        QCOMPARE(resolvePermission(text), resolved);
    }

    // The child's lines come first, then the parent's names the child lacks, each line ending in
    // CRLF. Child "X=w" over parent "X=r\r\nY=rw" gives "X=w\r\nY=rw\r\n". Lowercase "x=w" hides
    // the parent's "X", so names are compared without case.
    void inheritance()
    {
        QCOMPARE(inheritPermissions(QString(), QStringLiteral("X=r\r\n")),
                 QStringLiteral("X=r\r\n"));
        QCOMPARE(inheritPermissions(QStringLiteral("X=w\r\n"), QStringLiteral("X=r\r\nY=rw\r\n")),
                 QStringLiteral("X=w\r\nY=rw\r\n"));
        QCOMPARE(inheritPermissions(QStringLiteral("x=w\r\n"), QStringLiteral("X=r\r\n")),
                 QStringLiteral("x=w\r\n"));
        // A name without a value takes the parent's; the parent's first line of a name counts.
        QCOMPARE(inheritPermissions(QStringLiteral("X=\nZ=w"), QStringLiteral("X=r\r\nX=rw\r\n")),
                 QStringLiteral("X=r\r\nZ=w\r\n"));
        // With no parent text, the child's lines are returned as they are.
        QCOMPARE(inheritPermissions(QStringLiteral("A=r\r\n"), QString()),
                 QStringLiteral("A=r\r\n"));
        // Names of the parent met again in another case count as the same
        // name: its first line decides, also when its value is empty.
        QCOMPARE(inheritPermissions(QString(), QStringLiteral("x=r\r\nX=w")),
                 QStringLiteral("x=r\r\n"));
        QCOMPARE(inheritPermissions(QStringLiteral("A=\r\n"), QStringLiteral("a=\r\nA=r\r\n")),
                 QStringLiteral("A=\r\n"));
    }

    void loader_data() { testsupport::addServerRows(); }
    void loader()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        const QString j = QStringLiteral(u"Журнал");
        // The stored descriptions only give the order here (ASCII, so both
        // servers sort them alike); the loader builds the shown ones from the
        // names, and takes a nested journal's table from its parent.
        QVERIFY(addMags(c,
                        QStringLiteral("A`"),
                        j,
                        QStringLiteral("1`"),
                        QStringLiteral("EXTA"),
                        bmpBytes(40, 20, qRgb(255, 0, 0))));
        // A`B`'s own OTHER table is ignored; the dump shows the EXTA inherited from A`.
        QVERIFY(addMags(c,
                        QStringLiteral("A`B`"),
                        QStringLiteral(u"Смена"),
                        QStringLiteral("1`1 old"),
                        QStringLiteral("OTHER")));
        // C has a picture of its own, but only pictures of top-level journals are read, so its
        // stateIndex stays -1.
        QVERIFY(addMags(c,
                        QStringLiteral("A`B`C`"),
                        QStringLiteral(u"Бригада"),
                        QStringLiteral("1`1 old`2"),
                        QVariant(),
                        bmpBytes(4, 4, qRgb(0, 0, 255))));
        QVERIFY(addMags(c, QStringLiteral("A`D`"), QStringLiteral(u"ал"), QStringLiteral("1`3")));
        // A row whose parent row comes later in the order becomes top level;
        // a damaged picture shows none.
        QVERIFY(addMags(
            c, QStringLiteral("Q`R`"), QStringLiteral("Orphan"), QStringLiteral("2 orphan")));
        QVERIFY(addMags(c, QStringLiteral("Q`"), QStringLiteral("Queue"), QStringLiteral("3")));
        // Z` has bytes that start like a BMP but cannot be decoded.
        QVERIFY(addMags(c,
                        QStringLiteral("Z`"),
                        QStringLiteral("Zeta"),
                        QStringLiteral("4"),
                        QVariant(),
                        QByteArray("BM\x01\x02garbage")));

        // Only A`'s X, Y and V survive, as r, rw and w. X resolves through G0, Y's empty U-1 falls
        // through to ALL, and N has no text, so it is left out.
        QVERIFY(addRights(
            c, QStringLiteral("A`"), QStringLiteral("X"), QStringLiteral("G0=r\r\nALL=rw")));
        QVERIFY(addRights(
            c, QStringLiteral("A`"), QStringLiteral("Y"), QStringLiteral("U-1=\r\nALL=rw")));
        QVERIFY(addRights(c, QStringLiteral("A`"), QStringLiteral("N"), QVariant()));
        // A`B`'s Z line names another user and resolves to nothing, so Z is left out. Y=r replaces
        // A`'s Y, and X and V come from A`.
        QVERIFY(addRights(c, QStringLiteral("A`B`"), QStringLiteral("Y"), QStringLiteral("ALL=r")));
        QVERIFY(addRights(c, QStringLiteral("A`B`"), QStringLiteral("Z"), QStringLiteral("U7=w")));
        QVERIFY(
            addRights(c, QStringLiteral("A`B`C`"), QStringLiteral("W"), QStringLiteral("G0=w")));
        // Rows of a journal need not follow one another; a stored path may
        // keep its trailing blanks.
        QVERIFY(addRights(c, QStringLiteral("A`"), QStringLiteral("V"), QStringLiteral("ALL=w")));
        QVERIFY(
            addRights(c, QStringLiteral("A`D` "), QStringLiteral("U"), QStringLiteral("all=x")));

        // The list starts with one extra image, which the load is expected to clear before adding
        // pictures.
        JournalTree tree;
        JournalSigns images;
        images.append(QImage(1, 1, QImage::Format_ARGB32)); // placeholder, removed
        QVERIFY2(LoadJournalTree(tree, c, images).ok(), "load failed");

        // Per journal, the load order follows the stored descriptions: "1`", "1`1 old", "1`1
        // old`2", "1`3", "2 orphan", "3", "4". Each node's own resolved lines come first, then the
        // inherited ones. C gets W=w plus everything B ends with. D`'s rights row is stored as
        // "A`D` " with a trailing blank and still matches, so it gets U=x from "all=x".
        const QStringList expected {
            QStringLiteral("A`|") + j + QStringLiteral("|") + j
                + QStringLiteral("`|EXTA|X=r\r\nY=rw\r\nV=w\r\n"),
            QStringLiteral("  A`B`|") + QStringLiteral(u"Смена|") + j
                + QStringLiteral(u"`Смена`|EXTA|") + QStringLiteral("Y=r\r\nX=r\r\nV=w\r\n"),
            QStringLiteral("    A`B`C`|") + QStringLiteral(u"Бригада|") + j
                + QStringLiteral(u"`Смена`Бригада`|EXTA|")
                + QStringLiteral("W=w\r\nY=r\r\nX=r\r\nV=w\r\n"),
            QStringLiteral("  A`D`|") + QStringLiteral(u"ал|") + j + QStringLiteral(u"`ал`|EXTA|")
                + QStringLiteral("U=x\r\nX=r\r\nY=rw\r\nV=w\r\n"),
            QStringLiteral("Q`R`|Orphan|Orphan`||"),
            QStringLiteral("Q`|Queue|Queue`||"),
            QStringLiteral("Z`|Zeta|Zeta`||"),
        };
        QCOMPARE(dump(tree), expected);

        // Icons and pictures: the pictures of top-level journals enter the
        // list (a nested journal's is not read); a damaged one gets no state
        // image.
        JournalNode *a = tree.firstNode();
        // D` has no children, so it gets the leaf icon even though it sits at the same level as
        // the branch B.
        QCOMPARE(a->imageIndex, int(kImageTopLevel));
        QCOMPARE(a->child(0)->imageIndex, int(kImageBranch));
        QCOMPARE(a->child(0)->child(0)->imageIndex, int(kImageLeaf));
        QCOMPARE(a->child(1)->imageIndex, int(kImageLeaf));
        // The top-level order is A`, Q`R`, Q`, Z`. Only A`'s picture enters the list, at index 0.
        // Q`R` has none, and Z`'s cannot be decoded.
        QCOMPARE(images.size(), 1);
        QCOMPARE(a->stateIndex, 0);
        QCOMPARE(tree.topLevelNode(1)->stateIndex, -1); // no picture
        QCOMPARE(tree.topLevelNode(3)->stateIndex, -1); // damaged
        QCOMPARE(a->child(0)->child(0)->stateIndex, -1);
        JournalTreeModel model(tree, &images);
        // StatePictureRole returns the list picture at the node's stateIndex, brought to a square
        // of kJournalSignSize.
        const auto shown = [&model](const JournalNode *n) {
            return model.indexFromNode(n).data(JournalTreeModel::StatePictureRole).value<QImage>();
        };
        const QImage sign = shown(a);
        QCOMPARE(sign.size(), QSize(kJournalSignSize, kJournalSignSize));
        QCOMPARE(sign.pixel(31, 0), qRgb(255, 0, 0)); // cut at 32 of 40, not scaled
        QCOMPARE(qAlpha(sign.pixel(0, 25)), 0); // extended below row 20
        QVERIFY(shown(tree.topLevelNode(3)).isNull());
        QVERIFY(shown(tree.topLevelNode(1)).isNull());
        // at() past the end returns a null image instead of failing.
        QVERIFY(images.at(1).isNull()); // out of range

        // A second load empties the tree first and drops the first picture;
        // the pictures of the run stay.
        QVERIFY(LoadJournalTree(tree, c, images).ok());
        // The second load gives the same seven nodes. The list holds only the picture read again
        // in this run, still the red one, at index 0.
        QCOMPARE(tree.nodeCount(), 7);
        QCOMPARE(images.size(), 1);
        QCOMPARE(tree.firstNode()->stateIndex, 0);
        QCOMPARE(images.at(0).pixel(0, 0), qRgb(255, 0, 0));

        // A failed load leaves no tree and adds no picture.
        QVERIFY(run(c, QStringLiteral("DROP TABLE MAGS")));
        QVERIFY(!LoadJournalTree(tree, c, images).ok());
        QCOMPARE(tree.nodeCount(), 0);
        QCOMPARE(images.size(), 0); // the first picture went, none came
    }

    // BMP input is returned unchanged, and other decodable formats are converted to BMP. Bytes
    // that only start like a BMP, and empty input, give an empty result. journalSignImage on a
    // truncated BMP gives a null image.
    void signFromFile()
    {
        const QByteArray bmp = bmpBytes(5, 3, qRgb(1, 2, 3));
        QCOMPARE(journalSignFromFile(bmp), bmp); // a BMP is kept byte for byte
        QImage img(6, 4, QImage::Format_ARGB32);
        img.fill(qRgb(9, 8, 7));
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        const QByteArray converted = journalSignFromFile(png);
        QVERIFY(converted.startsWith("BM"));
        const QImage back = QImage::fromData(converted, "BMP");
        QCOMPARE(back.size(), QSize(6, 4));
        QCOMPARE(back.pixel(5, 3), qRgb(9, 8, 7));
        QVERIFY(journalSignFromFile("BM not a picture").isEmpty());
        QVERIFY(journalSignFromFile(QByteArray()).isEmpty());
        QVERIFY(journalSignImage(bmp.left(20)).isNull()); // truncated: no picture, no error
    }

    // Builds two top-level journals with one child each: A`→A`B` and C`→C`D`. The traversal order
    // is A, B, C, D.
    void search()
    {
        JournalTree tree;
        JournalNode *a
            = tree.appendNode(nullptr,
                              QStringLiteral("A"),
                              TInfo {QStringLiteral("A`"), QStringLiteral("A`"), {}, {}});
        JournalNode *ab = tree.appendNode(
            a, QStringLiteral("B"), TInfo {QStringLiteral("A`B`"), QStringLiteral("A`B`"), {}, {}});
        JournalNode *c
            = tree.appendNode(nullptr,
                              QStringLiteral("C"),
                              TInfo {QStringLiteral("C`"), QStringLiteral("C`"), {}, {}});
        JournalNode *cd = tree.appendNode(
            c, QStringLiteral("D"), TInfo {QStringLiteral("C`D`"), QStringLiteral("C`D`"), {}, {}});
        // The search goes on past the start node's subtree.
        QCOMPARE(FindNodeByPath(ab, QStringLiteral("C`D`")), cd);
        QCOMPARE(FindNodeByPath(tree.firstNode(), QStringLiteral("A`B`")), ab);
        QCOMPARE(FindNodeByPath(cd, QStringLiteral("A`")), nullptr);
        QCOMPARE(FindNodeByPath(nullptr, QStringLiteral("A`")), nullptr);
        // FindAncestorOfPath returns the node among the start and its ancestors whose path the
        // given path starts with: A` for A`X`, A`B` itself for A`B`Y`. When no such node exists,
        // as for AB`, it returns null.
        QCOMPARE(FindAncestorOfPath(ab, QStringLiteral("A`X`")), a);
        QCOMPARE(FindAncestorOfPath(ab, QStringLiteral("A`B`Y`")), ab);
        QCOMPARE(FindAncestorOfPath(ab, QStringLiteral("AB`")), nullptr);
        QCOMPARE(RootPath(cd), QStringLiteral("C`"));
        QCOMPARE(RootPath(c), QStringLiteral("C`"));
        QVERIFY(a->contains(ab) && !a->contains(cd));
        QCOMPARE(cd->level(), 1);
        // next() is the successor in traversal order: from B's last position it moves on to the
        // next top-level node C, and it returns null after the last node.
        QCOMPARE(ab->next(), c);
        QCOMPARE(cd->next(), nullptr);
    }

    void model()
    {
        JournalTree tree;
        JournalSigns images;
        images.append(QImage(2, 2, QImage::Format_ARGB32));
        // The model reads the tree and the picture list without copying them. The tester checks
        // the model's consistency after every change that follows.
        JournalTreeModel model(tree, &images);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // The last argument gives A stateIndex 0, pointing at the 2×2 image. B and C get none.
        JournalNode *a = tree.appendNode(nullptr,
                                         QStringLiteral("A"),
                                         TInfo {QStringLiteral("A`"),
                                                QStringLiteral("Aa`"),
                                                QStringLiteral("T"),
                                                QStringLiteral("X=r\r\n")},
                                         0);
        JournalNode *b = tree.appendNode(
            a,
            QStringLiteral("B"),
            TInfo {QStringLiteral("A`B`"), QStringLiteral("Aa`Bb`"), QStringLiteral("T"), {}});
        tree.appendNode(
            b,
            QStringLiteral("C"),
            TInfo {QStringLiteral("A`B`C`"), QStringLiteral("Aa`Bb`Cc`"), QStringLiteral("T"), {}});
        SetTreeIcons(tree);
        // Each appendNode made one rowsInserted, including the two nested ones.
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex ia = model.index(0, 0);
        const QModelIndex ib = model.index(0, 0, ia);
        QCOMPARE(model.nodeFromIndex(ib), b);
        QCOMPARE(model.indexFromNode(b), ib);
        QCOMPARE(model.parent(ib), ia);
        QCOMPARE(ia.data().toString(), QStringLiteral("A"));
        QCOMPARE(ia.data(JournalTreeModel::FullPathRole).toString(), QStringLiteral("A`"));
        QCOMPARE(ia.data(JournalTreeModel::FullDescriptionRole).toString(), QStringLiteral("Aa`"));
        QCOMPARE(ia.data(JournalTreeModel::ExtTableRole).toString(), QStringLiteral("T"));
        QCOMPARE(ia.data(JournalTreeModel::PermissionsRole).toString(), QStringLiteral("X=r\r\n"));
        QCOMPARE(ia.data(JournalTreeModel::ImageIndexRole).toInt(), int(kImageTopLevel));
        QCOMPARE(ib.data(JournalTreeModel::ImageIndexRole).toInt(), int(kImageBranch));
        QCOMPARE(ia.data(JournalTreeModel::StateImageRole).toInt(), 0);
        QCOMPARE(ia.data(JournalTreeModel::StatePictureRole).value<QImage>().size(), QSize(2, 2));
        // B has no state image, so its picture role is a null image.
        QVERIFY(ib.data(JournalTreeModel::StatePictureRole).value<QImage>().isNull());

        // Removing B, which has C below it, gives one rowsRemoved, and A is left with no rows.
        tree.removeNode(b);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(ia), 0);
        // clear() is reported as a single model reset, not as row removals.
        tree.clear();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    void updateFullDescription_data() { testsupport::addServerRows(); }
    // UpdateFullDescription writes each node's FullDescription to the row with the same FULLPATH.
    // Quotes, a backslash, '%', '_' and ';' are expected back exactly as given. An empty
    // description is stored as NULL, and a row with no node, LOST`, keeps its value.
    void updateFullDescription()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        QVERIFY(addMags(c, QStringLiteral("A`"), QStringLiteral("A"), QStringLiteral("old`")));
        QVERIFY(
            addMags(c, QStringLiteral("A`B`"), QStringLiteral("B"), QStringLiteral("old`old`")));
        QVERIFY(
            addMags(c, QStringLiteral("LOST`"), QStringLiteral("Lost"), QStringLiteral("keep`")));

        JournalTree tree;
        JournalNode *a = tree.appendNode(
            nullptr,
            QStringLiteral("A"),
            TInfo {QStringLiteral("A`"), QStringLiteral(u"Журнал 'x' \\%_;`"), {}, {}});
        tree.appendNode(a, QStringLiteral("B"), TInfo {QStringLiteral("A`B`"), QString(), {}, {}});
        QVERIFY(UpdateFullDescription(tree, c, QStringLiteral("Mags")).ok());
        QCOMPARE(scalar(c,
                        QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH=?"),
                        {QStringLiteral("A`")})
                     .toString(),
                 QStringLiteral(u"Журнал 'x' \\%_;`"));
        QVERIFY(scalar(c,
                       QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH=?"),
                       {QStringLiteral("A`B`")})
                    .isNull());
        QCOMPARE(scalar(c,
                        QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH=?"),
                        {QStringLiteral("LOST`")})
                     .toString(),
                 QStringLiteral("keep`"));

        // Too long for the column: nothing is written at all.
        a->info.FullDescription = QString(151, QLatin1Char('x'));
        tree.topLevelNode(0)->child(0)->info.FullDescription = QStringLiteral("new`");
        const Status st = UpdateFullDescription(tree, c, QStringLiteral("Mags"));
        QVERIFY(!st.ok());
        QVERIFY(st.error().message.contains(QStringLiteral("150")));
        QVERIFY(scalar(c,
                       QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH=?"),
                       {QStringLiteral("A`B`")})
                    .isNull());
        // A table name that is not a single plain name is refused, while "Mags" in mixed case
        // worked above.
        QVERIFY(!UpdateFullDescription(tree, c, QStringLiteral("Mags; DROP TABLE MAGS")).ok());
    }
};

QTEST_GUILESS_MAIN(TestJournalTree)
#include "tst_journaltree.moc"
