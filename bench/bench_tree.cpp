// Session-like load of the journal structure against the floor of reading the
// same tables once with plain queries.
//
// The database: 300 journals in 20 families (each top-level journal with a
// picture), 3000 CONFORMS rows with rights texts, 20000 equipment rows.
// Session load: connect, check the ten tables, read the dialect tokens, load
// the journal tree (LoadJournalTree). Floor: connect with a bare QSqlDatabase
// and read SQLTOKENS, MAGS and CONFORMS with plain forward-only queries.
// Each by the wall clock and by the process's CPU time (steadier on a loaded
// machine; the MariaDB server's work is not in it). The journals' pictures
// are decoded when the tree first shows them, so the load decodes none.
//
// SQLite always; MariaDB too when JADMIN_TEST_MARIADB holds a connection
// string (scripts/test.sh sets one up).

#include "benchdb.h"
#include "benchtiming.h"
#include "core/common/heap.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Each family is one top-level journal with 14 journals below it, 15 in all.
constexpr int kFamilies = 20;
constexpr int kJournalsPerFamily = 15; // 300 journals
// Ten fields per journal, each with a rights text, 3,000 CONFORMS rows over 300 journals.
constexpr int kConformsPerJournal = 10; // 3000 rows
// These rows only add to the database's size; neither floor query reads EQUIPMENT.
constexpr int kEquipment = 20000;
// Not constant because main may replace it; an odd count lets medianOf pick the exact middle, e.g.
// 31 rounds give index 15.
int kRounds = 31; // "bench_tree N" runs N rounds

// The ten table names, in the same order as the statements of kCreate.
const char *const kTables[] = {"MAGS",
                               "SQLTOKENS",
                               "CORETABLE",
                               "EQUIPMENT",
                               "HISTORY",
                               "PERSONS",
                               "REFS",
                               "CONFORMS",
                               "NEXTNUMS",
                               "USERFORMS"};

// The ten tables made by hand, each with the columns the rows below fill.
const QStringList kCreate {
    QStringLiteral("CREATE TABLE MAGS(FULLPATH CHAR (100), FULLDESCRIPTION CHAR (150), "
                   "DESCRIPTION CHAR (20), EXTTABLE CHAR (8), SIGN BLOB)"),
    QStringLiteral("CREATE TABLE SQLTOKENS(SQL92 CHAR (20), CURRENTV CHAR (20))"),
    QStringLiteral(
        "CREATE TABLE CORETABLE(RECID INT, FULLPATH CHAR (100), DATECREATE DATETIME, "
        "DATE1 DATETIME, DATE2 DATETIME, OBJECT CHAR (50), COMMENT TEXT, NUM INT, STATE INT)"),
    QStringLiteral("CREATE TABLE EQUIPMENT(FULLPATH CHAR (100), FULLDESCRIPTION CHAR (100), "
                   "DESCRIPTION CHAR (50), CODE CHAR (50), USERGROUPS TEXT)"),
    QStringLiteral(
        "CREATE TABLE HISTORY(IDX INT, RECID INT, DATECREATE DATETIME, UID INT, KIND INT, "
        "COMMENT TEXT, RECCONTEXT TEXT, SIGNATURE TEXT)"),
    QStringLiteral(
        "CREATE TABLE PERSONS(UID INT, GID INT, FIO CHAR (50), PWDHASH TEXT, PUBLICKEY TEXT)"),
    QStringLiteral("CREATE TABLE REFS(NAME CHAR (50), REFERENCETABLE CHAR (10))"),
    QStringLiteral(
        "CREATE TABLE CONFORMS(FULLPATH CHAR (100), FIELDNAME CHAR (20), RUSNAME CHAR (20), "
        "REFNAME CHAR (50), PERMISSIONS TEXT)"),
    QStringLiteral("CREATE TABLE NEXTNUMS(FULLPATH CHAR (100), FIELDNAME CHAR (20), NEXTNUM INT)"),
    QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, SEQID INT, "
                   "FORMNAME CHAR (100), FORMBLOB TEXT)"),
};

