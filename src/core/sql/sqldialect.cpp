#include "core/sql/sqldialect.h"

#include "core/common/log.h"
#include "core/sql/connection.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>

namespace {

/// The session's temporary table whose row marks a cluster transaction as
/// still running (see SqlDialect::clusterTransaction).
constexpr char16_t kMarkerTable[] = u"JADMIN_TXLIVE";

Error notOpen()
{
    return makeError(QStringLiteral(u"Соединение с базой данных не установлено"));
}

Error busyError(const QString &detail = {})
{
    return makeError(QStringLiteral(u"Не удалось получить номер новой записи: база данных "
                                    u"занята другим пользователем"),
                     detail);
}

/// True when the embedded database refused because another connection
/// holds its lock.
bool isBusy(const Error &e)
{
    const QString t = e.text();
    return t.contains(QLatin1String("locked"), Qt::CaseInsensitive)
           || t.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

} // namespace

SqlDialect::SqlDialect(Connection &connection)
    : m_connection(connection)
{}

ServerKind SqlDialect::kind() const
{
    return m_connection.kind();
}

void SqlDialect::reset()
{
    m_depth = 0;
    m_identity.clear();
    m_afterOutermost.clear();
    m_cluster = -1;
    m_numbersTable = false;
    m_markerTable = false;
    m_mariaDbSettings = false;
}

void SqlDialect::prepareSession()
{
    if (kind() != ServerKind::MySQL)
        return;
    // Level 4 adds the hash joins to the block joins of the default level 2;
    // it changes plans only, never results. MySQL servers do not know the
    // setting (they choose hash joins themselves) and refuse it.
    const Status st = m_connection.exec(QStringLiteral("SET SESSION join_cache_level = 4"));
    m_mariaDbSettings = st.ok();
    ignoreResult(st, "a server without the setting joins as it did before");
}

// ---- syntax

QString SqlDialect::quoteIdentifier(const QString &name) const
{
    if (kind() == ServerKind::MySQL) {
        QString n = name;
        n.replace(QLatin1Char('`'), QLatin1String("``"));
        return QLatin1Char('`') + n + QLatin1Char('`');
    }
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString SqlDialect::oneRowStatement(const QString &head,
                                    const QString &quotedTable,
                                    const QString &where) const
{
    switch (kind()) {
    case ServerKind::SQLite:
        return head
               + QStringLiteral(" WHERE rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
                     .arg(quotedTable, where);
    case ServerKind::MySQL:
        return head + QStringLiteral(" WHERE ") + where + QStringLiteral(" LIMIT 1");
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    return head + QStringLiteral(" WHERE ") + where;
}

QString SqlDialect::unindexedJoinTable(const QString &quotedTable, bool longValues) const
{
    if (!m_mariaDbSettings || longValues)
        return quotedTable;
    return QStringLiteral("(select * from %1) as %1").arg(quotedTable);
}

QString SqlDialect::withDerivedTablesKept(const QString &select) const
{
    if (!m_mariaDbSettings)
        return select;
    // derived_with_keys gives the temporary table its index; both are the
    // server's defaults, named so that a server configured otherwise still
    // reads the joined table once. Past the default 16 MB the temporary
    // table would move to a file: a million records took 75 s to open
    // instead of 12 s. The join buffer (default 256 KB) holds all records
    // where the joined table is read whole, so it is read once.
    return QStringLiteral(
               "SET STATEMENT optimizer_switch='derived_merge=off,derived_with_keys=on', "
               "tmp_table_size=268435456, max_heap_table_size=268435456, "
               "join_buffer_size=268435456 FOR ")
           + select;
}

QString SqlDialect::defaultRowInsert(const QString &quotedTable) const
{
    if (kind() == ServerKind::MySQL)
        return QStringLiteral("INSERT INTO %1 () VALUES ()").arg(quotedTable);
    return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
}

QString SqlDialect::storedBytes(const QString &expression) const
{
    switch (kind()) {
    case ServerKind::SQLite:
        return QStringLiteral("CAST(%1 AS BLOB)").arg(expression);
    case ServerKind::MySQL:
        return QStringLiteral("CAST(%1 AS BINARY)").arg(expression);
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    return QString();
}

bool SqlDialect::storesAsciiBytesAsText() const
{
    return kind() == ServerKind::MySQL;
}

bool SqlDialect::keepsValuesAsGiven() const
{
    return kind() == ServerKind::SQLite;
}

bool SqlDialect::datesAsText() const
{
    return kind() == ServerKind::SQLite;
}

// ---- catalogue

Result<bool> SqlDialect::tableExists(const QString &name)
{
    if (!m_connection.isOpen())
        return notOpen();
    switch (kind()) {
    case ServerKind::MySQL: {
        // Bound, so neither quotes nor LIKE wildcards nor the session's SQL
        // mode can change what is looked for; the server compares names the
        // way it stores them (folded case with lower_case_table_names).
        auto rows = m_connection.select(
            QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES "
                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?"),
            {name});
        if (!rows)
            return rows.error();
        return !rows->isEmpty();
    }
    case ServerKind::SQLite: {
        auto rows = m_connection.select(QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                       "type='table' AND name = ? COLLATE NOCASE"),
                                        {name});
        if (!rows)
            return rows.error();
        return !rows->isEmpty();
    }
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    auto all = tables();
    if (!all)
        return all.error();
    for (const QString &t : std::as_const(*all)) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Result<QStringList> SqlDialect::tables()
{
    if (!m_connection.isOpen())
        return notOpen();
    QStringList out;
    if (kind() == ServerKind::MySQL || kind() == ServerKind::SQLite) {
        auto rows = m_connection.select(
            kind() == ServerKind::MySQL
                ? QStringLiteral("SHOW TABLES")
                : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        if (!rows)
            return rows.error();
        for (const QVariantList &r : std::as_const(rows->rows))
            out << r.value(0).toString();
        return out;
    }
    for (const QString &t : m_connection.database().tables(QSql::Tables))
        out << m_connection.textFromServer(t);
    return out;
}

Result<QList<CatalogColumn>> SqlDialect::columns(const QString &table)
{
    if (!m_connection.isOpen())
        return notOpen();
    QList<CatalogColumn> out;
    const QString quoted = quoteIdentifier(table);
    if (kind() == ServerKind::SQLite || kind() == ServerKind::MySQL) {
        const bool embedded = kind() == ServerKind::SQLite;
        const QString sql = embedded
                                ? QStringLiteral("PRAGMA table_info(") + quoted + QLatin1Char(')')
                                : QStringLiteral("SHOW FULL COLUMNS FROM ") + quoted;
        auto rows = m_connection.select(sql);
        if (!rows)
            return makeError(rows.error().text() + QStringLiteral(u"\nЗапрос: ") + sql);
        const QString nameColumn = embedded ? QStringLiteral("name") : QStringLiteral("Field");
        const QString typeColumn = embedded ? QStringLiteral("type") : QStringLiteral("Type");
        const int extra = rows->indexOf(QStringLiteral("Extra"));
        const int collation = embedded ? -1 : rows->indexOf(QStringLiteral("Collation"));
        for (qsizetype r = 0; r < rows->count(); ++r) {
            // An invisible column (the row key a cluster needs) is no column
            // of the journal: "SELECT *" and an INSERT without a column list
            // leave it out, and so does the program.
            if (extra >= 0
                && rows->rows[r].value(extra).toString().contains(QLatin1String("INVISIBLE"),
                                                                  Qt::CaseInsensitive))
                continue;
            CatalogColumn c;
            c.name = rows->text(r, nameColumn);
            c.declaredType = rows->text(r, typeColumn);
            c.autoIncrement = extra >= 0
                              && rows->rows[r].value(extra).toString().contains(
                                  QLatin1String("auto_increment"), Qt::CaseInsensitive);
            if (collation >= 0)
                c.collation = rows->rows[r].value(collation).toString();
            out.append(c);
        }
        return out;
    }
    const QSqlRecord rec = m_connection.database().record(m_connection.textToServer(table));
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        CatalogColumn c;
        c.name = m_connection.textFromServer(f.name());
        c.metaType = f.metaType();
        c.length = f.length();
        out.append(c);
    }
    return out;
}

FieldType SqlDialect::classify(const QString &declaredType, bool autoIncrement)
{
    return fieldTypeOfDeclaration(declaredType, autoIncrement);
}

Result<QString> SqlDialect::databaseIdentity()
{
    if (!m_connection.isOpen())
        return notOpen();
    if (!m_identity.isEmpty())
        return m_identity;
    const ConnectionSettings &s = m_connection.settings();
    switch (kind()) {
    case ServerKind::SQLite: {
        const QFileInfo fi(s.database);
        const QString canonical = fi.canonicalFilePath();
        m_identity = canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
        break;
    }
    case ServerKind::MySQL: {
        auto rows = m_connection.select(QStringLiteral(
            "SELECT @@hostname, @@port, @@datadir, DATABASE(), @@lower_case_table_names"));
        if (!rows)
            return rows.error();
        if (rows->isEmpty())
            return makeError(QStringLiteral(u"Сервер не сообщил имя базы данных"));
        const QVariantList &r = rows->rows.first();
        QString database = r.value(3).toString();
        if (r.value(4).toInt() != 0)
            database = database.toLower();
        m_identity = QStringList {r.value(0).toString(),
                                  r.value(1).toString(),
                                  r.value(2).toString(),
                                  database}
                         .join(QLatin1Char('|'));
        break;
    }
    case ServerKind::ODBC:
    case ServerKind::None:
        m_identity = s.dsn + QLatin1Char('|') + s.database;
        break;
    }
    return m_identity;
}

// ---- transactions

Status SqlDialect::begin(TransactionLock lock)
{
    switch (kind()) {
    case ServerKind::SQLite: {
        if (lock == TransactionLock::Deferred)
            return m_connection.exec(QStringLiteral("BEGIN"));
        // Each try waits out the driver's busy timeout; between tries a
        // growing, slightly random pause lets the other writers finish.
        QDeadlineTimer deadline(kEmbeddedWriteWaitSeconds * 1000);
        int pause = 50;
        for (;;) {
            Status st = m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (st || !isBusy(st.error()))
                return st;
            if (deadline.hasExpired())
                return makeError(
                    QStringLiteral(u"База данных занята другим пользователем: запись не "
                                   u"удалось начать за %1 с")
                        .arg(kEmbeddedWriteWaitSeconds),
                    st.error().text());
            QThread::msleep(
                static_cast<unsigned long>(pause + QRandomGenerator::global()->bounded(pause)));
            pause = qMin(pause * 2, 1000);
        }
    }
    case ServerKind::MySQL:
        return m_connection.exec(QStringLiteral("START TRANSACTION"));
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    QSqlDatabase db = m_connection.database();
    if (!db.transaction()) {
        const QString t = db.lastError().text().trimmed();
        return makeError(t.isEmpty() ? QStringLiteral(u"Сервер не поддерживает транзакции") : t);
    }
    return {};
}

Status SqlDialect::end(bool commit)
{
    if (kind() == ServerKind::SQLite || kind() == ServerKind::MySQL)
        return m_connection.exec(commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    QSqlDatabase db = m_connection.database();
    if (commit ? db.commit() : db.rollback())
        return {};
    return makeError(db.lastError().text().trimmed());
}

Status SqlDialect::transaction(const std::function<Status()> &fn, TransactionLock lock)
{
    if (!m_connection.isOpen())
        return notOpen();
    if (m_depth > 0) {
        const QString savepoint = QStringLiteral("jadmin_sp%1").arg(m_depth);
        if (Status st = m_connection.exec(QStringLiteral("SAVEPOINT ") + savepoint); !st)
            return makeError(QStringLiteral(u"Не удалось начать вложенную транзакцию"),
                             st.error().text());
        ++m_depth;
        const Status st = fn();
        --m_depth;
        if (st)
            return m_connection.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
        // The outer transaction goes on without this part's work; should the
        // undo itself fail, the outer one must not commit what is left.
        const Status undone
            = m_connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        if (!undone)
            return makeError(st.error().text(), undone.error().text());
        return st;
    }
    if (Status st = begin(lock); !st)
        return makeError(QStringLiteral(u"Не удалось начать транзакцию"), st.error().text());
    m_depth = 1;
    const Status st = fn();
    m_depth = 0;
    const Status ended = end(static_cast<bool>(st));
    if (st && !ended && m_connection.lastFailureLostServer())
        m_commitLost = true;
    m_connection.transactionOver();
    const QList<std::function<void()>> after = std::exchange(m_afterOutermost, {});
    for (const auto &f : after)
        f();
    if (st && !ended)
        return ended;
    return st;
}

Result<QString> SqlDialect::numberLockName()
{
    auto identity = databaseIdentity();
    if (!identity)
        return identity.error();
    // The server allows 64 characters in a lock name.
    return QStringLiteral("jadmin.numbers.")
           + QString::fromLatin1(
               QCryptographicHash::hash(identity->toUtf8(), QCryptographicHash::Sha1).toHex());
}

Result<QString> SqlDialect::takeNumberLock()
{
    auto name = numberLockName();
    if (!name)
        return busyError(name.error().text());
    auto got = m_connection.select(QStringLiteral("SELECT GET_LOCK(?, ?)"),
                                   {*name, kNumberLockWaitSeconds});
    if (!got)
        return busyError(got.error().text());
    if (got->isEmpty() || got->rows.first().value(0).toInt() != 1)
        return busyError();
    return *name;
}

Status SqlDialect::withNumberLock(const std::function<Status()> &fn,
                                  const std::function<Result<bool>()> &committed)
{
    if (!m_connection.isOpen())
        return notOpen();
    switch (kind()) {
    case ServerKind::SQLite: {
        const Status st = transaction(fn, TransactionLock::Write);
        if (!st && m_depth == 0 && isBusy(st.error()))
            return busyError(st.error().text());
        return st;
    }
    case ServerKind::MySQL:
        if (m_depth > 0 && !isCluster()) {
            auto name = takeNumberLock();
            if (!name)
                return name.error();
            // The numbers become visible to others when the outermost
            // transaction commits: the lock is held until then.
            const QString lockName = *name;
            m_afterOutermost.append([this, lockName] {
                const auto released
                    = m_connection.select(QStringLiteral("SELECT RELEASE_LOCK(?)"), {lockName});
                Q_UNUSED(released) // a lost connection releases the lock by itself
            });
            return transaction(fn);
        }
        if (m_depth > 0)
            return transaction(fn);
        return attempts(fn, committed, true);
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    return transaction(fn);
}

Status SqlDialect::writeTransaction(const std::function<Status()> &fn,
                                    const std::function<Result<bool>()> &committed)
{
    if (!m_connection.isOpen())
        return notOpen();
    if (m_depth > 0)
        return transaction(fn);
    if (kind() == ServerKind::SQLite)
        return transaction(fn, TransactionLock::Write);
    return attempts(fn, committed, false);
}

Status SqlDialect::attempts(const std::function<Status()> &fn,
                            const std::function<Result<bool>()> &committed,
                            bool numberLock)
{
    int pause = 20;
    Status last;
    for (int n = 1; n <= kWriteAttempts; ++n) {
        const int failuresBefore = m_connection.voidingFailures();
        m_commitLost = false;
        Status st = attempt(fn, numberLock);
        if (st)
            return st;
        if (m_commitLost) {
            if (!committed)
                return makeError(QStringLiteral(u"Соединение с сервером потеряно при завершении "
                                                u"транзакции: сохранены ли изменения, неизвестно"),
                                 st.error().text());
            // On a cluster the node now in use may not have applied the last
            // commits yet: the check waits until it has.
            const bool cluster = kind() == ServerKind::MySQL && isCluster();
            if (cluster)
                ignoreResult(m_connection.exec(QStringLiteral("SET SESSION wsrep_sync_wait=1")),
                             "without it the check reads what the node has applied");
            auto done = committed();
            if (cluster)
                ignoreResult(m_connection.exec(QStringLiteral("SET SESSION wsrep_sync_wait=0")),
                             "reads then wait for the cluster, slower but no less right");
            if (!done)
                return makeError(QStringLiteral(u"Соединение с сервером потеряно при завершении "
                                                u"транзакции: сохранены ли изменения, "
                                                u"проверить не удалось"),
                                 st.error().text() + QLatin1Char('\n') + done.error().text());
            if (*done)
                return {};
        } else if (m_connection.voidingFailures() == failuresBefore) {
            return st; // an error of the work itself: another attempt would fail the same way
        }
        last = st;
        if (n == kWriteAttempts)
            break;
        ++m_retries;
        qCDebug(lcJadmin) << "write transaction: attempt" << n << "refused:" << st.error().text();
        QThread::msleep(
            static_cast<unsigned long>(pause + QRandomGenerator::global()->bounded(pause)));
        pause = qMin(pause * 2, 1000);
    }
    return makeError(QStringLiteral(u"Изменения не сохранены: сервер отклонил их %1 раз подряд "
                                    u"из-за одновременной записи других пользователей или "
                                    u"потери связи. Повторите операцию позже")
                         .arg(kWriteAttempts),
                     last.error().text());
}

Status SqlDialect::attempt(const std::function<Status()> &fn, bool numberLock)
{
    if (kind() == ServerKind::MySQL && isCluster()) {
        if (Status st = ensureNumbersTable(); !st)
            return st;
        // Each read sees what was committed before it: a writer that waited
        // for another's counter row reads that writer's next numbers
        // (NEXTNUMS), not those of a snapshot taken before the wait.
        return clusterTransaction(fn);
    }
    if (!numberLock || kind() != ServerKind::MySQL)
        return transaction(fn);
    auto name = takeNumberLock();
    if (!name)
        return name.error();
    const Status st = transaction(fn);
    const auto released = m_connection.select(QStringLiteral("SELECT RELEASE_LOCK(?)"), {*name});
    Q_UNUSED(released) // a lost connection releases the lock by itself
    return st;
}

// A cluster node may roll a transaction back for a conflicting writer of
// another node at any moment. Usually the next statement then fails with a
// deadlock, but not always: the node may run the statements that follow as
// if no transaction were open, each committed on its own (seen as a history
// row of a save that was then made again, and as a savepoint "that does not
// exist"). So on a cluster:
// - autocommit is off while the attempt runs: what follows an unannounced
//   rollback waits in a transaction of its own instead of being committed;
// - the transaction's first statement writes a marker row into a temporary
//   table of the session (not replicated); before COMMIT the row must still
//   be there, else everything is rolled back and the attempt counts as
//   refused;
// - after COMMIT the row must still be there too (a rollback between the
//   check and the COMMIT leaves nothing to commit, and the COMMIT says
//   nothing of it); it is then deleted.
Status SqlDialect::clusterTransaction(const std::function<Status()> &fn)
{
    const QString marker = QString::fromUtf16(kMarkerTable);
    if (!m_markerTable) {
        if (Status st
            = m_connection.exec(QStringLiteral("CREATE TEMPORARY TABLE IF NOT EXISTS ") + marker
                                + QStringLiteral(" (N INT NOT NULL PRIMARY KEY) "
                                                 "ENGINE=InnoDB"));
            !st)
            return st;
        m_markerTable = true;
    }
    Status st = m_connection.exec(QStringLiteral("SET autocommit=0"));
    // Each read sees what was committed before it: a writer that waited for
    // another's counter row reads that writer's next numbers (NEXTNUMS), not
    // those of a snapshot taken before the wait.
    if (st)
        st = m_connection.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    if (st && !m_markerTable) {
        // The server went away and these ran again on another one, where the
        // marker table is not made yet: the attempt starts again there.
        m_connection.transactionVoided();
        st = makeError(QStringLiteral(u"Соединение с сервером потеряно: операция не выполнена"));
    } else if (st) {
        st = transaction([&]() -> Status {
            if (Status s = m_connection.exec(QStringLiteral("INSERT INTO ") + marker
                                             + QStringLiteral(" (N) VALUES (1)"));
                !s)
                return s;
            if (Status s = fn(); !s)
                return s;
            auto alive = markerAlive();
            if (!alive)
                return alive.error();
            if (!*alive) {
                m_connection.transactionVoided();
                return makeError(QStringLiteral(u"Сервер прервал транзакцию из-за одновременной "
                                                u"записи на другом узле"));
            }
            return {};
        });
    }
    if (st && m_markerTable && !m_connection.isLost()) {
        auto alive = markerAlive();
        // A check that cannot be made leaves the COMMIT's answer standing.
        if (alive && !*alive) {
            m_connection.transactionVoided();
            st = makeError(QStringLiteral(u"Сервер прервал транзакцию из-за одновременной "
                                          u"записи на другом узле"));
        }
    }
    if (m_connection.isLost())
        return st; // the next statement opens a new session, with autocommit on
    if (!m_markerTable) {
        // A new session (the server went away on the way): the marker went
        // with the old one; autocommit may have been turned off again here.
        ignoreResult(m_connection.exec(QStringLiteral("SET autocommit=1")),
                     "a session left without autocommit is closed by the failure that caused it");
        return st;
    }
    ignoreResult(m_connection.exec(QStringLiteral("DELETE FROM ") + marker),
                 "a row left over is deleted before the next attempt writes its own");
    ignoreResult(m_connection.exec(QStringLiteral("SET autocommit=1")),
                 "a session left without autocommit is closed by the failure that caused it");
    return st;
}

Result<bool> SqlDialect::markerAlive()
{
    auto rows = m_connection.select(QStringLiteral("SELECT COUNT(*) FROM ")
                                    + QString::fromUtf16(kMarkerTable));
    if (!rows)
        return rows.error();
    return !rows->isEmpty() && rows->rows.first().first().toInt() > 0;
}

bool SqlDialect::isCluster()
{
    if (m_cluster < 0) {
        m_cluster = 0;
        if (kind() == ServerKind::MySQL) {
            auto rows = m_connection.select(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'"));
            if (rows && !rows->isEmpty()
                && rows->text(0, QStringLiteral("Value"))
                           .compare(QLatin1String("ON"), Qt::CaseInsensitive)
                       == 0)
                m_cluster = 1;
        }
    }
    return m_cluster == 1;
}

Status SqlDialect::ensureNumbersTable()
{
    if (m_numbersTable)
        return {};
    const QString table = QString::fromUtf16(kNumbersTable);
    if (Status st = m_connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table
                                      + QStringLiteral(" (NAME VARCHAR(100) NOT NULL PRIMARY KEY, "
                                                       "LASTNUM BIGINT NOT NULL) ENGINE=InnoDB"));
        !st)
        return makeError(QStringLiteral(u"Не удалось создать таблицу номеров %1").arg(table),
                         st.error().text());
    m_numbersTable = true;
    return {};
}

Result<qint64> SqlDialect::claimNumber(const QString &key, qint64 candidate)
{
    if (kind() != ServerKind::MySQL || !isCluster())
        return candidate;
    if (m_depth == 0)
        return makeError(QStringLiteral(u"Номер берётся только внутри транзакции"), key);
    const QString table = QString::fromUtf16(kNumbersTable);
    if (Status st = m_connection.exec(
            QStringLiteral("INSERT INTO ") + table
                + QStringLiteral(" (NAME, LASTNUM) VALUES (?, ?) ON DUPLICATE KEY UPDATE "
                                 "LASTNUM = GREATEST(LASTNUM + 1, VALUES(LASTNUM))"),
            {key, candidate});
        !st)
        return st.error();
    auto rows = m_connection.select(
        QStringLiteral("SELECT LASTNUM FROM ") + table + QStringLiteral(" WHERE NAME=?"), {key});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return makeError(QStringLiteral(u"Счётчик номеров %1 не найден").arg(key));
    return rows->rows.first().first().toLongLong();
}
