#include "core/sql/numberlock.h"
#include "core/sql/sqldialect.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QAtomicInt>
#include <QTest>
#include <QThread>

#include <memory>

using testsupport::TestDatabase;
using namespace testschema;

class TestSqlDialect : public QObject
{
    Q_OBJECT
private slots:
    // A nested transaction undoes only its own work; the outer one commits.
    void nestedTransactionUsesSavepoint_data() { testsupport::addServerRows(); }
    void nestedTransactionUsesSavepoint()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE T (N INTEGER)")));
        const Status st = c.transaction([&]() -> Status {
            if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (1)")); !s)
                return s;
            const Status inner = c.transaction([&]() -> Status {
                if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (2)")); !s)
                    return s;
                return makeError(QStringLiteral("inner stops"));
            });
            if (inner)
                return makeError(QStringLiteral("the inner failure was lost"));
            if (c.dialect().transactionDepth() != 1)
                return makeError(QStringLiteral("wrong depth"));
            // A nested number lock inside a transaction commits with it.
            return withNumberLock(
                c, [&] { return c.exec(QStringLiteral("INSERT INTO T VALUES (3)")); });
        });
        QVERIFY2(st, qPrintable(st.error().text()));
        QCOMPARE(c.dialect().transactionDepth(), 0);
        QCOMPARE(count(c, QStringLiteral("T")), 2);
        QCOMPARE(count(c, QStringLiteral("T WHERE N = 2")), 0);

