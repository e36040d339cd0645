// Export of a generated journal database against the plain copy, measured in
// the same run.
//
// The database: the ten journal tables, 3 journals, 50000 CORETABLE rows
// (Cyrillic object paths and comments, NULL dates), 20000 HISTORY rows with
// texts of some hundred characters, and an extension table of 5000 rows.
// Export: exportTableList + exportDatabase (dialect 0) into a fresh target.
// Plain copy: the same journal tables created on a fresh target, then every
// table read with one forward-only query and written through one reused
// one-row prepared INSERT inside one transaction per table (values through
// the same text mapping of the connection).
//
// SQLite to SQLite always; SQLite to MariaDB, MariaDB to SQLite and MariaDB
// to MariaDB as well when JADMIN_TEST_MARIADB holds a connection string
// (scripts/bench.sh sets one up).

#include "benchdb.h"
#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kCore = 50000;
constexpr int kHistory = 50000;
constexpr int kExtension = 50000;
constexpr int kRoundsSQLite = 5;
constexpr int kRoundsMariaDB = 3;

bool populate(Connection &c)
{
    if (!check(CreateJournalTables(0, c), "create")
        || !check(c.exec(QStringLiteral("CREATE TABLE EXT1 (RecID INTEGER, SHIFT CHAR (30), "
                                        "NOTE TEXT, AMOUNT FLOAT, CHECKED DATETIME)")),
                  "create EXT1"))
        return false;
    return check(c.transaction([&c]() -> Status {
        const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
        QList<QVariantList> rows;
        rows << QVariantList {QStringLiteral("OPER`"),
                              QStringLiteral(u"Оперативный журнал`"),
                              QStringLiteral(u"Оперативный журнал"),
                              QStringLiteral("EXT1"),
                              QByteArray(3000, '\x5a')}
             << QVariantList {QStringLiteral("OPER`SMENA`"),
                              QStringLiteral(u"Оперативный журнал`Смена`"),
                              QStringLiteral(u"Смена"),
                              QVariant(),
                              QVariant()}
             << QVariantList {QStringLiteral("REM`"),
                              QStringLiteral(u"Ремонты`"),
                              QStringLiteral(u"Ремонты"),
                              QVariant(),
                              QVariant()};
        if (Status st = insertRows(c, insertInto(QStringLiteral("MAGS")), 5, rows); !st)
            return st;
        rows.clear();
        for (int i = 1; i <= kCore; ++i)
            rows << QVariantList {i,
                                  i % 3 ? QStringLiteral("OPER`SMENA`") : QStringLiteral("REM`"),
                                  base.addSecs(i * 60),
                                  base.addSecs(i * 60 + 30),
                                  i % 4 ? QVariant() : QVariant(base.addSecs(i * 90)),
                                  QStringLiteral(u"ПС-110`Ввод %1`").arg(i % 400),
                                  QStringLiteral(u"Замечание по смене №%1: «проверено», без "
                                                 u"отклонений")
                                      .arg(i),
                                  i % 1000,
                                  i % 3};
        if (Status st = insertRows(c, insertInto(QStringLiteral("CORETABLE")), 9, rows); !st)
            return st;
        rows.clear();
        const QString text = QStringLiteral(u"Запись изменена диспетчером; причина — плановый "
                                            u"вывод в ремонт, согласовано с РДУ. ");
        // Comments of about 2 KB; written a thousand rows at a time.
        const QString comment = text.repeated(22);
        for (int i = 1; i <= kHistory; ++i) {
            rows << QVariantList {i,
                                  1 + i % kCore,
                                  base.addSecs(i * 7),
                                  -1,
                                  i % 2,
                                  comment + QString::number(i),
                                  i % 4 ? QVariant() : QVariant(text.repeated(3)),
                                  QVariant()};
            if (rows.size() == 1000 || i == kHistory) {
                if (Status st = insertRows(c, insertInto(QStringLiteral("HISTORY")), 8, rows); !st)
                    return st;
                rows.clear();
            }
        }
        for (int i = 1; i <= kExtension; ++i)
            rows << QVariantList {i,
                                  QStringLiteral(u"Смена %1").arg(i % 4),
                                  QStringLiteral(u"Примечание %1").arg(i),
                                  i * 0.5,
                                  base.addDays(i % 300)};
        return insertRows(c, insertInto(QStringLiteral("EXT1")), 5, rows);
    }),
                 "populate");
}

