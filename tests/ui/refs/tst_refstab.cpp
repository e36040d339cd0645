/*
 * Drives the references page of the main window through real mouse and key events for each server
 * row, and checks the reference list, the values grid, sorting by column titles, and adding,
 * renaming and deleting references. PageSession builds the journal schema and two reference
 * tables, starts the GUI fixture, connects, and brings the page to the front. Its click helpers
 * show the page again before each click, so the clicked widgets are on screen. The SESSION macro
 * reads the server column of the data row and stops the test when setup fails. Each test then
 * compares the widgets with the TDM datasets and with direct SQL on the test connection.
 */
#include "core/journal/schema.h"
#include "core/references/referencecache.h"
#include "core/references/references.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/refs/referencespage.h"
#include "ui/refs/refstab.h"
#include "ui/refs/trefprops.h"
#include "ui/widgets/dbnavigator.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace testschema;

namespace {

// Label2 shows this prefix while a reference is open. The checks append the upper-cased
// description straight after it, so the trailing spaces belong to the expected text.
const QString kOpened = QStringLiteral(u"Открыт справочник   ");

/// A journal database with two references and a session of the main window
/// on it, the references page in front.
struct PageSession
{
    // Any failed step returns early with ok still false. SESSION then reports db.error() instead
    // of running the test on a partial setup.
    explicit PageSession(const QString &server)
        : db(server)
    {
        if (!db.ok() || !CreateJournalTables(0, db.connection()))
            return;
        Connection &c = db.connection();
        // REF1 rows are inserted in the code order 2, 1, 3, with values gamma for 1, beta for 2
        // and alpha for 3. Each sort therefore gives a different sequence: by code ascending
        // 1,2,3; by code descending 3,2,1; by value ascending 3,2,1; by value descending 1,2,3.
        // The CONFORMS row binds field F of journal A` to the REF1 description, and the rename
        // test expects that binding to be rewritten.
        if (!run(c, QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR(50))"))
            || !run(c,
                    QStringLiteral("INSERT INTO REF1 (aCode, aValue) VALUES (2, 'beta'), (1, "
                                   "'gamma'), (3, 'alpha')"))
            || !run(c, QStringLiteral("CREATE TABLE REF2 (aCode INTEGER, aValue CHAR(50))"))
            || !run(c, QStringLiteral("INSERT INTO REF2 (aCode, aValue) VALUES (7, 'x')"))
            || !run(c,
                    QStringLiteral("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES (?, 'REF1'), "
                                   "('Second', 'REF2')"),
                    {QStringLiteral(u"Виды работ")})
            || !run(
                c,
                QStringLiteral(
                    "INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES ('A`', 'F', ?)"),
                {QStringLiteral(u"REF1 (Виды работ)")}))
            return;
        f.start();
        // The GUI connects to the same database that was just filled, so the session sees both
        // references and the binding.
        if (!f.connectTo(db.connectionText()))
            return;
        // page and tab are set only after a successful connect. They stay null whenever setup
        // fails.
        page = f.main().pnlReferences;
        tab = page->refs;
        // The page must be visible for the grids to have a layout, and visualRect and header
        // positions depend on that layout.
        f.main().showPage(page);
        ok = true;
    }
    QTableView *refsGrid() const { return tab->DBGrid3; }
    QTableView *valuesGrid() const { return tab->DBGrid2; }
    // Shows the page first because a dialog or another page may have taken the front. It then
    // clicks the centre of column 0 of the given row on the viewport, the widget of an item view
    // that receives mouse events.
    void clickRef(int row)
    {
        f.main().showPage(page);
        const QRect r = refsGrid()->visualRect(refsGrid()->model()->index(row, 0));
        QTest::mouseClick(refsGrid()->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Clicks the middle of a header section, which is what sorts the values. For example, a
    // section at viewport position 161 with width 127 is clicked at x = 161 + 63 = 224, halfway
    // down the header.
    void clickTitle(int column)
    {
        f.main().showPage(page);
        QHeaderView *h = valuesGrid()->horizontalHeader();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x, h->height() / 2));
    }
    /// The first column of the values grid, top to bottom.
    QStringList shownCodes() const
    {
        // The list is empty when the values grid has no model, which happens after the open
        // reference is deleted. The m check in the loop guards against that null model.
        QStringList out;
        const QAbstractItemModel *m = valuesGrid()->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }

    // db is declared before f, so it is built first and destroyed last. It outlives the GUI
    // session that is connected to it.
    TestDatabase db;
    GuiFixture f;
    ReferencesPage *page = nullptr;
    RefsTab *tab = nullptr;
    bool ok = false;
};

// Needs a QString column named server in the current data row, which addServerRows supplies.
// QVERIFY2 returns from the enclosing function on failure, so the macro fits only void test slots.
#define SESSION(s)                                                                                 \
    QFETCH(QString, server);                                                                       \
    PageSession s(server);                                                                         \
    QVERIFY2(s.ok, qPrintable(s.db.error()))

} // namespace

