// The journal database on a three-node MariaDB Galera cluster (started by the
// test command): writers on different nodes, a node stopped during saves,
// moving to another node, the invisible keys.
#include "core/journal/invisiblekeys.h"
#include "core/records/records.h"
#include "core/session/tdm.h"
#include "core/sql/sqldialect.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

const QString kWorkerVariable = QStringLiteral("JADMIN_CLUSTER_WORKER");

QStringList clusterNodes()
{
    return QString::fromLocal8Bit(qgetenv("JADMIN_TEST_CLUSTER_NODES"))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

/// The connection text of `db` with the cluster's hosts in another order:
/// the writer starts on node `first`.
QString onNode(const QString &connectionText, int first)
{
    QStringList nodes = clusterNodes();
    if (nodes.isEmpty())
        return connectionText;
    for (int i = 0; i < first % nodes.size(); ++i)
        nodes.append(nodes.takeFirst());
    QStringList parts = connectionText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts) {
        if (p.startsWith(QLatin1String("host="), Qt::CaseInsensitive))
            p = QStringLiteral("host=") + nodes.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

/// A journal J` with the extension table JX (DOCNO) and a next number for NUM.
bool seed(Connection &c)
{
    return createJournalTables(c)
           && run(c,
                  QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, "
                                 "EXTTABLE) VALUES ('J`', 'J`', 'J', 'JX')"))
           && run(c, QStringLiteral("CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER)"))
           && run(c,
                  QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) "
                                 "VALUES ('J`', 'NUM', 1)"));
}

/// One writer (a process of its own): creates `count` records in J` through
/// the data module, each followed by a history row alone. A save reported as
/// not done is made again (the record stays new), as a user would press
/// "Запись" once more. Prints "saved N retries R moved M" (moved: the
/// connection's notices of another server).
int runWorker(const QString &connectionText, int count, qint64 startAt)
{
    auto settings = ConnectionSettings::fromText(connectionText);
    TDM dm;
    int moved = 0;
    QObject::connect(&dm, &TDM::serverChanged, &dm, [&moved](const QString &message) {
        ++moved;
        std::fprintf(stderr, "worker: %s\n", qPrintable(message));
    });
    if (!settings || !dm.OpenConnection(*settings)) {
        std::fprintf(stderr, "worker: no connection\n");
        return 2;
    }
    const RecordJournal journal {QStringLiteral("J`"), QStringLiteral("JX")};
    UserQueryOptions fieldsOnly;
    fieldsOnly.structureOnly = true;
    // The tables were made on the first node a moment ago: the reads wait
    // until this node has them too.
    if (!dm.connection().exec(QStringLiteral("SET SESSION wsrep_sync_wait=1")))
        return 3;
    if (!dm.records().OpenUserQuery(journal, fieldsOnly))
        return 3;
    if (!dm.connection().exec(QStringLiteral("SET SESSION wsrep_sync_wait=0")))
        return 3;
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::msleep(1);
    int saved = 0;
    int notDone = 0;
    for (int i = 0; i < count; ++i) {
        Status st = dm.records().BeforeInsert(journal);
        if (st)
            st = dm.grQuery()->edit();
        if (st)
            st = dm.grQuery()->setValue(QStringLiteral("DOCNO"), i);
        if (!st)
            return 4;
        for (;;) {
            st = dm.records().UsrModify(journal);
            if (st)
                break;
            std::fprintf(stderr, "worker: %s\n", qPrintable(st.error().text()));
            if (++notDone > 20)
                return 5;
            QThread::msleep(200);
        }
        ++saved;
        for (;;) {
            auto idx = dm.records().InsertHistory(0, historykind::kLocked);
            if (idx)
                break;
            std::fprintf(stderr, "worker: %s\n", qPrintable(idx.error().text()));
            if (++notDone > 20)
                return 6;
            QThread::msleep(200);
        }
    }
    std::printf(
        "saved %d retries %d moved %d\n", saved, dm.connection().dialect().retries(), moved);
    return 0;
}