constexpr qint64 kRows = 3 + 4 + kCore + kHistory + kExtension;

/// Fresh, empty target databases, one per round.
class Targets
{
public:
    Targets(const QString &dir, const ConnectionSettings *admin)
        : m_dir(dir)
        , m_admin(admin)
    {}
    ~Targets()
    {
        if (!m_admin || m_created.isEmpty())
            return;
        Connection c;
        if (c.open(*m_admin)) {
            for (const QString &name : std::as_const(m_created))
                ignoreResult(c.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)),
                             "clean-up after the run: a database left behind harms no figure");
        }
    }
    std::optional<ConnectionSettings> next()
    {
        ++m_count;
        if (!m_admin) {
            auto s
                = ConnectionSettings::fromText(m_dir + QStringLiteral("/target%1.db").arg(m_count));
            return s ? std::optional<ConnectionSettings>(*s) : std::nullopt;
        }
        const QString name = QStringLiteral("jbx_%1_%2")
                                 .arg(QRandomGenerator::global()->generate(), 0, 16)
                                 .arg(m_count);
        Connection c;
        if (!check(c.open(*m_admin), "open MariaDB")
            || !check(c.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(name)),
                      "create database"))
            return std::nullopt;
        m_created << name;
        ConnectionSettings s = *m_admin;
        s.database = name;
        return s;
    }

private:
    QString m_dir;
    const ConnectionSettings *m_admin;
    QStringList m_created;
    static inline int m_count = 0; // shared, so file names never repeat
};

/// The export as the wizard runs it; nanoseconds, or -1 on failure.
qint64 exportOnce(Connection &source, Connection &target, bool clear = false)
{
    QElapsedTimer t;
    t.start();
    auto list = exportTableList(source);
    if (!list)
        return -1;
    auto done = exportDatabase(source, target, *list, ExportOptions {0, clear});
    if (!done) {
        std::fprintf(stderr, "export: %s\n", qPrintable(done.error().text()));
        return -1;
    }
    const qint64 ns = t.nsecsElapsed();
    if (done->totalRows() != kRows) {
        std::fprintf(stderr,
                     "export: %lld rows instead of %lld\n",
                     static_cast<long long>(done->totalRows()),
                     static_cast<long long>(kRows));
        return -1;
    }
    return ns;
}

/// The reference: the same tables, one reused one-row prepared INSERT per
/// table inside one transaction.
qint64 plainOnce(Connection &source, Connection &target)
{
    QElapsedTimer t;
    t.start();
    if (!check(CreateJournalTables(0, target), "plain: create")
        || !check(target.exec(QStringLiteral("CREATE TABLE EXT1 (RecID INTEGER, SHIFT CHAR (30), "
                                             "NOTE TEXT, AMOUNT FLOAT, CHECKED DATETIME)")),
                  "plain: create EXT1"))
        return -1;
    qint64 copied = 0;
    for (const QString &table : journalTableNames() + QStringList {QStringLiteral("EXT1")}) {
        QSqlQuery in(source.database());
        in.setForwardOnly(true);
        if (!in.exec(QStringLiteral("SELECT * FROM ") + table))
            return -1;
        const int n = in.record().count();
        QSqlDatabase db = target.database();
        db.transaction();
        QSqlQuery out(db);
        if (!out.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES (")
                         + QStringList(n, QStringLiteral("?")).join(QLatin1Char(','))
                         + QLatin1Char(')')))
            return -1;
        while (in.next()) {
            for (int i = 0; i < n; ++i)
                out.bindValue(i, target.toServer(source.fromServer(in.value(i))));
            if (!out.exec()) {
                std::fprintf(stderr, "plain: %s\n", qPrintable(out.lastError().text()));
                return -1;
            }
            ++copied;
        }
        out.finish();
        db.commit();
    }
    const qint64 ns = t.nsecsElapsed();
    return copied == kRows ? ns : -1;
}