class TestRefsTab : public QObject
{
    Q_OBJECT
private slots:
    // Runs sessionAndOpening once for each server row added by addServerRows.
    void sessionAndOpening_data() { addServerRows(); }
    void sessionAndOpening()
    {
        SESSION(s);
        TDM &dm = s.f.dm();
        RefsTab *t = s.tab;
        QCOMPARE(s.refsGrid()->model()->rowCount(), 2);
        QCOMPARE(s.refsGrid()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral(u"Описание"));
        QCOMPARE(s.refsGrid()->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral(u"Имя таблицы"));
        // The reference list columns have fixed widths, and no edit trigger is set, so cells
        // cannot be edited in place.
        QCOMPARE(s.refsGrid()->columnWidth(0), 161);
        QCOMPARE(s.refsGrid()->columnWidth(1), 127);
        QCOMPARE(s.refsGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!t->Label2->isVisible());
        QCOMPARE(t->dataSource(), dm.query1()); // until a reference is opened
        // Datasets for both reference tables, and the RefDSEQRef one, exist right after
        // connecting, before any reference is opened.
        QVERIFY(dm.dataset(QStringLiteral("RefDSREF1")) && dm.dataset(QStringLiteral("RefDSREF2")));
        QVERIFY(dm.dataset(QStringLiteral("RefDSEQRef")));
        // The test program is not this tool: it keeps the equipment cache.
        QVERIFY(QDir(s.f.settingsFolder() + QStringLiteral("/Application Data/Velmora"))
                    .entryList({QStringLiteral("*.eq")})
                    .size()
                == 1);

        // A click opens the reference as it was loaded, in code order.
        s.clickRef(0);
        QVERIFY(t->Label2->isVisible());
        QCOMPARE(t->Label2->text(), kOpened + QStringLiteral(u"ВИДЫ РАБОТ"));
        QCOMPARE(t->dataSource(), dm.dataset(QStringLiteral("RefDSREF1")));
        // The codes are shown ascending even though they were inserted as 2, 1, 3.
        QCOMPARE(s.shownCodes(),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(t->DBNavigator1->dataset(), dm.dataset(QStringLiteral("RefDSREF1")));
        QCOMPARE(dm.aRef()->recordCount(), 3);

        // Titles: aCode twice toggles; aValue after descending codes keeps the direction.
        s.clickTitle(0);
        // The rows were already ascending by code, so the first click on aCode gives descending
        // order.
        QCOMPARE(t->sortColumn(), QStringLiteral("aCode"));
        QCOMPARE(s.shownCodes(),
                 (QStringList {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
        // A second click on the same title toggles back to ascending.
        s.clickTitle(0);
        QCOMPARE(s.shownCodes(),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // This third click leaves aCode descending. The click on aValue then keeps that direction
        // and sorts gamma, beta, alpha, which are codes 1, 2, 3.
        s.clickTitle(0);
        s.clickTitle(1);
        QCOMPARE(t->sortColumn(), QStringLiteral("aValue"));
        QCOMPARE(s.shownCodes(),
                 (QStringList {QStringLiteral("1"),
                               QStringLiteral("2"),
                               QStringLiteral("3")})); // gamma, beta, alpha
        // The sort is part of the dataset's SQL as an order by clause, so the database produces
        // the order, not the view.
        QVERIFY(dm.dataset(QStringLiteral("RefDSREF1"))
                    ->sql()
                    .endsWith(QStringLiteral(" order by aValue desc")));

        // The down arrow names the row current before the move; the values stay.
        s.clickRef(1);
        // The description 'Second' of REF2 appears upper-cased after the prefix.
        QCOMPARE(t->Label2->text(), kOpened + QStringLiteral("SECOND"));
        // setCurrentIndex moves the current row without a click, so the label still names SECOND
        // at this point.
        s.refsGrid()->setCurrentIndex(s.refsGrid()->model()->index(0, 0));
        QCOMPARE(currentRefTable(dm.references()), QStringLiteral("REF1"));
        Dataset *shown = t->dataSource();
        // Row 0 (REF1) is current before the key press. After it, the label names REF1's
        // description, the references cursor stands on REF2, and the values grid still shows the
        // same dataset.
        QTest::keyClick(s.refsGrid(), Qt::Key_Down);
        QCOMPARE(t->Label2->text(), kOpened + QStringLiteral(u"ВИДЫ РАБОТ"));
        QCOMPARE(currentRefTable(dm.references()), QStringLiteral("REF2"));
        QCOMPARE(t->dataSource(), shown);

        // Session end releases the datasets and empties the grids; a new
        // session builds them again with the sort column kept.
        QTest::mouseClick(s.f.connectDialog().btnClose, Qt::LeftButton);
        // The connection dialog's close button ends the session. Every RefDS child must be gone,
        // and a leftover's name becomes the failure message.
        for (QObject *o : dm.references().children())
            QVERIFY2(!o->objectName().startsWith(QStringLiteral("RefDS")),
                     qPrintable(o->objectName()));
        QVERIFY(!dm.dataset(QStringLiteral("RefDSREF1")) && !dm.references().equipment());
        QVERIFY(!dm.refs()->isOpen());
        QCOMPARE(s.refsGrid()->model()->rowCount(), 0);
        QVERIFY(!t->Label2->isVisible());
        QCOMPARE(t->dataSource(), dm.query1());
        // After reconnecting, the SQL ends with ascending aValue order. The column survives the
        // session but the earlier descending direction does not.
        QVERIFY(s.f.connectTo(s.db.connectionText()));
        QVERIFY(dm.dataset(QStringLiteral("RefDSREF1"))
                    ->sql()
                    .endsWith(QStringLiteral(" order by aValue")));
        QCOMPARE(s.refsGrid()->model()->rowCount(), 2);
    }

    // Runs addRenameDelete once for each server row.
    void addRenameDelete_data() { addServerRows(); }
    void addRenameDelete()
    {
        SESSION(s);
        TDM &dm = s.f.dm();
        RefsTab *t = s.tab;
        Connection &c = s.db.connection();
        // The spy counts from here. The checks further down expect 1 after the rename and 2 after
        // the delete, so the add in between must not emit.
        QSignalSpy changed(s.page, &ReferencesPage::referencesChanged);

        // The table name stops at nine characters; refused names warn.
        QString typed;
        // Ten letters are typed, but the field keeps only nine, "ABCDEFGHI". The dialog is then
        // rejected, so nothing is added.
        s.f.onNextDialog([&typed](QDialog *d) {
            auto *p = static_cast<TRefProps *>(d);
            QTest::keyClicks(p->Edit3, QStringLiteral("ABCDEFGHIJ"));
            typed = p->Edit3->text();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(t->AddRefButton, Qt::LeftButton);
        QCOMPARE(typed, QStringLiteral("ABCDEFGHI"));
        // Each pair is a table name that the accepted dialog must refuse, together with the
        // warning text expected for it.
        for (const auto &[table, warning] : QList<QPair<QString, QString>> {
                 {QStringLiteral(""), QStringLiteral(u"Не указано имя таблицы")},
                 {QStringLiteral("A B"),
                  QStringLiteral(u"Имя таблицы может содержать "
                                 u"только буквы латинского алфавита")}}) {
            s.f.onNextDialog([table](QDialog *d) {
                static_cast<TRefProps *>(d)->Edit3->setText(table);
                return int(QDialog::Accepted);
            });
            // The expected box is registered before the click because the warning appears while
            // the click is being handled.
            s.f.boxes().expect(MessageKind::Warning, QStringLiteral(u"Внимание"), warning);
            QTest::mouseClick(t->AddRefButton, Qt::LeftButton);
        }
        // After the cancelled add and both refused names, REFS still holds only the two original
        // rows.
        QCOMPARE(count(c, QStringLiteral("REFS")), 2);

        // Adding opens the new reference at once.
        s.f.onNextDialog([](QDialog *d) {
            auto *p = static_cast<TRefProps *>(d);
            p->Edit1->setText(QStringLiteral(u"Смены"));
            p->Edit3->setText(QStringLiteral("SMENY"));
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(t->AddRefButton, Qt::LeftButton);
        // tableExists gives a wrapped result that is dereferenced here for the boolean.
        QVERIFY(*c.tableExists(QStringLiteral("SMENY")));
        QCOMPARE(count(c, QStringLiteral("REFS WHERE REFERENCETABLE='SMENY'")), 1);
        QCOMPARE(s.refsGrid()->model()->rowCount(), 3);
        QCOMPARE(t->Label2->text(), kOpened + QStringLiteral(u"СМЕНЫ"));
        QVERIFY(t->Label2->isVisible());
        QCOMPARE(t->dataSource(), dm.dataset(QStringLiteral("RefDSSMENY")));

        // Values go in through the navigator; a value too long is refused.
        t->DBNavigator1->press(DBNavigator::Insert);
        QAbstractItemModel *values = s.valuesGrid()->model();
        QVERIFY(values->setData(values->index(0, 0), 5));
        QVERIFY(values->setData(values->index(0, 1), QStringLiteral(u"Ночная")));
        // The edits stay in the buffered row until Post, so the table is still empty.
        QCOMPARE(count(c, QStringLiteral("SMENY")), 0); // not posted yet
        t->DBNavigator1->press(DBNavigator::Post);
        // The value is trimmed, so padding of the stored text does not affect the comparison.
        QCOMPARE(scalar(c, QStringLiteral("SELECT aValue FROM SMENY WHERE aCode=5"))
                     .toString()
                     .trimmed(),
                 QStringLiteral(u"Ночная"));
        s.f.boxes().expect(
            MessageKind::Error, QStringLiteral(u"Ошибка"), QStringLiteral(u"длиннее 50"));
        // A 51-character value is refused by setData with an error box, and the posted value is
        // left unchanged.
        QVERIFY(!values->setData(values->index(0, 1), QString(51, QLatin1Char('x'))));
        QCOMPARE(scalar(c, QStringLiteral("SELECT aValue FROM SMENY WHERE aCode=5"))
                     .toString()
                     .trimmed(),
                 QStringLiteral(u"Ночная"));

        // Renaming changes the description and the bindings, never the table.
        s.clickRef(0);
        QCOMPARE(currentRefTable(dm.references()), QStringLiteral("REF1"));
        QStringList shownInDialog;
        // The handler records what the dialog shows before changing anything. It then types a new
        // table name into the read-only field anyway; the later check on OTHER shows that the name
        // is ignored.
        s.f.onNextDialog([&shownInDialog](QDialog *d) {
            auto *p = static_cast<TRefProps *>(d);
            shownInDialog << p->Edit3->text() << p->Edit1->text()
                          << (p->Edit3->isReadOnly() ? QStringLiteral("read-only")
                                                     : QStringLiteral("editable"));
            p->Edit3->setText(QStringLiteral("OTHER"));
            p->Edit1->setText(QStringLiteral(u"Работы"));
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(t->RenameRefButton, Qt::LeftButton);
        QCOMPARE(shownInDialog,
                 (QStringList {QStringLiteral("REF1"),
                               QStringLiteral(u"Виды работ"),
                               QStringLiteral("read-only")}));
        QCOMPARE(count(c, QStringLiteral("REFS WHERE REFERENCETABLE='OTHER'")), 0);
        QCOMPARE(scalar(c, QStringLiteral("SELECT NAME FROM REFS WHERE REFERENCETABLE='REF1'"))
                     .toString(),
                 QStringLiteral(u"Работы"));
        // The binding text is rebuilt as the table name followed by the description in
        // parentheses.
        QCOMPARE(scalar(c, QStringLiteral("SELECT REFNAME FROM CONFORMS")).toString(),
                 QStringLiteral(u"REF1 (Работы)"));
        QCOMPARE(changed.count(), 1);
        // A description whose binding would not fit is refused.
        s.f.onNextDialog([](QDialog *d) {
            static_cast<TRefProps *>(d)->Edit1->setText(QString(50, QLatin1Char('n')));
            return int(QDialog::Accepted);
        });
        s.f.boxes().expect(
            MessageKind::Warning, QStringLiteral(u"Внимание"), QStringLiteral(u"длиннее 50"));
        QTest::mouseClick(t->RenameRefButton, Qt::LeftButton);
        QCOMPARE(scalar(c, QStringLiteral("SELECT NAME FROM REFS WHERE REFERENCETABLE='REF1'"))
                     .toString(),
                 QStringLiteral(u"Работы"));

        // Deleting the open reference: cancel keeps it; OK empties the values grid.
        QCOMPARE(t->dataSource(), dm.dataset(QStringLiteral("RefDSREF1")));
        // The final false answers the question with No, so the reference and its table stay.
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить справочник REF1 ?"),
                           false);
        QTest::mouseClick(t->DelRefButton, Qt::LeftButton);
        QVERIFY(*c.tableExists(QStringLiteral("REF1")));
        s.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Удалить справочник REF1 ?"));
        QTest::mouseClick(t->DelRefButton, Qt::LeftButton);
        // The second question is answered yes, which drops the table and removes its REFS row,
        // leaving two references.
        QVERIFY(!*c.tableExists(QStringLiteral("REF1")));
        QCOMPARE(count(c, QStringLiteral("REFS")), 2);
        // A null scalar means no binding to the deleted reference remains.
        QVERIFY(scalar(c, QStringLiteral("SELECT REFNAME FROM CONFORMS")).isNull());
        QVERIFY(!dm.dataset(QStringLiteral("RefDSREF1")));
        // After the open reference is deleted, the data source is null, not query1 as after a
        // session end, and the values grid has no model.
        QCOMPARE(t->dataSource(), nullptr);
        QCOMPARE(s.valuesGrid()->model(), nullptr);
        QVERIFY(!t->Label2->isVisible());
        QCOMPARE(s.refsGrid()->model()->rowCount(), 2);
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_MAIN(TestRefsTab)
#include "tst_refstab.moc"
