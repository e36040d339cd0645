#pragma once

#include "core/common/result.h"
#include "core/sql/fieldtypes.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;
enum class ServerKind;

/// Seconds a writer waits for another writer's number lock before giving up.
inline constexpr int kNumberLockWaitSeconds = 10;

/// Seconds a writer of the embedded database keeps trying to take its write
/// lock (each try itself waits out the driver's busy timeout) before giving up.
inline constexpr int kEmbeddedWriteWaitSeconds = 30;

/// Attempts of a write transaction (SqlDialect::writeTransaction) before it
/// gives up on conflicts with other writers.
inline constexpr int kWriteAttempts = 8;

/// The table that hands out numbers on a MariaDB cluster (see
/// SqlDialect::claimNumber). The journal client never reads it.
inline constexpr char16_t kNumbersTable[] = u"JADMIN_NUMBERS";

/// One column as the server's catalogue describes it.
struct CatalogColumn
{
    QString name;
    QString declaredType; ///< as declared; empty where only the driver's view is known
    bool autoIncrement = false; ///< numbered by the server itself
    QMetaType metaType; ///< the driver's value type (only where declaredType is empty)
    int length = -1; ///< the driver's length (only where declaredType is empty)
    /// The collation of a text column where the catalogue tells it
    /// (MariaDB/MySQL: "latin1_swedish_ci", say); empty otherwise.
    QString collation;
};

/// How the outermost transaction takes its locks.
enum class TransactionLock {
    Deferred, ///< as the server does by default
    Write, ///< the database's write lock is taken at once (the embedded database)
};

/// Everything that differs between the servers the program talks to, in one
/// place: identifier quoting, the statements that touch one row, the
/// catalogue (tables, columns and their declared types), transactions and the
/// number lock. Callers ask this object instead of testing the server kind.
///
/// Owned by its Connection (Connection::dialect()); its state (transaction
/// depth, the database's identity) lives as long as the open connection.
class SqlDialect
{
public:
    explicit SqlDialect(Connection &connection);
    SqlDialect(const SqlDialect &) = delete;
    SqlDialect &operator=(const SqlDialect &) = delete;

    ServerKind kind() const;

    // ---- syntax

    /// The identifier quoted for this server (after the caller validated it).
    QString quoteIdentifier(const QString &name) const;
    /// `head` ("UPDATE t SET ..." or "DELETE FROM t") limited to one row of
    /// `quotedTable` matching `where`, even beside identical twins: by rowid on
    /// the embedded database, by LIMIT 1 on MariaDB/MySQL.
    QString
    oneRowStatement(const QString &head, const QString &quotedTable, const QString &where) const;
    /// The insert of a row of default values only.
    QString defaultRowInsert(const QString &quotedTable) const;
    /// `expression` (a text column) read as the bytes the server keeps, with
    /// no conversion of the text on either side; empty where the server has
    /// no such cast (the caller reads the text as it is).
    QString storedBytes(const QString &expression) const;
    /// True when ASCII text may be bound as bytes for a text column and the
    /// server stores exactly those bytes as text (MariaDB/MySQL: no
    /// conversion of the text on either side). False where bytes would be
    /// kept as a binary value (the embedded database) or converted otherwise.
    bool storesAsciiBytesAsText() const;
    /// True when the server keeps a value as given whatever the column's
    /// declared type (the embedded database), so nothing is converted before
    /// writing.
    bool keepsValuesAsGiven() const;
    /// True when the server hands date and time columns over as text.
    bool datesAsText() const;
    /// How a select names `quotedTable` on the right of a join on a column
    /// that has no index (the journal tables have none). MariaDB's hash join
    /// otherwise holds only a join buffer of the left rows and reads the
    /// whole right table again for every buffer, so the time grows with the
    /// square of the rows (an index on the column alone does not help: the
    /// hash join is chosen over it). On MariaDB, when the table has no long
    /// values (`longValues`: no TEXT or BLOB column), a derived table of the
    /// same name, which withDerivedTablesKept() makes the server read once
    /// into a temporary table in memory with an index of its own; a table
    /// with long values would go to a temporary file, slower than the join
    /// itself, so it stays the table, joined through a join buffer large
    /// enough for all rows (withDerivedTablesKept()). Elsewhere the table
    /// itself: the embedded database builds an automatic index for the join.
    QString unindexedJoinTable(const QString &quotedTable, bool longValues) const;
    /// `select` run with its derived tables kept as such (materialised, with
    /// an index on the join column, in memory up to 256 MB) instead of merged
    /// into it, and its join buffers up to 256 MB: on MariaDB for this
    /// statement alone, whatever the session's settings; elsewhere `select`
    /// unchanged. The rows are the same. Both sizes are limits, not
    /// reservations: the server takes what the rows need.
    QString withDerivedTablesKept(const QString &select) const;

    // ---- catalogue

    /// True when a table of that name exists. The name is bound, never able
    /// to widen the test, whatever the session's SQL mode.
    Result<bool> tableExists(const QString &name);
    /// Names of all tables.
    Result<QStringList> tables();
    /// The columns of a table in their order, with their declared types where
    /// the server's catalogue is read (the embedded database, MariaDB/MySQL),
    /// else as the driver reports them.
    Result<QList<CatalogColumn>> columns(const QString &table);
    /// The one classification of declared column types.
    static FieldType classify(const QString &declaredType, bool autoIncrement = false);