// Creates the tables one by one, then writes all rows in one transaction; any failure returns
// false.
bool populate(Connection &c)
{
    for (const QString &sql : kCreate) {
        if (!check(c.exec(sql), "create"))
            return false;
    }
    return check(c.transaction([&c]() -> Status {
        // Four dialect tokens, each mapping a type name to itself.
        QList<QVariantList> tokens {{QStringLiteral("TEXT"), QStringLiteral("TEXT")},
                                    {QStringLiteral("DATETIME"), QStringLiteral("DATETIME")},
                                    {QStringLiteral("BLOB"), QStringLiteral("BLOB")},
                                    {QStringLiteral("BIT"), QStringLiteral("BIT")}};
        // A failed insert is turned into an error Status named after the table group, which ends
        // the transaction.
        if (!check(insertRows(c,
                              QStringLiteral("INSERT INTO SQLTOKENS (SQL92, CURRENTV) VALUES "),
                              2,
                              tokens),
                   "insert"))
            return makeError(QStringLiteral("tokens"));
        // One 32 x 32 picture refilled per family, e.g. f = 3 gives rgb(30, 225, 128); its BMP
        // bytes go into the SIGN column of the top journal only.
        QImage picture(32, 32, QImage::Format_RGB32);
        QList<QVariantList> mags;
        QList<QVariantList> conforms;
        const QStringList rights {QStringLiteral("U-1=r\r\nG0=rw\r\nALL=r"),
                                  QStringLiteral("G0=r\r\nALL=rw"),
                                  QStringLiteral("U5=w\r\nALL=r"),
                                  QStringLiteral("U-1=\r\nG3=r\r\nALL=rw")};
        for (int f = 0; f < kFamilies; ++f) {
            picture.fill(qRgb(f * 10, 255 - f * 10, 128));
            QByteArray bmp;
            QBuffer buf(&bmp);
            buf.open(QIODevice::WriteOnly);
            picture.save(&buf, "BMP");
            const QString top = QStringLiteral("FAM%1`").arg(f);
            const QString topName = QStringLiteral(u"Журнал %1").arg(f);
            // paths[0] is the top journal and paths[j] journal j, which is what the parent lookup
            // below indexes.
            QStringList paths {top};
            mags << QVariantList {
                top, topName + QLatin1Char('`'), topName, QStringLiteral("EXT%1").arg(f), bmp};
            for (int j = 1; j < kJournalsPerFamily; ++j) {
                // Two levels below the top: every fifth journal is a group.
                const QString parent = (j % 5 == 1) ? top : paths[((j - 1) / 5) * 5 + 1];
                const QString path = parent + QStringLiteral("J%1`").arg(j);
                const QString name = QStringLiteral(u"Смена %1").arg(j);
                paths << path;
                // Journals below the top get a placeholder full description, no extension table
                // and no picture.
                mags << QVariantList {path, QStringLiteral("x"), name, QVariant(), QVariant()};
            }
            // 15 paths times 10 fields give 150 CONFORMS rows per family; the rights texts cycle
            // by (k + f) % 4.
            for (const QString &p : std::as_const(paths)) {
                for (int k = 0; k < kConformsPerJournal; ++k)
                    conforms << QVariantList {p,
                                              QStringLiteral("F%1").arg(k),
                                              QStringLiteral(u"Поле"),
                                              QVariant(),
                                              rights[(k + f) % rights.size()]};
            }
        }
        if (!check(insertRows(
                       c,
                       QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, "
                                      "EXTTABLE, SIGN) VALUES "),
                       5,
                       mags),
                   "insert")
            || !check(
                insertRows(c,
                           QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, "
                                          "REFNAME, PERMISSIONS) VALUES "),
                           5,
                           conforms),
                "insert"))
            return makeError(QStringLiteral("journals"));
        QList<QVariantList> equipment;
        for (int e = 0; e < kEquipment; ++e) {
            // Twenty substations of twenty blocks, e.g. e = 12345 gives S12`B6`E12345` since 12345
            // / 50 = 246 and 246 % 20 = 6.
            const QString path
                = QStringLiteral("S%1`B%2`E%3`").arg(e / 1000).arg(e / 50 % 20).arg(e);
            equipment << QVariantList {path,
                                       QStringLiteral(u"Подстанция`Блок`Объект %1`").arg(e),
                                       QStringLiteral(u"Объект %1").arg(e),
                                       QString::number(e),
                                       QVariant()};
        }
        if (!check(insertRows(c,
                              QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, FULLDESCRIPTION, "
                                             "DESCRIPTION, CODE, USERGROUPS) VALUES "),
                              5,
                              equipment),
                   "insert"))
            return makeError(QStringLiteral("equipment"));
        // Success, letting the transaction complete.
        return {};
    }),
                 "populate");
}

