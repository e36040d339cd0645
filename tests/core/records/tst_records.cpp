/*
 * Tests the journal record layer, reached through the TDM data module, on an embedded SQLite
 * database and, when a MariaDB connection string is set, on MariaDB as well. A Fixture creates the
 * journal tables and seeds journals, field bindings, a reference, an extension table and records,
 * then connects the data module and fills its equipment dataset. Most tests follow the same path:
 * OpenUserQuery fills grQuery, a row is edited or a new one started with BeforeInsert, UsrModify
 * saves it, and the tables are then read directly through the fixture's connection. The same
 * executable also runs as a writer process: when JADMIN_RECORDS_WORKER holds a connection text,
 * main runs runWorker instead of the tests, which lets twoWritersNeverShareANumber run two writers
 * at once.
 */
#include "core/records/records.h"
#include "core/references/referencecache.h"
#include "core/session/tdm.h"
#include "core/sql/sqldialect.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <cstdio>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Environment variable through which the test hands a connection text to a child process; main
// reads the same name as a literal, so the two spellings must stay equal.
const QString kWorkerVariable = QStringLiteral("JADMIN_RECORDS_WORKER");

// A local date-time at 08:30 on the given day; record 7's DATE1 built as at(2024, 1, 15) is later
// expected to display as "15.01.2024 8:30:00".
QDateTime at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(8, 30));
}

/// A journal database with three families:
/// - J` (extension table JX: DOCNO, TXT) with the sub-journal J`S`; OBJECT is
///   bound to the equipment, STATE to the reference REF1, TXT to a reference
///   without a dataset; display names for OBJECT, STATE, NUM and DOCNO;
/// - K` without an extension table, STATE bound to REF1;
/// - AB`, ABC` and A_`, whose paths begin alike, without bindings.
/// Records (withRecords): 1 in J` with its JX row, 2 in J`S` without a JX row
/// and without STATE, 3 in K`, 4 in AB`, 5 in ABC`, 6 in A_`, 7 in J`S`.
/// The data module is connected, with the datasets "RefDSREF1" and
/// "RefDSEQRef".
struct Fixture
{
    // ok becomes true only when the database opened, the journal tables were created, seeding
    // succeeded and the data module connected; every test must check it (FIXTURE does) before
    // touching the data module.
    explicit Fixture(const QString &server, bool withRecords = true)
        : db(server)
    {
        // && short-circuits, so seed only runs once the tables exist and the database is usable.
        ok = db.ok() && createJournalTables(c()) && seed(withRecords);
        if (!ok)
            return;
        // The data module connects from the same settings as the fixture's own connection, so its
        // reads see everything seed wrote.
        const Status st = dm.OpenConnection(db.settings());
        ok = st.ok();
        if (!ok) {
            // Reports the server's own error text as the failure of the running test; ok stays
            // false, so FIXTURE's check fails as well.
            QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
            return;
        }
        // Announces REF1 to the data module so that it builds the reference dataset used by the
        // STATE lookups (S_STATE); without it the S_STATE values the tests expect could not be
        // found.
        dm.referenceAdded(QStringLiteral("REF1"));
        // The equipment dataset is defined and filled here through the dataset itself; E_OBJECT
        // and C_OBJECT later look up an OBJECT value such as TP2` in it and return its
        // FULLDESCRIPTION and CODE.
        Dataset *eq = dm.references().ensureEquipment();
        eq->defineFields({DatasetField::of(QStringLiteral("FULLPATH"), QMetaType::QString, 100),
                          DatasetField::of(QStringLiteral("DESCRIPTION"), QMetaType::QString, 50),
                          DatasetField::of(QStringLiteral("CODE"), QMetaType::QString, 50),
                          DatasetField::of(QStringLiteral("FULLDESCRIPTION"), QMetaType::QString),
                          DatasetField::of(QStringLiteral("USERGROUPS"), QMetaType::QString)});
        // Each entry lists FULLPATH, DESCRIPTION, CODE and FULLDESCRIPTION, the order in which the
        // loop below sets them; TP2` maps to code 102, which recordFields expects in C_OBJECT.
        const QStringList equipment[]
            = {{QStringLiteral("TP1`"), u"ТП-1"_qs, QStringLiteral("101"), u"Подстанции`ТП-1`"_qs},
               {QStringLiteral("TP2`"), u"ТП-2"_qs, QStringLiteral("102"), u"Подстанции`ТП-2`"_qs}};
        for (const QStringList &e : equipment) {
            QVERIFY(eq->append().ok());
            QVERIFY(eq->setValue(QStringLiteral("FULLPATH"), e[0]).ok());
            QVERIFY(eq->setValue(QStringLiteral("DESCRIPTION"), e[1]).ok());
            QVERIFY(eq->setValue(QStringLiteral("CODE"), e[2]).ok());
            QVERIFY(eq->setValue(QStringLiteral("FULLDESCRIPTION"), e[3]).ok());
            // post stores the appended row before the next append starts another; the two rows
            // give E_OBJECT's lookup list its size of 2.
            QVERIFY(eq->post().ok());
        }
    }