    /// What identifies the database on its server, as the server reports it
    /// (so that different spellings of the same database agree): the
    /// canonical file path on the embedded database; server host, port, data
    /// folder and database name on MariaDB/MySQL (the name folded to lower
    /// case where the server folds table names); the data source elsewhere.
    Result<QString> databaseIdentity();

    // ---- transactions

    /// Runs fn inside a transaction; commits when it succeeds, rolls back
    /// otherwise. Inside another transaction of this connection it runs
    /// under a savepoint, so its failure undoes only its own work. A failure
    /// to begin is an error and fn does not run.
    Status transaction(const std::function<Status()> &fn,
                       TransactionLock lock = TransactionLock::Deferred);
    /// Depth of the transactions running now (0: none).
    int transactionDepth() const { return m_depth; }

    /// Runs `fn`, which takes numbers as "maximum + 1" and inserts the rows
    /// that use them, so that no other writer of this program on the same
    /// database does the same at the same time, inside a transaction (a
    /// failing fn leaves nothing behind):
    /// - MariaDB/MySQL: under the server's named lock of the database's
    ///   identity (databaseIdentity()), held until the outermost transaction
    ///   ends;
    /// - embedded database: the database's write lock is taken before the
    ///   maximum is read, retried with growing pauses for
    ///   kEmbeddedWriteWaitSeconds while another writer holds it;
    /// - other servers: inside a transaction only.
    /// The journal client takes no part in this lock; only writers of this
    /// program are kept apart.
    ///
    /// On a MariaDB cluster (isCluster()) the server's named lock holds on
    /// one node only; there the numbers come from claimNumber(), whose
    /// counter rows make two writers on different nodes conflict, so the
    /// cluster refuses one of them at commit.
    ///
    /// As the outermost transaction it is a writeTransaction(): attempts
    /// refused for a conflict are made again (`committed`: see there).
    Status withNumberLock(const std::function<Status()> &fn,
                          const std::function<Result<bool>()> &committed = {});

    /// Runs fn in one transaction that either commits whole or leaves
    /// nothing. When the server refuses it because of another writer (a
    /// deadlock; on a cluster, a commit refused at certification; a lock wait
    /// timeout) or the server goes away before the commit (the connection
    /// then moves to another server), fn runs again from the start after a
    /// growing, slightly random pause, up to kWriteAttempts times in all;
    /// then the failure is reported as such. fn must therefore start from
    /// the same state every time (restore what it changed in memory).
    ///
    /// When the connection is lost during the COMMIT itself, whether it was
    /// done cannot be known from the answer: `committed` (run on the new
    /// connection) tells, and when it says not done, fn runs again; without
    /// it the failure says that the outcome is unknown.
    ///
    /// Inside another transaction it is a plain nested transaction() (the
    /// outermost one makes the attempts).
    Status writeTransaction(const std::function<Status()> &fn,
                            const std::function<Result<bool>()> &committed = {});

    /// Attempts made again by writeTransaction() on this connection since it
    /// opened (for the benchmark and the status of a session).
    int retries() const { return m_retries; }

    /// True when the server is a node of a MariaDB Galera cluster
    /// (wsrep_on); asked once per connection.
    bool isCluster();

    /// The number to use for `key` (a table and column, "CORETABLE.RECID"),
    /// given `candidate`, the maximum + 1 read from the table. On a cluster
    /// the counter row of `key` in JADMIN_NUMBERS is raised to the larger of
    /// its next value and `candidate` inside the running transaction, and
    /// that value is the answer: every writer of this program writes the same
    /// row, so two writers on different nodes never commit the same number.
    /// Elsewhere `candidate` is the answer (the number lock serializes).
    Result<qint64> claimNumber(const QString &key, qint64 candidate);

    /// Forgets the state of a closed connection.
    void reset();
    /// The session settings of a connection just opened. On MariaDB: joins on
    /// columns without an index (an extension table joined on its RecID)
    /// may use a hash join instead of comparing every row with every row.
    void prepareSession();

private:
    Status attempts(const std::function<Status()> &fn,
                    const std::function<Result<bool>()> &committed,
                    bool numberLock);
    Status attempt(const std::function<Status()> &fn, bool numberLock);
    /// One attempt on a cluster node, guarded against a transaction the node
    /// ends without saying so (see the definition).
    Status clusterTransaction(const std::function<Status()> &fn);
    /// Whether the marker row of the running cluster transaction is still
    /// there: false when the node has rolled the transaction back.
    Result<bool> markerAlive();
    Status ensureNumbersTable();
    Status begin(TransactionLock lock);
    Status end(bool commit);
    Result<QString> numberLockName();
    /// Takes the server-wide number lock (waiting a while); its name, or the
    /// "busy" error.
    Result<QString> takeNumberLock();

    Connection &m_connection;
    int m_depth = 0;
    QString m_identity;
    QList<std::function<void()>> m_afterOutermost;
    int m_retries = 0;
    int m_cluster = -1; ///< -1: not asked yet
    bool m_numbersTable = false;
    bool m_markerTable = false;
    bool m_commitLost = false;
    /// The server took MariaDB's optimizer settings (prepareSession).
    bool m_mariaDbSettings = false;
};