double medianMs(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

void measure(const char *label,
             const ConnectionSettings &sourceSettings,
             Targets &targets,
             int rounds)
{
    Connection source;
    if (!check(source.open(sourceSettings), "open source"))
        return;
    QList<qint64> exported;
    QList<qint64> plain;
    // JADMIN_BENCH_EXPORT_ONLY=1 runs the export's rounds alone (to profile
    // the server while only the export runs).
    const bool exportOnly = qEnvironmentVariableIsSet("JADMIN_BENCH_EXPORT_ONLY");
    for (int r = 0; r < rounds; ++r) {
        for (bool isExport : {true, false}) {
            if (!isExport && exportOnly)
                continue;
            auto settings = targets.next();
            Connection target;
            if (!settings || !check(target.open(*settings), "open target"))
                return;
            const qint64 ns = isExport ? exportOnce(source, target) : plainOnce(source, target);
            if (ns < 0) {
                std::printf("%-18s %s failed\n", label, isExport ? "export" : "plain copy");
                return;
            }
            (isExport ? exported : plain) << ns;
        }
    }
    const double e = medianMs(exported);
    const double p = medianMs(plain);
    std::printf("%-18s export %9.1f ms   plain copy %9.1f ms   ratio %.2f   (%lld rows, "
                "median of %d)\n",
                label,
                e,
                p,
                e / p,
                static_cast<long long>(kRows),
                rounds);
    std::fflush(stdout);
}

/// The client options of a server for its command-line tools, in an
/// owner-only file, so no password stands on a command line.
bool writeClientOptions(const QString &file, const ConnectionSettings &s)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = "[client]\n";
    if (!s.host.isEmpty())
        text += "host=" + s.host.toUtf8() + "\n";
    if (s.port)
        text += "port=" + QByteArray::number(s.port) + "\n";
    text += "user=" + s.user.toUtf8() + "\n";
    text += "password=\"" + s.password.toUtf8() + "\"\n";
    return f.write(text) == text.size();
}

/// The server's own tools on the same databases: `mariadb-dump SOURCE |
/// mariadb TARGET` (one consistent read of the source, the default extended
/// inserts); nanoseconds, or -1 on failure.
qint64
dumpOnce(const QString &options, const ConnectionSettings &source, const ConnectionSettings &target)
{
    QProcess dump;
    QProcess load;
    dump.setStandardOutputProcess(&load);
    load.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    t.start();
    dump.start(QStringLiteral("mariadb-dump"),
               {QStringLiteral("--defaults-file=") + options,
                QStringLiteral("--single-transaction"),
                source.database});
    load.start(QStringLiteral("mariadb"),
               {QStringLiteral("--defaults-file=") + options, target.database});
    if (!dump.waitForFinished(-1) || !load.waitForFinished(-1))
        return -1;
    const qint64 ns = t.nsecsElapsed();
    if (dump.exitCode() != 0 || load.exitCode() != 0) {
        std::fprintf(stderr,
                     "dump pipeline failed (%d, %d): %s\n",
                     dump.exitCode(),
                     load.exitCode(),
                     dump.readAllStandardError().constData());
        return -1;
    }
    return ns;
}

