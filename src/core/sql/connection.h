#pragma once

#include "core/common/result.h"

#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;
class SqlDialect;
enum class TransactionLock;

/// The kinds of server the program talks to.
enum class ServerKind { None, SQLite, MySQL, ODBC };

/// How text is kept in a MariaDB/MySQL database.
enum class TextEncoding {
    /// The journal client's way: Windows-1251 bytes in latin1 columns, read
    /// and written through the driver's utf8mb4 view and mapped (see Connection).
    Legacy1251,
    /// Real text in the server's own character set (utf8mb4), passed as is.
    Utf8,
};

/// Seconds a MariaDB/MySQL connection waits for the server to answer or to
/// take what is sent before the statement fails (a frozen server).
inline constexpr int kDefaultServerTimeoutSeconds = 60;

/// What the connection dialog's texts mean, resolved into one description:
/// - a database-name text containing "=" is a connection string
///   `key=value;...` (driver=sqlite|mariadb|mysql|odbc, host, port, database,
///   file, dsn, user, password, charset, timeout, options); the dialog's user and
///   password fill `user` and `password` when the string lacks them;
/// - otherwise, with an address, a MariaDB/MySQL server at host[:port] and the
///   database of that name;
/// - otherwise a SQLite database file (the embedded default), or an ODBC data
///   source of that name when the text starts with "dsn:".
struct ConnectionSettings
{
    ServerKind kind = ServerKind::None;
    QString host;
    int port = 0;
    QString database; ///< server database name, or the SQLite file path
    QString dsn; ///< ODBC data source name or driver string
    QString user;
    QString password;
    QString options; ///< extra driver options ("KEY=VALUE;...")
    /// MariaDB/MySQL text: a "charset=" other than latin1 or cp1251 in a
    /// connection string (utf8mb4, say) chooses real text; none, the legacy mapping.
    TextEncoding textEncoding = TextEncoding::Legacy1251;
    /// MariaDB/MySQL read and write timeout ("timeout=SECONDS"); 0: none.
    int serverTimeoutSeconds = kDefaultServerTimeoutSeconds;

    /// Resolves the connection dialog's four texts.
    static Result<ConnectionSettings> fromDialog(const QString &address,
                                                 const QString &alias,
                                                 const QString &user,
                                                 const QString &password);
    /// Resolves a connection text as given on the command line: a connection
    /// string, or else a SQLite file path.
    static Result<ConnectionSettings> fromText(const QString &text);
    /// A description without the password, for messages and logs.
    QString describe() const;
};

/// One column of a result.
struct Column
{
    QString name;
    QMetaType type;
    int size = -1; ///< length as the driver reports it, -1 when unknown
    int precision = -1; ///< decimals, -1 when unknown
};

/// The rows of a query, read in full.
struct Rows
{
    QList<Column> columns;
    QList<QVariantList> rows;

    /// Column position by name, case-insensitively; -1 when absent.
    int indexOf(const QString &name) const;
    bool isEmpty() const { return rows.isEmpty(); }
    qsizetype count() const { return rows.size(); }
    /// A value by row and column name; an invalid QVariant when the column is absent.
    QVariant value(qsizetype row, const QString &name) const;
    /// A value as trimmed-free text ("" for null).
    QString text(qsizetype row, const QString &name) const;
};

/// The program's connection to the journal database, and the encoding
/// boundary of the legacy server.
///
/// On MariaDB/MySQL the journal client stores Windows-1251 bytes in latin1
/// text columns. The driver's own connection (utf8mb4) hands those bytes over
/// as their latin1 (cp1252) reading, losslessly; this class maps every value,
/// bound parameter and statement text between that view and real text, so the
/// rest of the program only ever sees proper QStrings. That mapping is what
/// the session's "set charset latin1" means here: `exec` answers that
/// statement itself instead of sending it through the driver, which would
/// otherwise decode latin1 results as UTF-8 and lose the bytes.
///
/// Values are always bound parameters; identifiers go through
/// quoteIdentifier() after validation by the caller.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /// Closes any open connection, then opens the described one.
    Status open(const ConnectionSettings &settings);
    void close();
    bool isOpen() const;
    ServerKind kind() const { return m_settings.kind; }
    const ConnectionSettings &settings() const { return m_settings; }

    /// Runs a statement that returns no rows, with bound values.
    Status exec(const QString &sql, const QVariantList &params = {});
    /// Runs a query and reads all of its rows.
    Result<Rows> select(const QString &sql, const QVariantList &params = {});
    /// Rows affected by the last successful exec().
    int lastAffected() const { return m_lastAffected; }
    /// The text of the statement last prepared (for error messages).
    QString lastStatement() const { return m_lastStatement; }

    /// What differs between the servers: syntax, catalogue, transactions,
    /// the number lock.
    SqlDialect &dialect() { return *m_dialect; }
    const SqlDialect &dialect() const { return *m_dialect; }

    /// Shorthands of dialect(): the catalogue's tableExists() and tables(),
    /// quoteIdentifier() and transaction().
    Result<bool> tableExists(const QString &name);
    Result<QStringList> tables();
    QString quoteIdentifier(const QString &name) const;
    Status transaction(const std::function<Status()> &fn);

    /// Maps one value to and from the server (identity except on MariaDB/MySQL).
    QVariant toServer(const QVariant &value) const;
    QVariant fromServer(const QVariant &value) const;
    QString textToServer(const QString &text) const;
    QString textFromServer(const QString &text) const;

    /// The underlying database handle (for drivers' metadata only).
    QSqlDatabase database() const;

private:
    Status run(QSqlQuery &query, const QString &sql, const QVariantList &params);

    QString m_name;
    ConnectionSettings m_settings;
    int m_lastAffected = 0;
    QString m_lastStatement;
    bool m_legacyText = false;
    std::unique_ptr<SqlDialect> m_dialect;
};
