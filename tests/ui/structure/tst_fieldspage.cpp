/*
 * Drives the structure page of the main window against a database holding three journals. It
 * checks binding extension tables to a journal family, the table names that are refused, adding
 * and dropping fields, and editing field properties on the forms tab. Page seeds MAGS through
 * StructureOps, starts the GUI and connects. Tests then make a journal current, press the tab's
 * buttons, and answer each dialog through a callback registered with onNextDialog before the press
 * that opens it. Message boxes are registered ahead of the action too, in the order they appear.
 * Results are read both from the StringGrid controls, through rows and pick, and from the database
 * directly.
 */
#include "core/fields/journalfields.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/structureops.h"
#include "core/session/tdm.h"
#include "guitestsupport.h"
#include "journalschema.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/structure/exttabletab.h"
#include "ui/structure/fieldgrid.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/widgets/stringgrid.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace testsupport;
using namespace testschema;

namespace {

// Captions expected on warning and on error boxes.
const QString kWarning = QStringLiteral(u"Внимание");
const QString kError = QStringLiteral(u"Ошибка");

template<typename T>
T *child(QObject *parent, const char *name)
{
    // A missing control records a test failure that names it. The result of findChild is returned
    // either way.
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QLatin1String(name))),
                     __FILE__,
                     __LINE__);
    return w;
}

/// A journal database with a top-level journal J (Журнал) with the
/// sub-journal J`S` (Смена) and a second top-level journal K (Другой), and
/// the main window connected to it.
struct Page
{
    explicit Page(const QString &server)
        : db(server)
    {
        if (!db.ok() || !createJournalTables(c()))
            return;
        StructureOps ops(c());
        // Each tuple is a display name, a path and a level. For a level-1 entry the prefix
        // "Журнал`" is added, so Смена gets "Журнал`Смена`" as its fourth argument, while
        // top-level Журнал gets "Журнал`". The first insert that fails stops the setup with ok
        // still false.
        for (const auto &[name, path, level] :
             {std::tuple {u"Журнал", "J`", 0}, {u"Смена", "J`S`", 1}, {u"Другой", "K`", 0}}) {
            const QString n = QString::fromUtf16(name);
            const QString p = QString::fromLatin1(path);
            const QString parent = level ? QStringLiteral(u"Журнал`") : QString();
            if (!ops.InsertMags(n, p, level, parent + n + QLatin1Char('`')))
                return;
        }
        f.start();
        ok = f.connectTo(db.connectionText());
    }
    Connection &c() { return db.connection(); }
    TfrmJournalMain &m() { return f.main(); }
    ExtensionTableTab &ext() { return *m().pnlStructure->extTableTab; }
    FormsTab &forms() { return *m().pnlStructure->formsTab; }

