// Records saved per second by 2 and 4 writers at the same time (each a process
// of its own, each record its CORETABLE row, extension row, history row and
// next number in one transaction): on one MariaDB server (the reference,
// JADMIN_TEST_MARIADB) and on a three-node Galera cluster with the writers
// spread over the nodes (JADMIN_TEST_CLUSTER, JADMIN_TEST_CLUSTER_NODES), with
// the attempts the cluster refused and that were made again.
// `bench_cluster [RECORDS_PER_WRITER]` (default 100).
#include "core/journal/schema.h"
#include "core/records/records.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "core/sql/sqldialect.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Set only in the environment of the child processes that measure starts; its value is the
// connection text, and main reads it to run as a writer instead of as the parent.
const char *const kWorkerVariable = "JADMIN_BENCH_CLUSTER_WORKER";

// Writer process: opens its own connection, waits for the shared start time, saves count records
// and prints "retries failed" on stdout for measure to read. Exit 2 means no settings or no
// connection, 3 means the query could not be opened; records that failed still end with exit 0.
int worker(const QString &text, int count, qint64 startAt)
{
    auto settings = ConnectionSettings::fromText(text);
    TDM dm;
    if (!settings || !dm.OpenConnection(*settings))
        return 2;
    const RecordJournal journal {QStringLiteral("B`"), QStringLiteral("BX")};
    UserQueryOptions fieldsOnly;
    fieldsOnly.structureOnly = true;
    if (!dm.records().OpenUserQuery(journal, fieldsOnly))
        return 3;
    // Sleeps in 1 ms steps until startAt so that all writers begin together; with startAt 0 the
    // loop never runs.
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::msleep(1);
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // Each step runs only if the one before it succeeded, so the first failure ends this
        // record and counts it once.
        Status st = dm.records().BeforeInsert(journal);
        if (st)
            st = dm.grQuery()->edit();
        if (st)
            st = dm.grQuery()->setValue(QStringLiteral("DOCNO"), i);
        if (st)
            st = dm.records().UsrModify(journal);
        if (!st) {
            std::fprintf(stderr, "writer: %s\n", qPrintable(st.error().text()));
            ++failed;
        }
    }
    // The retry count is read from the dialect once, after the loop.
    std::printf("%d %d\n", dm.connection().dialect().retries(), failed);
    return 0;
}

