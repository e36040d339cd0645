// How the cost of the two biggest reads grows with the data: opening the
// record query of one journal (a session on the database, then
// JournalRecords::OpenUserQuery) and the export of the whole database into a
// fresh SQLite file, at 10,000, 100,000 and 1,000,000 records (or the counts
// given: bench_scale 10000 100000). Each database holds one journal with an extension
// table, N CORETABLE records, N extension rows and N HISTORY rows of about
// 300 characters.
//
// The source is a MariaDB database when JADMIN_TEST_MARIADB holds a
// connection string (scripts/bench.sh sets one up), else a SQLite file. Every
// step runs in a child process of its own, so the peak resident memory it
// prints is that step's alone. The growth printed is the ratio of time and of
// peak memory per ten times the records: about 10 is linear, about 1 flat.

#include "benchdb.h"
#include "benchtiming.h"
#include "core/common/timezone.h"
#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "core/records/records.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>
#include <sys/resource.h>

namespace {

/// CPU milliseconds of a step: this process's and the server's.
struct CpuFigure
{
    double client = -1;
    double server = -1;
};

/// The CPU used since `cpu0` (process seconds) and `server0` (server
/// milliseconds, -1 without a server on this machine).
CpuFigure cpuSince(Connection &probe, double cpu0, double server0)
{
    const double server1 = server0 < 0 ? -1 : serverCpuMs(probe);
    return {(processCpuSeconds() - cpu0) * 1e3, server1 < 0 ? -1 : server1 - server0};
}

const QString kJournal = QStringLiteral("J`");
const QString kExt = QStringLiteral("JX");

/// The journal and `records` records, written a thousand at a time.
bool populate(Connection &c, int records)
{
    if (!check(CreateJournalTables(0, c), "create")
        || !check(c.exec(QStringLiteral(
                      "CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER, NOTE CHAR (50))")),
                  "create JX")
        || !check(c.exec(QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, "
                                        "DESCRIPTION, EXTTABLE) VALUES (?, ?, ?, ?)"),
                         {kJournal,
                          QStringLiteral(u"Оперативный журнал`"),
                          QStringLiteral(u"Оперативный журнал"),
                          kExt}),
                  "journal"))
        return false;
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    const QString text = QStringLiteral(u"Запись изменена диспетчером; причина — плановый "
                                        u"вывод в ремонт, согласовано с РДУ. ")
                             .repeated(3);
    for (int first = 1; first <= records; first += 1000) {
        const int last = std::min(records, first + 999);
        const Status st = c.transaction([&]() -> Status {
            QList<QVariantList> core;
            QList<QVariantList> ext;
            QList<QVariantList> history;
            for (int i = first; i <= last; ++i) {
                core << QVariantList {i,
                                      kJournal,
                                      base.addSecs(i * 60),
                                      base.addSecs(i * 60 + 30),
                                      QVariant(),
                                      QStringLiteral(u"ПС-110`Ввод %1`").arg(i % 400),
                                      QStringLiteral(u"Замечание по смене №%1").arg(i),
                                      i,
                                      i % 3};
                ext << QVariantList {i, i * 7, QStringLiteral(u"Смена %1").arg(i % 4)};
                history << QVariantList {i,
                                         i,
                                         base.addSecs(i * 60),
                                         -1,
                                         0,
                                         text + QString::number(i),
                                         QVariant(),
                                         QVariant()};
            }
            if (Status s = insertRows(c, insertInto(QStringLiteral("CORETABLE")), 9, core); !s)
                return s;
            if (Status s = insertRows(c, insertInto(kExt), 3, ext); !s)
                return s;
            return insertRows(c, insertInto(QStringLiteral("HISTORY")), 8, history);
        });
        if (!check(st, "populate"))
            return false;
    }
    return true;
}

