/*
 * Tests the permissions dialog on its own, and as the main window opens it for a whole journal and
 * for one field. Each test that runs per server builds a Fixture: a new journal database holding
 * two journals, one CONFORMS row and two PERSONS rows, with the main window connected to it. Each
 * dialog is answered by an onNextDialog callback that is registered before the click that opens
 * it. The stored rows are then read back with rowsOf. The tests cover how line breaks convert
 * between the dialog text and the stored column, that saving again replaces a row instead of
 * adding one, and that a database error shows a message box instead of the dialog.
 */
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/session/tdm.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/structure/tfrmpermissions.h"
#include "ui/widgets/stringgrid.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;
using namespace testschema;

namespace {

// Full paths of the two journals: A`B` is the journal "Смена" below A` and is labelled
// "Журнал`Смена`".
const QString kTop = QStringLiteral("A`");
const QString kSub = QStringLiteral("A`B`");

/// "rusname|refname|permissions" of the CONFORMS rows of a path and field, NULL as "<null>".
QStringList rowsOf(Connection &c, const QString &path, const QString &field)
{
    // Both the path and the field filter the rows, so the journal-wide row (field ALL) and a
    // field's row never mix.
    auto rows = c.select(QStringLiteral("SELECT RUSNAME, REFNAME, PERMISSIONS FROM CONFORMS "
                                        "WHERE FULLPATH = ? AND FIELDNAME = ?"),
                         {path, field});
    // A failed query gives a one-item list holding the error text, so a failing QCOMPARE prints
    // the cause instead of an empty list.
    if (!rows)
        return {rows.error().text()};
    QStringList out;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

/// A journal database with a journal "Журнал" (A`) and below it "Смена"
/// (A`B`), a field-properties row and two users, and the main window connected to it.
struct Fixture
{
    explicit Fixture(const QString &server)
        : db(server)
    {
        // Any failed setup step returns early with ok still false, and every test stops at
        // QVERIFY(f.ok).
        if (!db.ok() || !createJournalTables(db.connection()))
            return;
        Connection &c = db.connection();
        const QString mags
            = QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION, FULLDESCRIPTION) VALUES "
                             "(?, ?, ?)");
        // rowsOf reads this positional CONFORMS insert back as RUSNAME "Номер", REFNAME NULL and
        // PERMISSIONS "ALL=r\r\n" for field NUM of A`. The two PERSONS rows are user 12 in group 3
        // named "Иванов" and user -1 in group 0 with no name.
        if (!run(c, mags, {kTop, QStringLiteral(u"Журнал"), QString()})
            || !run(c, mags, {kSub, QStringLiteral(u"Смена"), QString()})
            || !run(c,
                    QStringLiteral("INSERT INTO CONFORMS VALUES (?, 'NUM', ?, NULL, ?)"),
                    {kTop, QStringLiteral(u"Номер"), QStringLiteral("ALL=r\r\n")})
            || !run(c,
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (12, 3, ?), "
                                   "(-1, 0, NULL)"),
                    {QStringLiteral(u"Иванов")}))
            return;
        // The GUI starts only after the rows are in place, so the first connection loads them.
        gui.start();
        ok = gui.connectTo(db.connectionText());
    }
    TfrmJournalMain &main() { return gui.main(); }
    /// A click on a journal of the tree makes it current.
    void makeCurrent(const QString &path)
    {
        QTreeView *view = main().MagTree;
        // The tree is expanded so that the sub-journal has a visible rectangle to click. A
        // collapsed child would give an empty visualRect.
        view->expandAll();
        JournalTreePanel *panel = main().journalTree;
        const QModelIndex index
            = panel->model()->indexFromNode(FindNodeByPath(panel->tree().firstNode(), path));
        // Clicks the centre of the item as a user would, so the same selection handling that sets
        // the current journal runs.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // db is declared before gui, so the database exists before the GUI fixture is built and is
    // destroyed after it.
    TestDatabase db;
    GuiFixture gui;
    bool ok = false;
};

} // namespace

