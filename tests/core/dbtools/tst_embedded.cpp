/*
 * Tests the embedded SQLite journal database: its default path, first-time creation, the demo
 * content it is seeded with, and a folder that cannot be written. ensureDefaultDatabase yields
 * either an error or a flag telling whether a new database was made. Each case calls it on a path
 * inside its own temporary folder. It then opens the file through Connection to check the tables,
 * rights, history and doctor findings.
 */
#include "core/dbtools/embedded.h"
#include "core/forms/formbinding.h"
#include "core/insight/doctor.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestEmbedded : public QObject
{
    Q_OBJECT
private slots:
    void defaultPathIsInTheUserDataFolder()
    {
        // The organisation and application names become part of the data location; test mode keeps
        // QStandardPaths away from the user's real folders.
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("jadmin"));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(defaultDatabasePath().endsWith(QStringLiteral("Velmora/jadmin/journal.db")));
    }

    void createsOnceWithTheTenTables()
    {
        QTemporaryDir dir;
        // Two folder levels that do not exist yet, so creation has to make the parent folders as
        // well.
        const QString path = dir.filePath(QStringLiteral("sub/folder/journal.db"));
        auto created = ensureDefaultDatabase(path);
        QVERIFY2(created.ok(), qPrintable(created.error().text()));
        QVERIFY(*created);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        {
            Connection c;
            QVERIFY(c.open(*ConnectionSettings::fromText(path)));
            QCOMPARE(DBIsCorrect(c).valueOr(false), true);
            // In the new database, LoadTokens maps TEXT to itself.
            QCOMPARE(LoadTokens(c)->word(QStringLiteral("TEXT")), QStringLiteral("TEXT"));
            // This row belongs to the test, so the second call can be shown to keep the existing
            // file and its contents.
            QVERIFY(c.exec(QStringLiteral("INSERT INTO REFS VALUES ('mine', 'R1')")));
        }
        // A second start leaves the administrator's database alone.
        auto again = ensureDefaultDatabase(path);
        QVERIFY(again.ok());
        // false means the existing file was not created again; the query below finds the added row
        // still there.
        QVERIFY(!*again);
        Connection c;
        QVERIFY(c.open(*ConnectionSettings::fromText(path)));
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS WHERE NAME = 'mine'"))->count(), 1);
    }

    // The demo journals come with their users, rights for everybody (so a
    // test run sees and edits the fields), a transition rule on the request
    // state, and the history of every record.
    void demoRightsAndHistory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        auto created = ensureDefaultDatabase(path);
        QVERIFY2(created.ok(), qPrintable(created.error().text()));
        Connection c;
        QVERIFY(c.open(*ConnectionSettings::fromText(path)));
        // Gives the first column of the first row as a number, or -1 when the query fails or
        // returns nothing, so a failure never equals a real count.
        auto number = [&c](const char *sql) {
            auto rows = c.select(QString::fromLatin1(sql));
            return rows && !rows->isEmpty() ? rows->rows.first().value(0).toLongLong() : -1;
        };
        const qint64 records = number("SELECT COUNT(*) FROM CORETABLE");
        QVERIFY(records > 0);
        // HISTORY holds as many kind 0 rows, and as many kind 1 rows, as CORETABLE has records; no
        // history row names a user missing from PERSONS.
        QCOMPARE(number("SELECT COUNT(*) FROM HISTORY WHERE KIND=0"), records);
        QCOMPARE(number("SELECT COUNT(*) FROM HISTORY WHERE KIND=1"), records);
        QCOMPARE(number("SELECT COUNT(*) FROM HISTORY WHERE UID NOT IN (SELECT UID FROM PERSONS)"),
                 0);
        // The demo users fall into exactly two groups.
        QCOMPARE(number("SELECT COUNT(DISTINCT GID) FROM PERSONS"), 2);

        // What the program's own user (−1, group 0) gets, in a request journal.
        JournalTree tree;
        JournalSigns images;
        QVERIFY(LoadJournalTree(tree, c, images).ok());
        const JournalNode *plan = FindNodeByPath(tree.firstNode(), QStringLiteral("ZAYAV`PLAN`"));
        QVERIFY(plan);
        const QString rights = plan->info.Permissions;
        // STATE carries its transition rule in parentheses after w. COMMENT is plainly writable,
        // and DATECREATE is readable but has no write right.
        QCOMPARE(forms::fieldRight(rights, QStringLiteral("STATE"), QLatin1Char('w')),
                 QStringLiteral("w(0>1;1>2|4;2>3;NULL>1)"));
        QCOMPARE(forms::fieldRight(rights, QStringLiteral("COMMENT"), QLatin1Char('w')),
                 QStringLiteral("w"));
        QCOMPARE(forms::fieldRight(rights, QStringLiteral("DATECREATE"), QLatin1Char('r')),
                 QStringLiteral("r"));
        QVERIFY(
            forms::fieldRight(rights, QStringLiteral("DATECREATE"), QLatin1Char('w')).isEmpty());
        // In a shift of the operational journal, the extension field EXECUTOR is writable.
        const JournalNode *shift = FindNodeByPath(tree.firstNode(), QStringLiteral("OPER`SMENA1`"));
        QVERIFY(shift);
        QCOMPARE(forms::fieldRight(
                     shift->info.Permissions, QStringLiteral("EXECUTOR"), QLatin1Char('w')),
                 QStringLiteral("w"));
    }

    // The database doctor finds nothing to report in the demo content: the
    // records name real equipment nodes, the request numbers continue after
    // the demo requests, their states are in the state reference.
    void demoDatabaseIsHealthy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("journal.db"));
        auto created = ensureDefaultDatabase(path);
        QVERIFY2(created.ok(), qPrintable(created.error().text()));
        Connection c;
        QVERIFY(c.open(*ConnectionSettings::fromText(path)));
        // Any finding fails the test, and the doctor's report text is printed.
        auto findings = RunDoctor(c);
        QVERIFY2(findings.ok(), qPrintable(findings.error().text()));
        QVERIFY2(findings->isEmpty(), qPrintable(doctorReportText(*findings)));
        // Records show their equipment through E_OBJECT.
        auto objects = c.select(QStringLiteral("SELECT COUNT(*) FROM CORETABLE C JOIN EQUIPMENT E "
                                               "ON E.FULLPATH = C.OBJECT"));
        QVERIFY(objects.ok());
        // The join count equals the record count, so every record's OBJECT matches an equipment
        // FULLPATH.
        QCOMPARE(objects->rows.first().value(0).toInt(),
                 c.select(QStringLiteral("SELECT COUNT(*) FROM CORETABLE"))
                     ->rows.first()
                     .value(0)
                     .toInt());
    }

    void unwritableFolderIsReported()
    {
        // No folder can be created under /proc, so creation fails, and the error must name the
        // folder that could not be made.
        auto r = ensureDefaultDatabase(QStringLiteral("/proc/jadmin-test/journal.db"));
        QVERIFY(!r.ok());
        QVERIFY(r.error().text().contains(QStringLiteral("/proc/jadmin-test")));
    }
};

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