struct WorkerResult
{
    int saved = 0;
    int retries = 0;
    int moved = 0;
};

WorkerResult parseResult(const QByteArray &out)
{
    WorkerResult r;
    const QStringList w = QString::fromLatin1(out).simplified().split(QLatin1Char(' '));
    if (w.size() == 6) {
        r.saved = w[1].toInt();
        r.retries = w[3].toInt();
        r.moved = w[5].toInt();
    }
    return r;
}

/// Every record is whole and every number used once: each CORETABLE row has
/// its JX row and one creation row in HISTORY; RECID, NUM and IDX distinct.
void checkWhole(Connection &c, int records, int lockRows)
{
    // Commits of other nodes may not be applied on this one yet: reads wait.
    QVERIFY(c.exec(QStringLiteral("SET SESSION wsrep_sync_wait=1")));
    QCOMPARE(count(c, QStringLiteral("CORETABLE")), records);
    QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT RECID) FROM CORETABLE")).toInt(),
             records);
    QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT NUM) FROM CORETABLE")).toInt(),
             records);
    QCOMPARE(count(c, QStringLiteral("JX")), records);
    QCOMPARE(scalar(c,
                    QStringLiteral("SELECT COUNT(*) FROM CORETABLE C JOIN JX ON JX.RecID=C.RECID "
                                   "JOIN HISTORY H ON H.RECID=C.RECID AND H.KIND=0"))
                 .toInt(),
             records);
    QCOMPARE(count(c, QStringLiteral("HISTORY")), records + lockRows);
    QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(DISTINCT IDX) FROM HISTORY")).toInt(),
             records + lockRows);
    QCOMPARE(scalar(c, QStringLiteral("SELECT NEXTNUM FROM NEXTNUMS")).toInt(), records + 1);
}

} // namespace

class TestCluster : public QObject
{
    Q_OBJECT

    bool m_haveCluster = false;

    /// Starts `n` writers of `each` records, writer i on node i; returns
    /// their results after all ended (each must end well).
    QList<WorkerResult> runWriters(const QString &connectionText, int n, int each)
    {
        QList<WorkerResult> results;
        std::vector<std::unique_ptr<QProcess>> writers;
        const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 1500);
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kWorkerVariable, onNode(connectionText, i));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {QString::number(each), startAt});
            writers.push_back(std::move(p));
        }
        for (auto &p : writers) {
            if (!p->waitForFinished(240000))
                qWarning("a writer did not finish");
            const QByteArray err = p->readAllStandardError();
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
                qWarning("writer failed (%d): %s", p->exitCode(), err.constData());
                return {};
            }
            if (!err.isEmpty())
                qInfo("writer said: %s", err.constData());
            results.append(parseResult(p->readAllStandardOutput()));
        }
        return results;
    }

