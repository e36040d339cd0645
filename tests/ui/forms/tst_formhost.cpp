/*
 * Checks the form runtime over a live journal record: EditRecord's locked editing session with
 * rights, view mode, signed records, test runs of list and edit forms, pickers, reference lookups,
 * dates and pictures. Fixture builds one database per server with journal J` and extension table
 * JX, a record, rights rows, references and an edit form stored through TDBStream; it then starts
 * the GUI, connects and opens GRQuery, and ok is true only if every step worked. Fixture::edit
 * queues a handler for the next dialog before opening the form, so the handler runs inside the
 * modal form and returns its result; gui.verifyClean then checks that nothing expected was left
 * over. Results are read back through data links (linkOf) and straight from the database with
 * scalar and count.
 */
#include "core/dfm/binarystream.h"
#include "core/dfm/component.h"
#include "core/equipment/equipmenttree.h"
#include "core/journal/journaltree.h"
#include "core/records/records.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "core/storedforms/tdbstream.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/formhost.h"
#include "ui/forms/tpicdialog.h"
#include "ui/forms/tuform.h"
#include "ui/refs/teqrefform.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;
using namespace testschema;

namespace {

/// Answers every file question of the picture dialog with one file while it lives.
struct PicFileGuard
{
    // Open requests get the given file and save requests get an empty string, which the tests
    // treat as no file chosen.
    explicit PicFileGuard(const QString &file)
    {
        TPicDialog::setFileChooser([file](QWidget *, bool save, const QString &, const QString &) {
            return save ? QString() : file;
        });
    }
    // Resets the chooser to an empty function, so a later test does not pick up this file.
    ~PicFileGuard() { TPicDialog::setFileChooser({}); }
};

// The journal path and extension table that Fixture creates in MAGS.
const RecordJournal kJournal {QStringLiteral("J`"), QStringLiteral("JX")};

/// One control of a test form: class, name, DataField ("" for none).
struct Ctl
{
    const char *cls;
    const char *name;
    const char *field;
};

/// An edit form of the controls, one below the other.
QByteArray formBytes(const QList<Ctl> &controls)
{
    dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("frmJ"));
    root.setProperty(QStringLiteral("ClientWidth"), dfm::Value::integer(320));
    root.setProperty(QStringLiteral("ClientHeight"), dfm::Value::integer(260));
    int top = 8;
    for (const Ctl &f : controls) {
        dfm::Component *e = root.addChild(QString::fromLatin1(f.cls), QString::fromLatin1(f.name));
        e->setProperty(QStringLiteral("Left"), dfm::Value::integer(8));
        e->setProperty(QStringLiteral("Top"), dfm::Value::integer(top));
        if (*f.field)
            e->setProperty(QStringLiteral("DataField"),
                           dfm::Value::string(QString::fromLatin1(f.field)));
        top += 28;
    }
    auto bytes = dfm::writeBinary(root);
    return bytes ? *bytes : QByteArray();
}

/// An edit form of editors over COMMENT, NUM, OBJECT, DOCNO (extension
/// table), DATE2, and "comment" (no field of that exact name).
QByteArray editFormBytes()
{
    // COMMENT, NUM and OBJECT are core columns, DOCNO lives in JX, DATE2 has no read right, and
    // "comment" differs from COMMENT only in case.
    return formBytes({{"TDBEdit", "edComment", "COMMENT"},
                      {"TDBEdit", "edNum", "NUM"},
                      {"TDBEdit", "edObject", "OBJECT"},
                      {"TDBEdit", "edDocno", "DOCNO"},
                      {"TDBEdit", "edDate2", "DATE2"},
                      {"TDBEdit", "edWrongCase", "comment"}});
}

/// Replaces the journal's edit form.
bool storeEditForm(Connection &c, const QByteArray &bytes)
{
    TDBStream stream;
    stream.write(bytes);
    return run(c, QStringLiteral("DELETE FROM USERFORMS"))
           && stream.SaveForm(c, QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm)
                  .ok();
}