/// The session's part of the load; returns the number of journals loaded.
int sessionLoad(const ConnectionSettings &settings)
{
    // Each step returns -1 on failure; DBIsCorrect must both succeed and report true.
    Connection c;
    if (!check(c.open(settings), "open"))
        return -1;
    auto correct = DBIsCorrect(c);
    if (!correct || !*correct)
        return -1;
    auto tokens = LoadTokens(c);
    if (!tokens)
        return -1;
    JournalTree tree;
    JournalSigns images;
    if (!check(LoadJournalTree(tree, c, images), "load"))
        return -1;
    // measure compares this count with 20 * 15 = 300 journals.
    return tree.nodeCount();
}

/// The floor: a bare connection reading the same tables once. With `keep`,
/// every row is kept as a list of values (the fair reference for a load that
/// keeps what it reads).
qint64 floorLoad(const ConnectionSettings &settings, bool keep = false)
{
    // Kept rows live until the function returns, so a keeping round also pays for freeing them.
    QList<QList<QVariantList>> kept;
    qint64 touched = 0;
    {
        // A connection named "floor" is added and removed on every call, so each round connects
        // anew as sessionLoad does; MySQL settings pick the QMYSQL driver, anything else QSQLITE.
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.kind == ServerKind::MySQL
                                                        ? QStringLiteral("QMYSQL")
                                                        : QStringLiteral("QSQLITE"),
                                                    QStringLiteral("floor"));
        db.setDatabaseName(settings.database);
        // Host and port are set only when given, as SQLite settings have neither.
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        if (settings.port)
            db.setPort(settings.port);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        if (!db.open())
            return -1;
        for (const char *sql : {"SELECT * FROM SQLTOKENS",
                                "SELECT * FROM MAGS ORDER BY FULLDESCRIPTION",
                                "SELECT FULLPATH, FIELDNAME, PERMISSIONS FROM CONFORMS WHERE "
                                "PERMISSIONS IS NOT NULL"}) {
            QSqlQuery q(db);
            // Forward-only lets the driver drop each row once it has been passed.
            q.setForwardOnly(true);
            // A failed query is not checked; its record has no columns and next() returns no row.
            q.exec(QLatin1String(sql));
            const int n = q.record().count();
            QList<QVariantList> rows;
            while (q.next()) {
                if (keep) {
                    QVariantList row;
                    row.reserve(n);
                    for (int i = 0; i < n; ++i)
                        row.append(q.value(i));
                    rows.append(std::move(row));
                }
                // Every value is read even without keep, and the count of non-null values is
                // returned so the reading has a result.
                for (int i = 0; i < n; ++i)
                    touched += q.value(i).isNull() ? 0 : 1;
            }
            // Without keep an empty list is appended for each query.
            kept.append(std::move(rows));
        }
        // The inner scope destroys db before removeDatabase, which Qt requires for the connection
        // to be removed without a warning.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    return touched;
}

/// Medians in ms of the wall clock and of the process's CPU time.
struct Figure
{
    double wall = 0;
    double cpu = 0;
};