class TestPermissionsDialog : public QObject
{
    Q_OBJECT
private slots:
    void dialogControls()
    {
        // Built without any database, to check only the fixed texts and the conversion between the
        // memo and permissionsText.
        TfrmPermissions d;
        QCOMPARE(d.windowTitle(), QStringLiteral(u"Права доступа"));
        QCOMPARE(d.Label3->text(), QStringLiteral(u"Журнал:"));
        QCOMPARE(d.Label4->text(), QStringLiteral(u"Поле:"));
        QCOMPARE(d.BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(d.BitBtn2->text(), QStringLiteral(u"Отказ"));
        QVERIFY(d.BitBtn1->isDefault());
        // The text has no line break, yet the memo shows "ALL=r\n", and permissionsText gives
        // every line back ending in \r\n.
        d.setValues(QStringLiteral("J`"), QStringLiteral("F"), QStringLiteral("ALL=r"));
        QCOMPARE(d.Memo1->toPlainText(), QStringLiteral("ALL=r\n"));
        QCOMPARE(d.permissionsText(), QStringLiteral("ALL=r\r\n"));
        d.Memo1->clear();
        // An empty memo gives an empty text, not a lone "\r\n".
        QCOMPARE(d.permissionsText(), QString());
    }

    void journalRights_data() { addServerRows(); }
    void journalRights()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        Connection &c = f.db.connection();

        // No current journal yet: the button opens nothing.
        QToolButton *button = f.gui.find<QToolButton>(QStringLiteral("btnPermissionsMag"));
        QVERIFY(button && button->isEnabled());
        // No journal is current yet, so the click may open neither a dialog nor a message box.
        QTest::mouseClick(button, Qt::LeftButton);
        f.gui.verifyClean();

        f.makeCurrent(kTop);
        QCOMPARE(f.main().currentJournal().fullPath, kTop);
        // The dialog is modal, so its answering code must be registered before the click that
        // opens it. The value returned becomes the dialog's result.
        f.gui.onNextDialog([](QDialog *dialog) {
            auto *d = qobject_cast<TfrmPermissions *>(dialog);
            // A dialog of another type is rejected without changes, and the row checks below then
            // fail.
            if (!d)
                return int(QDialog::Rejected);
            // QCOMPARE returns from the enclosing function when it fails. A void lambda lets it be
            // used inside a callback that must return an int.
            [&] {
                QCOMPARE(d->windowTitle(), QStringLiteral(u"Права доступа"));
                QCOMPARE(d->Label1->text(), QStringLiteral(u"Журнал`"));
                // For the journal as a whole, the field shows as "ВСЕ ПОЛЯ" and the text is stored
                // under field name ALL.
                QCOMPARE(d->Label2->text(), QStringLiteral(u"ВСЕ ПОЛЯ"));
                QCOMPARE(d->Memo1->toPlainText(), QString());
            }();
            QTest::keyClicks(d->Memo1, QStringLiteral("ALL=r,w"));
            // Return inside the memo starts a new line rather than pressing the default OK button,
            // so two lines are saved.
            QTest::keyClick(d->Memo1, Qt::Key_Return);
            QTest::keyClicks(d->Memo1, QStringLiteral("U12=r,w(A>B|C;ALL>D)"));
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
            return d->result();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        f.gui.verifyClean();
        // The stored value "ALL=r,w\r\nU12=r,w(A>B|C;ALL>D)\r\n" appears here without its final
        // \r\n because rowsOf trims it.
        QCOMPARE(rowsOf(c, kTop, QStringLiteral("ALL")),
                 QStringList {QStringLiteral("<null>|<null>|ALL=r,w\r\nU12=r,w(A>B|C;ALL>D)")});

        // "Безопасность" of the tree's pop-up shows the stored text; "Отказ" keeps it.
        QString shown;
        f.gui.onNextDialog([&shown](QDialog *dialog) {
            auto *d = qobject_cast<TfrmPermissions *>(dialog);
            shown = d->Memo1->toPlainText();
            d->Memo1->setPlainText(QStringLiteral("ALL="));
            // "Отказ" rejects the dialog, so the "ALL=" typed over the text is never written.
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
            return d->result();
        });
        f.main().N14->trigger();
        f.gui.verifyClean();
        // The stored \r\n line ends are shown as \n, each line ending in one.
        QCOMPARE(shown, QStringLiteral("ALL=r,w\nU12=r,w(A>B|C;ALL>D)\n"));
        // A` now has two rows: the NUM row from the fixture and the ALL row written above.
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE FULLPATH = ?"), {kTop}), 2);
        // Read without trimming, the stored text keeps the \r\n after its last line.
        QCOMPARE(
            scalar(c, QStringLiteral("SELECT PERMISSIONS FROM CONFORMS WHERE FIELDNAME = 'ALL'"))
                .toString(),
            QStringLiteral("ALL=r,w\r\nU12=r,w(A>B|C;ALL>D)\r\n"));

        // An error of the database is shown, and no dialog opens.
        QVERIFY(run(c, QStringLiteral("DROP TABLE CONFORMS")));
        f.gui.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), QString());
        QTest::mouseClick(button, Qt::LeftButton);
        f.gui.verifyClean();
        QVERIFY(!f.gui.boxes().seen.isEmpty());
        // Case is ignored because each server words and cases the table name in its error text in
        // its own way.
        QVERIFY2(f.gui.boxes().seen.last().text.contains(QStringLiteral("conforms"),
                                                         Qt::CaseInsensitive),
                 qPrintable(f.gui.boxes().seen.last().text));
    }