/// Child: opens a session and the record query of the journal.
int openRecords(const ConnectionSettings &settings, int records)
{
    TDM dm;
    Session session(dm);
    Connection probe;
    if (!check(probe.open(settings), "open"))
        return 1;
    const double server0 = serverCpuMs(probe);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer t;
    t.start();
    if (!check(session.open(settings), "open"))
        return 1;
    auto prepared = session.prepare();
    if (!prepared || !*prepared) {
        std::fprintf(stderr, "prepare failed\n");
        return 1;
    }
    if (!check(dm.records().OpenUserQuery(RecordJournal {kJournal, kExt}), "OpenUserQuery"))
        return 1;
    const double ms = t.nsecsElapsed() / 1e6;
    const CpuFigure cpu = cpuSince(probe, cpu0, server0);
    const int n = dm.grQuery()->recordCount();
    if (n != records) {
        std::fprintf(stderr, "record query: %d rows instead of %d\n", n, records);
        return 1;
    }
    std::printf("RESULT %.1f %.1f %.1f %.1f\n", ms, peakMB(), cpu.client, cpu.server);
    return 0;
}

/// Child: exports the database into a fresh SQLite file.
int exportAll(const ConnectionSettings &settings, const QString &targetFile, qint64 expected)
{
    Connection source;
    Connection target;
    auto t = ConnectionSettings::fromText(targetFile);
    if (!check(source.open(settings), "open source") || !t
        || !check(target.open(*t), "open target"))
        return 1;
    const double server0 = serverCpuMs(source);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    auto list = exportTableList(source);
    if (!list)
        return 1;
    auto done = exportDatabase(source, target, *list, ExportOptions {0, false});
    if (!done) {
        std::fprintf(stderr, "export: %s\n", qPrintable(done.error().text()));
        return 1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    const CpuFigure cpu = cpuSince(source, cpu0, server0);
    if (done->totalRows() != expected) {
        std::fprintf(stderr,
                     "export: %lld rows instead of %lld\n",
                     static_cast<long long>(done->totalRows()),
                     static_cast<long long>(expected));
        return 1;
    }
    std::printf("RESULT %.1f %.1f %.1f %.1f\n", ms, peakMB(), cpu.client, cpu.server);
    return 0;
}

/// What a step printed: wall time, peak memory, and CPU milliseconds of this
/// process (all its threads) and of the server (-1 without one).
struct Figure
{
    double ms = -1;
    double mb = -1;
    double cpu = -1;
    double server = -1;
};

/// Waits (at most a minute) until the server has stopped working on what came
/// before: after the rows are written its background threads still flush and
/// purge for a while, and that CPU must not be counted to the next step.
void waitForQuietServer(Connection &admin)
{
    double last = serverCpuMs(admin);
    if (last < 0)
        return;
    int quiet = 0;
    for (int i = 0; i < 240 && quiet < 3; ++i) {
        QThread::msleep(250);
        const double now = serverCpuMs(admin);
        quiet = now - last <= 10 ? quiet + 1 : 0;
        last = now;
    }
}

/// Runs this program as a child for one step; its time and peak memory.
Figure child(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("RESULT ")) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 5)
                return {parts[1].toDouble(),
                        parts[2].toDouble(),
                        parts[3].toDouble(),
                        parts[4].toDouble()};
        }
    }
    return {};
}

