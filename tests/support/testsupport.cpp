/*
 * Helpers shared by the test programs: locating test data and the built CLI, running that CLI with
 * fed input and a time limit, reading server connection strings from the environment, and adding
 * the per-server rows of data-driven tests. TestDatabase gives each test an empty database, either
 * a SQLite file in its own temporary folder or a freshly created, randomly named database on the
 * configured server. It then opens m_connection to it and reports failure through error() instead
 * of stopping the test. Its destructor closes that connection and drops any server database it
 * created.
 */
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace testsupport {

QString dataDir()
{
    return QStringLiteral(JADMIN_SOURCE_DIR "/tests/data");
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A fixture that cannot be read is a broken checkout: stop the whole
    // program rather than let a test go on with empty data.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s: %s", qPrintable(path), qPrintable(f.errorString()));
    return f.readAll();
}

QString cliPath()
{
    return QStringLiteral(JADMIN_CLI_PATH);
}

CliRun runCli(const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess p;
    p.start(cliPath(), args);
    CliRun r;
    // A CLI that cannot start leaves r at its defaults: code -1 and empty output.
    if (!p.waitForStarted())
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Closing standard input even when nothing was written lets a CLI that reads it see the end,
    // instead of waiting until the timeout.
    p.closeWriteChannel();
    // On timeout the process is killed and reaped, and the result is returned with code -1 and no
    // output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -1, so callers need not check the exit status separately from the code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString mariadbConnectionString()
{
    return QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
}

QString clusterConnectionString()
{
    return QString::fromLocal8Bit(qgetenv("JADMIN_TEST_CLUSTER"));
}

void addServerRows()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    if (!mariadbConnectionString().isEmpty()) {
        QTest::newRow("mariadb") << QStringLiteral("mariadb");
    } else {
        // Static, so the note is printed once per test program, not once per data-driven test.
        static bool told = false;
        if (!told) {
            told = true;
            qInfo("MariaDB rows skipped: JADMIN_TEST_MARIADB is not set "
                  "(scripts/test.sh starts a server and sets it)");
        }
    }
}

TestDatabase::TestDatabase(const QString &server)
    : m_server(server)
{
    if (server == QLatin1String("sqlite")) {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_text = m_dir.filePath(QStringLiteral("journal.db"));
    } else {
        const bool cluster = server == QLatin1String("cluster");
        const QString base = cluster ? clusterConnectionString() : mariadbConnectionString();
        if (base.isEmpty()) {
            m_error = cluster ? QStringLiteral("JADMIN_TEST_CLUSTER is not set")
                              : QStringLiteral("JADMIN_TEST_MARIADB is not set");
            return;
        }
        auto admin = ConnectionSettings::fromText(base);
        if (!admin) {
            m_error = admin.error().text();
            return;
        }
        // A random 64-bit value in hex, e.g. 0x1a2b gives "jt_1a2b", so repeated runs get distinct
        // databases.
        m_dbName = QStringLiteral("jt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        {
            Connection c;
            ConnectionSettings s = *admin;
            if (Status st = c.open(s); !st) {
                m_error
                    = QStringLiteral("MariaDB configured but unreachable: ") + st.error().text();
                return;
            }
            // latin1, as the legacy servers keep the journal databases.
            if (Status st
                = c.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(m_dbName));
                !st) {
                m_error = st.error().text();
                return;
            }
        }
        // The database name goes last, e.g. "host=h;user=u" becomes
        // "host=h;user=u;database=jt_1a2b".
        QString text = base;
        if (!text.endsWith(QLatin1Char(';')))
            text += QLatin1Char(';');
        m_text = text + QStringLiteral("database=") + m_dbName;
    }
    auto s = ConnectionSettings::fromText(m_text);
    if (!s) {
        m_error = s.error().text();
        return;
    }
    if (Status st = m_connection.open(*s); !st) {
        m_error = st.error().text();
        return;
    }
    // ok() becomes true only here, after the connection text parsed and the connection opened.
    m_ok = true;
}

ConnectionSettings TestDatabase::settings() const
{
    auto s = ConnectionSettings::fromText(m_text);
    // Text that does not parse yields default settings.
    return s ? *s : ConnectionSettings();
}

TestDatabase::~TestDatabase()
{
    m_connection.close();
    // Only server databases have a name; the drop uses a fresh admin connection and its outcome is
    // ignored.
    if (!m_dbName.isEmpty()) {
        auto admin = ConnectionSettings::fromText(mariadbConnectionString());
        Connection c;
        if (admin && c.open(*admin))
            ignoreResult(c.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_dbName)),
                         "clean-up after a test: a database left behind harms no result");
    }
}

} // namespace testsupport
