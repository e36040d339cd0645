#pragma once

#include "core/sql/connection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

/// The repository's test data folder (tests/data): the format vectors under
/// vectors/, our own fixtures beside them.
QString dataDir();
/// Bytes of a fixture file; stops the test program when it cannot be read.
QByteArray readFile(const QString &path);

/// The built jadmin-cli (the build makes it before any test program).
QString cliPath();

/// One run of jadmin-cli: its exit code (-1 when it crashed or did not end in
/// time) and what it wrote.
struct CliRun
{
    int code = -1;
    QByteArray out;
    QByteArray err;
    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

/// Runs the built jadmin-cli with `args`, feeding `input` to its standard
/// input, and waits up to `timeoutMs`.
CliRun runCli(const QStringList &args, const QByteArray &input = {}, int timeoutMs = 120000);

/// The MariaDB connection string given by the test command
/// (JADMIN_TEST_MARIADB), empty for a quick local run without a server.
QString mariadbConnectionString();

/// The connection string of the three-node MariaDB cluster the test command
/// starts (JADMIN_TEST_CLUSTER, "host=a,b,c"), empty without one.
QString clusterConnectionString();

/// Adds the rows "sqlite" and, when the test command provides a server,
/// "mariadb" to a data-driven test, with a QString column "server".
/// A run without a server prints why the MariaDB rows are skipped.
void addServerRows();

/// A fresh, empty journal database for one test: a SQLite file in a temporary
/// folder, or a new database on the MariaDB server ("mariadb") or the
/// cluster ("cluster"), dropped when this object goes. QVERIFY(db.ok()) before use; error() says what failed.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &server);
    ~TestDatabase();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    /// The text the connection dialog's database-name field would hold.
    QString connectionText() const { return m_text; }
    ConnectionSettings settings() const;
    /// An open connection to this database, owned by this object.
    Connection &connection() { return m_connection; }
    bool isMariaDB() const { return m_server != QLatin1String("sqlite"); }

private:
    QString m_server;
    QTemporaryDir m_dir;
    QString m_text;
    QString m_dbName;
    bool m_ok = false;
    QString m_error;
    Connection m_connection;
};

} // namespace testsupport
