/*
 * Tests FormDocument, the undoable editing layer over a dfm component tree, together with the free
 * design helpers. Those helpers cover new controls, unique names, clipboard text and binary forms,
 * rectangle arrangement and grid snapping. The main test applies every kind of edit to each binary
 * form vector, undoes everything and compares the tree's written bytes with the file's bytes. That
 * relies on writeBinary reproducing an unchanged tree byte for byte. The vector, readVector and
 * bytes helpers load vectors from the test data directory and turn trees back into bytes.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/textstream.h"
#include "core/formdesign/designrules.h"
#include "core/formdesign/formdocument.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace formdesign;
using dfm::Component;
using dfm::Value;

namespace {

QByteArray vector(const QString &name)
{
    return testsupport::readFile(testsupport::dataDir() + QStringLiteral("/vectors/dfm/") + name);
}

// A vector that does not parse stops the whole run with qFatal, since no test using it could go
// on.
std::unique_ptr<Component> readVector(const QString &name)
{
    Result<std::unique_ptr<Component>> r = dfm::readBinary(vector(name));
    if (!r)
        qFatal("%s", qPrintable(r.error().text()));
    return std::move(*r);
}

// A failed write becomes a fixed marker, so callers always get a plain byte array to compare.
QByteArray bytes(const Component &root)
{
    Result<QByteArray> b = dfm::writeBinary(root);
    return b ? *b : QByteArray("unwritable");
}

} // namespace

class TestFormDocument : public QObject
{
    Q_OBJECT
private slots:
    // Every kind of step on every form vector, then undoing all of them,
    // gives back the bytes that were read.
    void undoEveryStepGivesTheBytesBack_data()
    {
        // There is one data row per .bin file, sorted by name. Requiring at least 20 makes a
        // missing or empty data directory fail instead of passing with zero rows.
        QTest::addColumn<QString>("file");
        const QStringList files
            = QDir(testsupport::dataDir() + QStringLiteral("/vectors/dfm"))
                  .entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 20);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }
    void undoEveryStepGivesTheBytesBack()
    {
        QFETCH(QString, file);
        const QByteArray original = vector(file);
        std::unique_ptr<Component> root = readVector(file);
        // The document edits the tree through root, so root must outlive doc.
        FormDocument doc(*root);
        // The spies count insert and about-to-remove signals. After everything is undone, the two
        // counts must be equal.
        QSignalSpy inserted(&doc, &FormDocument::componentInserted);
        QSignalSpy removed(&doc, &FormDocument::componentAboutToBeRemoved);

        // New controls go into ScrollBox1 when the form has one, and into the root otherwise.
        Component *container = root->findChild(u"ScrollBox1");
        if (!container)
            container = root.get();
        // A stored component outside the container, to be removed.
        Component *stored = nullptr;
        // This finds the first root child that is neither the container nor one of its ancestors.
        // The inner loop walks from the container up through its parents, and holds turns true if
        // c lies on that chain. Removing the chosen child therefore never takes the container with
        // it. If no such child exists, stored stays null and the removal is skipped.
        for (int i = 0; i < root->childCount() && !stored; ++i) {
            Component *c = root->childAt(i);
            bool holds = false;
            for (const Component *p = container; p; p = p->parent())
                holds = holds || p == c;
            if (!holds)
                stored = c;
        }
        // One control of every tool.
        QHash<QString, Component *> made;
        // The counter gives each new control its own tab order: 0, 1, 2 and so on.
        int tab = 0;
        // Controls are keyed by class name, so the TLabel and TPanel looked up below must be among
        // the design tools.
        for (const DesignTool &t : designTools())
            made[t.className]
                = doc.insert(*container, newControl(*root, t.className, QRect(8, 8, 0, 0), tab++));
        QCOMPARE(inserted.size(), designTools().size());
        // A property edit, a move between parents, a rename, a removal of a
        // stored component, a grouped step and a paste.
        Component *label = made.value(QStringLiteral("TLabel"));
        Component *panel = made.value(QStringLiteral("TPanel"));
        QVERIFY(label && panel);
        // The whole property list is copied, changed and handed back as one list; this is the form
        // the document takes edits in.
        dfm::PropertyList props = label->properties();
        props.set(QStringLiteral("Caption"), Value::string(QStringLiteral(u"Дата")));
        doc.setProperties(*label, props);
        doc.move(*label, *panel);
        QCOMPARE(label->parent(), panel);
        doc.rename(*label, QStringLiteral("Caption1"));
        if (stored)
            doc.remove(*stored);
        // beginStep and endStep group the move to index 0 and the clearing of all properties, so a
        // single undo reverts both.
        doc.beginStep();
        doc.move(*panel, *root, 0);
        doc.setProperties(*panel, dfm::PropertyList());
        doc.endStep();
        QCOMPARE(root->childAt(0), panel);
        // The panel is copied through the clipboard text form and read back as new components.
        // Renaming them before the insert keeps the pasted copy from clashing with the panel it
        // came from.
        Result<QByteArray> copied = clipboardText({panel});
        QVERIFY(copied);
        auto pasted = readClipboard(*copied);
        QVERIFY2(pasted, qPrintable(pasted.error().text()));
        doc.beginStep();
        // Moving each unique_ptr into insert hands ownership to the tree, so the pasted list holds
        // empty pointers afterwards.
        for (auto &c : *pasted) {
            makeNamesUnique(*root, *c);
            doc.insert(*root, std::move(c));
        }
        doc.endStep();
        // Checks that the edits really changed the bytes; otherwise the equality after undo would
        // prove nothing.
        QVERIFY(bytes(*root) != original);

        while (doc.canUndo())
            doc.undo();
        QCOMPARE(bytes(*root), original);
        // And forward again to the same place, and back once more.
        while (doc.canRedo())
            doc.redo();
        // After a full redo, the grouped move is back in place, with the panel at index 0.
        QCOMPARE(root->childAt(0), panel);
        while (doc.canUndo())
            doc.undo();
        QCOMPARE(bytes(*root), original);
        QCOMPARE(inserted.size() - removed.size(), 0);
    }

    // 300 distinct Tag edits set Tag to 1 through 300. The document keeps only kUndoLimit of them.
    // Undoing all leaves Tag at 45, the value just before the oldest kept step. That means 45
    // steps were dropped and 255 kept, and these asserts hold only if kUndoLimit is 255.
    void undoLimit()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        FormDocument doc(root);
        QSignalSpy can(&doc, &FormDocument::canUndoChanged);
        for (int i = 0; i < 300; ++i) {
            dfm::PropertyList p;
            p.set(QStringLiteral("Tag"), Value::integer(i + 1));
            doc.setProperties(root, p);
        }
        QCOMPARE(doc.undoCount(), FormDocument::kUndoLimit);
        // canUndo goes from false to true once while filling and then stays true, so exactly one
        // change signal is seen.
        QCOMPARE(can.size(), 1);
        while (doc.canUndo())
            doc.undo();
        // The oldest 45 steps are forgotten.
        QCOMPARE(root.properties().integer(u"Tag"), 45);
        // A property list equal to the present one is no step.
        doc.setProperties(root, root.properties());
        QVERIFY(!doc.canUndo());
    }

    // Moving A into its own child B, or into itself, would make a cycle. Both calls must leave the
    // tree as it was and record no step.
    void moveRefusesACycle()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        Component *a = root.addChild(QStringLiteral("TPanel"), QStringLiteral("A"));
        Component *b = a->addChild(QStringLiteral("TPanel"), QStringLiteral("B"));
        FormDocument doc(root);
        doc.move(*a, *b);
        doc.move(*a, *a);
        QVERIFY(!doc.canUndo());
        QCOMPARE(b->parent(), a);
    }

    // Each expected entry is one of three kinds. "Prop=text" compares the text form of the value.
    // "!Prop" requires the property to be absent. "Prop+element" requires that element in the
    // property's set.
    void newControlSettings_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected"); // "Prop=text form of the value"
        // A label's Caption equals the name it was given. TabOrder 3 in the later rows comes from
        // the last argument of newControl.
        QTest::addRow("label") << QStringLiteral("TLabel") << QStringLiteral("Label1")
                               << QStringList {QStringLiteral("Caption=Label1"),
                                               QStringLiteral("Transparent=True"),
                                               QStringLiteral("Width=32"),
                                               QStringLiteral("Height=13")};
        QTest::addRow("panel") << QStringLiteral("TPanel") << QStringLiteral("Panel2")
                               << QStringList {QStringLiteral("Caption=Panel2"),
                                               QStringLiteral("TabOrder=3")};
        QTest::addRow("group box") << QStringLiteral("TGroupBox") << QStringLiteral("GroupBox1")
                                   << QStringList {QStringLiteral("Caption=GroupBox1")};
        QTest::addRow("edit") << QStringLiteral("TdxDBEdit") << QStringLiteral("dxDBEdit1")
                              << QStringList {QStringLiteral("StyleController=aStyleController"),
                                              QStringLiteral("TabOrder=3"),
                                              QStringLiteral("Width=121")};
        QTest::addRow("equipment")
            << QStringLiteral("TEQRefCombo") << QStringLiteral("EQRefCombo1")
            << QStringList {QStringLiteral("StyleController=aStyleController")};
        QTest::addRow("lookup") << QStringLiteral("TdxDBLookupEdit")
                                << QStringLiteral("dxDBLookupEdit1")
                                << QStringList {QStringLiteral("KeyField=aCode"),
                                                QStringLiteral("ListField=aValue")};
        // The grid is named UGrid rather than numbered. Its Bands value is a collection, checked
        // only by its item count.
        QTest::addRow("grid") << QStringLiteral("TdxDBGrid") << QStringLiteral("UGrid")
                              << QStringList {QStringLiteral("KeyField=DATECREATE"),
                                              QStringLiteral("ShowGroupPanel=True"),
                                              QStringLiteral("LookAndFeel=lfFlat"),
                                              QStringLiteral("Bands=1 items"),
                                              QStringLiteral("OptionsDB+edgoLoadAllRecords"),
                                              QStringLiteral("OptionsBehavior+edgoAutoSort")};
        // A data label gets neither a tab order nor a style controller.
        QTest::addRow("data label")
            << QStringLiteral("TDBText") << QStringLiteral("DBText1")
            << QStringList {QStringLiteral("!TabOrder"), QStringLiteral("!StyleController")};
    }
    void newControlSettings()
    {
        QFETCH(QString, className);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        std::unique_ptr<Component> root = readVector(QStringLiteral("edit_form.bin"));
        // The rectangle has zero size, so only Left and Top come from it; any Width or Height
        // comes from the class defaults checked above.
        std::unique_ptr<Component> c = newControl(*root, className, QRect(16, 24, 0, 0), 3);
        QCOMPARE(c->className(), className);
        QCOMPARE(c->name(), name);
        QCOMPARE(c->properties().integer(u"Left"), 16);
        QCOMPARE(c->properties().integer(u"Top"), 24);
        for (const QString &e : expected) {
            if (e.startsWith(QLatin1Char('!'))) {
                QVERIFY2(!c->hasProperty(e.mid(1)), qPrintable(e));
                continue;
            }
            if (e.contains(QLatin1Char('+'))) {
                const QString prop = e.section(QLatin1Char('+'), 0, 0);
                QVERIFY2(c->properties().elements(prop).contains(e.section(QLatin1Char('+'), 1)),
                         qPrintable(e));
                continue;
            }
            const QString prop = e.section(QLatin1Char('='), 0, 0);
            const QString want = e.section(QLatin1Char('='), 1);
            const Value *v = c->property(prop);
            QVERIFY2(v, qPrintable(e));
            QString got;
            // A value is turned into text by its type: a collection becomes "N items", an integer
            // its number, a string its text, and anything else its identifier, such as True or
            // lfFlat.
            if (v->type() == dfm::ValueType::Collection)
                got = QStringLiteral("%1 items").arg(v->collectionItems().size());
            else if (v->isInteger())
                got = QString::number(*v->toInteger());
            else if (v->isString())
                got = v->toString();
            else
                got = v->identifier();
            QCOMPARE(got, want);
        }
    }

    // The existing grid is named "ugrid" in lowercase and still blocks UGrid, since names clash
    // regardless of case. The next free name is UGrid1.
    void secondGridIsNotNamedUGrid()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        root.addChild(QStringLiteral("TUGrid"), QStringLiteral("ugrid"));
        QCOMPARE(newControl(root, QStringLiteral("TdxDBGrid"), QRect(), 0)->name(),
                 QStringLiteral("UGrid1"));
    }

    // With Label1 and label3 taken, the first free number is 2. Reserving LABEL2 as well skips 2
    // and 3, which gives Label4. When the third argument is true and the bare base name is free,
    // the base name is returned with no number.
    void uniqueNames()
    {
        Component root(QStringLiteral("TUForm"), QStringLiteral("UForm"));
        root.addChild(QStringLiteral("TLabel"), QStringLiteral("Label1"));
        root.addChild(QStringLiteral("TLabel"), QStringLiteral("label3"));
        QCOMPARE(uniqueName(root, QStringLiteral("Label")), QStringLiteral("Label2"));
        QCOMPARE(uniqueName(root, QStringLiteral("Label"), false, {QStringLiteral("LABEL2")}),
                 QStringLiteral("Label4"));
        QCOMPARE(uniqueName(root, QStringLiteral("Grid"), true), QStringLiteral("Grid"));
        // A pasted tree: clashing names are renamed, inner clashes too, free ones kept.
        Component pasted(QStringLiteral("TPanel"), QStringLiteral("Panel7"));
        pasted.addChild(QStringLiteral("TLabel"), QStringLiteral("LABEL1"));
        pasted.addChild(QStringLiteral("TLabel"), QStringLiteral("Free"));
        pasted.addChild(QStringLiteral("TLabel"), QStringLiteral("free"));
        pasted.addChild(QStringLiteral("TBevel"), QString());
        const QStringList given = makeNamesUnique(root, pasted);
        QCOMPARE(given,
                 (QStringList {QStringLiteral("Panel7"),
                               QStringLiteral("Label2"),
                               QStringLiteral("Free"),
                               QStringLiteral("Label4")}));
        QVERIFY(pasted.childAt(3)->name().isEmpty());
    }

    // The first two children of ScrollBox1 are copied in both clipboard forms. The text form
    // starts each component with "object Name: Class" and ends lines with CR LF.
    void clipboardForms()
    {
        std::unique_ptr<Component> root = readVector(QStringLiteral("edit_form.bin"));
        const Component *box = root->findChild(u"ScrollBox1");
        QVERIFY(box && box->childCount() >= 2);
        const QList<const Component *> two {box->childAt(0), box->childAt(1)};
        Result<QByteArray> text = clipboardText(two);
        QVERIFY(text);
        QVERIFY(text->startsWith("object ULabel1: TLabel\r\n"));
        QVERIFY(text->contains("end\r\nobject UsEdit1: TdxDBEdit\r\n"));
        Result<QByteArray> binary = clipboardBinary(two);
        QVERIFY(binary);
        // readClipboard must accept the text form, the binary form and text with leading
        // whitespace, and must give back components equal to the copied ones.
        for (const QByteArray &data : {*text, *binary, QByteArray("\r\n  ") + *text}) {
            auto back = readClipboard(data);
            QVERIFY2(back, qPrintable(back.error().text()));
            QCOMPARE(back->size(), size_t(2));
            QVERIFY((*back)[0]->equals(*two[0]));
            QVERIFY((*back)[1]->equals(*two[1]));
        }
        // A whole form copied from a file gives its components.
        auto whole = readClipboard(vector(QStringLiteral("edit_form.txt")));
        QVERIFY(whole);
        QCOMPARE(whole->size(), size_t(root->childCount()));
        QCOMPARE((*whole)[0]->name(), root->childAt(0)->name());
    }

    // An empty expected message means only the failure is checked, since every text contains the
    // empty string. A form with no children is refused with the same message as plain text. An
    // unknown class is named in the error.
    void clipboardRefuses_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::addRow("plain text") << QByteArray("hello") << QStringLiteral(u"нет компонентов");
        QTest::addRow("broken object")
            << QByteArray("object A: TLabel\r\n  Left = \r\n") << QString();
        QTest::addRow("unknown class")
            << QByteArray("object A: TButton\r\nend\r\n") << QStringLiteral("TButton");
        QTest::addRow("broken binary") << QByteArray("TPF0\x05") << QString();
        QTest::addRow("empty form")
            << QByteArray("object F: TUForm\r\nend\r\n") << QStringLiteral(u"нет компонентов");
    }
    void clipboardRefuses()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        auto r = readClipboard(data);
        QVERIFY(!r);
        QVERIFY2(r.error().text().contains(message), qPrintable(r.error().text()));
    }

    // Every case aligns the other rectangles to the first one, a, which never moves. With rights,
    // a ends at 50, so the others get x = 50 - 60 = -10 and 50 - 20 = 30. With bottoms, a ends at
    // 30, so y = 20 and 0. With centres, a's centre is 30, so x = 0 and 20. Same width sets each
    // width to 40 and keeps x.
    void arrange_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QList<QRect>>("expected");
        const QRect a(10, 10, 40, 20);
        QTest::addRow("lefts") << int(Arrange::Lefts)
                               << QList<QRect> {a, QRect(10, 50, 60, 10), QRect(10, 90, 20, 30)};
        QTest::addRow("rights") << int(Arrange::Rights)
                                << QList<QRect> {a, QRect(-10, 50, 60, 10), QRect(30, 90, 20, 30)};
        QTest::addRow("bottoms") << int(Arrange::Bottoms)
                                 << QList<QRect> {a, QRect(100, 20, 60, 10), QRect(40, 0, 20, 30)};
        QTest::addRow("centres") << int(Arrange::HorizontalCentres)
                                 << QList<QRect> {a, QRect(0, 50, 60, 10), QRect(20, 90, 20, 30)};
        QTest::addRow("same width")
            << int(Arrange::SameWidth)
            << QList<QRect> {a, QRect(100, 50, 40, 10), QRect(40, 90, 40, 30)};
        // Outermost stay; gaps become equal: 10..50, 40 + 60 + 20 = 120 over
        // 10..160 leaves 30, two gaps of 15.
        QTest::addRow("spread") << int(Arrange::SpreadHorizontally)
                                << QList<QRect> {a, QRect(100, 50, 60, 10), QRect(65, 90, 20, 30)};
    }
    void arrange()
    {
        QFETCH(int, how);
        QFETCH(QList<QRect>, expected);
        const QList<QRect> rects {
            QRect(10, 10, 40, 20), QRect(100, 50, 60, 10), QRect(40, 90, 20, 30)};
        QCOMPARE(arrangeRects(rects, Arrange(how)), expected);
        // A single rectangle is returned unchanged by every kind of arrangement.
        QCOMPARE(arrangeRects({rects.first()}, Arrange(how)), QList<QRect> {rects.first()});
    }

    // The rows show snapping to the nearest multiple of 8, with halfway values going up: 20
    // becomes 24, -5 becomes -8 and 3 becomes 0.
    void gridSnapping_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("snapped");
        QTest::addRow("on a line") << 16 << 16;
        QTest::addRow("just past") << 19 << 16;
        QTest::addRow("half way") << 20 << 24;
        QTest::addRow("negative") << -5 << -8;
        QTest::addRow("zero") << 3 << 0;
    }
    void gridSnapping()
    {
        QFETCH(int, value);
        QFETCH(int, snapped);
        QCOMPARE(snapToGrid(value), snapped);
    }
};

QTEST_GUILESS_MAIN(TestFormDocument)
#include "tst_formdocument.moc"