    /// Makes a journal current as a click on its node does.
    void select(const QString &path) { f.selectJournal(path); }
    JournalNode *node(const QString &path)
    {
        return FindNodeByPath(m().journalTree->tree().firstNode(), path);
    }
    void press(QToolButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Types the table name and presses bitbtn1, the button that stateOf reports as "create".
    void bind(const QString &table)
    {
        ext().tblEdit->setText(table);
        press(ext().bitbtn1);
    }
    /// Adds a field through the dialog.
    void addField(const QString &name, int typeIndex, int size = 10)
    {
        // The callback must be registered before AddFldBtn opens the dialog. It fills in the name,
        // the type index and the size, clicks BitBtn1, and returns the dialog's own result, so a
        // refused entry does not count as accepted.
        f.onNextDialog([=](QDialog *d) {
            child<QLineEdit>(d, "MaskEdit1")->setText(name);
            child<QComboBox>(d, "ComboBox1")->setCurrentIndex(typeIndex);
            child<QSpinBox>(d, "SizeEdit1")->setValue(size);
            QTest::mouseClick(child<QPushButton>(d, "BitBtn1"), Qt::LeftButton);
            return d->result();
        });
        press(ext().AddFldBtn);
    }
    /// The data rows of a grid down to (not including) the spare row, as
    /// the first `columns` cells joined by "|"; fails when the last row is
    /// not an empty spare row.
    static QStringList rows(const StringGrid &g, int columns)
    {
        // With one fixed row and gridRowCount 3, only row 1 is listed and row 2 must be the empty
        // spare row. A grid holding just its fixed rows and the spare row gives an empty list. A
        // spare row that is not empty adds a marker line, so the comparison fails and shows why.
        QStringList out;
        const int last = g.gridRowCount() - 1;
        for (int r = g.fixedRows(); r < last; ++r) {
            QStringList cells;
            for (int col = 0; col < columns; ++col)
                cells << g.cells(col, r);
            out << cells.join(QLatin1Char('|'));
        }
        for (int col = 0; col < g.columnCount(); ++col) {
            if (!g.cells(col, last).isEmpty())
                out << QStringLiteral("spare row not empty");
        }
        return out;
    }
    /// Makes the row of a field current; its grid row, -1 when not listed.
    static int pick(StringGrid &g, const QString &field)
    {
        // setCurrentCell takes a row counted below the fixed rows, but the returned value counts
        // them. With one fixed row, a field in grid row 3 becomes current row 2 and 3 is returned;
        // -1 means the field is not listed.
        for (int r = g.fixedRows(); r < g.gridRowCount(); ++r) {
            if (g.cells(0, r) == field) {
                g.setCurrentCell(r - g.fixedRows(), 0);
                return r;
            }
        }
        return -1;
    }
    QString extTableOf(const QString &path)
    {
        return scalar(c(), QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH=?"), {path})
            .toString()
            .trimmed();
    }
    // A check that cannot be done counts as no table.
    bool tableExists(const QString &t) { return c().tableExists(t).valueOr(false); }

    TestDatabase db;
    GuiFixture f;
    bool ok = false;
};

// Fetches the server column, builds the Page and fails with the database's error text when setup
// failed. It needs a "server" data column, so only data-driven tests use it.
#define PAGE(p)                                                                                    \
    QFETCH(QString, server);                                                                       \
    Page p(server);                                                                                \
    QVERIFY2(p.ok, qPrintable(p.db.error()))

// The core fields as the forms tab lists them, with name, type name and size. Fields of a bound
// table follow after these.
const QStringList kCoreRows = {QStringLiteral(u"DATECREATE|Дата/Время|8"),
                               QStringLiteral(u"DATE1|Дата/Время|8"),
                               QStringLiteral(u"DATE2|Дата/Время|8"),
                               QStringLiteral(u"OBJECT|Строковый|50"),
                               QStringLiteral(u"COMMENT|Текст (Memo)|0"),
                               QStringLiteral(u"NUM|Целый  (4 байта)|4"),
                               QStringLiteral(u"STATE|Целый  (4 байта)|4")};

/// Whether the tab's controls are in the state of a table shown for a
/// top-level (`top`) or a nested journal, or of no table.
QString stateOf(Page &p)
{
    ExtensionTableTab &e = p.ext();
    QStringList s;
    s << (e.bitbtn1->isEnabled() ? QStringLiteral("create") : QStringLiteral("-"));
    s << (e.bitbtn3->isEnabled() ? QStringLiteral("delete") : QStringLiteral("-"));
    s << (e.AddFldBtn->isEnabled() && e.delFldBtn->isEnabled() && e.StringGrid1->isEnabled()
              ? QStringLiteral("fields")
              : QStringLiteral("-"));
    s << (e.tblEdit->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("editable"));
    return s.join(QLatin1Char(' '));
}

} // namespace

class TestFieldsPage : public QObject
{
    Q_OBJECT
private slots:
    void bindShareAndUnbind_data() { addServerRows(); }
    void bindShareAndUnbind()
    {
        PAGE(p);
        ExtensionTableTab &e = p.ext();
        // With no journal selected every control is off, but the name box stays editable.
        QCOMPARE(stateOf(p), QStringLiteral("- - - editable"));
        p.select(QStringLiteral("J`"));
        QCOMPARE(stateOf(p), QStringLiteral("create - - editable"));
        // Without a table the field grid gets the active border colour as its background; after
        // binding the colour changes.
        QCOMPARE(e.StringGrid1->palette().color(QPalette::Base), activeBorderColour());
        // The forms tab lists the core fields with the family's OBJECT binding.
        QCOMPARE(Page::rows(*p.forms().StringGrid3, 3), kCoreRows);
        // Columns 3 and 4 of the forms grid hold the field's display name and its reference for
        // the OBJECT row.
        const int object = Page::pick(*p.forms().StringGrid3, QStringLiteral("OBJECT"));
        QCOMPARE(p.forms().StringGrid3->cells(3, object), QStringLiteral(u"Объект"));
        QCOMPARE(p.forms().StringGrid3->cells(4, object),
                 QStringLiteral(u"Equipment (Оборудование)"));

        p.bind(QStringLiteral("EXT1"));
        QCOMPARE(p.m().statusText(0), QStringLiteral(u"Таблица  добавлена"));
        QVERIFY(p.tableExists(QStringLiteral("EXT1")));
        QCOMPARE(p.extTableOf(QStringLiteral("J`")), QStringLiteral("EXT1"));
        QCOMPARE(p.m().currentJournal().extTable, QStringLiteral("EXT1"));
        QCOMPARE(stateOf(p), QStringLiteral("- delete fields readonly"));
        QVERIFY(e.StringGrid1->palette().color(QPalette::Base) != activeBorderColour());
        QCOMPARE(Page::rows(*e.StringGrid1, 3), QStringList()); // RecID is never listed
        // Type index 2 gives the 4-byte integer field that the sub-journal lists below.
        p.addField(QStringLiteral("F"), 2);

        // The sub-journal carries its family's table; only the field commands are open.
        p.select(QStringLiteral("J`S`"));
        QCOMPARE(e.tblEdit->text(), QStringLiteral("EXT1"));
        QCOMPARE(stateOf(p), QStringLiteral("- - fields readonly"));
        QCOMPARE(Page::rows(*e.StringGrid1, 3),
                 QStringList {QStringLiteral(u"F|Целый  (4 байта)|4")});

        // Another family binds the existing table as it is.
        p.select(QStringLiteral("K`"));
        QCOMPARE(stateOf(p), QStringLiteral("create - - editable"));
        QCOMPARE(Page::rows(*e.StringGrid1, 3), QStringList());
        // Binding EXT1 to K` finds the existing table with its field F, and the forms grid adds it
        // after the core fields.
        p.bind(QStringLiteral("EXT1"));
        QCOMPARE(Page::rows(*e.StringGrid1, 3),
                 QStringList {QStringLiteral(u"F|Целый  (4 байта)|4")});
        QCOMPARE(Page::rows(*p.forms().StringGrid3, 3),
                 kCoreRows + QStringList {QStringLiteral(u"F|Целый  (4 байта)|4")});

        // Unbinding a shared table keeps it; the last family asks to drop it.
        p.select(QStringLiteral("J`"));
        // J` asks only one question because K` still uses EXT1. The table stays, and the
        // sub-journal J`S` loses its binding with J`.
        p.f.boxes().expect(MessageKind::Question,
                           kWarning,
                           QStringLiteral(u" Удалить привязку таблицы к журналу?"));
        p.press(e.bitbtn3);
        QCOMPARE(p.m().statusText(0), QStringLiteral(u"Таблица  удалена"));
        QCOMPARE(p.extTableOf(QStringLiteral("J`")), QString());
        QVERIFY(p.tableExists(QStringLiteral("EXT1")));
        QCOMPARE(p.node(QStringLiteral("J`S`"))->info.ExtTable, QString());
        QCOMPARE(p.m().currentJournal().extTable, QString());
        QCOMPARE(stateOf(p), QStringLiteral("create - - editable"));
        QCOMPARE(e.tblEdit->text(), QString());
        QCOMPARE(Page::rows(*e.StringGrid1, 3), QStringList());
        QCOMPARE(Page::rows(*p.forms().StringGrid3, 3), kCoreRows);

        p.select(QStringLiteral("K`"));
        // K` is the last family bound to EXT1. A second question asks whether to drop the table,
        // and answering yes removes it.
        p.f.boxes().expect(MessageKind::Question, kWarning, QStringLiteral(u" Удалить привязку"));
        p.f.boxes().expect(
            MessageKind::Question,
            kWarning,
            QStringLiteral(u" Таблица EXT1 не привязана к другим журналам. Удалить?"));
        p.press(e.bitbtn3);
        QVERIFY(!p.tableExists(QStringLiteral("EXT1")));
        QCOMPARE(p.extTableOf(QStringLiteral("K`")), QString());

        // A question answered "Cancel" changes nothing.
        p.bind(QStringLiteral("EXT2"));
        // The false argument answers the question with Cancel, so the binding and the controls
        // stay as they were.
        p.f.boxes().expect(
            MessageKind::Question, kWarning, QStringLiteral(u" Удалить привязку"), false);
        p.press(e.bitbtn3);
        QCOMPARE(p.extTableOf(QStringLiteral("K`")), QStringLiteral("EXT2"));
        QCOMPARE(stateOf(p), QStringLiteral("- delete fields readonly"));
    }

