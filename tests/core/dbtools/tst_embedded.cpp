#include "core/dbtools/embedded.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestEmbedded : public QObject
{
    Q_OBJECT
private slots:
    void defaultPathIsInTheUserDataFolder()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("jadmin"));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(defaultDatabasePath().endsWith(QStringLiteral("Velmora/jadmin/journal.db")));
    }

    void createsOnceWithTheTenTables()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/folder/journal.db"));
        auto created = ensureDefaultDatabase(path);
        QVERIFY2(created.ok(), qPrintable(created.error().text()));
        QVERIFY(*created);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        {
            Connection c;
            QVERIFY(c.open(*ConnectionSettings::fromText(path)));
            QCOMPARE(DBIsCorrect(c).valueOr(false), true);
            QCOMPARE(LoadTokens(c)->word(QStringLiteral("TEXT")), QStringLiteral("TEXT"));
            QVERIFY(c.exec(QStringLiteral("INSERT INTO REFS VALUES ('mine', 'R1')")));
        }
        // A second start leaves the administrator's database alone.
        auto again = ensureDefaultDatabase(path);
        QVERIFY(again.ok());
        QVERIFY(!*again);
        Connection c;
        QVERIFY(c.open(*ConnectionSettings::fromText(path)));
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM REFS WHERE NAME = 'mine'"))->count(), 1);
    }

    void unwritableFolderIsReported()
    {
        auto r = ensureDefaultDatabase(QStringLiteral("/proc/jadmin-test/journal.db"));
        QVERIFY(!r.ok());
        QVERIFY(r.error().text().contains(QStringLiteral("/proc/jadmin-test")));
    }
};

QTEST_GUILESS_MAIN(TestEmbedded)
#include "tst_embedded.moc"
