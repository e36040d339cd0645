/*
 * Checks withNumberLock on each server from addServerRows. A second connection on another thread
 * must wait while the first holds the lock. A section that returns an error must have its writes
 * rolled back and must leave the lock free for the next writer.
 */
#include "core/sql/numberlock.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <memory>

using testsupport::TestDatabase;
using namespace testschema;

class TestNumberLock : public QObject
{
    Q_OBJECT
private slots:
    // A second writer on its own connection waits while the first holds the
    // lock, and goes on once it is released.
    void excludesAnotherWriter_data() { testsupport::addServerRows(); }
    void excludesAnotherWriter()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        QVERIFY(run(db.connection(), QStringLiteral("CREATE TABLE T (N INTEGER)")));
        // Copied before the lock is taken so the second thread can open its own connection with
        // the same settings.
        const ConnectionSettings settings = db.settings();

        QAtomicInt entered;
        Status other;
        // Declared outside the locked section so the thread can still be waited for after the lock
        // is released.
        std::unique_ptr<QThread> thread;
        const Status first = withNumberLock(db.connection(), [&]() -> Status {
            if (Status st = db.connection().exec(QStringLiteral("INSERT INTO T VALUES (1)")); !st)
                return st;
            thread.reset(QThread::create([&] {
                Connection c;
                other = c.open(settings);
                if (other)
                    other = withNumberLock(c, [&] {
                        // Set once the second writer is inside its own locked section; atomic
                        // because the main thread reads it.
                        entered.storeRelaxed(1);
                        return c.exec(QStringLiteral("INSERT INTO T VALUES (2)"));
                    });
            }));
            thread->start();
            // The first writer holds the lock for 700 ms, giving the second thread time to get in
            // if the lock did not exclude it.
            QThread::msleep(700);
            if (entered.loadRelaxed())
                return makeError(QStringLiteral("the second writer got in"));
            return {};
        });
        QVERIFY2(first, qPrintable(first.error().text()));
        QVERIFY(thread->wait(30000));
        QVERIFY2(other, qPrintable(other.error().text()));
        QCOMPARE(entered.loadRelaxed(), 1);
        QCOMPARE(count(db.connection(), QStringLiteral("T")), 2);
    }

    // A failing section leaves nothing behind and releases the lock.
    void failureRollsBack_data() { testsupport::addServerRows(); }
    void failureRollsBack()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(run(c, QStringLiteral("CREATE TABLE T (N INTEGER)")));
        const Status st = withNumberLock(c, [&]() -> Status {
            if (Status s = c.exec(QStringLiteral("INSERT INTO T VALUES (1)")); !s)
                return s;
            return makeError(QStringLiteral("stop"));
        });
        QVERIFY(!st);
        QCOMPARE(st.error().message, QStringLiteral("stop"));
        // Zero rows show that the insert made inside the failing section was rolled back.
        QCOMPARE(count(c, QStringLiteral("T")), 0);

        Connection second;
        QVERIFY(second.open(db.settings()));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(withNumberLock(
            second, [&] { return second.exec(QStringLiteral("INSERT INTO T VALUES (2)")); }));
        // Finishing within 3 s on a fresh connection shows the failed section released the lock.
        QVERIFY(timer.elapsed() < 3000);
        QCOMPARE(count(c, QStringLiteral("T")), 1);
    }
};

QTEST_GUILESS_MAIN(TestNumberLock)
#include "tst_numberlock.moc"
