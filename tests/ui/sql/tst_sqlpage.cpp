/*
 * Drives the main window's SQL page against a seeded journal database and checks its controls, how
 * it runs queries and commands, editing rows through the grid and the navigator, and the SQL
 * editor's typing and highlighting. Fixture builds the database, inserts two MAGS rows, starts the
 * GUI, connects and brings the SQL page forward. Tests then put a statement in the editor with
 * execute and read the result back from the grid's model by header name. Each message box a step
 * raises is registered with boxes().expect before the click that raises it. The data-driven tests
 * take a server name from addServerRows and run once per row.
 */
#include "core/session/tdm.h"
#include "core/sql/datasetmodel.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/sql/sqleditor.h"
#include "ui/sql/sqlpage.h"
#include "ui/widgets/dbnavigator.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

using namespace testsupport;
using namespace testschema;

namespace {

/// A journal database with two journals, and the main window connected to it
/// with the SQL page in front.
struct Fixture
{
    // Returns early with ok still false when the database, the tables or either insert fails, and
    // the GUI is then never started. Each test checks ok before anything else. The paths A` and B`
    // sort A` first, so "order by FULLPATH" puts Журнал in row 0 and Смена in row 1.
    explicit Fixture(const QString &server)
        : db(server)
    {
        if (!db.ok() || !createJournalTables(db.connection()))
            return;
        const QString insert = QStringLiteral(
            "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION) VALUES (?, ?, ?)");
        if (!run(db.connection(),
                 insert,
                 {QStringLiteral("A`"), QString(), QStringLiteral(u"Журнал")})
            || !run(db.connection(),
                    insert,
                    {QStringLiteral("B`"), QString(), QStringLiteral(u"Смена")}))
            return;
        gui.start();
        ok = gui.connectTo(db.connectionText());
        // The click happens even when connectTo failed; only ok tells the tests whether the page
        // is usable.
        gui.main().SpeedButton1->click();
    }
    SqlPage &page() { return *gui.main().pnlSQLEditor; }
    Connection &c() { return db.connection(); }
    /// Types the text into the editor and presses the run button.
    void execute(const QString &sql)
    {
        // The whole editor text is replaced, so each call runs only the given statement.
        // SpeedButton3 is the run button, which controls() expects to be disabled while there is
        // no connection.
        page().MemoSQL->setPlainText(sql);
        QTest::mouseClick(page().SpeedButton3, Qt::LeftButton);
    }
    // The model is fetched from the view on every call, because running another statement can give
    // the grid new rows and columns.
    QAbstractItemModel *grid() { return page().dxDBGrid1->model(); }
    // Finds the column by header text with case ignored, so "DESCRIPTION" also matches a header
    // written "description". The value is trimmed before it is returned. A missing column gives a
    // marker text instead of failing, so the QCOMPARE message names that column.
    QString cell(int row, const QString &column)
    {
        for (int col = 0; col < grid()->columnCount(); ++col) {
            if (grid()
                    ->headerData(col, Qt::Horizontal)
                    .toString()
                    .compare(column, Qt::CaseInsensitive)
                == 0)
                return grid()->index(row, col).data().toString().trimmed();
        }
        return QStringLiteral("<no column %1>").arg(column);
    }
    // Uses the same case-insensitive header match as cell, and returns -1 when no header matches.
    int column(const QString &name)
    {
        for (int col = 0; col < grid()->columnCount(); ++col) {
            if (grid()
                    ->headerData(col, Qt::Horizontal)
                    .toString()
                    .compare(name, Qt::CaseInsensitive)
                == 0)
                return col;
        }
        return -1;
    }
    /// Edits a cell in the grid as the user does: the editor opens, takes the
    /// text and is closed with Enter.
    bool editCell(int row, const QString &columnName, const QString &text)
    {
        QTableView *view = page().dxDBGrid1;
        // When the column is unknown, column() gives -1 and the index is invalid. Then no editor
        // opens and the method returns false.
        const QModelIndex index = grid()->index(row, column(columnName));
        view->setCurrentIndex(index);
        view->edit(index);
        QLineEdit *editor = nullptr;
        // Only a visible line edit is taken as the open editor, because the viewport can hold
        // other QLineEdit children that are not in use.
        for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>()) {
            if (e->isVisible())
                editor = e;
        }
        if (!editor)
            return false;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the editor's data through the event queue.
        QCoreApplication::processEvents();
        // Deletes the closed editor at once, so that the next editCell cannot find it among the
        // viewport's children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
    // Reads the database directly rather than the grid, so it shows what the page actually wrote.
    QString description(const QString &path)
    {
        return scalar(
                   c(), QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = ?"), {path})
            .toString()
            .trimmed();
    }

    // db is declared before gui, so it is built first (the constructor's initializer needs it) and
    // destroyed after the GUI.
    TestDatabase db;
    GuiFixture gui;
    bool ok = false;
};

} // namespace

class TestSqlPage : public QObject
{
    Q_OBJECT
private slots:
    // Runs with no database at all. The page's names, title, editor font, disabled run button and
    // the ten disabled navigator buttons are what a fresh, unconnected window shows.
    void controls()
    {
        GuiFixture gui;
        gui.start();
        SqlPage &page = *gui.main().pnlSQLEditor;
        QCOMPARE(page.objectName(), QStringLiteral("pnlSQLEditor"));
        QCOMPARE(page.titleStrip()->text(), QStringLiteral(u"  SQL Редактор"));
        QCOMPARE(gui.find<SqlEditor>(QStringLiteral("MemoSQL")), page.MemoSQL);
        QCOMPARE(gui.find<QTableView>(QStringLiteral("dxDBGrid1")), page.dxDBGrid1);
        QCOMPARE(page.MemoSQL->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(page.MemoSQL->font().pixelSize(), 13);
        QVERIFY(!page.SpeedButton3->isEnabled());
        QStringList hints;
        // Walks the button enum from First to Refresh. The tooltips are collected in that order
        // and compared as a list.
        for (int b = DBNavigator::First; b <= DBNavigator::Refresh; ++b) {
            QToolButton *button = page.DBNavigator2->button(DBNavigator::Button(b));
            hints << button->toolTip();
            QVERIFY(!button->isEnabled());
        }
        QCOMPARE(hints,
                 QStringList({QStringLiteral(u"Начало"),
                              QStringLiteral(u"Назад"),
                              QStringLiteral(u"Вперед"),
                              QStringLiteral(u"Конец"),
                              QStringLiteral(u"Добавить"),
                              QStringLiteral(u"Удалить"),
                              QStringLiteral(u"Редактировать"),
                              QStringLiteral(u"Сохранить"),
                              QStringLiteral(u"Отменить"),
                              QStringLiteral(u"Обновить")}));
    }

    void runsQueriesAndCommands_data() { addServerRows(); }
    void runsQueriesAndCommands()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        QVERIFY(f.page().SpeedButton3->isEnabled());
        // The tester watches the model the grid holds at this point for the whole test, and fails
        // on inconsistent model signals while statements replace its rows.
        QAbstractItemModelTester tester(f.grid());

        f.execute(QStringLiteral("select * from mags order by FULLPATH"));
        QCOMPARE(f.grid()->rowCount(), 2);
        QCOMPARE(f.cell(0, QStringLiteral("DESCRIPTION")), QStringLiteral(u"Журнал"));
        QCOMPARE(f.cell(1, QStringLiteral("FULLPATH")), QStringLiteral("B`"));

        // A query in any letter case shows its rows; a command shows none.
        f.execute(QStringLiteral("SELECT * FROM MAGS ORDER BY FULLPATH"));
        QCOMPARE(f.grid()->rowCount(), 2);
        QCOMPARE(f.cell(1, QStringLiteral("DESCRIPTION")), QStringLiteral(u"Смена"));
        // After a query the dataset is set to post each edit at once, which editsRows relies on.
        QCOMPARE(f.page().DSQ1->editPolicy(), DatasetModel::EditPolicy::PostAtOnce);
        f.execute(QStringLiteral("UPDATE MAGS SET EXTTABLE = 'T1' WHERE FULLPATH = 'A`'"));
        // A command leaves the grid with no rows and no columns at all, not just with its old
        // columns emptied.
        QCOMPARE(f.grid()->rowCount(), 0);
        QCOMPARE(f.grid()->columnCount(), 0);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH = 'A`'"))
                     .toString()
                     .trimmed(),
                 QStringLiteral("T1"));

