// Opening a list form on 100,000 journal records with looked-up fields,
// against the floor of one plain SELECT of the same rows through the same
// connection.
//
// The database (SQLite): one journal, 100,000 CORETABLE rows whose OBJECT
// names one of 1,000 equipment nodes and whose STATE is a code of a
// five-row reference; the list form (a TUGrid with a band, the journal, a
// number, the date and time of creation, the equipment at levels 1 to 2,
// the looked-up state and a footer count) stored in USERFORMS.
// Opening: the test run of the form ("Тест" of the forms list,
// runJournalForm: the records with their lookups into GRQuery, the stored
// form read, built, bound and shown) and its first paint. Floor: the
// statement GRQuery ran, run again with Connection::select, which reads
// every row. Each figure is the median of several rounds in one run.

#include "benchdb.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/component.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/records/records.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "core/storedforms/tdbstream.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/formhost.h"
#include "ui/forms/tuform.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// kRounds of 5 makes median() pick index 2, the third of the five sorted figures.
constexpr int kRecords = 100000;
constexpr int kEquipment = 1000;
constexpr int kRounds = 5;

// Builds the list form as a component tree and returns its binary stream, or an empty array if
// writing fails. populate() and main() expect the columns E_OBJECT and S_STATE to name the
// looked-up fields.
QByteArray listForm()
{
    dfm::Component root(QStringLiteral("TUForm"), QStringLiteral("frmList"));
    root.setProperty(QStringLiteral("ClientWidth"), dfm::Value::integer(800));
    root.setProperty(QStringLiteral("ClientHeight"), dfm::Value::integer(500));
    dfm::Component *grid = root.addChild(QStringLiteral("TUGrid"), QStringLiteral("UGrid"));
    grid->setProperty(QStringLiteral("Align"), dfm::Value::ident(QStringLiteral("alClient")));
    dfm::CollectionItem band;
    band.properties.set(QStringLiteral("Caption"), dfm::Value::string(QStringLiteral(u"Записи")));
    grid->setProperty(QStringLiteral("Bands"), dfm::Value::collection({band}));
    grid->setProperty(QStringLiteral("ShowBands"), dfm::Value::boolean(true));
    grid->setProperty(QStringLiteral("ShowGroupPanel"), dfm::Value::boolean(true));
    grid->setProperty(QStringLiteral("ShowSummaryFooter"), dfm::Value::boolean(true));
    grid->setProperty(QStringLiteral("ZebraColors"), dfm::Value::boolean(true));
    // Each entry gives the column class, the component name and the field name. DATECREATE is
    // bound twice: once as a date column and once as a time column.
    const char *columns[][3] = {{"TdxDBGridColumn", "ClFULLDESCRIPTION", "FULLDESCRIPTION"},
                                {"TdxDBGridColumn", "ClNUM", "NUM"},
                                {"TdxDateColumnEx", "ClDATECREATEDate", "DATECREATE"},
                                {"TdxTimeColumnEx", "ClDATECREATETime", "DATECREATE"},
                                {"TdxEQColumn", "ClE_OBJECT", "E_OBJECT"},
                                {"TdxDBGridColumn", "ClS_STATE", "S_STATE"}};
    for (const auto &c : columns) {
        dfm::Component *col = grid->addChild(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
        col->setProperty(QStringLiteral("Width"), dfm::Value::integer(110));
        col->setProperty(QStringLiteral("FieldName"),
                         dfm::Value::string(QString::fromLatin1(c[2])));
        // Only the equipment column gets the level range 1 to 2; only NUM gets the footer count.
        if (QLatin1String(c[1]) == QLatin1String("ClE_OBJECT")) {
            col->setProperty(QStringLiteral("EQFromLevel"), dfm::Value::integer(1));
            col->setProperty(QStringLiteral("EQToLevel"), dfm::Value::integer(2));
        }
        if (QLatin1String(c[1]) == QLatin1String("ClNUM")) {
            col->setProperty(QStringLiteral("SummaryFooterType"),
                             dfm::Value::ident(QStringLiteral("cstCount")));
            col->setProperty(QStringLiteral("SummaryFooterFormat"),
                             dfm::Value::string(QStringLiteral(u"(Количество=0)")));
        }
    }
    auto bytes = dfm::writeBinary(root);
    return bytes ? *bytes : QByteArray();
}

// Runs every insert inside one transaction. The first failing step returns an error Status that
// ends the lambda; check then reports "populate", and the function returns false.
bool populate(Connection &c)
{
    if (!check(CreateJournalTables(0, c), "schema"))
        return false;
    return check(c.transaction([&c]() -> Status {
        auto fail = [](const char *what) { return makeError(QString::fromLatin1(what)); };
        if (!c.exec(
                QStringLiteral(
                    "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION) VALUES (?, ?, ?)"),
                {QStringLiteral("J`"), QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")}))
            return fail("mags");
        // The ALL row carries the journal's permissions. The OBJECT and STATE rows name the
        // references those fields are looked up in; STATE's reference name contains Состояния, the
        // name registered in REFS below.
        if (!c.exec(QStringLiteral(
                        "INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME, PERMISSIONS) "
                        "VALUES ('J`', 'ALL', NULL, NULL, 'ALL=r,w'), "
                        "('J`', 'OBJECT', ?, ?, NULL), ('J`', 'STATE', ?, ?, NULL)"),
                    {QStringLiteral(u"Объект"),
                     QStringLiteral(u"Equipment (Оборудование)"),
                     QStringLiteral(u"Состояние"),
                     QStringLiteral(u"REF1 (Состояния)")}))
            return fail("conforms");
        // REF1 is created and registered in REFS under the name that STATE's reference text uses.
        if (!c.exec(QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR (50))"))
            || !c.exec(QStringLiteral("INSERT INTO REFS (NAME, REFERENCETABLE) VALUES (?, 'REF1')"),
                       {QStringLiteral(u"Состояния")}))
            return fail("reference");
        // Codes 1 to 5 cover every STATE value that 1 + i % 5 produces below.
        QList<QVariantList> refRows;
        for (int i = 1; i <= 5; ++i)
            refRows << QVariantList {i, QStringLiteral(u"Состояние %1").arg(i)};
        if (!check(insertRows(
                       c, QStringLiteral("INSERT INTO REF1 (aCode, aValue) VALUES "), 2, refRows),
                   "insert"))
            return fail("ref rows");
        // Nodes are grouped 50 to a substation, giving PS0 to PS19. For example, i = 137 gives the
        // path PS2`N137`.
        QList<QVariantList> eq;
        for (int i = 0; i < kEquipment; ++i) {
            const QString sub = QStringLiteral("PS%1`").arg(i / 50);
            const QString path = sub + QStringLiteral("N%1`").arg(i);
            eq << QVariantList {path,
                                QStringLiteral(u"Подстанции`ПС %1`Ячейка %2`").arg(i / 50).arg(i),
                                QStringLiteral(u"Ячейка %1").arg(i),
                                QString::number(1000 + i),
                                QVariant()};
        }
        if (!check(insertRows(
                       c,
                       QStringLiteral(
                           "INSERT INTO EQUIPMENT (FULLPATH, FULLDESCRIPTION, DESCRIPTION, CODE, "
                           "USERGROUPS) VALUES "),
                       5,
                       eq),
                   "insert"))
            return fail("equipment");
        // OBJECT is built the same way from i % kEquipment, so every record points to an existing
        // EQUIPMENT path: i = 1037 gives 37, so PS0`N37`. DATECREATE advances 317 seconds per
        // record. The 7 values per row match the 7 columns passed to insertRows.
        QList<QVariantList> rows;
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        for (int i = 1; i <= kRecords; ++i) {
            rows << QVariantList {
                i,
                QStringLiteral("J`"),
                start.addSecs(qint64(i) * 317),
                QStringLiteral("PS%1`N%2`").arg((i % kEquipment) / 50).arg(i % kEquipment),
                QStringLiteral(u"Запись %1").arg(i),
                i,
                1 + i % 5};
        }
        if (!check(insertRows(
                       c,
                       QStringLiteral(
                           "INSERT INTO CORETABLE (RECID, FULLPATH, DATECREATE, OBJECT, COMMENT, "
                           "NUM, STATE) VALUES "),
                       7,
                       rows),
                   "insert"))
            return fail("records");
        // An empty Status stands for success and lets the transaction finish.
        return {};
    }),
                 "populate");
}

/// The process's CPU time in milliseconds. On a loaded machine the
/// wall-clock figures also count the time other programs took the cores;
/// SQLite and the painting run in this process, so its CPU time is the
/// fairer comparison there.
double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Takes the list by value, so the caller's list stays in round order. For an even count it returns
// the upper of the two middle figures.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    // An explicitly set platform is kept, so the benchmark can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("listform.sqlite"));
    auto settings = ConnectionSettings::fromText(file);
    if (!settings) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(settings.error().text()));
        return 1;
    }
    {
        Connection seed;
        if (!check(seed.open(*settings), "open") || !populate(seed))
            return 1;
        // The form is saved under the name " " as a list form; runJournalForm below opens it by
        // the same name and kind.
        TDBStream stream;
        stream.write(listForm());
        if (!check(stream.SaveForm(
                       seed, QStringLiteral("J`"), QStringLiteral(" "), FormKind::ListForm),
                   "form"))
            return 1;
    }
    TDM dm;
    Session session(dm);
    if (!check(session.open(*settings), "session"))
        return 1;
    // The outer result can fail, and a successful result can also hold false; both end the run.
    auto prepared = session.prepare();
    if (!prepared || !*prepared) {
        std::fprintf(stderr, "prepare failed\n");
        return 1;
    }
    JournalTree tree;
    JournalSigns images;
    if (!check(LoadJournalTree(tree, dm.connection(), images), "tree"))
        return 1;
    JournalNode *node = FindNodeByPath(tree.firstNode(), QStringLiteral("J`"));
    if (!node)
        return 1;
    // The form host reaches the connection, the records and the named datasets through this
    // bundle, with datasets looked up through dm by name.
    const forms::JournalData formData {
        &dm.connection(), &dm.records(), [&dm](const QString &name) { return dm.dataset(name); }};

    QList<double> opens;
    QList<double> selects;
    QList<double> queries;
    QList<double> openCpu;
    QList<double> selectCpu;
    int rows = 0;
    int shownRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        double cpu = cpuMs();
        t.start();
        // The timed interval covers runJournalForm plus the forced repaint and the event
        // processing, which together make the first paint.
        QPointer<TUForm> form = forms::runJournalForm(
            formData, &tree, *node, FormKind::ListForm, QStringLiteral(" "), nullptr);
        if (!form) {
            std::fprintf(stderr, "the list form did not open\n");
            return 1;
        }
        form->repaint();
        QCoreApplication::processEvents();
        opens << t.nsecsElapsed() / 1e6;
        openCpu << cpuMs() - cpu;
        // shownRows is -1 when the control UGrid is missing or is not a TUGrid.
        auto *grid = dynamic_cast<TUGrid *>(form->control(u"UGrid"));
        shownRows = grid ? grid->view()->model()->rowCount() : -1;
        // The statement GRQuery ran is read before the form is deleted; the plain select reruns it
        // with the pattern J`%.
        const QString sql = dm.grQuery()->sql();
        // Deleting the form and flushing events happen after both timers were read, so teardown
        // counts in no figure.
        delete form;
        QCoreApplication::processEvents();

        cpu = cpuMs();
        t.restart();
        auto plain = dm.connection().select(sql, {QStringLiteral("J`%")});
        selects << t.nsecsElapsed() / 1e6;
        selectCpu << cpuMs() - cpu;
        if (!plain) {
            std::fprintf(stderr, "select: %s\n", qPrintable(plain.error().text()));
            return 1;
        }
        rows = static_cast<int>(plain->count());

        // Times OpenUserQuery alone, the records-with-lookups share of the opening. The query is
        // then closed so that the next round starts with GRQuery closed.
        t.restart();
        if (!check(dm.records().OpenUserQuery(RecordJournal::of(node->info)), "records"))
            return 1;
        queries << t.nsecsElapsed() / 1e6;
        dm.grQuery()->close();
    }
    const double open = median(opens);
    const double select = median(selects);
    std::printf("list form on %d records with lookups (%d rows in the grid)\n", rows, shownRows);
    std::printf("  open list form (records, lookups, form, first paint): %8.1f ms\n", open);
    std::printf("  plain SELECT of the same rows, same connection:       %8.1f ms\n", select);
    std::printf("  of the opening, the records with lookups (GRQuery):   %8.1f ms\n",
                median(queries));
    // The 1.5 target is only printed; the exit status stays 0 whatever the ratio.
    std::printf("  ratio: %.2f wall-clock (target at most 1.5)\n", open / select);
    // CPU figures leave out time other processes took on a loaded machine, which the wall-clock
    // ratio above includes.
    const double openC = median(openCpu);
    const double selectC = median(selectCpu);
    std::printf("  process CPU: open %.1f ms, plain SELECT %.1f ms, ratio %.2f\n",
                openC,
                selectC,
                openC / selectC);
    return 0;
}
