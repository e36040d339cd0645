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
#include "ui/forms/formfactory.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/formhost.h"
#include "ui/forms/tuform.h"
#include "ui/refs/teqrefform.h"
#include "ui/structure/journaltreepanel.h"

#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

using namespace testsupport;
using namespace testschema;

namespace {

const RecordJournal kJournal {QStringLiteral("J`"), QStringLiteral("JX")};

/// An edit form of editors over COMMENT, NUM, OBJECT, DOCNO (extension
/// table), DATE2, and "comment" (no field of that exact name).
QByteArray editFormBytes()
{
    dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("frmJ"));
    root.setProperty(QStringLiteral("ClientWidth"), dfm::Value::integer(320));
    root.setProperty(QStringLiteral("ClientHeight"), dfm::Value::integer(200));
    const char *fields[][2] = {{"edComment", "COMMENT"},
                               {"edNum", "NUM"},
                               {"edObject", "OBJECT"},
                               {"edDocno", "DOCNO"},
                               {"edDate2", "DATE2"},
                               {"edWrongCase", "comment"}};
    int top = 8;
    for (const auto &f : fields) {
        dfm::Component *e = root.addChild(QStringLiteral("TDBEdit"), QString::fromLatin1(f[0]));
        e->setProperty(QStringLiteral("Left"), dfm::Value::integer(8));
        e->setProperty(QStringLiteral("Top"), dfm::Value::integer(top));
        e->setProperty(QStringLiteral("DataField"), dfm::Value::string(QString::fromLatin1(f[1])));
        top += 28;
    }
    auto bytes = dfm::writeBinary(root);
    return bytes ? *bytes : QByteArray();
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
        if (!db.ok() || !createJournalTables(c)
            || !run(c,
                    QStringLiteral(
                        "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) "
                        "VALUES ('J`', ?, ?, 'JX')"),
                    {QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")})
            || !run(c, QStringLiteral("CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER)"))
            || !run(c,
                    QStringLiteral(
                        "INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT, NUM, OBJECT, STATE) "
                        "VALUES (1, 'J`', ?, 10, 'A', 1)"),
                    {QStringLiteral(u"Смена принята")})
            || !run(c, QStringLiteral("INSERT INTO JX VALUES (1, 77)"))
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
        TDBStream stream;
        stream.write(editFormBytes());
        if (!stream.SaveForm(c, QStringLiteral("J`"), QStringLiteral(" "), FormKind::EditForm))
            return;
        gui.start();
        ok = gui.connectTo(db.connectionText());
        ok = ok && dm().records().OpenUserQuery(kJournal).ok() && dm().GRQuery->recordCount() == 1;
    }

    Connection &c() { return db.connection(); }
    TDM &dm() { return gui.dm(); }
    const JournalTree *tree() { return &gui.main().journalTree->tree(); }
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
            forms::EditRecord(dm(), tree(), *dm().GRQuery, &gui.main());
        gui.verifyClean();
    }

    TestDatabase db;
    GuiFixture gui;
    bool ok = false;
};

forms::FieldDataLink *linkOf(TUForm *form, const char *name)
{
    forms::FormControl *c = form->control(QString::fromLatin1(name));
    return c ? c->link() : nullptr;
}

} // namespace