    void fieldRights_data() { addServerRows(); }
    void fieldRights()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        Connection &c = f.db.connection();
        f.makeCurrent(kSub);
        // Making the journal current fills the available fields; pick NUM.
        StringGrid *grid = f.main().pnlStructure->StringGrid3;
        int numRow = -1;
        // Rows are searched from below the fixed rows. If NUM appeared twice, numRow would end at
        // the last match.
        for (int r = grid->fixedRows(); r < grid->gridRowCount(); ++r) {
            if (grid->cells(0, r) == QLatin1String("NUM"))
                numRow = r;
        }
        // The check requires a row below row 0, so the match cannot be the fixed header row.
        QVERIFY(numRow > 0);
        QCOMPARE(grid->cells(3, numRow), QStringLiteral(u"Номер"));
        // setCurrentCell counts rows below the fixed ones, while cells counts from the top. With
        // one fixed row, cells row 2 is current row 1.
        grid->setCurrentCell(numRow - grid->fixedRows(), 0);
        QStringList users;
        f.gui.onNextDialog([&users](QDialog *dialog) {
            auto *d = qobject_cast<TfrmPermissions *>(dialog);
            for (int i = 0; i < d->lstSubjects->count(); ++i)
                users << d->lstSubjects->item(i)->text();
            [&] {
                QCOMPARE(d->Label1->text(), QStringLiteral(u"Журнал`Смена`"));
                QCOMPARE(d->Label2->text(), QStringLiteral(u"Номер"));
                // The top-level journal's row is not the sub-journal's.
                QCOMPARE(d->Memo1->toPlainText(), QString());
            }();
            QTest::keyClicks(d->Memo1, QStringLiteral("G0=r"));
            // A double click on a user adds a line for its key.
            QListWidgetItem *ivanov
                = d->lstSubjects->findItems(QStringLiteral("U12"), Qt::MatchStartsWith).value(0);
            if (ivanov)
                emit d->lstSubjects->itemDoubleClicked(ivanov);
            // The double click adds a new line "U12=" after "G0=r" with the cursor at its end, so
            // this "r" completes it as "U12=r".
            QTest::keyClicks(d->Memo1, QStringLiteral("r"));
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
            return d->result();
        });
        // "Права доступа" under the fields grid, found as the user finds it.
        f.main().pnlStructure->PageControl2->setCurrentWidget(f.main().pnlStructure->formsTab);
        auto *button = f.main().findChild<QToolButton *>(QStringLiteral("btnPermissionsField"));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral(u"Права доступа"));
        QCOMPARE(button->parentWidget(), grid->parentWidget());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        f.gui.verifyClean();
        // "ALL" comes first, then the users by number (U-1 has no name, so only its key is shown),
        // then one entry for each group the users belong to.
        QCOMPARE(users,
                 (QStringList {QStringLiteral(u"ALL — все остальные"),
                               QStringLiteral("U-1"),
                               QStringLiteral(u"U12 — Иванов"),
                               QStringLiteral(u"G0 — группа 0"),
                               QStringLiteral(u"G3 — группа 3")}));
        // The sub-journal gets its own row, with NULL RUSNAME and REFNAME. The top journal's NUM
        // row stays as the fixture wrote it.
        QCOMPARE(rowsOf(c, kSub, QStringLiteral("NUM")),
                 QStringList {QStringLiteral("<null>|<null>|G0=r\r\nU12=r")});
        QCOMPARE(rowsOf(c, kTop, QStringLiteral("NUM")),
                 QStringList {QStringLiteral(u"Номер|<null>|ALL=r")});

        // Saving the shown text unchanged writes the same row again, not a second one.
        f.gui.onNextDialog([](QDialog *dialog) {
            QTest::mouseClick(qobject_cast<TfrmPermissions *>(dialog)->BitBtn1, Qt::LeftButton);
            return dialog->result();
        });
        // Calls the slot behind the button directly, passing the field and its name.
        f.main().editFieldPermissions(QStringLiteral("NUM"), QStringLiteral(u"Номер"));
        f.gui.verifyClean();
        QCOMPARE(rowsOf(c, kSub, QStringLiteral("NUM")),
                 QStringList {QStringLiteral("<null>|<null>|G0=r\r\nU12=r")});

        // The spare row of the grid names no field: nothing opens.
        grid->setCells(0, 2, QString());
        grid->setCurrentCell(1, 0);
        // A current row with an empty field name must open no dialog.
        QTest::mouseClick(button, Qt::LeftButton);
        f.gui.verifyClean();
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPermissionsDialog)
#include "tst_tfrmpermissions.moc"