    // Builds the rows by hand, for SQLite only, because each one also carries a name, a box kind
    // and the expected text. The kind is stored as an int.
    void refusedTableNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString latin = QStringLiteral(u"Имя таблицы должно содержать только буквы "
                                             u"латинского алфавита");
        const int warning = int(MessageKind::Warning);
        const QString sqlite = QStringLiteral("sqlite");
        // Names with Cyrillic letters, a blank, a dot or an asterisk draw the warning that only
        // Latin letters are allowed.
        for (const QString &name : {QStringLiteral(u"Таб"),
                                    QStringLiteral("a b"),
                                    QStringLiteral("a.b"),
                                    QStringLiteral("a*b")})
            QTest::addRow("%s", qPrintable(name)) << sqlite << name << warning << latin;
        // Reserved names are refused in any letter case, as the three spellings show.
        for (const char *name : {"coretable", "Mags", "HISTORY"})
            QTest::addRow("%s", name) << sqlite << QString::fromLatin1(name) << warning
                                      << QStringLiteral(u"Недопустимое имя таблицы");
        // Nine letters exceed the limit of 8 that the message gives.
        QTest::addRow("nine letters") << sqlite << QStringLiteral("ABCDEFGHI") << warning
                                      << QStringLiteral(u"не может быть длиннее 8 символов");
        // A table without the RecID key cannot serve: creating it fails.
        QTest::addRow("PERSONS") << sqlite << QStringLiteral("PERSONS") << int(MessageKind::Error)
                                 << QStringLiteral(u"Таблица с таким именем существует");
    }
    void refusedTableNames()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, message);
        PAGE(p);
        p.select(QStringLiteral("J`"));
        // The caption follows the kind: an error box is captioned kError and a warning kWarning.
        p.f.boxes().expect(
            MessageKind(kind), kind == int(MessageKind::Error) ? kError : kWarning, message);
        p.bind(name);
        QCOMPARE(p.extTableOf(QStringLiteral("J`")), QString());
        QCOMPARE(p.node(QStringLiteral("J`"))->info.ExtTable, QString());
        QCOMPARE(stateOf(p), QStringLiteral("create - - editable"));
        // Only the error case changes the status text; a warning leaves the text set when
        // connecting.
        QCOMPARE(p.m().statusText(0),
                 kind == int(MessageKind::Error) ? QStringLiteral(u"Таблица не добавлена")
                                                 : QStringLiteral(u"Соединение установлено"));
    }

    void fieldsOfEachType_data() { addServerRows(); }
    void fieldsOfEachType()
    {
        PAGE(p);
        p.select(QStringLiteral("J`"));
        p.bind(QStringLiteral("EXT1"));
        // One field for each type in the dialog's list. Each is given size 15, but the expected
        // rows show that only the string type keeps it; the others get fixed sizes, and 0 for memo
        // and blob.
        for (int i = 0; i < addFieldTypeNames().size(); ++i)
            p.addField(QStringLiteral("F%1").arg(i), i, 15);
        const QStringList added = {QStringLiteral(u"F0|Строковый|15"),
                                   QStringLiteral(u"F1|Действительный |8"),
                                   QStringLiteral(u"F2|Целый  (4 байта)|4"),
                                   QStringLiteral(u"F3|Дата/Время|8"),
                                   QStringLiteral(u"F4|Логический|1"),
                                   QStringLiteral(u"F5|Текст (Memo)|0"),
                                   QStringLiteral(u"F6|Двоичный объект (BLOB)|0")};
        QCOMPARE(Page::rows(*p.ext().StringGrid1, 3), added);
        QCOMPARE(Page::rows(*p.forms().StringGrid3, 3), kCoreRows + added);
        auto fields = tableFields(p.m().dm()->ops(), QStringLiteral("EXT1"));
        QVERIFY(fields);
        // 8 is the seven added columns plus the RecID key, which the grid leaves out.
        QCOMPARE(fields->size(), 8);
        // The sub-journal lists the same fields in both grids.
        p.select(QStringLiteral("J`S`"));
        QCOMPARE(Page::rows(*p.ext().StringGrid1, 3), added);
        QCOMPARE(Page::rows(*p.forms().StringGrid3, 3), kCoreRows + added);
    }

    void addFieldDialogRefuses()
    {
        // Runs on SQLite only; every attempt happens inside a single opening of the dialog.
        Page p(QStringLiteral("sqlite"));
        QVERIFY2(p.ok, qPrintable(p.db.error()));
        p.select(QStringLiteral("J`"));
        p.bind(QStringLiteral("EXT1"));
        p.addField(QStringLiteral("F0"), 0);

        struct Attempt
        {
            QString name;
            int type;
            QString warning;
        };
        const QString missing = QStringLiteral(u"Не задано имя или тип поля");
        const QString unique = QStringLiteral(u"Имя поля должно быть уникальным");
        const QList<Attempt> attempts = {
            {QString(), 0, missing},
            {QStringLiteral("NEW"), -1, missing},
            {QStringLiteral("A B"), 2, QStringLiteral(u"Имя поля не корректно")},
            {QStringLiteral(u"Поле"), 2, QStringLiteral(u"Имя поля не корректно")},
            {QString(21, QLatin1Char('L')), 2, QStringLiteral(u"не может быть длиннее 20")},
            {QStringLiteral("f0"), 2, unique},
            {QStringLiteral(" object "), 2, unique},
            {QStringLiteral("RECID"), 2, unique},
        };
        QString problem;
        p.f.onNextDialog([&](QDialog *d) {
            auto *name = child<QLineEdit>(d, "MaskEdit1");
            auto *type = child<QComboBox>(d, "ComboBox1");
            auto *size = child<QSpinBox>(d, "SizeEdit1");
            // A fresh dialog has size 10, seven types and no type chosen (index -1); anything else
            // is recorded in problem.
            if (d->windowTitle() != QStringLiteral(u"Добавить/изменить  поле")
                || size->value() != 10 || type->count() != 7 || type->currentIndex() != -1)
                problem = QStringLiteral("dialog does not start as expected");
            // Each attempt expects one warning and presses OK. The loop stops at the first attempt
            // that closes the dialog or leaves its warning unshown. The checks after the press
            // then report it through the row list or pending().
            for (const Attempt &a : attempts) {
                name->setText(a.name);
                type->setCurrentIndex(a.type);
                p.f.boxes().expect(MessageKind::Warning, kWarning, a.warning);
                QTest::mouseClick(child<QPushButton>(d, "BitBtn1"), Qt::LeftButton);
                if (!d->isVisible() || p.f.boxes().pending())
                    return int(QDialog::Accepted);
            }
            // Only the string type has a size.
            type->setCurrentIndex(1);
            const bool offWhenFloat
                = !size->isEnabled()
                  && size->palette().color(QPalette::Base) == activeBorderColour();
            type->setCurrentIndex(0);
            if (!offWhenFloat || !size->isEnabled())
                problem = QStringLiteral("size not switched with the type");
            // BitBtn2 closes the dialog without adding anything.
            QTest::mouseClick(child<QPushButton>(d, "BitBtn2"), Qt::LeftButton);
            return d->result();
        });
        p.press(p.ext().AddFldBtn);
        QCOMPARE(problem, QString());
        // Zero pending means every expected warning was actually shown.
        QCOMPARE(p.f.boxes().pending(), 0);
        QCOMPARE(Page::rows(*p.ext().StringGrid1, 1), QStringList {QStringLiteral("F0")});
        // 2 is F0 plus the RecID key; none of the refused names reached the table.
        QCOMPARE(tableFields(p.m().dm()->ops(), QStringLiteral("EXT1"))->size(), 2);
    }

    void dropField_data() { addServerRows(); }
    void dropField()
    {
        PAGE(p);
        p.select(QStringLiteral("J`"));
        p.bind(QStringLiteral("EXT1"));
        p.addField(QStringLiteral("F1"), 2);
        p.addField(QStringLiteral("F2"), 0);
        // Gives each of the three journals a CONFORMS row for both fields, so the rows kept after
        // a drop show which journals were affected.
        for (const char *path : {"J`", "J`S`", "K`"})
            for (const char *field : {"F1", "F2"})
                QVERIFY(run(p.c(),
                            QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME) "
                                           "VALUES (?, ?, 'x')"),
                            {QString::fromLatin1(path), QString::fromLatin1(field)}));
        // Lists the journals that hold a CONFORMS row for the field, sorted by path.
        auto conformsOf = [&p](const char *field) {
            auto rows = p.c().select(
                QStringLiteral("SELECT FULLPATH FROM CONFORMS WHERE FIELDNAME=? ORDER BY FULLPATH"),
                {QString::fromLatin1(field)});
            QStringList out;
            for (const QVariantList &r : rows->rows)
                out << r.value(0).toString().trimmed();
            return out;
        };
        // The drop is made from the sub-journal J`S`. Its own row and its family's top journal J`
        // lose their rows for F1, while K` keeps its own.
        p.select(QStringLiteral("J`S`"));
        StringGrid &g1 = *p.ext().StringGrid1;

        // "Cancel" keeps the field.
        QVERIFY(Page::pick(g1, QStringLiteral("F1")) > 0);
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Поле будет удалено"),
                           false);
        p.press(p.ext().delFldBtn);
        QCOMPARE(Page::rows(g1, 1), QStringList({QStringLiteral("F1"), QStringLiteral("F2")}));

        // The column goes with the properties rows of the journal and of its family.
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Поле будет удалено"));
        p.press(p.ext().delFldBtn);
        QCOMPARE(p.m().statusText(0), QStringLiteral(u"Поле удалено "));
        QCOMPARE(Page::rows(g1, 1), QStringList {QStringLiteral("F2")});
        // 2 is F2 plus the RecID key.
        QCOMPARE(tableFields(p.m().dm()->ops(), QStringLiteral("EXT1"))->size(), 2);
        QCOMPARE(conformsOf("F1"), QStringList {QStringLiteral("K`")});
        QCOMPARE(conformsOf("F2"),
                 QStringList({QStringLiteral("J`"), QStringLiteral("J`S`"), QStringLiteral("K`")}));
        QVERIFY(!Page::rows(*p.forms().StringGrid3, 1).contains(QStringLiteral("F1")));
        QVERIFY(Page::rows(*p.forms().StringGrid3, 1).contains(QStringLiteral("F2")));

        // A column that went behind the page's back: the server's error is shown,
        // the rows stay, and the forms tab follows the table.
        QVERIFY(run(p.c(), QStringLiteral("ALTER TABLE EXT1 DROP COLUMN F2")));
        QVERIFY(Page::pick(g1, QStringLiteral("F2")) > 0);
        p.f.boxes().expect(MessageKind::Question,
                           QStringLiteral(u"Удаление"),
                           QStringLiteral(u"Поле будет удалено"));
        p.f.boxes().expect(
            MessageKind::Error, kError, QStringLiteral(u"Невозможно удалить поле F2\n"));
        p.press(p.ext().delFldBtn);
        // The field grid still shows F2, but the forms tab no longer lists it.
        QCOMPARE(Page::rows(g1, 1), QStringList {QStringLiteral("F2")});
        QVERIFY(!Page::rows(*p.forms().StringGrid3, 1).contains(QStringLiteral("F2")));
    }

    void fieldProperties_data() { addServerRows(); }
    void fieldProperties()
    {
        PAGE(p);
        // One reference, shown in the dialog and the grid as its table name followed by its name
        // in brackets.
        QVERIFY(run(p.c(),
                    QStringLiteral("INSERT INTO REFS (REFERENCETABLE, NAME) VALUES (?, ?)"),
                    {QStringLiteral("REF1"), QStringLiteral(u"Цеха")}));
        const QString ref = QStringLiteral(u"REF1 (Цеха)");
        p.select(QStringLiteral("J`S`"));
        StringGrid &g3 = *p.forms().StringGrid3;
        // Columns 3 to 6 of the forms grid are the display name, the reference, the number and the
        // rights mark.
        auto cellsOf = [&g3](const QString &field) {
            const int r = Page::pick(g3, field);
            return QStringList {g3.cells(3, r), g3.cells(4, r), g3.cells(5, r), g3.cells(6, r)};
        };
        // Reads the NUM properties stored under J`, even while J`S` is the current journal. The
        // family's properties are kept on its top journal, and the check further down confirms
        // that J`S` has no rows of its own.
        auto stored = [&p](const char *table, const char *column) {
            return scalar(
                p.c(),
                QStringLiteral("SELECT %1 FROM %2 WHERE FULLPATH='J`' AND FIELDNAME='NUM'")
                    .arg(QLatin1String(column), QLatin1String(table)));
        };

        // An integer field: the references are offered and a number may be set.
        Page::pick(g3, QStringLiteral("NUM"));
        p.f.onNextDialog([&](QDialog *d) {
            auto *field = child<QLineEdit>(d, "FieldName");
            auto *refs = child<QComboBox>(d, "RefEdit");
            auto *num = child<QSpinBox>(d, "NumEdit");
            // Any state other than expected returns Rejected, so the comparisons after the dialog
            // fail.
            if (d->windowTitle() != QStringLiteral(u"Свойства поля")
                || field->text() != QLatin1String("NUM") || field->isEnabled() || !refs->isEnabled()
                || refs->count() != 2 || refs->itemText(1) != ref || refs->currentIndex() != 0
                || !num->isEnabled())
                return int(QDialog::Rejected);
            child<QLineEdit>(d, "RusName")->setText(QStringLiteral(u"Номер"));
            num->setValue(42);
            QTest::mouseClick(child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
            return d->result();
        });
        // Opened through the action here and through btnFieldProps below; both reach the same
        // dialog.
        p.forms().actFieldProps->trigger();
        QCOMPARE(
            cellsOf(QStringLiteral("NUM")),
            QStringList({QStringLiteral(u"Номер"), QString(), QStringLiteral("42"), QString()}));
        QCOMPARE(stored("CONFORMS", "RUSNAME").toString(), QStringLiteral(u"Номер"));
        QCOMPARE(stored("NEXTNUMS", "NEXTNUM").toInt(), 42);
        QCOMPARE(count(p.c(), QStringLiteral("CONFORMS WHERE FULLPATH='J`S`'")), 0);

        // Choosing a reference empties and closes the number: its row goes.
        p.f.onNextDialog([&](QDialog *d) {
            auto *num = child<QSpinBox>(d, "NumEdit");
            if (num->value() != 42 || !num->isEnabled())
                return int(QDialog::Rejected);
            // Choosing the reference at index 1 sets the number to 0, disables it and gives it the
            // active border colour. On OK the NEXTNUMS row is deleted.
            child<QComboBox>(d, "RefEdit")->setCurrentIndex(1);
            if (num->isEnabled() || num->value() != 0
                || num->palette().color(QPalette::Base) != activeBorderColour())
                return int(QDialog::Rejected);
            QTest::mouseClick(child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
            return d->result();
        });
        p.press(p.forms().btnFieldProps);
        QCOMPARE(cellsOf(QStringLiteral("NUM")),
                 QStringList({QStringLiteral(u"Номер"), ref, QString(), QString()}));
        QCOMPARE(stored("CONFORMS", "REFNAME").toString(), ref);
        QCOMPARE(count(p.c(), QStringLiteral("NEXTNUMS")), 0);

        // A date field: no reference, but the number is open since "Нет" is chosen.
        Page::pick(g3, QStringLiteral("DATE1"));
        p.f.onNextDialog([&](QDialog *d) {
            auto *refs = child<QComboBox>(d, "RefEdit");
            // A date field cannot take a reference, yet the list offers the equipment entry with
            // index 0 chosen. The number box stays enabled.
            const bool as = !refs->isEnabled() && refs->count() == 2
                            && refs->itemText(1) == QStringLiteral(u"Equipment (Оборудование)")
                            && refs->currentIndex() == 0
                            && child<QSpinBox>(d, "NumEdit")->isEnabled();
            QTest::mouseClick(child<QPushButton>(d, "BitBtn2"), Qt::LeftButton);
            // An unexpected state returns Accepted, so that a CONFORMS row for DATE1 can make the
            // count below fail.
            return as ? d->result() : int(QDialog::Accepted);
        });
        p.forms().actFieldProps->trigger();
        QCOMPARE(count(p.c(), QStringLiteral("CONFORMS WHERE FIELDNAME='DATE1'")), 0);

        // A string field bound to the equipment; a name too long for its column
        // is refused and the dialog stays open.
        Page::pick(g3, QStringLiteral("OBJECT"));
        p.f.onNextDialog([&](QDialog *d) {
            auto *refs = child<QComboBox>(d, "RefEdit");
            // OBJECT already has the equipment reference at index 1, so its number box is off.
            if (refs->currentIndex() != 1 || child<QSpinBox>(d, "NumEdit")->isEnabled())
                return int(QDialog::Accepted);
            // 21 characters is one more than the limit of 20 given in the message. The dialog must
            // stay open after the warning, then BitBtn2 cancels it.
            child<QLineEdit>(d, "RusName")->setText(QString(21, QChar(u'Я')));
            p.f.boxes().expect(MessageKind::Warning,
                               kWarning,
                               QStringLiteral(u"Русское имя не может быть длиннее 20"));
            QTest::mouseClick(child<QPushButton>(d, "OKBtn"), Qt::LeftButton);
            if (!d->isVisible())
                return int(QDialog::Accepted);
            QTest::mouseClick(child<QPushButton>(d, "BitBtn2"), Qt::LeftButton);
            return d->result();
        });
        p.forms().actFieldProps->trigger();
        QCOMPARE(cellsOf(QStringLiteral("OBJECT")).first(), QStringLiteral(u"Объект"));

        // The family shares the properties; the rights mark is the journal's own.
        QVERIFY(run(p.c(),
                    QStringLiteral("UPDATE CONFORMS SET PERMISSIONS='ALL=r' "
                                   "WHERE FULLPATH='J`' AND FIELDNAME='NUM'")));
        // The rights are changed in the database directly, so the cached conforms are reloaded
        // before the grid is read again.
        p.m().dm()->refreshConforms();
        p.select(QStringLiteral("J`"));
        // Only J`, which holds the PERMISSIONS value, shows the mark; J`S` shares the other
        // properties but not the mark, and K` has none of them.
        QCOMPARE(
            cellsOf(QStringLiteral("NUM")),
            QStringList({QStringLiteral(u"Номер"), ref, QString(), QStringLiteral(u"(есть)")}));
        QCOMPARE(cellsOf(QStringLiteral("DATE1")).last(), QString());
        p.select(QStringLiteral("J`S`"));
        QCOMPARE(cellsOf(QStringLiteral("NUM")).last(), QString());
        p.select(QStringLiteral("K`"));
        QCOMPARE(cellsOf(QStringLiteral("NUM")),
                 QStringList({QString(), QString(), QString(), QString()}));
    }
};

QTEST_MAIN(TestFieldsPage)
#include "tst_fieldspage.moc"