qint64 countRows(Connection &c)
{
    qint64 n = 0;
    for (const QString &table : journalTableNames() + QStringList {QStringLiteral("EXT1")}) {
        auto rows = c.select(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        if (!rows || rows->isEmpty())
            return -1;
        n += rows->rows.first().value(0).toLongLong();
    }
    return n;
}

/// CPU milliseconds of this process (all its threads) or of its finished
/// children.
double cpuMs(int who)
{
    rusage u {};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3
           + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/// The export MariaDB -> MariaDB against the server's dump pipeline between
/// two databases of the same server, alternating, median of the rounds. On a
/// loaded machine the CPU times are the steadier figures: the client's (this
/// process, both of the export's threads; the dump and load tools) and the
/// server's.
void measureDump(const ConnectionSettings &sourceSettings, Targets &targets, int rounds)
{
    QTemporaryDir dir;
    const QString options = dir.filePath(QStringLiteral("client.cnf"));
    if (!writeClientOptions(options, sourceSettings)) {
        std::printf("dump comparison: no options file\n");
        return;
    }
    Connection source;
    if (!check(source.open(sourceSettings), "open source"))
        return;
    QList<qint64> exported;
    QList<qint64> dumped;
    double clientCpu[2] = {0, 0}; // export, dump tools
    double serverCpu[2] = {0, 0};
    // JADMIN_BENCH_EXPORT_ONLY=1 runs the export's rounds alone (to profile
    // the server while only the export runs).
    const bool exportOnly = qEnvironmentVariableIsSet("JADMIN_BENCH_EXPORT_ONLY");
    for (int r = 0; r < rounds; ++r) {
        for (bool isExport : {true, false}) {
            if (!isExport && exportOnly)
                continue;
            auto settings = targets.next();
            Connection target;
            if (!settings || !check(target.open(*settings), "open target"))
                return;
            const int who = isExport ? RUSAGE_SELF : RUSAGE_CHILDREN;
            const double client0 = cpuMs(who);
            const double server0 = serverCpuMs(source);
            const qint64 ns = isExport ? exportOnce(source, target)
                                       : dumpOnce(options, sourceSettings, *settings);
            clientCpu[isExport ? 0 : 1] += cpuMs(who) - client0;
            serverCpu[isExport ? 0 : 1] += serverCpuMs(source) - server0;
            if (ns < 0 || countRows(target) != kRows) {
                std::printf("MariaDB -> MariaDB  %s failed\n",
                            isExport ? "export" : "dump pipeline");
                return;
            }
            (isExport ? exported : dumped) << ns;
        }
    }
    if (exportOnly) {
        std::printf(
            "MariaDB -> MariaDB export %9.1f ms   CPU per run: client %.0f ms + server %.0f "
            "ms   (median of %d)\n",
            medianMs(exported),
            clientCpu[0] / rounds,
            serverCpu[0] / rounds,
            rounds);
        return;
    }
    const double e = medianMs(exported);
    const double d = medianMs(dumped);
    std::printf("MariaDB -> MariaDB export %9.1f ms   mariadb-dump | mariadb %9.1f ms   export "
                "%.2f times as fast   (median of %d)\n",
                e,
                d,
                d / e,
                rounds);
    std::printf("  CPU per run: export client %.0f ms + server %.0f ms = %.0f ms;   dump and load "
                "tools %.0f ms + server %.0f ms = %.0f ms;   ratio of CPU, dump / export %.2f\n",
                clientCpu[0] / rounds,
                serverCpu[0] / rounds,
                (clientCpu[0] + serverCpu[0]) / rounds,
                clientCpu[1] / rounds,
                serverCpu[1] / rounds,
                (clientCpu[1] + serverCpu[1]) / rounds,
                (clientCpu[1] + serverCpu[1]) / (clientCpu[0] + serverCpu[0]));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto sqlite = ConnectionSettings::fromText(dir.filePath(QStringLiteral("source.db")));
    {
        Connection c;
        if (!sqlite || !check(c.open(*sqlite), "open sqlite") || !populate(c))
            return 1;
    }
    // "bench_export dump" measures the export MariaDB -> MariaDB against the
    // server's dump pipeline only.
    const bool dumpOnly = argc > 1 && QByteArray(argv[1]) == "dump";
    if (!dumpOnly) {
        Targets files(dir.path(), nullptr);
        measure("SQLite -> SQLite", *sqlite, files, kRoundsSQLite);
    }

    const QString server = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (server.isEmpty()) {
        std::printf("MariaDB            skipped: JADMIN_TEST_MARIADB is not set\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(server);
    if (!admin)
        return 1;
    Targets servers(dir.path(), &*admin);
    Targets files(dir.path(), nullptr);
    if (!dumpOnly)
        measure("SQLite -> MariaDB", *sqlite, servers, kRoundsMariaDB);

    // A MariaDB source: the generated database exported there once.
    auto maria = servers.next();
    if (!maria)
        return 1;
    {
        Connection from;
        Connection to;
        if (!check(from.open(*sqlite), "open sqlite") || !check(to.open(*maria), "open MariaDB"))
            return 1;
        if (exportOnce(from, to, true) < 0)
            return 1;
    }
    if (!dumpOnly) {
        measure("MariaDB -> SQLite", *maria, files, kRoundsMariaDB);
        measure("MariaDB -> MariaDB", *maria, servers, kRoundsMariaDB);
    }
    measureDump(*maria, servers, kRoundsMariaDB);
    return 0;
}