    // Writes journals, bindings, the extension and reference tables and, unless withRecords is
    // false, the records; returns false at the first statement that fails, which leaves the
    // fixture not ok.
    bool seed(bool withRecords)
    {
        // Each row is FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE; a null EXTTABLE is stored
        // as null. AB`, ABC` and A_` share a prefix so that the path filter can be shown to keep
        // AB` apart from ABC` and to treat "_" literally, not as a LIKE wildcard.
        const QVariantList mags[]
            = {{QStringLiteral("J`"), u"Журнал`"_qs, u"Журнал"_qs, QStringLiteral("JX")},
               {QStringLiteral("J`S`"), u"Журнал`Смена`"_qs, u"Смена"_qs, QVariant()},
               {QStringLiteral("K`"), u"Простой`"_qs, u"Простой"_qs, QVariant()},
               {QStringLiteral("AB`"), QStringLiteral("AB`"), QStringLiteral("AB"), QVariant()},
               {QStringLiteral("ABC`"), QStringLiteral("ABC`"), QStringLiteral("ABC"), QVariant()},
               {QStringLiteral("A_`"), QStringLiteral("A_`"), QStringLiteral("A_"), QVariant()}};
        for (const QVariantList &m : mags) {
            if (!run(c(),
                     QStringLiteral(
                         "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) "
                         "VALUES (?, ?, ?, ?)"),
                     m))
                return false;
        }
        // Each row is path, field, display name (RUSNAME) and reference binding (REFNAME).
        // recordFields expects J`S`'s NUM label to be the one bound on J`, so the J`S` row here is
        // never shown; TXT is bound to a reference without a dataset, so no S_TXT field appears
        // and TXT's label falls back to the field name.
        const QVariantList conforms[]
            = {{QStringLiteral("J`"),
                QStringLiteral("OBJECT"),
                u"Объект"_qs,
                u"Equipment (Оборудование)"_qs},
               {QStringLiteral("J`"),
                QStringLiteral("STATE"),
                u"Состояние"_qs,
                u"REF1 (Состояния)"_qs},
               {QStringLiteral("J`"), QStringLiteral("NUM"), u"Номер"_qs, QVariant()},
               {QStringLiteral("J`"), QStringLiteral("DOCNO"), u"Документ"_qs, QVariant()},
               {QStringLiteral("J`"), QStringLiteral("TXT"), QVariant(), u"NOREF (Нет)"_qs},
               {QStringLiteral("J`S`"), QStringLiteral("NUM"), u"Чужое"_qs, QVariant()},
               {QStringLiteral("K`"), QStringLiteral("STATE"), QVariant(), u"REF1 (Состояния)"_qs}};
        for (const QVariantList &r : conforms) {
            if (!run(c(),
                     QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) "
                                    "VALUES (?, ?, ?, ?)"),
                     r))
                return false;
        }
        // JX gets no index on RecID, which extensionTableReadOnce depends on; ONLYID is an
        // extension table made of RecID alone, the case where ColumnList yields an empty list;
        // REF1 holds codes 1 and 2, the texts S_STATE shows.
        if (!run(c(),
                 QStringLiteral("CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER, TXT CHAR (20))"))
            || !run(c(), QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR (50))"))
            || !run(c(),
                    QStringLiteral("INSERT INTO REF1 VALUES (1, ?), (2, ?)"),
                    {u"Открыта"_qs, u"Закрыта"_qs})
            || !run(c(), QStringLiteral("CREATE TABLE ONLYID (RecID INTEGER)")))
            return false;
        // Without records, tests start from an empty CORETABLE and HISTORY, which newRecord relies
        // on to expect RECID 1 and IDX 1 for the first save.
        if (!withRecords)
            return true;
        // Each row is RECID, FULLPATH, DATE1, OBJECT, COMMENT, NUM, STATE. Record 1 has COMMENT
        // 'a', NUM 10 and STATE 1; record 2 leaves STATE null (saved later as 0); record 7 has NUM
        // 20 and STATE 2, which several expected orders and conditions rest on.
        const QVariantList records[] = {
            {1,
             QStringLiteral("J`"),
             at(2024, 3, 1),
             QStringLiteral("TP1`"),
             QStringLiteral("a"),
             10,
             1},
            {2, QStringLiteral("J`S`"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
            {3, QStringLiteral("K`"), QVariant(), QVariant(), QStringLiteral("k0"), QVariant(), 2},
            {4, QStringLiteral("AB`"), QVariant(), QVariant(), QVariant(), QVariant(), 0},
            {5, QStringLiteral("ABC`"), QVariant(), QVariant(), QVariant(), QVariant(), 0},
            {6, QStringLiteral("A_`"), QVariant(), QVariant(), QVariant(), QVariant(), 0},
            {7,
             QStringLiteral("J`S`"),
             at(2024, 1, 15),
             QStringLiteral("TP2`"),
             QVariant(),
             20,
             2}};
        for (const QVariantList &r : records) {
            if (!run(c(),
                     QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, DATE1, OBJECT, "
                                    "COMMENT, NUM, STATE) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     r))
                return false;
        }
        // Only records 1 and 7 get JX rows (DOCNO 7 and 8), so JX starts with 2 rows; record 2's
        // missing row is what usrModify expects a save to create, taking the count to 3.
        return run(c(), QStringLiteral("INSERT INTO JX VALUES (1, 7, 't'), (7, 8, NULL)"));
    }

    // The fixture's own connection, used to arrange tables and check results directly, apart from
    // the data module's work.
    Connection &c() { return db.connection(); }
    JournalRecords &rec() { return dm.records(); }
    // The data module's record dataset that OpenUserQuery fills; it is dereferenced without a
    // check, so it is used only after the data module is connected.
    Dataset &gr() { return *dm.grQuery(); }

    /// Opens the journal and makes record `recId` current in edit state.
    bool editRecord(const RecordJournal &journal, int recId)
    {
        // Opens the journal with default options, then moves to the record and starts editing; a
        // failing open is reported with the server's text, while a record that is not found only
        // yields false.
        const Status st = rec().OpenUserQuery(journal);
        if (!st) {
            QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
            return false;
        }
        // locate runs first, so edit() applies to the record with this RECID and not to whatever
        // row was current.
        return gr().locate({QStringLiteral("RECID")}, {recId}) && gr().edit();
    }

    // db is declared before dm, so it is constructed first and destroyed after the data module.
    TestDatabase db;
    TDM dm;
    bool ok = false;
};

// Fetches the "server" column, builds the fixture and fails the test if it is not ok; __VA_OPT__
// adds the comma only when extra arguments are given, so FIXTURE(f) becomes Fixture f(server) and
// FIXTURE(f, false) becomes Fixture f(server, false). Any test using it needs a "server" column.
#define FIXTURE(f, ...)                                                                            \
    QFETCH(QString, server);                                                                       \
    Fixture f(server __VA_OPT__(, ) __VA_ARGS__);                                                  \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// SQLite is always listed; MariaDB joins only when its connection string is set, so the data
// functions name rows "sqlite: …" and "mariadb: …".
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!testsupport::mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    return s;
}

// Reads RECID of each row by row index, in the dataset's order, which is the order the
// openUserQuery rows compare against.
QList<int> recIds(Dataset &d)
{
    QList<int> out;
    const int col = d.fieldIndex(QStringLiteral("RECID"));
    for (int r = 0; r < d.recordCount(); ++r)
        out << d.value(r, col).toInt();
    return out;
}

// Field names in the dataset's order, so recordFields checks the order of fields as well as their
// set.
QStringList fieldNames(const Dataset &d)
{
    QStringList out;
    for (const DatasetField &f : d.fields())
        out << f.name;
    return out;
}

/// Compares a stored value with an expected one (null with null, else as text).
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // Null matches only null; otherwise both sides are compared as text with the stored one
    // trimmed, so an integer DOCNO 8 matches an expected 8 ("8" == "8") and padding on a stored
    // CHAR value does not count.
    if (expected.isNull() || actual.isNull())
        return expected.isNull() == actual.isNull();
    return actual.toString().trimmed() == expected.toString();
}

/// Checks columns of one row: "SELECT column FROM table WHERE RECID=?".
void checkRow(Connection &c, const QString &table, int recId, const QVariantMap &expected)
{
    // One query per expected column; column and table are pasted into the statement text while
    // RECID is bound, so the names must come from the test data. An empty map checks nothing.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant v = scalar(
            c, QStringLiteral("SELECT %1 FROM %2 WHERE RECID=?").arg(it.key(), table), {recId});
        QVERIFY2(sameValue(v, it.value()),
                 qPrintable(QStringLiteral("%1.%2: %3, expected %4")
                                .arg(table, it.key(), v.toString(), it.value().toString())));
    }
}

/// (KIND, COMMENT, UID) of the history rows of a record, in IDX order.
QList<QVariantList> historyOf(Connection &c, int recId)
{
    // On a failed select the result is an empty list, which a caller reads the same as a record
    // without history.
    auto rows = c.select(
        QStringLiteral("SELECT KIND, COMMENT, UID FROM HISTORY WHERE RECID=? ORDER BY IDX"),
        {recId});
    return rows ? rows->rows : QList<QVariantList>();
}

/// The lines written to the jadmin.debug category while it is captured.
QStringList *g_debugLines = nullptr;
// Together with g_debugLines, global because a Qt message handler is a plain function; holds the
// handler that was installed before the capture, which gets every message not captured.
QtMessageHandler g_previousHandler = nullptr;

// Messages of the jadmin.debug category go into the capture list while one is active; every other
// message, and every message when no capture is active, is passed on to the previous handler.
void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_debugLines && context.category && qstrcmp(context.category, "jadmin.debug") == 0) {
        g_debugLines->append(text);
        return;
    }
    g_previousHandler(type, context, text);
}

// Captures jadmin.debug messages for the lifetime of the object: construction turns the category's
// debug output on and installs the handler, destruction puts the previous handler back and clears
// the filter rules.
struct DebugCapture
{
    QStringList lines;
    DebugCapture()
    {
        // "jadmin.debug=true" would name the category "jadmin" and its debug
        // messages: the category's own name needs the type spelt out.
        QLoggingCategory::setFilterRules(QStringLiteral("jadmin.debug.debug=true"));
        // Set before the handler is installed, so the first captured message already has a list to
        // go to.
        g_debugLines = &lines;
        g_previousHandler = qInstallMessageHandler(captureDebug);
    }
    ~DebugCapture()
    {
        // Restored before the list pointer is cleared, so messages arriving in between still reach
        // the previous handler.
        qInstallMessageHandler(g_previousHandler);
        g_debugLines = nullptr;
        // An empty rule string removes the rule set in the constructor, turning the category's
        // debug output off again.
        QLoggingCategory::setFilterRules(QString());
    }
};