        f.execute(QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION) VALUES ('C`', 'C')"));
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 3);
        QCOMPARE(f.grid()->rowCount(), 0);

        // The server's message for a bad statement; the grid stays empty.
        f.execute(QStringLiteral("select * from mags"));
        // The grid first shows the three rows, so the emptying caused by the failing query below
        // can be seen.
        QCOMPARE(f.grid()->rowCount(), 3);
        f.gui.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral("nosuchtable"));
        f.execute(QStringLiteral("select * from nosuchtable"));
        QCOMPARE(f.grid()->rowCount(), 0);
        // The failed query leaves query1 closed as well as the grid empty.
        QVERIFY(!f.gui.dm().query1()->isOpen());
        f.gui.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral("nosuchtable"));
        f.execute(QStringLiteral("DELETE FROM nosuchtable"));
        // The failing command leaves MAGS untouched at three rows.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 3);

        // Two statements at once, refused by the SQLite driver before the
        // engine runs: the box gives the driver's reason, never the engine's
        // "not an error". (MariaDB runs them.)
        if (f.db.isMariaDB())
            return;
        // The expected text is empty here; the shown text is checked by hand below.
        f.gui.boxes().expect(MessageKind::Error, QStringLiteral(u"Ошибка"), QString());
        f.execute(QStringLiteral("SELECT 1; SELECT 2"));
        QVERIFY(!f.gui.boxes().seen.isEmpty());
        const QString shown = f.gui.boxes().seen.last().text;
        QVERIFY2(!shown.trimmed().isEmpty(), "an empty error box");
        QVERIFY2(!shown.contains(QLatin1String("not an error"), Qt::CaseInsensitive),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("multiple statements")), qPrintable(shown));
    }

    void editsRows_data() { addServerRows(); }
    void editsRows()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        DBNavigator *nav = f.page().DBNavigator2;
        Dataset *query = f.gui.dm().query1();

        f.execute(QStringLiteral("select * from mags order by FULLPATH"));
        QVERIFY(nav->button(DBNavigator::Insert)->isEnabled());
        // A cell edited in the grid is written to its row at once.
        QVERIFY(f.editCell(1, QStringLiteral("DESCRIPTION"), QStringLiteral(u"Ночная")));
        QCOMPARE(f.description(QStringLiteral("B`")), QStringLiteral(u"Ночная"));
        QCOMPARE(f.description(QStringLiteral("A`")), QStringLiteral(u"Журнал"));
        QCOMPARE(f.cell(1, QStringLiteral("DESCRIPTION")), QStringLiteral(u"Ночная"));

        // A new row through the navigator: its cells wait for "Сохранить".
        QTest::mouseClick(nav->button(DBNavigator::Insert), Qt::LeftButton);
        // Insert puts the dataset into the Insert state and adds a third grid row, index 2, which
        // the two edits below fill.
        QCOMPARE(query->state(), Dataset::State::Insert);
        QCOMPARE(f.grid()->rowCount(), 3);
        QVERIFY(f.editCell(2, QStringLiteral("FULLPATH"), QStringLiteral("C`")));
        QVERIFY(f.editCell(2, QStringLiteral("DESCRIPTION"), QStringLiteral("Третий")));
        // Nothing reaches the table until Post; the count is still 2.
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 2);
        QTest::mouseClick(nav->button(DBNavigator::Post), Qt::LeftButton);
        QCOMPARE(query->state(), Dataset::State::Browse);
        QCOMPARE(f.description(QStringLiteral("C`")), QStringLiteral("Третий"));

        // Deleting asks first; Cancel keeps the row.
        QVERIFY(query->moveTo(0));
        // The fourth argument false is the answer to the question; the row count staying at 3
        // shows that it was a refusal.
        f.gui.boxes().expect(MessageKind::Question,
                             QStringLiteral(u"Удаление"),
                             QStringLiteral(u"Удалить запись?"),
                             false);
        QTest::mouseClick(nav->button(DBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 3);
        f.gui.boxes().expect(MessageKind::Question,
                             QStringLiteral(u"Удаление"),
                             QStringLiteral(u"Удалить запись?"),
                             true);
        QTest::mouseClick(nav->button(DBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(count(f.c(), QStringLiteral("MAGS WHERE FULLPATH = 'A`'")), 0);
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 2);

        // A row changed behind the grid's back is not overwritten.
        QVERIFY(
            run(f.c(), QStringLiteral("UPDATE MAGS SET DESCRIPTION = 'X' WHERE FULLPATH = 'B`'")));
        f.gui.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral(u"Запись не найдена"));
        // The edit goes through, the page reports the row as not found, and the description stays
        // X.
        QVERIFY(f.editCell(0, QStringLiteral("DESCRIPTION"), QStringLiteral("Y")));
        QCOMPARE(f.description(QStringLiteral("B`")), QStringLiteral("X"));

        // Rows of a join are shown, not editable.
        f.execute(
            QStringLiteral("select m.FULLPATH, c.FIELDNAME from mags m left join conforms c on "
                           "c.FULLPATH = m.FULLPATH"));
        // The join gives one row per journal, because neither has CONFORMS rows. Next stays
        // enabled because there is a second row to move to.
        QCOMPARE(f.grid()->rowCount(), 2);
        QVERIFY(!(f.grid()->flags(f.grid()->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!nav->button(DBNavigator::Insert)->isEnabled());
        QVERIFY(!nav->button(DBNavigator::Edit)->isEnabled());
        QVERIFY(nav->button(DBNavigator::Next)->isEnabled());
    }

    void editorTyping()
    {
        SqlEditor editor;
        editor.setPlainText(QStringLiteral("select  x,  y"));
        editor.moveCursor(QTextCursor::End);
        // Three blanks are typed after "y"; the expected text shows that Enter removes them.
        QTest::keyClicks(&editor, QStringLiteral("   "));
        // Enter drops the trailing blanks and indents like the line.
        QTest::keyClick(&editor, Qt::Key_Return);
        // The first line has no indent, so Enter starts "from" at column 0 and Tab adds eight
        // spaces. The next Enter carries those eight and Tab adds eight more, giving sixteen
        // before "mags".
        QTest::keyClick(&editor, Qt::Key_Tab);
        QTest::keyClicks(&editor, QStringLiteral("from"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClick(&editor, Qt::Key_Tab);
        QTest::keyClicks(&editor, QStringLiteral("mags"));
        QCOMPARE(editor.toPlainText(),
                 QStringLiteral("select  x,  y\n        from\n                mags"));

        // The scheme: reserved words bold, tables underlined, strings maroon.
        editor.setPlainText(QStringLiteral("select 'a' from mags"));
        // Lets any deferred highlighting run before the block's formats are read.
        QCoreApplication::processEvents();
        const QList<QTextLayout::FormatRange> formats
            = editor.document()->firstBlock().layout()->formats();
        // Returns the first range that covers pos, or a default format when none does.
        auto formatAt = [&formats](int pos) {
            for (const QTextLayout::FormatRange &r : formats) {
                if (pos >= r.start && pos < r.start + r.length)
                    return r.format;
            }
            return QTextCharFormat();
        };
        // In "select 'a' from mags", position 0 is in "select", 8 is the a inside the quotes, and
        // 17 is in "mags".
        QCOMPARE(formatAt(0).fontWeight(), int(QFont::Bold));
        QCOMPARE(formatAt(8).foreground().color(), QColor(0x80, 0x00, 0x00));
        QVERIFY(formatAt(17).fontUnderline());
        QVERIFY(!formatAt(0).fontUnderline());
    }
};

QTEST_MAIN(TestSqlPage)
#include "tst_sqlpage.moc"
