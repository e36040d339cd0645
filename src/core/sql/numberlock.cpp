/*
 * Runs the caller's work so that only one writer at a time takes new record numbers. On the
 * embedded database a write-locked transaction serializes writers, on MySQL a named server lock
 * wraps an ordinary transaction, and on other servers the work runs in a plain transaction.
 */
#include "core/sql/numberlock.h"

#include "core/sql/connection.h"

#include <QCryptographicHash>

namespace {

/// The server-wide lock name of one database (MariaDB allows 64 characters).
QString lockName(const Connection &connection)
{
    const QString prefix = QStringLiteral("jadmin.numbers.");
    const QString db = connection.settings().database;
    // The prefix has 15 characters, so database names of up to 49 characters are used as they are;
    // a longer name becomes its 40-digit SHA-1 hex, giving 55 characters.
    if (prefix.size() + db.size() <= 64)
        return prefix + db;
    return prefix
           + QString::fromLatin1(
               QCryptographicHash::hash(db.toUtf8(), QCryptographicHash::Sha1).toHex());
}

Error busyError(const QString &detail = {})
{
    return makeError(QStringLiteral(u"Не удалось получить номер новой записи: база данных "
                                    u"занята другим пользователем"),
                     detail);
}

} // namespace

Status withNumberLock(Connection &connection, const std::function<Status()> &fn)
{
    switch (connection.kind()) {
    case ServerKind::SQLite: {
        if (Status st = connection.exec(QStringLiteral("BEGIN IMMEDIATE")); !st)
            return busyError(st.error().text());
        const Status st = fn();
        const Status end
            = connection.exec(st ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        // A failed COMMIT counts only if the work succeeded; a failed work keeps its own error
        // even if ROLLBACK also fails.
        if (st && !end)
            return end;
        return st;
    }
    case ServerKind::MySQL: {
        const QString name = lockName(connection);
        auto got = connection.select(QStringLiteral("SELECT GET_LOCK(?, ?)"),
                                     {name, kNumberLockWaitSeconds});
        if (!got)
            return busyError(got.error().text());
        // GET_LOCK answers 1 only when the lock is taken; a timeout answers 0 and NULL converts to
        // 0, so both are reported as busy.
        if (got->isEmpty() || got->rows.first().value(0).toInt() != 1)
            return busyError();
        const Status st = connection.transaction(fn);
        // The lock is released only after the transaction has ended, so the next holder sees the
        // committed numbers.
        ignoreResult(connection.select(QStringLiteral("SELECT RELEASE_LOCK(?)"), {name}),
                     "the server releases the lock with the connection in any case; the "
                     "outcome of the work is what counts");
        return st;
    }
    case ServerKind::ODBC:
    case ServerKind::None:
        break;
    }
    return connection.transaction(fn);
}