private slots:
    void initTestCase()
    {
        m_haveCluster = !testsupport::clusterConnectionString().isEmpty();
        if (!m_haveCluster)
            qInfo("cluster tests skipped: JADMIN_TEST_CLUSTER is not set (scripts/test.sh "
                  "starts a cluster)");
    }

    void connectionString()
    {
        auto s = ConnectionSettings::fromText(
            QStringLiteral("driver=mariadb;host=a, b:3307 ,c;port=3310;database=j"));
        QVERIFY(s);
        QCOMPARE(
            s->hosts,
            (QStringList {QStringLiteral("a"), QStringLiteral("b:3307"), QStringLiteral("c")}));
        QCOMPARE(s->host, QStringLiteral("a"));
        const auto e = s->endpoints();
        QCOMPARE(e.size(), 3);
        QCOMPARE(e[0], qMakePair(QStringLiteral("a"), 3310));
        QCOMPARE(e[1], qMakePair(QStringLiteral("b"), 3307));
        QCOMPARE(e[2], qMakePair(QStringLiteral("c"), 3310));
        QVERIFY(!ConnectionSettings::fromText(QStringLiteral("driver=mariadb;host=a,b:x")));
        // The connection dialog's address may list the nodes as well.
        auto d = ConnectionSettings::fromDialog(QStringLiteral("n1:3306,n2:3306"),
                                                QStringLiteral("journal"),
                                                QStringLiteral("u"),
                                                QString());
        QVERIFY(d);
        QCOMPARE(d->kind, ServerKind::MySQL);
        QCOMPARE(d->endpoints().size(), 2);
        QCOMPARE(d->endpoints()[1], qMakePair(QStringLiteral("n2"), 3306));
    }

    void firstServerThatAnswers()
    {
        if (!m_haveCluster)
            QSKIP("no cluster");
        // A port nobody listens on (a privileged one no test server takes).
        const QString dead = QStringLiteral("127.0.0.1:1");
        const QStringList nodes = clusterNodes();
        QVERIFY(nodes.size() == 3);
        QString text = testsupport::clusterConnectionString();
        text.replace(nodes.join(QLatin1Char(',')), dead + QLatin1Char(',') + nodes[1]);
        auto s = ConnectionSettings::fromText(text);
        QVERIFY(s);
        Connection c;
        const Status st = c.open(*s);
        QVERIFY2(st, qPrintable(st.error().text()));
        QCOMPARE(c.currentServer(), nodes[1]);
        QVERIFY(c.dialect().isCluster());
        // None answers: one clear error naming each.
        text.replace(nodes[1], dead);
        auto none = ConnectionSettings::fromText(text);
        QVERIFY(none);
        const Status failed = c.open(*none);
        QVERIFY(!failed);
        QCOMPARE(failed.error().message, QStringLiteral(u"Ни один из серверов не отвечает"));
        QCOMPARE(failed.error().detail.count(dead), 2);
    }

    /// A node may roll a transaction back for another node's writer without
    /// failing the statements that follow. Whatever runs after such a
    /// rollback is not kept (on its own it would be committed statement by
    /// statement: a history row of a save that is then made again), and the
    /// attempt is made again.
    void rollbackTheNodeDidNotAnnounce()
    {
        if (!m_haveCluster)
            QSKIP("no cluster");
        TestDatabase db(QStringLiteral("cluster"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(c.dialect().isCluster());
        QVERIFY(
            run(c, QStringLiteral("CREATE TABLE T (ID INT NOT NULL PRIMARY KEY, ATTEMPT INT)")));
        int attempt = 0;
        const int retriesBefore = c.dialect().retries();
        const Status st = c.dialect().writeTransaction([&]() -> Status {
            ++attempt;
            if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (1, ?)"), {attempt}); !s)
                return s;
            // The first attempt: the node ends the transaction here, silently.
            if (attempt == 1) {
                if (Status s = c.exec(QStringLiteral("ROLLBACK")); !s)
                    return s;
            }
            return c.exec(QStringLiteral("INSERT INTO T VALUES (2, ?)"), {attempt});
        });
        QVERIFY2(st, st ? "" : qPrintable(st.error().text()));
        QCOMPARE(attempt, 2);
        QCOMPARE(c.dialect().retries(), retriesBefore + 1);
        QCOMPARE(count(c, QStringLiteral("T")), 2);
        QCOMPARE(scalar(c, QStringLiteral("SELECT COUNT(*) FROM T WHERE ATTEMPT=2")).toInt(), 2);
        // The session is as before: a statement outside a transaction is kept.
        QVERIFY(run(c, QStringLiteral("INSERT INTO T VALUES (3, 0)")));
        Connection other;
        auto s = ConnectionSettings::fromText(onNode(db.connectionText(), 1));
        QVERIFY(s && other.open(*s));
        QVERIFY(other.exec(QStringLiteral("SET SESSION wsrep_sync_wait=1")));
        QCOMPARE(count(other, QStringLiteral("T")), 3);
    }

    void writersOnDifferentNodes_data()
    {
        QTest::addColumn<int>("writers");
        QTest::newRow("2 writers") << 2;
        QTest::newRow("4 writers") << 4;
    }
    void writersOnDifferentNodes()
    {
        QFETCH(int, writers);
        if (!m_haveCluster)
            QSKIP("no cluster");
        TestDatabase db(QStringLiteral("cluster"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seed(db.connection()));
        constexpr int kEach = 15;
        const QList<WorkerResult> results = runWriters(db.connectionText(), writers, kEach);
        QCOMPARE(results.size(), writers);
        int retries = 0;
        for (const WorkerResult &r : results) {
            QCOMPARE(r.saved, kEach);
            retries += r.retries;
        }
        qInfo("%d writers on %d nodes: %d attempts made again",
              writers,
              qMin(writers, static_cast<int>(clusterNodes().size())),
              retries);
        // Read on another node than the one the database was made on.
        Connection other;
        auto s = ConnectionSettings::fromText(onNode(db.connectionText(), 2));
        QVERIFY(s && other.open(*s));
        checkWhole(other, writers * kEach, writers * kEach);
    }

    void invisibleKeys_data()
    {
        QTest::addColumn<QString>("server");
        if (!testsupport::mariadbConnectionString().isEmpty())
            QTest::newRow("mariadb") << QStringLiteral("mariadb");
        QTest::newRow("cluster") << QStringLiteral("cluster");
    }
    void invisibleKeys()
    {
        QFETCH(QString, server);
        if (server == QLatin1String("cluster") && !m_haveCluster)
            QSKIP("no cluster");
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(seed(c));
        QVERIFY(run(c, QStringLiteral("INSERT INTO REFS VALUES ('R', 'REF1')")));
        QVERIFY(run(c, QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR (50))")));
        QVERIFY(run(c, QStringLiteral("INSERT INTO REF1 VALUES (1, 'one')")));
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CORETABLE VALUES (1, 'J`', NULL, NULL, NULL, "
                                   "NULL, 'before', 1, 0)")));
        QVERIFY(run(c, QStringLiteral("INSERT INTO JX VALUES (1, 5)")));

        auto changed = addInvisibleKeys(c);
        QVERIFY2(changed, qPrintable(changed.error().text()));
        QStringList expected = journalTableNames();
        expected << QStringLiteral("JX") << QStringLiteral("REF1");
        QCOMPARE(*changed, expected);
        for (const QString &t : expected) {
            auto keys
                = c.select(QStringLiteral("SHOW KEYS FROM %1 WHERE Key_name='PRIMARY'").arg(t));
            QVERIFY(keys && keys->count() == 1);
        }
        // A second run finds nothing left to do.
        auto again = addInvisibleKeys(c);
        QVERIFY(again && again->isEmpty());

        // The journal client's statements: "SELECT *" and INSERT without a
        // column list see the columns they always saw.
        auto core = c.select(QStringLiteral("SELECT * FROM CORETABLE"));
        QVERIFY(core);
        QCOMPARE(core->columns.size(), 9);
        QCOMPARE(core->text(0, QStringLiteral("COMMENT")), QStringLiteral("before"));
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CORETABLE VALUES (2, 'J`', NULL, NULL, NULL, "
                                   "NULL, 'client', 2, 0)")));
        QVERIFY(run(c, QStringLiteral("INSERT INTO JX VALUES (2, 6)")));
        QVERIFY(run(c, QStringLiteral("INSERT INTO  SQLTOKENS VALUES  ('TEXT' , 'MEMO')")));
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO HISTORY VALUES (1, 2, NULL, -1, 0, NULL, NULL, "
                                   "NULL)")));
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REF1"))->columns.size(), 2);
        // The catalogue the program reads leaves the key out too.
        auto columns = c.dialect().columns(QStringLiteral("JX"));
        QVERIFY(columns);
        QCOMPARE(columns->size(), 2);
        // Rows are kept in the order they came.
        auto ids = c.select(QStringLiteral("SELECT RECID, JADMIN_ROWID FROM CORETABLE ORDER BY "
                                           "JADMIN_ROWID"));
        QVERIFY(ids && ids->count() == 2);
        QCOMPARE(ids->rows[0][0].toInt(), 1);
        QCOMPARE(ids->rows[1][0].toInt(), 2);

        // The program's own records work as before.
        TDM dm;
        QVERIFY(dm.OpenConnection(db.settings()));
        const RecordJournal journal {QStringLiteral("J`"), QStringLiteral("JX")};
        QVERIFY(dm.records().OpenUserQuery(journal));
        QVERIFY(!dm.grQuery()->hasField(QStringLiteral("JADMIN_ROWID")));
        QCOMPARE(dm.grQuery()->recordCount(), 2);
        QVERIFY(dm.grQuery()->edit());
        QVERIFY(dm.grQuery()->setValue(QStringLiteral("DOCNO"), 50));
        Status st = dm.records().UsrModify(journal);
        QVERIFY2(st, qPrintable(st.error().text()));
        QVERIFY(dm.records().BeforeInsert(journal));
        QVERIFY(dm.grQuery()->edit());
        QVERIFY(dm.grQuery()->setValue(QStringLiteral("DOCNO"), 70));
        st = dm.records().UsrModify(journal);
        QVERIFY2(st, qPrintable(st.error().text()));
        QCOMPARE(
            scalar(c, QStringLiteral("SELECT COUNT(*) FROM JX WHERE DOCNO IN (50, 70)")).toInt(),
            2);
        QCOMPARE(count(c, QStringLiteral("HISTORY")), 3);
    }

    /// Last: the cluster goes on with two nodes afterwards.
    void nodeStoppedDuringSaves()
    {
        if (!m_haveCluster)
            QSKIP("no cluster");
        const QStringList pids = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_CLUSTER_PIDS"))
                                     .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(pids.size(), 3);
        TestDatabase db(QStringLiteral("cluster"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(seed(db.connection()));
        // The checking connection stays on the first node; the second goes.
        constexpr int kWriters = 3;
        constexpr int kEach = 60;
        std::vector<std::unique_ptr<QProcess>> writers;
        const QString startAt = QString::number(QDateTime::currentMSecsSinceEpoch() + 1000);
        for (int i = 0; i < kWriters; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kWorkerVariable, onNode(db.connectionText(), i));
            p->setProcessEnvironment(env);
            p->start(QCoreApplication::applicationFilePath(), {QString::number(kEach), startAt});
            writers.push_back(std::move(p));
        }
        // Stop the second node while the writers are saving: once a quarter
        // of the records is there.
        QDeadlineTimer started(60000);
        while (count(db.connection(), QStringLiteral("CORETABLE")) < kWriters * kEach / 4
               && !started.hasExpired())
            QThread::msleep(50);
        if (started.hasExpired()) {
            for (auto &p : writers) {
                p->kill();
                p->waitForFinished(5000);
                qWarning("writer stopped: %s", p->readAllStandardError().constData());
            }
        }
        QVERIFY(!started.hasExpired());
        const qint64 pid = pids[1].toLongLong();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        int saved = 0;
        int moved = 0;
        for (auto &p : writers) {
            QVERIFY(p->waitForFinished(240000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0,
                     err.constData());
            if (!err.isEmpty())
                qInfo("writer said: %s", err.constData());
            const WorkerResult r = parseResult(p->readAllStandardOutput());
            QCOMPARE(r.saved, kEach);
            saved += r.saved;
            moved += r.moved;
        }
        // The writer that was on the stopped node went on through another
        // and said so.
        QVERIFY(moved >= 1);
        checkWhole(db.connection(), saved, saved);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString worker = qEnvironmentVariable("JADMIN_CLUSTER_WORKER");
    if (!worker.isEmpty())
        return runWorker(worker,
                         argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1,
                         argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 0);
    TestCluster tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cluster.moc"