        // A failing outer transaction takes the committed inner part with it.
        const Status outer = c.transaction([&]() -> Status {
            const Status inner
                = c.transaction([&] { return c.exec(QStringLiteral("INSERT INTO T VALUES (4)")); });
            if (!inner)
                return inner;
            return makeError(QStringLiteral("outer stops"));
        });
        QVERIFY(!outer);
        QCOMPARE(count(c, QStringLiteral("T")), 2);
    }

    // The server rolls the whole transaction back behind a nested part (as a
    // cluster does to a conflicting writer): the savepoint is gone, nothing
    // after it runs outside a transaction, and nothing of the work is kept.
    void transactionGoneUnderASavepoint()
    {
        if (testsupport::mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set (scripts/test.sh starts a server and sets it)");
        TestDatabase db(QStringLiteral("mariadb"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE T (N INTEGER)")));
        const Status st = c.transaction([&]() -> Status {
            if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (1)")); !s)
                return s;
            const Status inner = c.transaction([&]() -> Status {
                // What the server does to an aborted transaction.
                return c.exec(QStringLiteral("ROLLBACK"));
            });
            // Whatever the caller does next is refused, not autocommitted.
            const Status next = c.exec(QStringLiteral("INSERT INTO T VALUES (2)"));
            if (inner || next)
                return makeError(QStringLiteral("went on after the transaction was gone"));
            return inner;
        });
        QVERIFY(!st);
        QCOMPARE(c.dialect().transactionDepth(), 0);
        QCOMPARE(count(c, QStringLiteral("T")), 0);
        // The connection works again afterwards.
        QVERIFY(c.transaction([&] { return c.exec(QStringLiteral("INSERT INTO T VALUES (3)")); }));
        QCOMPARE(count(c, QStringLiteral("T")), 1);
    }

    // The connection is gone when the COMMIT is sent: it is never sent again
    // on a new connection (where it would commit nothing and say it did);
    // whether the work was kept is asked, and the work runs again when not.
    void connectionGoneAtCommit()
    {
        if (testsupport::mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set (scripts/test.sh starts a server and sets it)");
        TestDatabase db(QStringLiteral("mariadb"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE T (N INTEGER)")));
        auto settings = ConnectionSettings::fromText(db.connectionText());
        QVERIFY(settings);
        Connection killer;
        QVERIFY(killer.open(*settings));
        int attempts = 0;
        int asked = 0;
        const Status st = c.dialect().writeTransaction(
            [&]() -> Status {
                ++attempts;
                if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (?)"), {attempts}); !s)
                    return s;
                if (attempts == 1) {
                    const QVariant id = scalar(c, QStringLiteral("SELECT CONNECTION_ID()"));
                    if (Status s = killer.exec(QStringLiteral("KILL CONNECTION ") + id.toString());
                        !s)
                        return s;
                    QThread::msleep(200); // the server has closed the connection by now
                }
                return {};
            },
            [&]() -> Result<bool> {
                ++asked;
                auto rows = c.select(QStringLiteral("SELECT COUNT(*) FROM T"));
                if (!rows)
                    return rows.error();
                return rows->rows.first().first().toInt() > 0;
            });
        QVERIFY2(st, st ? "" : qPrintable(st.error().text()));
        QCOMPARE(asked, 1);
        QCOMPARE(attempts, 2);
        QCOMPARE(count(c, QStringLiteral("T")), 1);
        QCOMPARE(scalar(c, QStringLiteral("SELECT N FROM T")).toInt(), 2);
    }

    // A transaction that cannot begin is an error, and its work does not run.
    void failureToBeginIsAnError_data() { testsupport::addServerRows(); }
    void failureToBeginIsAnError()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE T (N INTEGER)")));
        c.close();
        bool ran = false;
        const Status st = c.transaction([&] {
            ran = true;
            return Status();
        });
        QVERIFY(!st);
        QVERIFY(!ran);

        if (server == QLatin1String("sqlite")) {
            // A transaction the dialect did not begin is open: its BEGIN fails,
            // and the work is not run outside a transaction of its own.
            QVERIFY(c.open(db.settings()));
            QVERIFY(run(c, QStringLiteral("BEGIN")));
            const Status nested = c.dialect().transaction([&] {
                ran = true;
                return Status();
            });
            QVERIFY(!nested); // BEGIN inside an open transaction
            QVERIFY(!ran);
            QVERIFY(run(c, QStringLiteral("ROLLBACK")));
        }
    }

    // An embedded writer waits past the driver's busy timeout while another
    // writer holds the database, and then gets its number.
    void embeddedWriterWaitsPastBusyTimeout()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(run(db.connection(), QStringLiteral("CREATE TABLE T (N INTEGER)")));
        Connection holder;
        QVERIFY(holder.open(db.settings()));
        QVERIFY(run(holder, QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(run(holder, QStringLiteral("INSERT INTO T VALUES (1)")));
        std::unique_ptr<QThread> release(QThread::create([&] {
            // Longer than the 5 s the driver waits for a busy database.
            QThread::msleep(6500);
        }));
        release->start();
        Status writer;
        std::unique_ptr<QThread> other(QThread::create([&] {
            Connection c;
            writer = c.open(db.settings());
            if (writer)
                writer = withNumberLock(c, [&]() -> Status {
                    auto max = c.select(QStringLiteral("SELECT MAX(N) FROM T"));
                    if (!max)
                        return max.error();
                    return c.exec(QStringLiteral("INSERT INTO T VALUES (?)"),
                                  {max->rows.first().value(0).toInt() + 1});
                });
        }));
        other->start();
        QVERIFY(release->wait(30000));
        QVERIFY(run(holder, QStringLiteral("COMMIT")));
        QVERIFY(other->wait(60000));
        QVERIFY2(writer, qPrintable(writer.error().text()));
        QCOMPARE(count(db.connection(), QStringLiteral("T WHERE N = 2")), 1);
    }

    // Two writers reaching one database by differently cased names (the test
    // server folds names to lower case) share one number lock: no number is
    // taken twice.
    void differentSpellingsShareTheNumberLock()
    {
        if (testsupport::mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        TestDatabase db(QStringLiteral("mariadb"));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(run(db.connection(), QStringLiteral("CREATE TABLE T (N INTEGER)")));
        const int folds
            = scalar(db.connection(), QStringLiteral("SELECT @@lower_case_table_names")).toInt();
        if (folds == 0)
            QSKIP("the server keeps the case of database names");
        ConnectionSettings lower = db.settings();
        ConnectionSettings upper = lower;
        lower.database = lower.database.toLower();
        upper.database = upper.database.toUpper();

        constexpr int kPerWriter = 60;
        Status results[2];
        auto writer = [&](const ConnectionSettings &s, Status &result) {
            Connection c;
            result = c.open(s);
            for (int i = 0; i < kPerWriter && result; ++i) {
                result = withNumberLock(c, [&]() -> Status {
                    auto max = c.select(QStringLiteral("SELECT MAX(N) FROM T"));
                    if (!max)
                        return max.error();
                    const QVariant top = max->rows.first().value(0);
                    QThread::msleep(3); // the gap another writer would slip into
                    return c.exec(QStringLiteral("INSERT INTO T VALUES (?)"),
                                  {(top.isNull() ? 0 : top.toInt()) + 1});
                });
            }
        };
        std::unique_ptr<QThread> a(QThread::create([&] { writer(lower, results[0]); }));
        std::unique_ptr<QThread> b(QThread::create([&] { writer(upper, results[1]); }));
        a->start();
        b->start();
        QVERIFY(a->wait(120000));
        QVERIFY(b->wait(120000));
        QVERIFY2(results[0], qPrintable(results[0].error().text()));
        QVERIFY2(results[1], qPrintable(results[1].error().text()));
        Connection &c = db.connection();
        QCOMPARE(count(c, QStringLiteral("T")), 2 * kPerWriter);
        const int duplicates
            = scalar(c, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT N) FROM T")).toInt();
        qInfo("numbers taken twice: %d of %d", duplicates, 2 * kPerWriter);
        QCOMPARE(duplicates, 0);
    }

    // The existence test binds the name: quotes, backslashes and LIKE
    // wildcards look for exactly that name, whatever the SQL mode.
    void tableExistsIsBound_data() { testsupport::addServerRows(); }
    void tableExistsIsBound()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE JOURNAL_X (N INTEGER)")));
        if (db.isMariaDB())
            QVERIFY(run(c, QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'")));
        const struct
        {
            const char *name;
            bool exists;
        } cases[] = {
            {"JOURNAL_X", true},
            {"journal_x", true},
            {"JOURNALXX", false},
            {"JOURNAL%", false},
            {"a'b", false},
            {"x\\", false},
            {"x\\'", false},
        };
        for (const auto &k : cases) {
            auto exists = c.tableExists(QString::fromLatin1(k.name));
            QVERIFY2(exists,
                     qPrintable(QString::fromLatin1(k.name) + QStringLiteral(": ")
                                + exists.error().text()));
            QVERIFY2(*exists == k.exists, k.name);
        }
    }

    // The catalogue gives every column with its declared type, and the one
    // classifier reads it.
    void readsColumns_data() { testsupport::addServerRows(); }
    void readsColumns()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c,
                    QStringLiteral("CREATE TABLE T (A CHAR (20), B INTEGER, C DATETIME, "
                                   "D FLOAT, E TEXT)")));
        auto columns = c.dialect().columns(QStringLiteral("T"));
        QVERIFY2(columns, qPrintable(columns.error().text()));
        QCOMPARE(columns->size(), 5);
        const FieldType expected[] = {FieldType::String,
                                      FieldType::Integer,
                                      FieldType::DateTime,
                                      FieldType::Float,
                                      FieldType::Memo};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(columns->at(i).name.toUpper(), QString(QLatin1Char(char('A' + i))));
            QCOMPARE(int(SqlDialect::classify(columns->at(i).declaredType)), int(expected[i]));
        }
        QVERIFY(!c.dialect().columns(QStringLiteral("NO_SUCH")).ok()
                || c.dialect().columns(QStringLiteral("NO_SUCH"))->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSqlDialect)
#include "tst_sqldialect.moc"