class TestFormHost : public QObject
{
    Q_OBJECT
private slots:
    // The record opens locked in edit mode with the journal's rights; "Запись"
    // saves the core and extension rows with a history row; the lock goes.
    void editAndSave_data() { addServerRows(); }
    void editAndSave()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        f.edit([&f](TUForm *form) {
            [&] {
                QCOMPARE(form->objectName(), QStringLiteral("frmEditRec"));
                QCOMPARE(form->windowTitle(), QStringLiteral(u"Редактирование записи"));
                QCOMPARE(f.locks(), 1);
                QVERIFY(form->control(u"OKButton")->widget()->isVisibleTo(form));
                QVERIFY(form->control(u"SignButton"));
                QVERIFY(linkOf(form, "edComment")->setText(QStringLiteral(u"Смена сдана")).ok());
                QVERIFY(linkOf(form, "edDocno")->setText(QStringLiteral("78")).ok());
                // NUM is read only; OBJECT may go from A to B or C only.
                QVERIFY(!linkOf(form, "edNum")->setText(QStringLiteral("11")).ok());
                const Status refused = linkOf(form, "edObject")->setText(QStringLiteral("D"));
                QVERIFY(!refused.ok());
                QCOMPARE(refused.error().message,
                         QStringLiteral(u"Недопустимое значение для поля \"OBJECT\""));
                QVERIFY(linkOf(form, "edObject")->setText(QStringLiteral("C")).ok());
                // DATE2 has no read right; "comment" names no field.
                QVERIFY(!form->control(u"edDate2")->widget()->isVisibleTo(form));
                QVERIFY(!form->control(u"edWrongCase")->widget()->isEnabled());
                QVERIFY(form->control(u"edWrongCase")->dataField().isEmpty());
            }();
            qobject_cast<QPushButton *>(form->control(u"OKButton")->widget())->click();
            return form->result();
        });
        QCOMPARE(f.locks(), 0);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT COMMENT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral(u"Смена сдана"));
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT OBJECT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral("C"));
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT NUM FROM CORETABLE WHERE RECID=1")).toInt(),
                 10);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT DOCNO FROM JX WHERE RECID=1")).toInt(), 78);
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY WHERE RECID=1 AND KIND=1")), 1);
    }

    // A record another session holds is refused with the holder's name and no
    // form; once that lock is gone it opens; cancelling discards the change
    // and still removes the lock.
    void lockedThenCancelled_data() { addServerRows(); }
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
        f.gui.boxes().expect(
            MessageKind::Error,
            QStringLiteral(u"Ошибка"),
            QStringLiteral(u"Запись открыта на редактирование другим пользователем\r\n"
                           u"Пользователь: Иванов\r\nДата/время: "));
        forms::EditRecord(f.dm(), f.tree(), *f.dm().GRQuery, &f.gui.main());
        f.gui.verifyClean();
        QCOMPARE(f.locks(), 1);

        QVERIFY(run(f.c(), QStringLiteral("DELETE FROM HISTORY WHERE IDX=50")));
        f.edit([&f](TUForm *form) {
            [&] {
                QCOMPARE(f.locks(), 1);
                QVERIFY(linkOf(form, "edComment")->setText(QStringLiteral(u"Черновик")).ok());
            }();
            qobject_cast<QPushButton *>(form->control(u"CancelButton")->widget())->click();
            return form->result();
        });
        QCOMPARE(f.locks(), 0);
        QCOMPARE(f.dm().GRQuery->value(QStringLiteral("COMMENT")).toString(),
                 QStringLiteral(u"Смена принята"));
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT COMMENT FROM CORETABLE WHERE RECID=1")).toString(),
            QStringLiteral(u"Смена принята"));
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    // A read-only dataset opens the record for viewing: no "Запись", no lock.
    void viewMode()
    {
        Fixture f;
        QVERIFY(f.ok);
        f.dm().GRQuery->setReadOnly(true);
        f.edit([&f](TUForm *form) {
            [&] {
                QCOMPARE(form->windowTitle(), QStringLiteral(u"Просмотр записи"));
                QVERIFY(!form->control(u"OKButton")->widget()->isVisibleTo(form));
                QCOMPARE(f.locks(), 0);
                QVERIFY(!linkOf(form, "edComment")->canModify());
            }();
            return int(QDialog::Rejected);
        });
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    // In a signed record the filled fields are frozen, STATE and empty ones not.
    void signedRecord_data() { addServerRows(); }
    void signedRecord()
    {
        QFETCH(QString, server);
        Fixture f(server);
        QVERIFY(f.ok);
        QVERIFY(run(
            f.c(),
            QStringLiteral("INSERT INTO HISTORY (IDX, RECID, UID, KIND) VALUES (40, 1, 5, 100)")));
        f.edit([](TUForm *form) {
            [&] {
                QVERIFY(!linkOf(form, "edComment")->setText(QStringLiteral("x")).ok());
                QVERIFY(!linkOf(form, "edDocno")->setText(QStringLiteral("1")).ok());
            }();
            return int(QDialog::Rejected);
        });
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
        QVERIFY(
            stream.SaveForm(f.c(), QStringLiteral("J`"), QStringLiteral(" "), FormKind::ListForm)
                .ok());
        JournalNode *node = FindNodeByPath(f.tree()->firstNode(), QStringLiteral("J`"));
        QVERIFY(node);
        QPointer<TUForm> form = forms::RunJournalForm(
            f.dm(), f.tree(), *node, FormKind::ListForm, QStringLiteral(" "), &f.gui.main());
        QVERIFY(form);
        QVERIFY(form->isVisible());
        auto *hidden = dynamic_cast<forms::GridColumn *>(form->control(u"ClDATECREATEDate"));
        auto *shown = dynamic_cast<forms::GridColumn *>(form->control(u"ClFULLDESCRIPTION"));
        QVERIFY(hidden && shown);
        QVERIFY(!hidden->isShown());
        QVERIFY(shown->isShown());
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        QVERIFY(grid);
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
        QVERIFY(!f.dm().GRQuery->isReadOnly());
        form->close();
        QTRY_VERIFY(!form);
    }

    // The test run of an edit form: the current record in edit state, saved
    // by "Запись"; no lock is taken by a test run.
    void editFormRun()
    {
        Fixture f;
        QVERIFY(f.ok);
        JournalNode *node = FindNodeByPath(f.tree()->firstNode(), QStringLiteral("J`"));
        QVERIFY(node);
        f.gui.onNextDialog([&f](QDialog *dialog) {
            auto *form = qobject_cast<TUForm *>(dialog);
            if (!form)
                return int(QDialog::Rejected);
            [&] {
                QCOMPARE(f.dm().GRQuery->state(), Dataset::State::Edit);
                QCOMPARE(f.locks(), 0);
                QVERIFY(linkOf(form, "edObject")->setText(QStringLiteral("B")).ok());
            }();
            form->control(u"edObject")->link()->dataSource()->updateRecord();
            form->done(QDialog::Accepted);
            return form->result();
        });
        QVERIFY(!forms::RunJournalForm(
            f.dm(), f.tree(), *node, FormKind::EditForm, QStringLiteral(" "), &f.gui.main()));
        f.gui.verifyClean();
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
        const forms::FormServices services
            = forms::JournalFormServices(f.dm(), f.tree(), kJournal, &f.gui.main());
        QVERIFY(services.pickEquipment);
        auto *picker = f.gui.main().findChild<TEQRefForm *>();
        QVERIFY(picker);
        Dataset equipment(QStringLiteral("equipment"));
        equipment.loadRows({DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString),
                            DatasetField::of(QStringLiteral("DESCRIPTION"), QMetaType::QString)},
                           {{QStringLiteral("PS1`"), QStringLiteral(u"ПС 1")},
                            {QStringLiteral("PS1`T1`"), QStringLiteral(u"Т1")}});
        QVERIFY(LoadEquipmentTree(picker->tree(), equipment).ok());
        f.gui.onNextDialog([](QDialog *dialog) {
            auto *shown = qobject_cast<TEQRefForm *>(dialog);
            if (!shown)
                return int(QDialog::Rejected);
            const QModelIndex current = shown->TreeView1->currentIndex();
            [&] {
                QVERIFY(shown->inDropDown());
                QCOMPARE(current.data().toString(), QStringLiteral(u"Т1"));
            }();
            shown->TreeView1->selectionModel()->select(
                current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return int(QDialog::Accepted);
        });
        QCOMPARE(services.pickEquipment(nullptr, 100, QStringLiteral("PS1`T1`")),
                 std::optional<QString>(QStringLiteral("PS1`T1`")));
        f.gui.onNextDialog([](QDialog *) { return int(QDialog::Rejected); });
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
        forms::SetUDataSet(f.dm(), f.tree(), form, f.dm().GRQuery);
        auto *g = dynamic_cast<forms::FormGrid *>(form.control(u"DBGrid1"));
        QVERIFY(g);
        QCOMPARE(g->model()->columns().size(), 3);
        QCOMPARE(g->model()->rowCount(), 1);
        QVERIFY(!g->view()->isColumnHidden(0));
        QVERIFY(g->view()->isColumnHidden(1));
        QVERIFY(!g->view()->isColumnHidden(2));
    }

    // No edit form stored for the journal or above: the lookup's message only.
    void noForm()
    {
        Fixture f;
        QVERIFY(f.ok);
        QVERIFY(run(f.c(), QStringLiteral("DELETE FROM USERFORMS")));
        f.gui.boxes().expect(MessageKind::Error,
                             QStringLiteral(u"Ошибка"),
                             QStringLiteral(u"ОШИБКА! Форма не найдена"));
        forms::EditRecord(f.dm(), f.tree(), *f.dm().GRQuery, &f.gui.main());
        f.gui.verifyClean();
        QCOMPARE(f.locks(), 0);
    }
};

QTEST_MAIN(TestFormHost)
#include "tst_formhost.moc"