// Sorts a copy; for an even count the upper middle is taken, e.g. four values give index 2.
double medianOf(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Runs fn and adds its wall-clock and CPU ms to the lists.
template<class Fn>
void timeRound(QList<double> &wall, QList<double> &cpu, Fn &&fn)
{
    QElapsedTimer t;
    const double c0 = processCpuSeconds();
    t.start();
    fn();
    wall << t.nsecsElapsed() / 1e6;
    cpu << (processCpuSeconds() - c0) * 1e3;
}

void measure(const char *label, const ConnectionSettings &settings)
{
    // Index 0 holds the session load, 1 the floor and 2 the floor that keeps its rows.
    QList<double> wall[3];
    QList<double> cpu[3];
    int journals = 0;
    // Warm-up of both (drivers, server caches), then alternate rounds.
    sessionLoad(settings);
    // Warm-up results are dropped.
    floorLoad(settings);
    floorLoad(settings, true);
    // The three loads alternate within every round, so a change of machine load weighs on all of
    // them alike.
    for (int r = 0; r < kRounds; ++r) {
        // journals ends as the last round's session count unless a floor load of that round fails
        // afterwards.
        timeRound(wall[0], cpu[0], [&] { journals = sessionLoad(settings); });
        timeRound(wall[1], cpu[1], [&] {
            if (floorLoad(settings) < 0)
                journals = -1;
        });
        timeRound(wall[2], cpu[2], [&] {
            if (floorLoad(settings, true) < 0)
                journals = -1;
        });
    }
    if (journals != kFamilies * kJournalsPerFamily) {
        std::printf("%s: load failed (%d journals)\n", label, journals);
        return;
    }
    Figure f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = Figure {medianOf(wall[i]), medianOf(cpu[i])};
    // Ratios of session load to floor: above 1 means the session load costs more than the plain
    // reads.
    std::printf("%-8s session load %8.2f ms (CPU %7.2f)   floor %8.2f ms (CPU %7.2f)   ratio %.2f "
                "(CPU %.2f)   (%d journals, median of %d)\n",
                label,
                f[0].wall,
                f[0].cpu,
                f[1].wall,
                f[1].cpu,
                f[0].wall / f[1].wall,
                f[0].cpu / f[1].cpu,
                journals,
                kRounds);
    std::printf("%-8s                    kept floor %8.2f ms (CPU %7.2f)   ratio %.2f (CPU %.2f)   "
                "(the rows read kept as lists of values)\n",
                label,
                f[2].wall,
                f[2].cpu,
                f[0].wall / f[2].wall,
                f[0].cpu / f[2].cpu);
}

} // namespace

int main(int argc, char **argv)
{
    tuneHeap(); // as the programs do
    // Pictures are decoded with Qt Gui; no window is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A non-numeric or non-positive argument keeps 31 rounds.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        kRounds = QByteArray(argv[1]).toInt();

    QTemporaryDir dir;
    // A file path is given as the connection text for the SQLite database.
    auto sqlite = ConnectionSettings::fromText(dir.filePath(QStringLiteral("bench.db")));
    {
        // The populating connection is closed at the end of this scope, before measure opens its
        // own.
        Connection c;
        if (!sqlite || !check(c.open(*sqlite), "open sqlite") || !populate(c))
            return 1;
    }
    measure("SQLite", *sqlite);

    const QString server = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (server.isEmpty()) {
        std::printf("MariaDB  skipped: JADMIN_TEST_MARIADB is not set\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(server);
    if (!admin)
        return 1;
    // The scratch database supplies the settings of the MariaDB runs; if it is not ok the program
    // ends with 1.
    ScratchDatabase scratch(*admin, QStringLiteral("jb"));
    if (!scratch.ok())
        return 1;
    const ConnectionSettings &maria = scratch.settings();
    {
        Connection c;
        if (check(c.open(maria), "open bench database") && populate(c)) {
            // Closed before the timed rounds, so only measure's own connections are open during
            // them.
            c.close();
            measure("MariaDB", maria);
        }
    }
    return 0;
}
