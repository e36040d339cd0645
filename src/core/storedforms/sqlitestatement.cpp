/*
 * Reaches the embedded SQLite handle behind a Qt connection and wraps one prepared statement on
 * it. The handle is given only when the connection is open, is of the SQLite kind and its driver
 * reports a handle typed "sqlite3*". The statement keeps one result code: preparing sets it, and
 * each bind and run acts only while it is still SQLITE_OK. So the first failure sticks, later
 * calls do nothing, and the next run returns it as the error.
 */
#include "core/storedforms/sqlitestatement.h"

#include "core/sql/connection.h"

#include <QSqlDriver>

#include <sqlite3.h>

sqlite3 *sqliteHandle(Connection &db)
{
    if (!db.isOpen() || db.kind() != ServerKind::SQLite)
        return nullptr;
    const QSqlDriver *driver = db.database().driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds a sqlite3 pointer, so its data is the address of that pointer and is
    // dereferenced once.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::SqliteStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bindInt(int index, qint64 value)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::bindText(int index, QByteArrayView utf8)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_text64(m_stmt,
                                   index,
                                   utf8.data() ? utf8.data() : "",
                                   static_cast<sqlite3_uint64>(utf8.size()),
                                   SQLITE_STATIC,
                                   SQLITE_UTF8);
}

void SqliteStatement::bindNull(int index)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_null(m_stmt, index);
}

Status SqliteStatement::run(const QString &message)
{
    if (m_rc == SQLITE_OK) {
        const int rc = sqlite3_step(m_stmt);
        // The error of a failed step is told again by reset; a statement that
        // ran keeps its bindings for the next run.
        const int reset = sqlite3_reset(m_stmt);
        m_rc = rc == SQLITE_DONE || rc == SQLITE_ROW ? reset : rc;
    }
    if (m_rc == SQLITE_OK)
        return {};
    return makeError(message, QString::fromUtf8(sqlite3_errmsg(m_db)));
}