/// Journal J` (extension table JX) with record 1 (OBJECT "A", NUM 10, DOCNO
/// 77), rights: everything for all, NUM read only, OBJECT from A to B or C,
/// DATE2 hidden; user 5 "Иванов"; the edit form stored; the main window
/// connected and GRQuery open on the journal.
struct Fixture
{
    explicit Fixture(const QString &server = QStringLiteral("sqlite"))
        : db(server)
    {
        Connection &c = db.connection();
        // The setup runs step by step and returns at the first failure, leaving ok false. The
        // CONFORMS rows link EQ to the equipment reference and STATE to RST, and give the rights:
        // everything for ALL, NUM read only, OBJECT movable from A to B or C, and DATE2 and
        // DATECREATE hidden.
        if (!db.ok() || !createJournalTables(c)
            || !run(c,
                    QStringLiteral(
                        "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) "
                        "VALUES ('J`', ?, ?, 'JX')"),
                    {QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")})
            || !run(c,
                    QStringLiteral(
                        "CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER, EQ CHAR (100), PIC BLOB)"))
            || !run(c,
                    QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT, NUM, OBJECT, "
                                   "STATE, DATE1) VALUES (1, 'J`', ?, 10, 'A', 1, ?)"),
                    {QStringLiteral(u"Смена принята"), QDateTime(QDate(2026, 3, 1), QTime(8, 30))})
            || !run(c, QStringLiteral("INSERT INTO JX (RecID, DOCNO, EQ) VALUES (1, 77, 'PS1`')"))
            || !run(
                c,
                QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES "
                               "('J`', 'EQ', ?), ('J`', 'STATE', ?)"),
                {QStringLiteral(u"Equipment (Оборудование)"), QStringLiteral(u"RST (Состояния)")})
            || !run(c,
                    QStringLiteral("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES (?, 'RST')"),
                    {QStringLiteral(u"Состояния")})
            || !run(c, QStringLiteral("CREATE TABLE RST (aCode INTEGER, aValue CHAR (50))"))
            || !run(c,
                    QStringLiteral("INSERT INTO RST VALUES (1, ?), (2, ?)"),
                    {QStringLiteral(u"Открыта"), QStringLiteral(u"Закрыта")})
            || !run(c,
                    QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, FULLDESCRIPTION, DESCRIPTION, "
                                   "CODE) VALUES ('PS1`', ?, ?, '101'), ('PS1`T1`', ?, ?, '102')"),
                    {QStringLiteral(u"ПС 1`"),
                     QStringLiteral(u"ПС 1"),
                     QStringLiteral(u"ПС 1`Т1`"),
                     QStringLiteral(u"Т1")})
            || !run(c,
                    QStringLiteral(
                        "INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES "
                        "('J`', 'ALL', 'ALL=r,w'), ('J`', 'NUM', 'ALL=r'), "
                        "('J`', 'OBJECT', 'ALL=r,w(A>B|C)'), ('J`', 'DATE2', 'ALL=-'), ('J`', "
                        "'DATECREATE', 'ALL=-')"))
            || !run(c,
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (5, 1, ?)"),
                    {QStringLiteral(u"Иванов")}))
            return;
        // The edit form is stored through the same stream call that storeEditForm uses, but
        // without clearing USERFORMS first.
        TDBStream stream;
        stream.write(editFormBytes());
        if (!stream.SaveForm(c, QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm))
            return;
        gui.start();
        ok = gui.connectTo(db.connectionText());
        // The query must open on the journal and hold exactly record 1, which every test edits.
        ok = ok && dm().records().OpenUserQuery(kJournal).ok()
             && dm().grQuery()->recordCount() == 1;
    }

    Connection &c() { return db.connection(); }
    TDM &dm() { return gui.dm(); }
    /// What the main window hands the form runtime.
    const forms::JournalData &data() { return gui.main().pnlStructure->formsTab->journalData(); }
    const JournalTree *tree() { return &gui.main().journalTree->tree(); }
    // HISTORY rows of KIND 2 for record 1 are what these tests count as the edit lock.
    int locks() { return count(c(), QStringLiteral("HISTORY WHERE RECID=1 AND KIND=2")); }
    /// Runs the session on record 1; `handler` acts in the open form and
    /// returns its result.
    void edit(std::function<int(TUForm *)> handler, std::function<void()> open = {})
    {
        gui.onNextDialog([handler](QDialog *dialog) {
            auto *form = qobject_cast<TUForm *>(dialog);
            if (!form) {
                QTest::qFail("the edit form did not open", __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            return handler(form);
        });
        if (open)
            open();
        else
            forms::EditRecord(data(), tree(), *dm().grQuery(), &gui.main());
        gui.verifyClean();
    }

    // db is declared before gui, so it is built first and destroyed last, outliving the GUI that
    // is connected to it.
    TestDatabase db;
    GuiFixture gui;
    bool ok = false;
};

// Gives null when the form has no control of that name, so a wrong name fails at the caller's
// check.
forms::FieldDataLink *linkOf(TUForm *form, const char *name)
{
    forms::FormControl *c = form->control(QString::fromLatin1(name));
    return c ? c->link() : nullptr;
}

} // namespace