/// Creates `count` records in J`S` through the data module, then `count`
/// history rows, as one writer of the concurrency test (run in a process of
/// its own); starts writing at `startAt` (ms since the epoch) so that the
/// writers overlap.
int runWorker(const QString &connectionText, int count, qint64 startAt)
{
    // Exit codes tell the parent where the worker stopped: 2 no connection, 3 the journal did not
    // open, 4 a save failed, 5 a history row failed; the parent only checks for 0 and prints
    // stderr otherwise.
    auto settings = ConnectionSettings::fromText(connectionText);
    TDM dm;
    if (!settings || !dm.OpenConnection(*settings)) {
        std::fprintf(stderr, "worker: no connection\n");
        return 2;
    }
    // New records go into J`S` with the extension table JX, so each save also writes a JX row and
    // draws NUM from the numbers of the root J`.
    const RecordJournal journal {QStringLiteral("J`S`"), QStringLiteral("JX")};
    UserQueryOptions fieldsOnly;
    // Opens only the fields, with no rows read, so BeforeInsert has a dataset to add to without
    // loading records the other writer is creating at the same time.
    fieldsOnly.structureOnly = true;
    if (!dm.records().OpenUserQuery(journal, fieldsOnly))
        return 3;
    // Waits for the shared start time so both writers begin saving at the same moment and their
    // saves overlap.
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::msleep(1);
    // Each pass creates one record; any failing step ends the worker with code 4 and the error
    // text on stderr.
    for (int i = 0; i < count; ++i) {
        Status st = dm.records().BeforeInsert(journal);
        if (st)
            st = dm.grQuery()->edit();
        if (st)
            st = dm.grQuery()->setValue(QStringLiteral("COMMENT"), QStringLiteral("w%1").arg(i));
        // The save runs only if BeforeInsert, edit and setValue all succeeded; st carries the
        // first failure to the check below.
        if (st)
            st = dm.records().UsrModify(journal);
        if (!st) {
            std::fprintf(stderr, "worker: %s\n", qPrintable(st.error().text()));
            return 4;
        }
    }
    // History rows alone, back to back: the narrowest window between taking
    // a number and using it.
    for (int i = 0; i < count; ++i) {
        // Record id 0 and the kLocked kind; each call must take an IDX of its own, which the
        // parent checks as 2 * total distinct IDX values.
        auto idx = dm.records().InsertHistory(0, historykind::kLocked);
        if (!idx) {
            std::fprintf(stderr, "worker: %s\n", qPrintable(idx.error().text()));
            return 5;
        }
    }
    // A clean exit code 0 is what the parent's check requires.
    return 0;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // One row per server for the core table, the extension table JX and ONLYID; the core list
    // leaves RECID out, and for ONLYID the expected list is empty since its only column is RecID.
    void columnList_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        const QStringList core {QStringLiteral("FULLPATH"),
                                QStringLiteral("DATECREATE"),
                                QStringLiteral("DATE1"),
                                QStringLiteral("DATE2"),
                                QStringLiteral("OBJECT"),
                                QStringLiteral("COMMENT"),
                                QStringLiteral("NUM"),
                                QStringLiteral("STATE")};
        for (const QString &s : servers()) {
            QTest::addRow("%s: core", qPrintable(s)) << s << "coretable" << core;
            QTest::addRow("%s: extension", qPrintable(s))
                << s << QStringLiteral("JX")
                << QStringList {QStringLiteral("DOCNO"), QStringLiteral("TXT")};
            QTest::addRow("%s: RecID only", qPrintable(s)) << s << "ONLYID" << QStringList();
        }
    }
    void columnList()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        FIXTURE(f, false);
        QStringList quoted;
        for (const QString &col : std::as_const(columns))
            quoted << f.dm.connection().quoteIdentifier(col);
        // The expected text is the quoted names joined by ", " followed by one space; for JX that
        // is quoted DOCNO, ", ", quoted TXT and " ", and an empty list gives an empty string
        // rather than a lone space.
        const QString expected
            = quoted.isEmpty() ? QString() : quoted.join(QStringLiteral(", ")) + QLatin1Char(' ');
        // ColumnList returns an error value rather than a string when it cannot build the list, so
        // it is checked before comparing.
        auto list = f.rec().ColumnList(table);
        QVERIFY2(list, qPrintable(list.error().text()));
        QCOMPARE(*list, expected);
        // A name that is not an identifier never reaches the server.
        QVERIFY(!f.rec().ColumnList(QStringLiteral("JX where 1=1")));
    }

    // Columns: journal path, extension table, object filter, extra condition with its parameters,
    // order, structureOnly and the expected RECIDs in dataset order. Without an order the rows
    // come by RecID; the J` family includes the sub-journal J`S`, so J` yields records 1, 2 and 7.
    void openUserQuery_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("objectFilter");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("structureOnly");
        QTest::addColumn<QList<int>>("expected");
        const QVariantList none;
        for (const QString &s : servers()) {
            const QByteArray name = s.toUtf8();
            const char *n = name.constData();
            QTest::addRow("%s: family, by RecID", n)
                << s << "J`"
                << "JX"
                << ""
                << "" << none << "" << false << QList<int> {1, 2, 7};
            QTest::addRow("%s: sub-journal", n) << s << "J`S`"
                                                << "JX"
                                                << ""
                                                << "" << none << "" << false << QList<int> {2, 7};
            QTest::addRow("%s: no extension table", n)
                << s << "K`"
                << ""
                << ""
                << "" << none << "" << false << QList<int> {3};
            QTest::addRow("%s: AB` leaves ABC` out", n)
                << s << "AB`"
                << ""
                << ""
                << "" << none << "" << false << QList<int> {4};
            QTest::addRow("%s: underscore is no wildcard", n)
                << s << "A_`"
                << ""
                << ""
                << "" << none << "" << false << QList<int> {6};
            // OBJECT of record 1 is TP1`, so the filter "TP1" keeps it; "T_1" on the next row
            // finds nothing, showing the filter is matched literally.
            QTest::addRow("%s: object filter", n) << s << "J`"
                                                  << "JX"
                                                  << "TP1"
                                                  << "" << none << "" << false << QList<int> {1};
            QTest::addRow("%s: object filter is literal", n)
                << s << "J`"
                << "JX"
                << "T_1"
                << "" << none << "" << false << QList<int> {};
            // NUM>=15 keeps record 7 (NUM 20) and drops record 1 (NUM 10) and record 2 (NUM null).
            QTest::addRow("%s: condition with a value", n)
                << s << "J`"
                << "JX"
                << ""
                << " and (NUM>=?)" << QVariantList {15} << "" << false << QList<int> {7};
            // Only records 1 and 7 have a DATE1 after 2023-06-01; ordered by DATE1 record 7
            // (2024-01-15) comes before record 1 (2024-03-01).
            QTest::addRow("%s: DATE1 condition orders by DATE1", n)
                << s << "J`"
                << "JX"
                << ""
                << " and (DATE1>?)" << QVariantList {at(2023, 6, 1)} << "" << false
                << QList<int> {7, 1};
            // NUM descending gives 7 (20), 1 (10), then 2, whose null NUM sorts last on both
            // servers.
            QTest::addRow("%s: given order", n)
                << s << "J`"
                << "JX"
                << ""
                << "" << none << "CORETABLE.NUM desc" << false << QList<int> {7, 1, 2};
            // Through the extension table, also by its qualified name.
            QTest::addRow("%s: condition on an extension field", n)
                << s << "J`"
                << "JX"
                << ""
                << " and (DOCNO>=?)" << QVariantList {8} << "" << false << QList<int> {7};
            // DOCNO descending gives 7 (DOCNO 8), 1 (DOCNO 7), then 2, which has no JX row and so
            // a null DOCNO.
            QTest::addRow("%s: order by a qualified extension field", n)
                << s << "J`"
                << "JX"
                << ""
                << "" << none << "JX.DOCNO desc, CORETABLE.RecID" << false << QList<int> {7, 1, 2};
            // ONLYID is empty, yet all three records come back: records without an extension row
            // are still kept.
            QTest::addRow("%s: extension table of RecID alone", n)
                << s << "J`"
                << "ONLYID"
                << ""
                << "" << none << "" << false << QList<int> {1, 2, 7};
            // structureOnly reads no rows even though the condition would match record 7; the
            // field check below still holds.
            QTest::addRow("%s: fields only", n)
                << s << "J`"
                << "JX"
                << ""
                << " and (NUM>=?)" << QVariantList {15} << "" << true << QList<int> {};
        }
    }
    void openUserQuery()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(QString, objectFilter);
        QFETCH(QString, extra);
        QFETCH(QVariantList, params);
        QFETCH(QString, order);
        QFETCH(bool, structureOnly);
        QFETCH(QList<int>, expected);
        FIXTURE(f);
        UserQueryOptions o;
        o.objectFilter = objectFilter;
        o.extraCondition = extra;
        o.parameters = params;
        o.order = order;
        o.structureOnly = structureOnly;
        const Status st = f.rec().OpenUserQuery({path, ext}, o);
        QVERIFY2(st, qPrintable(st.error().text()));
        QCOMPARE(recIds(f.gr()), expected);
        // STATE is there in every case, with or without an extension table and with no rows read.
        QVERIFY(f.gr().hasField(QStringLiteral("STATE")));
    }

    // The join keeps every record once per extension row of its RecID, and
    // once when there is none; extension rows without a record, or with a
    // null RecID, join nothing.
    // The same with a memo (TEXT) column, which MariaDB joins another way.
    void extensionRowsAsStored_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("memo");
        for (const QString &s : servers()) {
            QTest::addRow("%s", qPrintable(s)) << s << false;
            QTest::addRow("%s: with a memo", qPrintable(s)) << s << true;
        }
    }
    void extensionRowsAsStored()
    {
        // With memo true a TEXT column is added to JX, which the comment above says MariaDB joins
        // another way.
        QFETCH(bool, memo);
        FIXTURE(f);
        if (memo)
            QVERIFY(run(f.c(), QStringLiteral("ALTER TABLE JX ADD COLUMN MEMO TEXT")));
        // Adds a second row for record 1 (DOCNO 9), one with a null RecID and one for RecID 99,
        // which has no record; only the first may appear in the join, making record 1 appear
        // twice.
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO JX (RecID, DOCNO, TXT) VALUES (1, 9, 'u'), "
                                   "(NULL, 5, 'n'), (99, 6, 'x')")));
        const Status st = f.rec().OpenUserQuery({QStringLiteral("J`"), QStringLiteral("JX")});
        QVERIFY2(st, qPrintable(st.error().text()));
        Dataset &gr = f.gr();
        QCOMPARE(recIds(gr), (QList<int> {1, 1, 2, 7}));
        QStringList joined;
        for (int r = 0; r < gr.recordCount(); ++r) {
            QVERIFY(gr.moveTo(r));
            joined << gr.text(QStringLiteral("RECID")) + QLatin1Char(':')
                          + gr.text(QStringLiteral("DOCNO")) + QLatin1Char(':')
                          + gr.text(QStringLiteral("TXT")).trimmed();
        }
        // Sorted because the order of record 1's two rows is not fixed; record 2 has no JX row and
        // shows as "2::", record 7's null TXT as "7:8:".
        joined.sort();
        QCOMPARE(joined,
                 (QStringList {QStringLiteral("1:7:t"),
                               QStringLiteral("1:9:u"),
                               QStringLiteral("2::"),
                               QStringLiteral("7:8:")}));
    }

    // The extension table has no index on RecID: the record query reads it
    // once, not once per block of records (MariaDB: no join buffer in the
    // plan; the embedded database: a search by an index it builds itself).
    // With a memo column MariaDB would keep the derived table in a file:
    // the table itself is joined (through a join buffer for all records).
    void extensionTableReadOnce_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("memo");
        for (const QString &s : servers()) {
            QTest::addRow("%s", qPrintable(s)) << s << false;
            QTest::addRow("%s: with a memo", qPrintable(s)) << s << true;
        }
    }
    void extensionTableReadOnce()
    {
        QFETCH(bool, memo);
        FIXTURE(f);
        if (memo)
            QVERIFY(run(f.c(), QStringLiteral("ALTER TABLE JX ADD COLUMN MEMO TEXT")));
        QVERIFY(f.rec().OpenUserQuery({QStringLiteral("J`"), QStringLiteral("JX")}));
        // The dataset's statement starts with whatever prefix withDerivedTablesKept adds; applying
        // it to an empty string gives that prefix alone, so its length is how much to cut off.
        SqlDialect &d = f.c().dialect();
        const QString statement = f.gr().sql();
        const QString kept = d.withDerivedTablesKept(QString());
        QVERIFY(statement.startsWith(kept));
        const QString select = statement.mid(kept.size());
        // The embedded SQLite uses EXPLAIN QUERY PLAN with a "detail" column; MariaDB uses EXPLAIN
        // with table, type and Extra columns, which are joined into one line per step.
        const bool embedded = f.db.settings().kind == ServerKind::SQLite;
        // The bare select is wrapped again with EXPLAIN inside the prefix, so the plan is that of
        // the statement the dataset runs; "J`%" is bound as the family's path pattern, the query's
        // one parameter.
        auto plan
            = f.c().select(d.withDerivedTablesKept((embedded ? QStringLiteral("EXPLAIN QUERY PLAN ")
                                                             : QStringLiteral("EXPLAIN "))
                                                   + select),
                           {QStringLiteral("J`%")});
        QVERIFY2(plan, qPrintable(plan.error().text()));
        QStringList steps;
        for (qsizetype r = 0; r < plan->count(); ++r) {
            steps << (embedded ? plan->text(r, QStringLiteral("detail"))
                               : plan->text(r, QStringLiteral("table")) + QLatin1Char(' ')
                                     + plan->text(r, QStringLiteral("type")) + QLatin1Char(' ')
                                     + plan->text(r, QStringLiteral("Extra")));
        }
        const QString text = steps.join(QLatin1Char('\n'));
        QVERIFY2(!text.isEmpty(), "no plan");
        // SQLite must show a SEARCH on JX through an index, meaning it built one itself instead of
        // scanning JX per record.
        if (embedded) {
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("SEARCH \"?JX\"? USING"))),
                     qPrintable(text));
        } else if (memo) {
            QVERIFY2(!text.contains(QLatin1String("derived")), qPrintable(text));
        } else {
            // Without a memo MariaDB must read JX through a derived table looked up by key (a
            // "derived…> ref" step) and use no join buffer.
            QVERIFY2(!text.contains(QLatin1String("join buffer")), qPrintable(text));
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("derived\\d+> ref"))),
                     qPrintable(text));
        }
    }

    // Columns: path and extension table, the record to locate, the expected field list (empty: not
    // checked), expected labels and expected values by field name.
    void recordFields_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("recId");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantMap>("labels");
        QTest::addColumn<QVariantMap>("values");
        const QStringList core {QStringLiteral("RECID"),
                                QStringLiteral("FULLPATH"),
                                QStringLiteral("DATECREATE"),
                                QStringLiteral("DATE1"),
                                QStringLiteral("DATE2"),
                                QStringLiteral("OBJECT"),
                                QStringLiteral("COMMENT"),
                                QStringLiteral("NUM"),
                                QStringLiteral("STATE")};
        for (const QString &s : servers()) {
            // Bindings and names come from the top-level path J`, not J`S`;
            // TXT's reference has no dataset, so S_TXT is not added.
            QTest::addRow("%s: family with extension", qPrintable(s))
                << s << QStringLiteral("J`S`") << QStringLiteral("JX") << 7
                << core
                       + QStringList {QStringLiteral("DOCNO"),
                                      QStringLiteral("TXT"),
                                      QStringLiteral("FULLDESCRIPTION"),
                                      QStringLiteral("DESCRIPTION"),
                                      QStringLiteral("E_OBJECT"),
                                      QStringLiteral("C_OBJECT"),
                                      QStringLiteral("S_STATE")}
                << QVariantMap {{QStringLiteral("OBJECT"), u"Объект"_qs},
                                {QStringLiteral("STATE"), u"Состояние"_qs},
                                {QStringLiteral("NUM"), u"Номер"_qs},
                                {QStringLiteral("DOCNO"), u"Документ"_qs},
                                {QStringLiteral("TXT"), QStringLiteral("TXT")}}
                << QVariantMap {{QStringLiteral("FULLDESCRIPTION"), u"Журнал`Смена`"_qs},
                                {QStringLiteral("DESCRIPTION"), u"Смена"_qs},
                                {QStringLiteral("E_OBJECT"), u"Подстанции`ТП-2`"_qs},
                                {QStringLiteral("C_OBJECT"), QStringLiteral("102")},
                                {QStringLiteral("S_STATE"), u"Закрыта"_qs},
                                {QStringLiteral("DOCNO"), 8}};
            // K` has no extension table, so no DOCNO or TXT appear, and no bindings other than
            // STATE's, so only S_STATE is added; with no display name STATE's label is its field
            // name. Record 3 has STATE 2, giving the second REF1 text.
            QTest::addRow("%s: no extension table", qPrintable(s))
                << s << QStringLiteral("K`") << QStringLiteral("") << 3
                << core
                       + QStringList {QStringLiteral("FULLDESCRIPTION"),
                                      QStringLiteral("DESCRIPTION"),
                                      QStringLiteral("S_STATE")}
                << QVariantMap {{QStringLiteral("STATE"), QStringLiteral("STATE")}}
                << QVariantMap {{QStringLiteral("DESCRIPTION"), u"Простой"_qs},
                                {QStringLiteral("S_STATE"), u"Закрыта"_qs}};
            // Record 2 has null OBJECT and STATE and no JX row, so the looked-up fields and DOCNO
            // read null.
            QTest::addRow("%s: null keys look up nothing", qPrintable(s))
                << s << "J`"
                << "JX" << 2 << QStringList() << QVariantMap()
                << QVariantMap {{QStringLiteral("E_OBJECT"), QVariant()},
                                {QStringLiteral("S_STATE"), QVariant()},
                                {QStringLiteral("DOCNO"), QVariant()}};
        }
    }
    void recordFields()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(int, recId);
        QFETCH(QStringList, fields);
        QFETCH(QVariantMap, labels);
        QFETCH(QVariantMap, values);
        FIXTURE(f);
        const Status st = f.rec().OpenUserQuery({path, ext});
        QVERIFY2(st, qPrintable(st.error().text()));
        Dataset &gr = f.gr();
        // An empty expected list skips the comparison of field names.
        if (!fields.isEmpty())
            QCOMPARE(fieldNames(gr), fields);
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            QCOMPARE(gr.field(it.key())->label(), it.value().toString());
        // locate makes record recId current, so the values below are read from that row.
        QVERIFY(gr.locate({QStringLiteral("RECID")}, {recId}));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QVERIFY2(sameValue(gr.value(it.key()), it.value()),
                     qPrintable(it.key() + QStringLiteral(": ") + gr.text(it.key())));

        // S_STATE is a calculated field that takes its key from STATE, whatever the journal.
        QCOMPARE(gr.field(QStringLiteral("S_STATE"))->lookupKeyField, QStringLiteral("STATE"));
        QVERIFY(gr.field(QStringLiteral("S_STATE"))->calculated);
        // Date-time fields are date-times on both servers and show as the
        // journal client shows them, whatever the machine's locale.
        const DatasetField *date1 = gr.field(QStringLiteral("DATE1"));
        QCOMPARE(date1->type.id(), int(QMetaType::QDateTime));
        // DATE1 and DATECREATE share this fixed format regardless of the machine's locale.
        const QString format = QStringLiteral("dd.MM.yyyy H:mm:ss");
        QCOMPARE(date1->displayFormat, format);
        QCOMPARE(gr.field(QStringLiteral("DATECREATE"))->displayFormat, format);
        // Only record 7 is checked here, as its DATE1 is known: 15 January 2024 at 08:30 displays
        // as "15.01.2024 8:30:00", the hour without a leading zero.
        if (recId == 7) {
            QCOMPARE(gr.value(QStringLiteral("DATE1")).toDateTime(), at(2024, 1, 15));
            QCOMPARE(gr.displayText(QStringLiteral("DATE1")), QStringLiteral("15.01.2024 8:30:00"));
        }
    }

    // Setting a key field recomputes its looked-up fields in the edit buffer
    // at once; cancelling brings the stored ones back. A looked-up field
    // offers the reference's keys and texts.
    void lookedUpFieldsFollowTheirKey_data() { testsupport::addServerRows(); }
    void lookedUpFieldsFollowTheirKey()
    {
        FIXTURE(f);
        // Record 1 starts with OBJECT TP1` and STATE 1, so E_OBJECT begins as TP1`'s full
        // description.
        QVERIFY(f.editRecord({QStringLiteral("J`"), QStringLiteral("JX")}, 1));
        Dataset &gr = f.gr();
        QCOMPARE(gr.text(QStringLiteral("E_OBJECT")), u"Подстанции`ТП-1`"_qs);
        // Setting OBJECT to TP2` must update E_OBJECT and C_OBJECT in the edit buffer at once,
        // before any save.
        QVERIFY(gr.setValue(QStringLiteral("OBJECT"), QStringLiteral("TP2`")).ok());
        QCOMPARE(gr.text(QStringLiteral("E_OBJECT")), u"Подстанции`ТП-2`"_qs);
        QCOMPARE(gr.text(QStringLiteral("C_OBJECT")), QStringLiteral("102"));
        QVERIFY(gr.setValue(QStringLiteral("STATE"), 2).ok());
        QCOMPARE(gr.text(QStringLiteral("S_STATE")), u"Закрыта"_qs);
        // A null key gives a null looked-up value, not the previous one.
        QVERIFY(gr.setValue(QStringLiteral("OBJECT"), QVariant()).ok());
        QVERIFY(gr.value(QStringLiteral("E_OBJECT")).isNull());
        // cancel discards the buffer, bringing back both the stored key and its looked-up values
        // (TP1`, and STATE 1's text).
        gr.cancel();
        QCOMPARE(gr.text(QStringLiteral("E_OBJECT")), u"Подстанции`ТП-1`"_qs);
        QCOMPARE(gr.text(QStringLiteral("S_STATE")), u"Открыта"_qs);

        const DatasetField *state = gr.field(QStringLiteral("S_STATE"));
        QVERIFY(state->lookupList);
        // Pairs of (key, text) from REF1 in code order: 1 first, 2 second.
        const auto items = state->lookupList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].first.toInt(), 1);
        QCOMPARE(items[0].second, u"Открыта"_qs);
        QCOMPARE(items[1].second, u"Закрыта"_qs);
        // The equipment lookup offers the two rows the fixture posted.
        QCOMPARE(gr.field(QStringLiteral("E_OBJECT"))->lookupList().size(), 2);
    }

    // Columns: the changes made in the edit buffer, expected CORETABLE and JX values for the
    // record, total JX rows afterwards, the kind of the one history row (-1: none written) and its
    // expected COMMENT. A plain change writes kind 1 with a null comment; a change of STATE writes
    // the state's reference text as the comment.
    void usrModify_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("recId");
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QVariantMap>("core");
        QTest::addColumn<QVariantMap>("extension");
        QTest::addColumn<int>("extRows");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("comment");
        const QVariant null;
        for (const QString &s : servers()) {
            const QByteArray name = s.toUtf8();
            const char *n = name.constData();
            QTest::addRow("%s: comment only", n)
                << s << "J`" << QStringLiteral("JX") << 1
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("b")}}
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("b")},
                                {QStringLiteral("STATE"), 1},
                                {QStringLiteral("NUM"), 10}}
                << QVariantMap {{QStringLiteral("DOCNO"), 7}} << 2 << 1 << null;
            QTest::addRow("%s: state change", n)
                << s << "J`" << QStringLiteral("JX") << 1
                << QVariantMap {{QStringLiteral("STATE"), 2}}
                << QVariantMap {{QStringLiteral("STATE"), 2},
                                {QStringLiteral("COMMENT"), QStringLiteral("a")}}
                << QVariantMap {} << 2 << 1 << QVariant(u"Закрыта"_qs);
            // Record 2's null STATE is written back as 0 when another field changes; it also has
            // no JX row, and the save makes one, so JX ends with 3 rows.
            QTest::addRow("%s: null state saved as 0", n)
                << s << "J`" << QStringLiteral("JX") << 2
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("x")}}
                << QVariantMap {{QStringLiteral("STATE"), 0},
                                {QStringLiteral("COMMENT"), QStringLiteral("x")}}
                << QVariantMap {} << 3 << 1 << null;
            // Record 2 lies in J`S`, and its FULLPATH stays J`S` even though it was opened through
            // J`.
            QTest::addRow("%s: missing extension row is made", n)
                << s << "J`" << QStringLiteral("JX") << 2
                << QVariantMap {{QStringLiteral("DOCNO"), 5},
                                {QStringLiteral("TXT"), QStringLiteral("z")}}
                << QVariantMap {{QStringLiteral("FULLPATH"), QStringLiteral("J`S`")}}
                << QVariantMap {{QStringLiteral("DOCNO"), 5},
                                {QStringLiteral("TXT"), QStringLiteral("z")}}
                << 3 << 1 << null;
            // Only DOCNO changes; the core values of record 7 stay as seeded, and a history row is
            // still written.
            QTest::addRow("%s: extension field only", n)
                << s << "J`" << QStringLiteral("JX") << 7
                << QVariantMap {{QStringLiteral("DOCNO"), 9}}
                << QVariantMap {{QStringLiteral("NUM"), 20}, {QStringLiteral("STATE"), 2}}
                << QVariantMap {{QStringLiteral("DOCNO"), 9}} << 2 << 1 << null;
            QTest::addRow("%s: journal without extension table", n)
                << s << "K`" << QStringLiteral("") << 3
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("k")},
                                {QStringLiteral("STATE"), 1}}
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("k")},
                                {QStringLiteral("STATE"), 1}}
                << QVariantMap {} << 2 << 1 << QVariant(u"Открыта"_qs);
            // STATE without a reference binding: the state's own text.
            QTest::addRow("%s: state without reference", n)
                << s << "AB`" << QStringLiteral("") << 4
                << QVariantMap {{QStringLiteral("STATE"), 3}}
                << QVariantMap {{QStringLiteral("STATE"), 3}} << QVariantMap {} << 2 << 1
                << QVariant(QStringLiteral("3"));
            // With no change nothing is written: no history row, and the record keeps its seeded
            // COMMENT 'a'.
            QTest::addRow("%s: no change writes nothing", n)
                << s << "J`" << QStringLiteral("JX") << 1 << QVariantMap {}
                << QVariantMap {{QStringLiteral("COMMENT"), QStringLiteral("a")}} << QVariantMap {}
                << 2 << -1 << null;
        }
    }
    void usrModify()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(int, recId);
        QFETCH(QVariantMap, changes);
        QFETCH(QVariantMap, core);
        QFETCH(QVariantMap, extension);
        QFETCH(int, extRows);
        QFETCH(int, kind);
        QFETCH(QVariant, comment);
        FIXTURE(f);
        const RecordJournal journal {path, ext};
        QVERIFY(f.editRecord(journal, recId));
        // setValue results are checked for success, so a field that does not exist in the dataset
        // fails the test here.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            QVERIFY(f.gr().setValue(it.key(), it.value()));
        const Status st = f.rec().UsrModify(journal);
        QVERIFY2(st, qPrintable(st.error().text()));

        checkRow(f.c(), QStringLiteral("CORETABLE"), recId, core);
        // An empty extension map makes this check nothing, which is how rows without JX
        // expectations skip it.
        checkRow(f.c(), QStringLiteral("JX"), recId, extension);
        QCOMPARE(count(f.c(), QStringLiteral("JX")), extRows);
        const auto history = historyOf(f.c(), recId);
        QCOMPARE(history.size(), kind < 0 ? 0 : 1);
        if (kind >= 0) {
            QCOMPARE(history[0][0].toInt(), kind);
            QVERIFY2(sameValue(history[0][1], comment), qPrintable(history[0][1].toString()));
            // Every history row written by these saves carries UID -1.
            QCOMPARE(history[0][2].toInt(), -1);
        }
    }

    void saveSplitsFieldsBetweenTables_data() { testsupport::addServerRows(); }
    // Reads the save's debug trace to see which fields go to the core table (CORE) and which to
    // the extension table (ADDON).
    void saveSplitsFieldsBetweenTables()
    {
        FIXTURE(f);
        const RecordJournal journal {QStringLiteral("J`"), QStringLiteral("JX")};
        QVERIFY(f.editRecord(journal, 1));
        QVERIFY(f.gr().setValue(QStringLiteral("COMMENT"), QStringLiteral("b")));
        QStringList lines;
        {
            DebugCapture capture;
            QVERIFY(f.rec().UsrModify(journal));
            // Only lines with these prefixes are kept, so other debug output of the save does not
            // affect the comparison.
            lines = capture.lines.filter(QRegularExpression(
                QStringLiteral("^(UpdateTables|CORE: |ADDON: |ERR: |CORETABLE: |HISTORY: )")));
        }
        // Looked-up fields, RECID, DESCRIPTION and FULLDESCRIPTION are not copied.
        QCOMPARE(lines,
                 QStringList({QStringLiteral("UpdateTables start"),
                              QStringLiteral("CORE: FULLPATH"),
                              QStringLiteral("CORE: DATECREATE"),
                              QStringLiteral("CORE: DATE1"),
                              QStringLiteral("CORE: DATE2"),
                              QStringLiteral("CORE: OBJECT"),
                              QStringLiteral("CORE: COMMENT"),
                              QStringLiteral("CORE: NUM"),
                              QStringLiteral("CORE: STATE"),
                              QStringLiteral("ADDON: DOCNO"),
                              QStringLiteral("ADDON: TXT"),
                              QStringLiteral("UpdateTables end")}));
    }

    void newRecord_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        for (const QString &s : servers()) {
            QTest::addRow("%s: with extension table", qPrintable(s)) << s << "J`S`"
                                                                     << "JX";
            QTest::addRow("%s: without", qPrintable(s)) << s << "K`"
                                                        << "";
        }
    }
    // Starts from no records, so the first new record gets RECID 1, and the two saves show how NUM
    // and DOCNO numbers move.
    void newRecord()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        FIXTURE(f, false);
        // The root path is everything up to and including the first backtick: "J`S`" gives "J`",
        // "K`" stays "K`"; next numbers are kept per root.
        const QString root = path.left(path.indexOf(QLatin1Char('`')) + 1);
        // NUM starts at 5 and DOCNO at 0; a DOCNO of 0 is expected to leave DOCNO unassigned and
        // its counter unchanged.
        QVERIFY(run(f.c(),
                    QStringLiteral(
                        "INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES (?, 'NUM', 5), "
                        "(?, 'DOCNO', 0)"),
                    {root, root}));
        const RecordJournal journal {path, ext};
        QVERIFY(f.rec().OpenUserQuery(journal));
        for (int n = 1; n <= 2; ++n) {
            // Two seconds earlier than now, so DATECREATE set by the save still counts as after it
            // when clocks or rounding differ slightly.
            const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
            QVERIFY(f.rec().BeforeInsert(journal));
            // newRecord() is true between BeforeInsert and a successful save, and false after it
            // (checked below).
            QVERIFY(f.rec().newRecord());
            QCOMPARE(f.gr().text(QStringLiteral("FULLPATH")), path);
            QVERIFY(f.gr().edit());
            QVERIFY(
                f.gr().setValue(QStringLiteral("COMMENT"), QStringLiteral(u"запись %1").arg(n)));
            const Status st = f.rec().UsrModify(journal);
            QVERIFY2(st, qPrintable(st.error().text()));
            QVERIFY(!f.rec().newRecord());

            // The first record of an empty table is 1; NUM takes the next
            // number, which moves on; DOCNO's 0 is left alone.
            QCOMPARE(f.gr().value(QStringLiteral("RECID")).toInt(), n);
            QCOMPARE(f.gr().value(QStringLiteral("NUM")).toInt(), 4 + n);
            QVERIFY(f.gr().value(QStringLiteral("DOCNO")).isNull());
            checkRow(f.c(),
                     QStringLiteral("CORETABLE"),
                     n,
                     {{QStringLiteral("FULLPATH"), path},
                      {QStringLiteral("NUM"), 4 + n},
                      {QStringLiteral("COMMENT"), QStringLiteral(u"запись %1").arg(n)}});
            QVERIFY(
                scalar(f.c(), QStringLiteral("SELECT DATECREATE FROM CORETABLE WHERE RECID=?"), {n})
                    .toDateTime()
                >= before);
            QCOMPARE(count(f.c(),
                           QStringLiteral("NEXTNUMS WHERE FIELDNAME='NUM' AND NEXTNUM=?"),
                           {5 + n}),
                     1);
            QCOMPARE(count(f.c(), QStringLiteral("NEXTNUMS WHERE FIELDNAME='DOCNO' AND NEXTNUM=0")),
                     1);
            // A JX row is created only for the journal with an extension table.
            QCOMPARE(count(f.c(), QStringLiteral("JX WHERE RECID=?"), {n}), ext.isEmpty() ? 0 : 1);
            const auto history = historyOf(f.c(), n);
            QCOMPARE(history.size(), 1);
            QCOMPARE(history[0][0].toInt(), 0);
            QVERIFY(history[0][1].isNull());
            // HISTORY starts empty, so the creation row of record n takes IDX n.
            QCOMPARE(
                scalar(f.c(), QStringLiteral("SELECT IDX FROM HISTORY WHERE RECID=?"), {n}).toInt(),
                n);
        }
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), 2);
    }

    // Columns: what fails (a table refused by a trigger, or the TXT column dropped from JX) and
    // the start of the one detail line expected, "CORETABLE: ", "JX: ", "HISTORY: " or "ERR: ".
    void saveErrors_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("line");
        for (const QString &s : servers()) {
            for (const char *t : {"CORETABLE", "JX", "HISTORY"})
                QTest::addRow("%s: %s refuses", qPrintable(s), t)
                    << s << QString::fromLatin1(t) << QString::fromLatin1(t) + QStringLiteral(": ");
            QTest::addRow("%s: column gone", qPrintable(s))
                << s << QStringLiteral("TXT") << "ERR: ";
        }
    }
    void saveErrors()
    {
        QFETCH(QString, failing);
        QFETCH(QString, line);
        FIXTURE(f);
        const RecordJournal journal {QStringLiteral("J`"), QStringLiteral("JX")};
        QVERIFY(f.editRecord(journal, 1));
        if (failing == QLatin1String("TXT")) {
            QVERIFY(run(f.c(), QStringLiteral("ALTER TABLE JX DROP COLUMN TXT")));
        } else {
            // Saving existing record 1 updates CORETABLE and JX but inserts into HISTORY, so the
            // trigger fires on that event.
            const QString event = failing == QLatin1String("HISTORY") ? QStringLiteral("INSERT")
                                                                      : QStringLiteral("UPDATE");
            // The two servers need different trigger syntax; both make the statement fail with the
            // text 'refused'.
            QVERIFY(run(f.c(),
                        f.db.isMariaDB()
                            ? QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 FOR EACH ROW "
                                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                                  .arg(event, failing)
                            : QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN "
                                             "SELECT RAISE(ABORT, 'refused'); END")
                                  .arg(event, failing)));
        }
        // The changes are made after the failure is arranged, while record 1 is still in edit
        // state from editRecord.
        QVERIFY(f.gr().setValue(QStringLiteral("COMMENT"), QStringLiteral("b")));
        QVERIFY(f.gr().setValue(QStringLiteral("DOCNO"), 9));

        const Status st = f.rec().UsrModify(journal);
        QVERIFY(!st);
        QCOMPARE(st.error().message, QStringLiteral(u"Запись не сохранена"));
        const QStringList lines = st.error().detail.split(QLatin1Char('\n'));
        // Exactly one detail line, naming the step that failed.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(line), qPrintable(lines[0]));
        // One failing step undoes the others: never half a record.
        checkRow(f.c(),
                 QStringLiteral("CORETABLE"),
                 1,
                 {{QStringLiteral("COMMENT"), QStringLiteral("a")}});
        if (failing != QLatin1String("TXT"))
            checkRow(f.c(), QStringLiteral("JX"), 1, {{QStringLiteral("DOCNO"), 7}});
        // No history row either, not even when only HISTORY refused.
        QCOMPARE(historyOf(f.c(), 1).size(), 0);
        // The record keeps its edits, and saves whole once the table takes them.
        QCOMPARE(f.gr().text(QStringLiteral("COMMENT")), QStringLiteral("b"));
        // With the column dropped there is nothing to undo, so the TXT case ends here.
        if (failing == QLatin1String("TXT"))
            return;
        QVERIFY(run(f.c(), QStringLiteral("DROP TRIGGER refuse")));
        // Enters edit again and sets DOCNO again before the second save, which must then write all
        // three tables.
        QVERIFY(f.gr().edit());
        QVERIFY(f.gr().setValue(QStringLiteral("DOCNO"), 9));
        const Status again = f.rec().UsrModify(journal);
        QVERIFY2(again, qPrintable(again.error().text()));
        checkRow(f.c(),
                 QStringLiteral("CORETABLE"),
                 1,
                 {{QStringLiteral("COMMENT"), QStringLiteral("b")}});
        checkRow(f.c(), QStringLiteral("JX"), 1, {{QStringLiteral("DOCNO"), 9}});
        // The successful save writes one history row, none remaining from the failed attempt.
        QCOMPARE(historyOf(f.c(), 1).size(), 1);
    }

    void unsavedNewRecords_data() { testsupport::addServerRows(); }
    // Works on J`S`, whose family holds records 1, 2 and 7 at the start.
    void unsavedNewRecords()
    {
        FIXTURE(f);
        const RecordJournal journal {QStringLiteral("J`S`"), QStringLiteral("JX")};
        QVERIFY(f.rec().OpenUserQuery(journal));
        const int before = count(f.c(), QStringLiteral("CORETABLE"));

        // A record without a journal is not stored, and the caller hears of it.
        QVERIFY(f.rec().BeforeInsert(journal));
        QVERIFY(f.gr().edit());
        // Clearing FULLPATH leaves the record without a journal; the save must fail and store
        // nothing.
        QVERIFY(f.gr().setValue(QStringLiteral("FULLPATH"), QVariant()));
        Status st = f.rec().UsrModify(journal);
        QVERIFY(!st);
        QCOMPARE(st.error().message, QStringLiteral(u"Запись не сохранена"));
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), before);

        // A creation whose history row fails leaves nothing (no CORETABLE or
        // JX row, no number used up in GRQuery); the record stays new, and the
        // save that succeeds creates it once.
        QVERIFY(
            run(f.c(),
                f.db.isMariaDB()
                    ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON HISTORY FOR EACH ROW "
                                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'")
                    : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON HISTORY BEGIN "
                                     "SELECT RAISE(ABORT, 'refused'); END")));
        // Starts a fresh new record; with the trigger in place its two saves ("one", "two") must
        // each fail at the history row.
        QVERIFY(f.rec().BeforeInsert(journal));
        for (const char *text : {"one", "two"}) {
            QVERIFY(f.gr().edit());
            QVERIFY(f.gr().setValue(QStringLiteral("COMMENT"), QString::fromLatin1(text)));
            st = f.rec().UsrModify(journal);
            QVERIFY(!st);
            QCOMPARE(st.error().message, QStringLiteral(u"Запись не сохранена"));
            QVERIFY2(st.error().detail.startsWith(QStringLiteral("HISTORY: ")),
                     qPrintable(st.error().detail));
            QVERIFY(f.rec().newRecord());
            QVERIFY(f.gr().isModified());
            // After each failure the record is still new and unsaved: RECID stays null and it
            // keeps its edits.
            QVERIFY(f.gr().value(QStringLiteral("RECID")).isNull());
            QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), before);
            // 8 is the RECID the next record would take after 7; no JX row may exist for it.
            QCOMPARE(count(f.c(), QStringLiteral("JX WHERE RECID=8")), 0);
        }
        QVERIFY(run(f.c(), QStringLiteral("DROP TRIGGER refuse")));
        // Saved without a further edit, so the stored COMMENT must be 'two', from the last failed
        // attempt.
        st = f.rec().UsrModify(journal);
        QVERIFY2(st, qPrintable(st.error().text()));
        QVERIFY(!f.rec().newRecord());
        // Numbers of the attempts undone may be skipped, never used twice.
        const int n = f.gr().value(QStringLiteral("RECID")).toInt();
        // The failed attempts may have used up numbers, so RECID is at least 8 rather than exactly
        // 8.
        QVERIFY(n >= 8);
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), before + 1);
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE WHERE RECID=? AND COMMENT='two'"), {n}), 1);
        QCOMPARE(count(f.c(), QStringLiteral("JX WHERE RECID=?"), {n}), 1);
        QCOMPARE(historyOf(f.c(), n).size(), 1);
    }

    // MariaDB only, as the trigger below uses a session variable and SIGNAL with an error number;
    // without a MariaDB connection string QSKIP here skips the whole test.
    void conflictsTriedAgain_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("saved");
        if (testsupport::mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        // Two refusals and then a successful attempt; the second row refuses far more often than
        // the save tries.
        QTest::newRow("mariadb: two refusals") << QStringLiteral("mariadb") << 2 << true;
        QTest::newRow("mariadb: refused every time") << QStringLiteral("mariadb") << 100 << false;
    }
    void conflictsTriedAgain()
    {
        QFETCH(int, refusals);
        QFETCH(bool, saved);
        FIXTURE(f);
        // The server's answer to a conflicting writer (on a cluster: a commit
        // refused at certification), given by a trigger while the session
        // counter lasts; it undoes the whole transaction.
        QVERIFY(run(f.c(),
                    QStringLiteral("CREATE TRIGGER conflict BEFORE INSERT ON HISTORY FOR EACH ROW "
                                   "BEGIN IF @refusals > 0 THEN SET @refusals = @refusals - 1; "
                                   "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = "
                                   "'Deadlock found when trying to get lock; try restarting "
                                   "transaction'; END IF; END")));
        // The counter is set on the data module's connection, because that session's saves fire
        // the trigger; each refused insert decrements it, so 2 refusals let the third attempt
        // pass.
        QVERIFY(f.dm.connection().exec(QStringLiteral("SET @refusals = ?"), {refusals}));
        const RecordJournal journal {QStringLiteral("J`"), QStringLiteral("JX")};
        QVERIFY(f.rec().OpenUserQuery(journal));
        const int before = count(f.c(), QStringLiteral("CORETABLE"));
        const int retriesBefore = f.dm.connection().dialect().retries();
        QVERIFY(f.rec().BeforeInsert(journal));
        QVERIFY(f.gr().edit());
        QVERIFY(f.gr().setValue(QStringLiteral("DOCNO"), 42));
        const Status st = f.rec().UsrModify(journal);
        QCOMPARE(st.ok(), saved);
        if (saved) {
            // Each refusal costs one retry: 2 refusals give 2 retries and one stored record with
            // its JX row and one history row.
            QCOMPARE(f.dm.connection().dialect().retries() - retriesBefore, refusals);
            QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), before + 1);
            const int n = f.gr().value(QStringLiteral("RECID")).toInt();
            QCOMPARE(count(f.c(), QStringLiteral("JX WHERE RECID=? AND DOCNO=42"), {n}), 1);
            QCOMPARE(historyOf(f.c(), n).size(), 1);
        } else {
            QCOMPARE(st.error().message, QStringLiteral(u"Запись не сохранена"));
            // When every attempt is refused, the detail names kWriteAttempts and carries the
            // server's deadlock text.
            QVERIFY2(st.error().detail.startsWith(
                         QStringLiteral(u"Изменения не сохранены: сервер отклонил их %1 раз подряд")
                             .arg(kWriteAttempts)),
                     qPrintable(st.error().detail));
            QVERIFY2(st.error().detail.contains(QLatin1String("Deadlock")),
                     qPrintable(st.error().detail));
            // The first attempt is not a retry, so kWriteAttempts attempts count kWriteAttempts -
            // 1 retries; the record is not stored and stays new.
            QCOMPARE(f.dm.connection().dialect().retries() - retriesBefore, kWriteAttempts - 1);
            QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), before);
            QVERIFY(f.rec().newRecord());
        }
    }

    void history_data() { testsupport::addServerRows(); }
    void history()
    {
        FIXTURE(f);
        // A PERSONS row for UID -1 gives the history rows their user name in FIO.
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (-1, 0, ?)"),
                    {u"Администратор"_qs}));
        const struct
        {
            int kind;
            const char16_t *text;
        } kinds[] = {{0, u"Создана"},
                     {1, u"Изменена"},
                     {2, u"Заблокирована"},
                     {100, u"Подписана"},
                     {101, u"Подпись отозвана"},
                     {7, u"???"}};
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        int idx = 0;
        for (const auto &k : kinds) {
            // Only kind 1 gets a comment "c"; the others pass an empty string, which is expected
            // back as null.
            auto written = f.rec().InsertHistory(
                1, k.kind, k.kind == 1 ? QStringLiteral("c") : QStringLiteral(""));
            QVERIFY2(written, qPrintable(written.error().text()));
            // HISTORY starts empty in the fixture, so the six rows take IDX 1 to 6 in order.
            QCOMPARE(*written, qint64(++idx));
        }
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        Dataset &h = *f.dm.historyQ();
        QVERIFY(f.rec().openHistory(1));
        QCOMPARE(h.recordCount(), 6);
        QCOMPARE(h.field(QStringLiteral("KIND"))->label(), QStringLiteral(u"Тип"));
        QCOMPARE(h.field(QStringLiteral("DATECREATE"))->label(), QStringLiteral(u"Дата/время"));
        QCOMPARE(h.field(QStringLiteral("FIO"))->label(), QStringLiteral(u"Пользователь"));
        // UID is present in the history dataset but hidden.
        QVERIFY(!h.field(QStringLiteral("UID"))->visible);
        for (int r = 0; r < 6; ++r) {
            QVERIFY(h.moveTo(r));
            QCOMPARE(h.value(QStringLiteral("KIND")).toInt(), kinds[r].kind);
            QCOMPARE(h.text(QStringLiteral("KindExplain")), QString::fromUtf16(kinds[r].text));
            // The data module checks signatures: a kind-100 row without one fails.
            QCOMPARE(h.value(QStringLiteral("SignCheck")), QVariant(kinds[r].kind == 100 ? 0 : -1));
            QCOMPARE(h.text(QStringLiteral("FIO")), QStringLiteral(u"Администратор"));
            QCOMPARE(h.value(QStringLiteral("UID")).toInt(), -1);
            const QDateTime when = h.value(QStringLiteral("DATECREATE")).toDateTime();
            QVERIFY2(when >= before && when <= after, qPrintable(when.toString()));
            QCOMPARE(h.text(QStringLiteral("COMMENT")),
                     QString(kinds[r].kind == 1 ? QStringLiteral("c") : QStringLiteral("")));
            // The empty comments of all kinds except 1 are stored as null, yet display as empty
            // text.
            QVERIFY(h.value(QStringLiteral("COMMENT")).isNull() == (kinds[r].kind != 1));
        }

        for (int verdict : {1, 0}) {
            int calls = 0;
            // The function returns the verdict for kind 100 and 99 otherwise; since no row shows
            // 99, only kind-100 rows reach it.
            f.rec().setSignatureCheck([&](const Dataset &d, int row) {
                ++calls;
                return d.sourceValue(row, QStringLiteral("KIND")).toInt() == 100 ? verdict : 99;
            });
            QVERIFY(f.rec().openHistory(1));
            // Row 3 is the kind-100 row, row 4 the kind-101 row, whose check stays -1.
            QVERIFY(h.moveTo(3));
            QCOMPARE(h.value(QStringLiteral("SignCheck")), QVariant(verdict));
            QVERIFY(h.moveTo(4));
            QCOMPARE(h.value(QStringLiteral("SignCheck")).toInt(), -1);
            // Only the signed row is checked, once, when its row is read.
            for (int r = 0; r < h.recordCount(); ++r)
                QVERIFY(h.value(r, h.fieldIndex(QStringLiteral("SignCheck"))).isValid());
            // Reading every row leaves the count at 1: the signed row is checked once, not on each
            // read.
            QCOMPARE(calls, 1);
        }
    }

    void twoWritersNeverShareANumber_data() { testsupport::addServerRows(); }
    // Starts without records and with J`'s NUM counter at 1; two separate processes write to the
    // same database, each with its own connection.
    void twoWritersNeverShareANumber()
    {
        FIXTURE(f, false);
        QVERIFY(run(
            f.c(),
            QStringLiteral(
                "INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES ('J`', 'NUM', 1)")));
        constexpr int kEach = 40;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kWorkerVariable, f.db.connectionText());
        QProcess writers[2];
        // Two seconds ahead, so both processes have started and connected before either begins
        // writing.
        const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 2000);
        for (QProcess &p : writers) {
            p.setProcessEnvironment(env);
            // Each child gets the count and the start time as its arguments, and the connection
            // text through the environment.
            p.start(QCoreApplication::applicationFilePath(), {QString::number(kEach), startAt});
        }
        for (QProcess &p : writers) {
            QVERIFY(p.waitForFinished(180000));
            QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                     p.readAllStandardError().constData());
        }
        // Worked numbers: 2 writers × 40 = 80 records, each with one JX row; HISTORY holds 80
        // creation rows plus 80 locked rows = 160, all IDX distinct; NUM numbers 1 to 80 are all
        // used once, leaving NEXTNUM 81.
        const int total = 2 * kEach;
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), total);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("SELECT COUNT(DISTINCT RECID) FROM CORETABLE")).toInt(),
            total);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT COUNT(DISTINCT NUM) FROM CORETABLE")).toInt(),
                 total);
        QCOMPARE(count(f.c(), QStringLiteral("JX")), total);
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 2 * total);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT COUNT(DISTINCT IDX) FROM HISTORY")).toInt(),
                 2 * total);
        QCOMPARE(scalar(f.c(), QStringLiteral("SELECT NEXTNUM FROM NEXTNUMS")).toInt(), total + 1);
    }
};

// One executable, two roles: with the worker variable set it runs runWorker with argv[1] as count
// (default 1) and argv[2] as start time in milliseconds (default 0, meaning start at once);
// otherwise it runs the tests.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable("JADMIN_RECORDS_WORKER");
    if (!worker.isEmpty())
        return runWorker(worker,
                         argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1,
                         argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0);
    // Reached only without the worker variable, so the test run itself never takes the child's
    // arguments.
    TestRecords tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_records.moc"