/// The connection text with the hosts turned so that it starts on node `first`.
QString onNode(const QString &text, const QStringList &nodes, int first)
{
    // The single-server run passes no nodes and keeps its text unchanged.
    if (nodes.size() < 2)
        return text;
    QStringList turned = nodes;
    // Rotates left by first modulo the node count: nodes a b c with first 4 turn once, giving b c
    // a.
    for (int i = 0; i < first % nodes.size(); ++i)
        turned.append(turned.takeFirst());
    // Empty segments are dropped, so "host=a;;database=x" comes back without the empty part.
    QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts) {
        if (p.startsWith(QLatin1String("host="), Qt::CaseInsensitive))
            p = QStringLiteral("host=") + turned.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

// One measurement; ok is false when the database could not be prepared or any writer ended badly.
struct Figure
{
    double perSecond = 0;
    int retries = 0;
    int failed = 0;
    bool ok = false;
};

/// A fresh database on the server of `base`, writers started together.
Figure measure(const QString &base, const QStringList &nodes, int writers, int each)
{
    Figure f;
    auto admin = ConnectionSettings::fromText(base);
    if (!admin)
        return f;
    // A random 64-bit name in hex keeps runs apart on a shared server.
    const QString name
        = QStringLiteral("jb_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    Connection c;
    if (!c.open(*admin)
        || !c.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(name)))
        return f;
    const QString text = base + QStringLiteral(";database=") + name;
    auto settings = ConnectionSettings::fromText(text);
    Connection db;
    // The writers' saves need the schema, one MAGS row, its extension table BX and a NEXTNUMS row
    // starting at 1; any failure drops the database again.
    if (!settings || !db.open(*settings) || !CreateJournalTables(0, db)
        || !db.exec(QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, "
                                   "EXTTABLE) VALUES ('B`', 'B`', 'B', 'BX')"))
        || !db.exec(QStringLiteral("CREATE TABLE BX (RecID INTEGER, DOCNO INTEGER)"))
        || !db.exec(QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) "
                                   "VALUES ('B`', 'NUM', 1)"))) {
        ignoreResult(c.exec(QStringLiteral("DROP DATABASE ") + name), "bench clean-up");
        return f;
    }
    std::vector<std::unique_ptr<QProcess>> procs;
    // 1.5 s ahead leaves the processes time to start, connect and open their queries before the
    // common start.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 1500;
    for (int i = 0; i < writers; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkerVariable), onNode(text, nodes, i));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same executable with the record count and start time as arguments; the
        // environment variable makes it a writer.
        p->start(QCoreApplication::applicationFilePath(),
                 {QString::number(each), QString::number(startAt)});
        procs.push_back(std::move(p));
    }
    f.ok = true;
    for (auto &p : procs) {
        // Waits up to 600000 ms, ten minutes, per writer.
        p->waitForFinished(600000);
        // simplified trims the newline and extra spaces, so "12 0\n" splits into exactly two
        // words.
        const QStringList w
            = QString::fromLatin1(p->readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (p->exitCode() != 0 || w.size() != 2) {
            f.ok = false;
            continue;
        }
        f.retries += w[0].toInt();
        f.failed += w[1].toInt();
    }
    // Time runs from the shared start until the last writer was collected. For example 4 writers
    // of 100 records with 3 failed save 397; over 20 s that gives 19.85 records/s.
    const double seconds = (QDateTime::currentMSecsSinceEpoch() - startAt) / 1000.0;
    const int saved = writers * each - f.failed;
    f.perSecond = seconds > 0 ? saved / seconds : 0;
    ignoreResult(c.exec(QStringLiteral("DROP DATABASE ") + name), "bench clean-up");
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString w = qEnvironmentVariable(kWorkerVariable);
    if (!w.isEmpty())
        return worker(w,
                      argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1,
                      argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0);
    // At least 1 record per writer, 100 by default.
    const int each = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    const QString single = qEnvironmentVariable("JADMIN_TEST_MARIADB");
    const QString cluster = qEnvironmentVariable("JADMIN_TEST_CLUSTER");
    // Node hosts are separated by spaces; each writer gets them rotated into the host part of the
    // cluster text.
    const QStringList nodes = qEnvironmentVariable("JADMIN_TEST_CLUSTER_NODES")
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (single.isEmpty() || cluster.isEmpty()) {
        std::printf(
            "skipped: set JADMIN_TEST_MARIADB and JADMIN_TEST_CLUSTER (scripts/bench.sh)\n");
        return 0;
    }
    std::printf("%d records per writer; each record: CORETABLE, extension and HISTORY rows and "
                "a next number, one transaction\n",
                each);
    // For each writer count the single server is measured first and the cluster second, each in a
    // fresh database.
    for (int writers : {2, 4}) {
        const Figure one = measure(single, {}, writers, each);
        const Figure many = measure(cluster, nodes, writers, each);
        if (!one.ok || !many.ok) {
            std::printf("%d writers: a run failed\n", writers);
            continue;
        }
        // The ratio is cluster over single server, so above 1 means the cluster saved more per
        // second; nodes.size() is cast to long long to match %lld.
        std::printf("%d writers: one server %8.1f records/s (retries %d, not saved %d); "
                    "cluster of %lld nodes %8.1f records/s (retries %d, not saved %d); "
                    "cluster/one server %.2f\n",
                    writers,
                    one.perSecond,
                    one.retries,
                    one.failed,
                    static_cast<long long>(nodes.size()),
                    many.perSecond,
                    many.retries,
                    many.failed,
                    one.perSecond > 0 ? many.perSecond / one.perSecond : 0.0);
    }
    return 0;
}
