#pragma once

#include "core/common/result.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QSqlQuery;
class QSqlRecord;
class SqlDialect;
class Connection;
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
///
/// A MariaDB cluster is named by several hosts, "host=a,b:3307,c" (or the
/// same list as the address): the connection takes the first that answers
/// and moves to another when the one it uses goes away.
struct ConnectionSettings
{
    ServerKind kind = ServerKind::None;
    QString host; ///< the first host
    int port = 0; ///< the port of the hosts that name none
    /// Every host named, each "host" or "host:port", in the order given
    /// (one entry for a single server; empty when none was named).
    QStringList hosts;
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
    /// The server addresses to try, in order: host name and port (0: the
    /// driver's default).
    QList<QPair<QString, int>> endpoints() const;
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

/// One row of a query read by Connection::forEachRow: its values by
/// position, each read from the driver only when asked and mapped as
/// select() maps it. Valid only during the call it is handed to.
class RowView
{
public:
    /// Column position by name, case-insensitively; -1 when absent.
    int indexOf(const QString &name) const;
    QVariant value(int column) const;
    /// The value as text; a null string for null or a column that is absent (-1).
    QString text(int column) const;

private:
    friend class Connection;
    RowView(const QSqlQuery &query, const QSqlRecord &record, const Connection &connection)
        : m_query(query)
        , m_record(record)
        , m_connection(connection)
    {}
    const QSqlQuery &m_query;
    const QSqlRecord &m_record;
    const Connection &m_connection;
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
    /// Runs a query and hands its rows to `fn` one at a time as they are
    /// read, keeping none: for a load that builds its own structure from the
    /// rows and reads only the columns it uses.
    Status forEachRow(const QString &sql,
                      const QVariantList &params,
                      const std::function<void(const RowView &row)> &fn);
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

    /// True when the server keeps text as Windows-1251 bytes (the legacy
    /// latin1 encoding), so only the Windows-1251 characters can be stored.
    bool storesLegacyText() const { return m_legacyText; }
    /// Position of the first character of `text` the server cannot store
    /// as it is, or -1 when every character can be stored.
    qsizetype firstUnstorable(const QString &text) const;

    /// Maps one value to and from the server (identity except on MariaDB/MySQL).
    /// Text is mapped as it is; exec() and select() refuse statements and
    /// values holding a character the server cannot store, before sending.
    QVariant toServer(const QVariant &value) const;
    QVariant fromServer(const QVariant &value) const;
    QString textToServer(const QString &text) const;
    QString textFromServer(const QString &text) const;

    /// The underlying database handle (for drivers' metadata only).
    QSqlDatabase database() const;

    // ---- several servers (a MariaDB cluster)

    /// "host:port" of the server in use (empty when not open).
    QString currentServer() const;
    /// Called after the connection moved to another server because the one
    /// it used went away, with a sentence for the status bar.
    void setServerChangedHandler(std::function<void(const QString &message)> handler)
    {
        m_serverChanged = std::move(handler);
    }
    /// Closes the server connection in use and opens the next server that
    /// answers (the others first, the lost one last). Transactions of the
    /// lost connection are gone with it.
    Status reconnect();
    /// Counts statements refused because of another writer (a deadlock, a
    /// commit the cluster rejected, a lock wait timeout) or a lost server:
    /// the transaction they ran in is void. SqlDialect compares the count
    /// before and after a transaction to decide on another attempt.
    int voidingFailures() const { return m_voidingFailures; }
    /// True when the last failure was a lost server connection.
    bool lastFailureLostServer() const { return m_lastLost; }
    /// Ends the refusal of statements after a void transaction (called by
    /// SqlDialect when the outermost transaction is over).
    void transactionOver() { m_void = false; }
    /// Called when a transaction is found ended by the server although no
    /// statement said so: counted like a refused statement, and nothing more
    /// of the transaction is sent.
    void transactionVoided();
    /// True when the server in use went away (the next statement outside a
    /// transaction reconnects first).
    bool isLost() const { return m_lost; }

private:
    Status run(QSqlQuery &query, const QString &sql, const QVariantList &params);
    Status runOnce(QSqlQuery &query, const QString &sql, const QVariantList &params);
    Status openServer(const ConnectionSettings &settings, const QString &host, int port);

    QString m_name;
    ConnectionSettings m_settings;
    int m_lastAffected = 0;
    QString m_lastStatement;
    bool m_legacyText = false;
    std::unique_ptr<SqlDialect> m_dialect;
    int m_server = -1; ///< index in m_settings.endpoints() of the server in use
    std::function<void(const QString &)> m_serverChanged;
    int m_voidingFailures = 0;
    bool m_lastLost = false;
    bool m_lost = false; ///< the server in use went away; reconnect before the next statement
    bool m_void = false; ///< the transaction running now was ended by the server
};
