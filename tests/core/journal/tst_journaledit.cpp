/*
 * Tests the functions that add, rename and delete journals, keeping a JournalTree and the MAGS and
 * CONFORMS tables in step through StructureOps. The table-driven refusal test checks that each bad
 * name or identifier raises exactly one warning and leaves both tree and table as they were. The
 * longer scenario then builds a three-level chain and checks paths, descriptions and icons,
 * refusals for names that are too long, renames that rewrite descendants' descriptions, a rename
 * refused because of a descendant's length, and what happens to the family's extension table on
 * delete. MessageGuard collects the messages raised while it lives; expect() declares the next one
 * the test waits for.
 */
#include "core/journal/journaledit.h"
#include "core/journal/journaltree.h"
#include "core/journal/structureops.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::MessageGuard;
using testsupport::TestDatabase;
using namespace testschema;

namespace {

// The title expected on every warning that refuses input.
const QString kWarning = QStringLiteral(u"Внимание");

// Reads the full description stored for one journal path, as text.
QString description(Connection &c, const QString &path)
{
    return scalar(c, QStringLiteral("SELECT FULLDESCRIPTION FROM MAGS WHERE FULLPATH=?"), {path})
        .toString();
}

} // namespace

class TestJournalEdit : public QObject
{
    Q_OBJECT
private slots:
    // The identifier rows show that blanks, '.', '%', ';', '\', the path separator and Cyrillic
    // letters are all refused with one message. The last two rows show that uniqueness is checked
    // against the existing TOP without regard to case.
    void refusedInput_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("warning");
        QTest::addRow("no name") << ""
                                 << "A" << QStringLiteral(u"Не указано название журнала");
        QTest::addRow("no identifier") << "a"
                                       << "" << QStringLiteral(u"Не указан идентификатор журнала");
        for (const char *id : {"a b", "a.b", "a%", "a;b", "a\\b", "a`b", "ЖУР"})
            QTest::addRow("identifier %s", id)
                << "a" << QString::fromUtf8(id)
                << QStringLiteral(
                       u"Идентификатор должен содержать только буквы латинского алфавита");
        QTest::addRow("same path") << "b"
                                   << "TOP" << QStringLiteral(u"Идентификатор не уникален");
        QTest::addRow("same path but case")
            << "b"
            << "top" << QStringLiteral(u"Идентификатор не уникален");
    }
    void refusedInput()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QString, warning);
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY(db.ok() && createJournalTables(db.connection()));
        StructureOps ops(db.connection());
        JournalTree tree;
        {
            // This first guard wraps the valid setup add, so its messages are not counted with
            // those of the checked call.
            MessageGuard guard;
            QVERIFY(AddJournal(tree, nullptr, QStringLiteral("Top"), QStringLiteral("TOP"), ops));
        }
        MessageGuard guard;
        guard->expect(MessageKind::Warning, kWarning, warning);
        QCOMPARE(AddJournal(tree, nullptr, name, identifier, ops), nullptr);
        // value(0) yields an empty message when nothing was raised, so a missing warning fails the
        // comparison instead of reading past the list.
        QCOMPARE(guard->seen.value(0).text, warning);
        // A refused add must leave only TOP, both in the tree and in MAGS.
        QCOMPARE(tree.nodeCount(), 1);
        QCOMPARE(count(db.connection(), QStringLiteral("MAGS")), 1);
    }

    void addRenameDelete_data() { testsupport::addServerRows(); }
    void addRenameDelete()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        StructureOps ops(c);
        JournalTree tree;
        MessageGuard guard;

        // Builds J` → J`AL` → J`AL`B_1`. The deepest name contains a single quote, so the stored
        // description has to survive quoting.
        const QString j = QStringLiteral(u"Журнал");
        JournalNode *top = AddJournal(tree, nullptr, j, QStringLiteral("J"), ops);
        QVERIFY(top);
        JournalNode *al = AddJournal(tree, top, QStringLiteral(u"ал"), QStringLiteral("AL"), ops);
        QVERIFY(al);
        JournalNode *deep
            = AddJournal(tree, al, QStringLiteral(u"Бригада 'А'"), QStringLiteral("B_1"), ops);
        QVERIFY(deep);
        // A full path joins the identifiers and a full description joins the names, each segment
        // followed by the ` separator.
        QCOMPARE(deep->info.FullPath, QStringLiteral("J`AL`B_1`"));
        QCOMPARE(deep->info.FullDescription, j + QStringLiteral(u"`ал`Бригада 'А'`"));
        // Icons follow position: the top-level icon for J, the branch icon for AL because it has
        // children, the leaf icon for B_1.
        QCOMPARE(top->imageIndex, int(kImageTopLevel));
        QCOMPARE(al->imageIndex, int(kImageBranch));
        QCOMPARE(deep->imageIndex, int(kImageLeaf));
        // Only the top-level journal has its OBJECT row.
        QCOMPARE(
            column0(c, QStringLiteral("SELECT FULLPATH FROM CONFORMS WHERE FIELDNAME='OBJECT'")),
            QStringList {QStringLiteral("J`")});
        QCOMPARE(description(c, QStringLiteral("J`AL`B_1`")), deep->info.FullDescription);

        // Too long for the column: refused with the add error, nothing added.
        guard->expect(MessageKind::Error,
                      QStringLiteral(u"Ошибка"),
                      QStringLiteral(u"Невозможно добавить журнал"));
        // 21 characters is one more than the 20-character names that succeed further down.
        QCOMPARE(AddJournal(tree, top, QString(21, QLatin1Char('n')), QStringLiteral("LONG"), ops),
                 nullptr);
        QCOMPARE(tree.nodeCount(), 3);
        QCOMPARE(count(c, QStringLiteral("MAGS")), 3);

        // Renaming "ал" touches the last segment only, not the letters in "Журнал".
        QVERIFY(RenameJournal(tree, al, QStringLiteral(u"ол"), ops).ok());
        QCOMPARE(al->text, QStringLiteral(u"ол"));
        QCOMPARE(al->info.FullDescription, j + QStringLiteral(u"`ол`"));
        QCOMPARE(deep->info.FullDescription, j + QStringLiteral(u"`ол`Бригада 'А'`"));
        QCOMPARE(top->info.FullDescription, j + QStringLiteral(u"`"));
        QCOMPARE(description(c, QStringLiteral("J`AL`")), j + QStringLiteral(u"`ол`"));
        QCOMPARE(description(c, QStringLiteral("J`AL`B_1`")),
                 j + QStringLiteral(u"`ол`Бригада 'А'`"));
        QCOMPARE(scalar(c, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH='J`AL`'"))
                     .toString(),
                 QStringLiteral(u"ол"));

        // The same name again writes nothing.
        QVERIFY(run(c, QStringLiteral("UPDATE MAGS SET FULLDESCRIPTION='marker'")));
        QVERIFY(RenameJournal(tree, al, QStringLiteral(u"ол"), ops).ok());
        QCOMPARE(count(c, QStringLiteral("MAGS WHERE FULLDESCRIPTION='marker'")), 3);

        // A rename that would push a descendant's description past 150 is
        // refused before anything is written: "Журнал`" + 20 "x" + "`Бригада
        // 'А'`" + five names of 20 make 145; a top-level name of 20 makes 159.
        QVERIFY(RenameJournal(tree, al, QString(20, QLatin1Char('x')), ops).ok());
        // Five more levels are added under B_1, with identifiers L0 to L4 and names of 20 repeated
        // letters from 'a' to 'e'.
        JournalNode *chain = deep;
        for (int i = 0; i < 5; ++i)
            chain = AddJournal(
                tree, chain, QString(20, QLatin1Char('a' + i)), QStringLiteral("L%1").arg(i), ops);
        QVERIFY(chain);
        // The refused rename must leave both the node text and the stored DESCRIPTION of J`
        // unchanged.
        QVERIFY(!RenameJournal(tree, top, QString(20, QLatin1Char('z')), ops).ok());
        QCOMPARE(top->text, j);
        QCOMPARE(scalar(c, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH='J`'"))
                     .toString(),
                 j);

        // A family table is kept when a nested journal goes, dropped with the family.
        QVERIFY(ops.CreateUT(QStringLiteral("EXTJ")).ok());
        // The extension table is set on J`'s row and copied onto every node in memory, so that
        // tree and table agree before the deletes.
        QVERIFY(ops.UpdateMags(QStringLiteral("J`"), j, QStringLiteral("EXTJ")).ok());
        tree.forEach([](JournalNode *n) { n->info.ExtTable = QStringLiteral("EXTJ"); });
        // Deleting AL removes AL, B_1 and the five-level chain, eight nodes in all, and leaves
        // only J. J keeps the top-level icon.
        QVERIFY(DeleteJournal(tree, al, ops).ok());
        QCOMPARE(tree.nodeCount(), 1);
        QCOMPARE(top->imageIndex, int(kImageTopLevel));
        QVERIFY(*c.tableExists(QStringLiteral("EXTJ")));
        QCOMPARE(count(c, QStringLiteral("MAGS")), 1);
        // Deleting the top-level journal drops EXTJ as well and empties both MAGS and CONFORMS.
        QVERIFY(DeleteJournal(tree, top, ops).ok());
        QVERIFY(tree.isEmpty());
        QVERIFY(!*c.tableExists(QStringLiteral("EXTJ")));
        QCOMPARE(count(c, QStringLiteral("MAGS")), 0);
        QCOMPARE(count(c, QStringLiteral("CONFORMS")), 0);
    }

private:
    // Returns the first column of every row as trimmed text. A failed select gives an empty list,
    // which makes the caller's comparison fail.
    static QStringList column0(Connection &c, const QString &sql)
    {
        QStringList out;
        auto rows = c.select(sql);
        if (rows) {
            for (const QVariantList &r : std::as_const(rows->rows))
                out << r.value(0).toString().trimmed();
        }
        return out;
    }
};

QTEST_GUILESS_MAIN(TestJournalEdit)
#include "tst_journaledit.moc"