/// The settings of database `name`: a SQLite file in `dir`, or a database of
/// the MariaDB server.
ConnectionSettings settingsFor(const std::optional<ConnectionSettings> &server,
                               const QString &name,
                               const QString &dir)
{
    if (!server)
        return *ConnectionSettings::fromText(dir + QLatin1Char('/') + name + QStringLiteral(".db"));
    ConnectionSettings s = *server;
    s.database = name;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does at its start (a zone file looked up once).
    pinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::optional<ConnectionSettings> server;
    const QString text = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (!text.isEmpty()) {
        auto s = ConnectionSettings::fromText(text);
        if (!s)
            return 1;
        server = *s;
    }

    // Children: --open DIR NAME N, --export DIR NAME N.
    if (args.size() == 4 && args[0].startsWith(QLatin1String("--"))) {
        const ConnectionSettings s = settingsFor(server, args[2], args[1]);
        const int n = args[3].toInt();
        if (args[0] == QLatin1String("--open"))
            return openRecords(s, n);
        if (args[0] == QLatin1String("--export"))
            return exportAll(s,
                             args[1] + QStringLiteral("/target-") + args[2] + QStringLiteral(".db"),
                             qint64(n) * 3 + 1 + 4);
        return 1;
    }

    QList<int> sizes;
    for (const QString &a : args)
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    QTemporaryDir dir;
    Connection admin;
    if (server && !check(admin.open(*server), "open MariaDB"))
        return 1;
    std::printf("source: %s; target: a SQLite file\n", server ? "MariaDB" : "SQLite");
    std::printf("%10s %10s %10s %10s %10s | %10s %10s %10s %10s\n",
                "records",
                "open ms",
                "cpu ms",
                "server ms",
                "MB",
                "export ms",
                "cpu ms",
                "server ms",
                "MB");
    std::fflush(stdout);
    QList<Figure> opens;
    QList<Figure> exports;
    QStringList created;
    for (int n : std::as_const(sizes)) {
        const QString name
            = QStringLiteral("jbs_%1_%2").arg(QRandomGenerator::global()->generate(), 0, 16).arg(n);
        if (server) {
            if (!check(
                    admin.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(name)),
                    "create database"))
                return 1;
            created << name;
        }
        {
            Connection c;
            if (!check(c.open(settingsFor(server, name, dir.path())), "open") || !populate(c, n))
                return 1;
        }
        const QString count = QString::number(n);
        if (server)
            waitForQuietServer(admin);
        const Figure open = child({QStringLiteral("--open"), dir.path(), name, count});
        if (server)
            waitForQuietServer(admin);
        const Figure exported = child({QStringLiteral("--export"), dir.path(), name, count});
        opens << open;
        exports << exported;
        std::printf("%10d %10.0f %10.0f %10.0f %10.1f | %10.0f %10.0f %10.0f %10.1f\n",
                    n,
                    open.ms,
                    open.cpu,
                    open.server,
                    open.mb,
                    exported.ms,
                    exported.cpu,
                    exported.server,
                    exported.mb);
        std::fflush(stdout);
        if (server) {
            ignoreResult(admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)),
                         "clean-up after the run: a database left behind harms no figure");
            created.removeAll(name);
        }
        QFile::remove(dir.filePath(name + QStringLiteral(".db")));
        QFile::remove(dir.filePath(QStringLiteral("target-") + name + QStringLiteral(".db")));
    }
    // Growth per ten times the records.
    for (qsizetype i = 1; i < sizes.size(); ++i) {
        const double scale = 10.0 * sizes[i - 1] / sizes[i];
        auto grow = [scale](double a, double b) { return a > 0 && b > 0 ? b / a * scale : -1.0; };
        // CPU of the client and the server together: on a loaded machine the
        // steadier measure of the work done.
        auto work = [](const Figure &f) { return f.cpu + std::max(0.0, f.server); };
        std::printf("growth %d -> %d (per 10x records): open time x%.1f (CPU x%.1f), export "
                    "time x%.1f (CPU x%.1f), open memory x%.1f, export memory x%.1f\n",
                    sizes[i - 1],
                    sizes[i],
                    grow(opens[i - 1].ms, opens[i].ms),
                    grow(work(opens[i - 1]), work(opens[i])),
                    grow(exports[i - 1].ms, exports[i].ms),
                    grow(work(exports[i - 1]), work(exports[i])),
                    grow(opens[i - 1].mb, opens[i].mb),
                    grow(exports[i - 1].mb, exports[i].mb));
    }
    return 0;
}
