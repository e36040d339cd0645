#pragma once

#include "core/common/result.h"

#include <QByteArrayView>

class Connection;
struct sqlite3;
struct sqlite3_stmt;

/// The embedded database's own handle behind the connection, or nullptr on
/// other servers. The Qt driver and this module use the same system SQLite
/// library, so statements made on the handle run in the connection's
/// transaction. For bulk writes only: text is bound as the bytes it is,
/// without the driver's round trip through UTF-16.
sqlite3 *sqliteHandle(Connection &db);

/// One statement prepared once on the embedded database's handle and run
/// any number of times; finalized when it goes.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    /// Parameters count from 1. Text is UTF-8 and must stay alive and
    /// unchanged until the statement has run (it is not copied).
    void bindInt(int index, qint64 value);
    void bindText(int index, QByteArrayView utf8);
    void bindNull(int index);
    /// Runs the statement to its end (no rows are read) and resets it for
    /// the next run; the first failure since it was made, preparing and
    /// binding included, is the error, with the database's own message.
    Status run(const QString &message);

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = 0;
};