// Each session test drives a real modal form through Fixture::edit and then checks the database
// and GRQuery.
class TestFormHost : public QObject
{
    Q_OBJECT
private slots:
    // The record opens locked in edit mode with the journal's rights; "Запись"
    // saves the core and extension rows with a history row; the lock goes.
    void editAndSave_data() { addServerRows(); }
    // Runs once for each server row that addServerRows adds.
    void editAndSave()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        f.edit([&f](TUForm *form) {
            // The checks sit in a lambda that is called at once, because QVERIFY and QCOMPARE
            // return from their function on failure; the handler must still return an int and
            // close the dialog.
            [&] {
                QCOMPARE(form->objectName(), QStringLiteral("frmEditRec"));
                QCOMPARE(form->windowTitle(), QStringLiteral(u"Редактирование записи"));
                QCOMPARE(f.locks(), 1);
                QVERIFY(form->control(u"OKButton")->widget()->isVisibleTo(form));
                QVERIFY(form->control(u"SignButton"));
                // A Status that is ok means the link accepted the text into the record.
                QVERIFY(linkOf(form, "edComment")->setText(QStringLiteral(u"Смена сдана")).ok());
                QVERIFY(linkOf(form, "edDocno")->setText(QStringLiteral("78")).ok());
                // NUM is read only; OBJECT may go from A to B or C only.
                QVERIFY(!linkOf(form, "edNum")->setText(QStringLiteral("11")).ok());
                const Status refused = linkOf(form, "edObject")->setText(QStringLiteral("D"));
                QVERIFY(!refused.ok());
                QCOMPARE(refused.error().message,
                         QStringLiteral(u"Недопустимое значение для поля \"OBJECT\""));
                // C is one of the allowed targets from A, so this change is taken after D was
                // refused.
                QVERIFY(linkOf(form, "edObject")->setText(QStringLiteral("C")).ok());
                // DATE2 has no read right; "comment" names no field.
                QVERIFY(!form->control(u"edDate2")->widget()->isVisibleTo(form));
                // A DataField that matches no field only in case is cleared and its editor
                // disabled, rather than bound to COMMENT.
                QVERIFY(!form->control(u"edWrongCase")->widget()->isEnabled());
                QVERIFY(form->control(u"edWrongCase")->dataField().isEmpty());
            }();
            // Clicking "Запись" posts the record and closes the form; its result becomes the
            // dialog's result.
            qobject_cast<QPushButton *>(form->control(u"OKButton")->widget())->click();
            return form->result();
        });
        // Saving removes the lock row.
        QCOMPARE(f.locks(), 0);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT COMMENT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral(u"Смена сдана"));
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT OBJECT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral("C"));
        // The refused edit of NUM left the stored value at 10.
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT NUM FROM CORETABLE WHERE RECID=1")).toInt(),
                 10);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT DOCNO FROM JX WHERE RECID=1")).toInt(), 78);
        // The save writes one history row of KIND 1.
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY WHERE RECID=1 AND KIND=1")), 1);
    }

    // A record another session holds is refused with the holder's name and no
    // form; once that lock is gone it opens; cancelling discards the change
    // and still removes the lock.
    void lockedThenCancelled_data() { addServerRows(); }
    // A KIND 2 history row by user 5 stands for a lock held by another session.
    void lockedThenCancelled()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        QVERIFY(run(
            f.c(),
            QStringLiteral(
                "INSERT INTO HISTORY (IDX, RECID, DATECREATE, UID, KIND) VALUES (50, 1, ?, 5, 2)"),
            {QDateTime(QDate(2026, 3, 1), QTime(8, 30))}));
        // The expected error box carries the holder's name before the time of the lock.
        f.gui.boxes().expect(
            MessageKind::Error,
            QStringLiteral(u"Ошибка"),
            QStringLiteral(u"Запись открыта на редактирование другим пользователем\r\n"
                           u"Пользователь: Иванов\r\nДата/время: "));
        // No form opens, so no dialog handler is queued; the foreign lock is still the only one.
        forms::EditRecord(f.data(), f.tree(), *f.dm().grQuery(), &f.gui.main());
        f.gui.verifyClean();
        QCOMPARE(f.locks(), 1);

        QVERIFY(run(f.c(), QStringLiteral("DELETE FROM HISTORY WHERE IDX=50")));
        f.edit([&f](TUForm *form) {
            [&] {
                QCOMPARE(f.locks(), 1);
                QVERIFY(linkOf(form, "edComment")->setText(QStringLiteral(u"Черновик")).ok());
            }();
            // Cancelling must roll back the change in GRQuery as well as in the table, and release
            // this session's lock.
            qobject_cast<QPushButton *>(form->control(u"CancelButton")->widget())->click();
            return form->result();
        });
        QCOMPARE(f.locks(), 0);
        QCOMPARE(f.dm().grQuery()->value(QStringLiteral("COMMENT")).toString(),
                 QStringLiteral(u"Смена принята"));
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT COMMENT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral(u"Смена принята"));
        // Neither the cancelled session nor the deleted foreign lock leaves any history row.
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    // A read-only dataset opens the record for viewing: no "Запись", no lock.
    void viewMode()
    {
        Fixture f;
        QVERIFY(f.ok);
        // A read-only GRQuery switches the session to viewing.
        f.dm().grQuery()->setReadOnly(true);
        f.edit([&f](TUForm *form) {
            [&] {
                QCOMPARE(form->windowTitle(), QStringLiteral(u"Просмотр записи"));
                QVERIFY(!form->control(u"OKButton")->widget()->isVisibleTo(form));
                QCOMPARE(f.locks(), 0);
                QVERIFY(!linkOf(form, "edComment")->canModify());
            }();
            return int(QDialog::Rejected);
        });
        // Viewing takes no lock and writes no history.
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    // In a signed record the filled fields are frozen, STATE and empty ones not.
    void signedRecord_data() { addServerRows(); }
    void signedRecord()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        // A HISTORY row of KIND 100 by user 5 marks record 1 as signed.
        QVERIFY(run(
            f.c(),
            QStringLiteral("INSERT INTO HISTORY (IDX, RECID, UID, KIND) VALUES (40, 1, 5, 100)")));
        f.edit([](TUForm *form) {
            [&] {
                // COMMENT and DOCNO both hold values, so both are frozen; STATE and empty fields
                // stay editable.
                QVERIFY(!linkOf(form, "edComment")->setText(QStringLiteral("x")).ok());
                QVERIFY(!linkOf(form, "edDocno")->setText(QStringLiteral("1")).ok());
            }();
            return int(QDialog::Rejected);
        });
        // The rejected session leaves no lock behind.
        QCOMPARE(f.locks(), 0);
    }

    // The test run of a list form shows it without waiting, over the
    // journal's records with the columns of hidden fields hidden; a double
    // click's session opens the record for viewing only.
    void listFormRun()
    {
        Fixture f;
        QVERIFY(f.ok);
        TDBStream stream;
        stream.write(readFile(dataDir() + QStringLiteral("/vectors/dfm/list_form.bin")));
        // The list_form vector is stored as this journal's list form under the same " " key as the
        // edit form.
        QVERIFY(
            stream.SaveForm(f.c(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::ListForm)
                .ok());
        JournalNode *node = FindNodeByPath(f.tree()->firstNode(), QStringLiteral("J`"));
        QVERIFY(node);
        // A list form runs without waiting and comes back visible; QPointer becomes null once Qt
        // deletes the closed form.
        QPointer<TUForm> form = forms::runJournalForm(
            f.data(), f.tree(), *node, FormKind::ListForm, QStringLiteral(" "), &f.gui.main());
        QVERIFY(form);
        QVERIFY(form->isVisible());
        auto *hidden = dynamic_cast<forms::GridColumn *>(form->control(u"ClDATECREATEDate"));
        auto *shown = dynamic_cast<forms::GridColumn *>(form->control(u"ClFULLDESCRIPTION"));
        QVERIFY(hidden && shown);
        // DATECREATE has no read right, so its date column is hidden while other columns are
        // shown.
        QVERIFY(!hidden->isShown());
        QVERIFY(shown->isShown());
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
        // The session is opened by the grid's current-record action instead of EditRecord, and
        // must be view-only with no lock.
        f.edit(
            [&f](TUForm *session) {
                [&] {
                    QCOMPARE(session->windowTitle(), QStringLiteral(u"Просмотр записи"));
                    QVERIFY(!session->control(u"OKButton")->widget()->isVisibleTo(session));
                    QCOMPARE(f.locks(), 0);
                }();
                return int(QDialog::Rejected);
            },
            [grid] { grid->openCurrentRecord(); });
        // The view session must not leave GRQuery read-only afterwards.
        QVERIFY(!f.dm().grQuery()->isReadOnly());
        form->close();
        // Deletion after close is deferred, so QTRY_VERIFY waits for the pointer to clear.
        QTRY_VERIFY(!form);
    }

    // The test run of an edit form: the current record in edit state, saved
    // by "Запись"; no lock is taken by a test run.
    void editFormRun()
    {
        // Unlike Fixture::edit, the handler here is queued directly and runJournalForm opens the
        // form.
        Fixture f;
        QVERIFY(f.ok);
        JournalNode *node = FindNodeByPath(f.tree()->firstNode(), QStringLiteral("J`"));
        QVERIFY(node);
        f.gui.onNextDialog([&f](QDialog *dialog) {
            auto *form = qobject_cast<TUForm *>(dialog);
            if (!form)
                return int(QDialog::Rejected);
            [&] {
                QCOMPARE(f.dm().grQuery()->state(), Dataset::State::Edit);
                QCOMPARE(f.locks(), 0);
                QVERIFY(linkOf(form, "edObject")->setText(QStringLiteral("B")).ok());
            }();
            // updateRecord pushes the editor's value into GRQuery before the form is closed with
            // Accepted.
            form->control(u"edObject")->link()->dataSource()->updateRecord();
            form->done(QDialog::Accepted);
            return form->result();
        });
        // An edit-form run is modal, so nothing is returned once it has closed.
        QVERIFY(!forms::runJournalForm(
            f.data(), f.tree(), *node, FormKind::EditForm, QStringLiteral(" "), &f.gui.main()));
        f.gui.verifyClean();
        // The test run leaves the record edited but not posted; UsrModify saves it, and B is
        // allowed from A.
        QVERIFY(f.dm().records().UsrModify(kJournal).ok());
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT OBJECT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral("B"));
    }

    // Equipment fields drop down the picker of the references page, with the
    // field's node current; OK gives the chosen node, dismissing nothing.
    void equipmentPicker()
    {
        Fixture f;
        QVERIFY(f.ok);
        // The services are built for the journal under the main window, whose TEQRefForm child
        // serves as the picker.
        const forms::FormServices services
            = forms::journalFormServices(f.data(), f.tree(), kJournal, &f.gui.main());
        QVERIFY(services.pickEquipment);
        auto *picker = f.gui.main().findChild<TEQRefForm *>();
        QVERIFY(picker);
        Dataset equipment(QStringLiteral("equipment"));
        equipment.loadRows({DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString),
                            DatasetField::of(QStringLiteral("DESCRIPTION"), QMetaType::QString)},
                           {{QStringLiteral("PS1`"), QStringLiteral(u"ПС 1")},
                            {QStringLiteral("PS1`T1`"), QStringLiteral(u"Т1")}});
        // The picker's tree is loaded here with two nodes, PS1` and its child PS1`T1`.
        QVERIFY(LoadEquipmentTree(picker->tree(), equipment).ok());
        f.gui.onNextDialog([](QDialog *dialog) {
            auto *shown = qobject_cast<TEQRefForm *>(dialog);
            if (!shown)
                return int(QDialog::Rejected);
            // The requested path must already be current when the picker shows, and it must be in
            // drop-down mode.
            const QModelIndex current = shown->TreeView1->currentIndex();
            [&] {
                QVERIFY(shown->inDropDown());
                QCOMPARE(current.data().toString(), QStringLiteral(u"Т1"));
            }();
            shown->TreeView1->selectionModel()->select(
                current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return int(QDialog::Accepted);
        });
        // Accepting returns the chosen node's path.
        QCOMPARE(services.pickEquipment(nullptr, 100, QStringLiteral("PS1`T1`")),
                 std::optional<QString>(QStringLiteral("PS1`T1`")));
        f.gui.onNextDialog([](QDialog *) { return int(QDialog::Rejected); });
        // Rejecting gives an empty optional, not an empty path.
        QCOMPARE(services.pickEquipment(nullptr, 100, QString()), std::optional<QString>());
        f.gui.verifyClean();
    }

    // A grid whose columns are a Columns collection hides the columns of
    // fields without a read right.
    void collectionColumns()
    {
        Fixture f;
        QVERIFY(f.ok);
        auto root
            = std::make_unique<dfm::Component>(QStringLiteral("TUForm"), QStringLiteral("frmL"));
        dfm::Component *grid = root->addChild(QStringLiteral("TDBGrid"), QStringLiteral("DBGrid1"));
        QList<dfm::CollectionItem> items;
        // Each Columns item names its field through FieldName; DATE2 sits in the middle.
        for (const char *field : {"COMMENT", "DATE2", "OBJECT"}) {
            dfm::CollectionItem item;
            item.properties.set(QStringLiteral("FieldName"),
                                dfm::Value::string(QString::fromLatin1(field)));
            items << item;
        }
        grid->setProperty(QStringLiteral("Columns"), dfm::Value::collection(items));
        auto built = forms::buildForm(std::move(root));
        QVERIFY(built);
        TUForm &form = **built;
        // Binding the built form to GRQuery applies the journal's rights, so the DATE2 column,
        // which has no read right, is hidden.
        forms::SetUDataSet(f.data(), f.tree(), form, f.dm().grQuery());
        auto *g = dynamic_cast<forms::FormGrid *>(form.control(u"DBGrid1"));
        QVERIFY(g);
        QCOMPARE(g->columns().size(), 3);
        QCOMPARE(g->model()->rowCount(), 1);
        QVERIFY(!g->view()->isColumnHidden(0));
        QVERIFY(g->view()->isColumnHidden(1));
        QVERIFY(!g->view()->isColumnHidden(2));
    }

    // A reference field shows its looked-up text and offers the reference's
    // values; choosing one sets the key and shows the new text at once, and
    // "Запись" saves it.
    void referenceLookup_data() { addServerRows(); }
    void referenceLookup()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        // S_STATE is looked up through STATE's link to the RST reference, whose codes 1 and 2
        // carry the two texts.
        QVERIFY(storeEditForm(f.c(), formBytes({{"TdxDBLookupEdit", "edState", "S_STATE"}})));
        f.edit([&f](TUForm *form) {
            [&] {
                auto *combo = qobject_cast<QComboBox *>(form->control(u"edState")->widget());
                QVERIFY(combo);
                // Record 1 has STATE 1, so the combo shows the text of code 1.
                QCOMPARE(combo->currentText(), QStringLiteral(u"Открыта"));
                QCOMPARE(combo->count(), 2);
                QCOMPARE(combo->itemText(1), QStringLiteral(u"Закрыта"));
                // Emitting activated(1) stands for the user choosing the second item, code 2.
                emit combo->activated(1);
                QCOMPARE(f.dm().grQuery()->value(QStringLiteral("STATE")).toInt(), 2);
                // The key and its looked-up text change together, before anything is saved.
                QCOMPARE(f.dm().grQuery()->text(QStringLiteral("S_STATE")),
                         QStringLiteral(u"Закрыта"));
                QCOMPARE(combo->currentText(), QStringLiteral(u"Закрыта"));
            }();
            qobject_cast<QPushButton *>(form->control(u"OKButton")->widget())->click();
            return form->result();
        });
        // STATE changes from 1 to 2 in the table only because "Запись" was clicked.
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT STATE FROM CORETABLE WHERE RECID=1")).toInt(),
                 2);
    }

    // Choosing equipment shows the chosen node's description at once, before
    // the record is saved.
    void equipmentChoiceShowsAtOnce()
    {
        Fixture f;
        QVERIFY(f.ok);
        // E_EQ shows the equipment that EQ in JX points to, PS1` for record 1.
        QVERIFY(storeEditForm(f.c(), formBytes({{"TEQRefCombo", "edEq", "E_EQ"}})));
        f.edit([&f](TUForm *form) {
            [&] {
                auto *combo = qobject_cast<QComboBox *>(form->control(u"edEq")->widget());
                QVERIFY(combo);
                // The text is each level's DESCRIPTION followed by a space.
                QCOMPARE(combo->currentText(), QStringLiteral(u"ПС 1 "));
                // The picker handler is queued before showPopup, which opens the picker modally
                // instead of a list.
                f.gui.onNextDialog([](QDialog *dialog) {
                    auto *picker = qobject_cast<TEQRefForm *>(dialog);
                    if (!picker)
                        return int(QDialog::Rejected);
                    QAbstractItemModel *model = picker->TreeView1->model();
                    // The search is recursive because Т1 is a child node under PS1`.
                    const QModelIndexList found
                        = model->match(model->index(0, 0),
                                       Qt::DisplayRole,
                                       QStringLiteral(u"Т1"),
                                       1,
                                       Qt::MatchExactly | Qt::MatchRecursive);
                    if (found.isEmpty())
                        return int(QDialog::Rejected);
                    picker->TreeView1->selectionModel()->select(found.first(),
                                                                QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
                    return int(QDialog::Accepted);
                });
                combo->showPopup();
                QCOMPARE(f.dm().grQuery()->text(QStringLiteral("EQ")), QStringLiteral("PS1`T1`"));
                QCOMPARE(combo->currentText(), QStringLiteral(u"ПС 1 Т1 "));
            }();
            // The session is rejected, so the choice shown at once is never stored and JX still
            // holds PS1`.
            return int(QDialog::Rejected);
        });
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT EQ FROM JX WHERE RECID=1")).toString(),
                 QStringLiteral("PS1`"));
    }

    // A form with its own "Запись" and "Отмена" gets no second pair; viewing
    // hides its "Запись".
    void formWithOwnButtons_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("shownOk");
        QTest::addRow("edit") << false << 1;
        QTest::addRow("view") << true << 0;
    }
    void formWithOwnButtons()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, shownOk);
        Fixture f;
        QVERIFY(f.ok);
        QVERIFY(storeEditForm(f.c(),
                              readFile(dataDir() + QStringLiteral("/vectors/dfm/edit_form.bin"))));
        f.dm().grQuery()->setReadOnly(readOnly);
        f.edit([shownOk](TUForm *form) {
            [&] {
                int ok = 0;
                int okShown = 0;
                int cancel = 0;
                // Controls are counted by class name, so buttons added by the session would raise
                // the count above one.
                for (forms::FormControl *c : form->controls()) {
                    if (c->className() == QLatin1String("TOKButton")) {
                        ++ok;
                        okShown += c->widget()->isVisibleTo(form) ? 1 : 0;
                    }
                    if (c->className() == QLatin1String("TCancelButton"))
                        ++cancel;
                }
                QCOMPARE(ok, 1);
                QCOMPARE(okShown, shownOk);
                QCOMPARE(cancel, 1);
                // The signing button is present in both edit and view mode.
                QVERIFY(form->control(u"SignButton"));
            }();
            return int(QDialog::Rejected);
        });
    }

    // Dates and times in the journal client's formats whatever the locale;
    // a date-time typed that way is taken.
    void datesInJournalFormats()
    {
        Fixture f;
        QVERIFY(f.ok);
        // All three editors bind DATE1: a date editor, a time editor and a plain edit.
        QByteArray bytes = formBytes({{"TdxDBDateEditEx", "edDate", "DATE1"},
                                      {"TdxDBTimeEditEx", "edTime", "DATE1"},
                                      {"TDBEdit", "edWhen", "DATE1"}});
        QVERIFY(storeEditForm(f.c(), bytes));
        f.edit([&f](TUForm *form) {
            [&] {
                auto text = [form](const char16_t *name) {
                    auto *e = qobject_cast<QLineEdit *>(form->control(name)->widget());
                    return e ? e->text() : QString();
                };
                // The date is shown as dd.MM.yyyy and the time as HH:mm:ss, while the plain edit
                // has no leading zero on the hour.
                QCOMPARE(text(u"edDate"), QStringLiteral("01.03.2026"));
                QCOMPARE(text(u"edTime"), QStringLiteral("08:30:00"));
                QCOMPARE(text(u"edWhen"), QStringLiteral("01.03.2026 8:30:00"));
                // A date-time typed without seconds is accepted and written to GRQuery.
                QVERIFY(linkOf(form, "edWhen")->setText(QStringLiteral("02.03.2026 9:15")).ok());
                QCOMPARE(f.dm().grQuery()->value(QStringLiteral("DATE1")).toDateTime(),
                         QDateTime(QDate(2026, 3, 2), QTime(9, 15)));
            }();
            return int(QDialog::Rejected);
        });
    }

    // The session's form has a dialog frame of fixed size, "ЭЦП" its glyph,
    // and writable editors look unlike read-only ones.
    void sessionLook()
    {
        Fixture f;
        QVERIFY(f.ok);
        f.edit([](TUForm *form) {
            [&] {
                QCOMPARE(form->borderStyle(), QStringLiteral("bsDialog"));
                // Equal minimum and maximum sizes fix the form's size.
                QCOMPARE(form->minimumSize(), form->maximumSize());
                QVERIFY(form->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
                auto *sign = qobject_cast<QPushButton *>(form->control(u"SignButton")->widget());
                QVERIFY(sign && !sign->icon().isNull());
                QWidget *writable = form->control(u"edComment")->widget();
                QWidget *readOnly = form->control(u"edNum")->widget();
                // The writable editor keeps the application's base colour; edNum is read only
                // through its rights and must look different.
                QCOMPARE(writable->palette().color(QPalette::Base),
                         QApplication::palette().color(QPalette::Base));
                QVERIFY(writable->palette().color(QPalette::Base)
                        != readOnly->palette().color(QPalette::Base));
            }();
            return int(QDialog::Rejected);
        });
    }

    // The picture button loads a picture from the picture dialog into its
    // picture editor, and "Запись" saves it with the record.
    void pictureButton()
    {
        Fixture f;
        QVERIFY(f.ok);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pic.bmp"));
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        // A 40 x 20 BMP on disk is what the chooser hands to the picture dialog.
        QVERIFY(image.save(file, "BMP"));
        PicFileGuard chooser(file);
        QByteArray bytes
            = formBytes({{"TdxDBGraphicEdit", "imgPic", "PIC"}, {"TPicButton", "btnPic", ""}});
        auto root = dfm::readBinary(bytes);
        QVERIFY(root);
        (*root)->findChild(u"btnPic")->setProperty(QStringLiteral("PicField"),
                                                   dfm::Value::ident(QStringLiteral("imgPic")));
        QVERIFY(storeEditForm(f.c(), *dfm::writeBinary(**root)));
        f.edit([&f](TUForm *form) {
            [&] {
                f.gui.onNextDialog([](QDialog *dialog) {
                    auto *pic = qobject_cast<TPicDialog *>(dialog);
                    if (!pic)
                        return int(QDialog::Rejected);
                    [&] {
                        QCOMPARE(pic->windowTitle(), QStringLiteral(u"Изображение"));
                        // Save and Clear stay disabled until a picture has been loaded.
                        QVERIFY(!pic->btnSave->isEnabled() && !pic->btnClear->isEnabled());
                        pic->btnLoad->click();
                        QVERIFY(pic->btnSave->isEnabled() && pic->btnClear->isEnabled());
                        QCOMPARE(pic->Image1->picture().size(), QSize(40, 20));
                    }();
                    return int(QDialog::Accepted);
                });
                // The picture button opens the dialog, and on Accepted its picture goes into the
                // editor named by PicField.
                qobject_cast<QToolButton *>(form->control(u"btnPic")->widget())->click();
                auto *editor = dynamic_cast<forms::DBPictureEdit *>(form->control(u"imgPic"));
                QVERIFY(editor);
                QCOMPARE(editor->picture().size(), QSize(40, 20));
            }();
            qobject_cast<QPushButton *>(form->control(u"OKButton")->widget())->click();
            return form->result();
        });
        const QByteArray stored
            = scalar(f.c(), QStringLiteral("SELECT PIC FROM JX WHERE RECID=1")).toByteArray();
        // The stored blob must decode to an image of the same size, showing that the picture was
        // saved with the record.
        QCOMPARE(QImage::fromData(stored).size(), QSize(40, 20));
    }

    // No edit form stored for the journal or above: the lookup's message only.
    void noForm()
    {
        Fixture f;
        QVERIFY(f.ok);
        // Deleting every stored form leaves nothing for the journal or above it.
        QVERIFY(run(f.c(), QStringLiteral("DELETE FROM USERFORMS")));
        f.gui.boxes().expect(MessageKind::Error,
                             QStringLiteral(u"Ошибка"),
                             QStringLiteral(u"ОШИБКА! Форма не найдена"));
        forms::EditRecord(f.data(), f.tree(), *f.dm().grQuery(), &f.gui.main());
        f.gui.verifyClean();
        // Failing to find a form takes no lock.
        QCOMPARE(f.locks(), 0);
    }
};

// Runs every private slot of TestFormHost, each _data slot feeding its test.
QTEST_MAIN(TestFormHost)
#include "tst_formhost.moc"
