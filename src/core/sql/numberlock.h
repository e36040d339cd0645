#pragma once

#include "core/sql/connection.h"
#include "core/sql/sqldialect.h"

/// Runs `fn` under the connection's number lock (SqlDialect::withNumberLock).
inline Status withNumberLock(Connection &connection, const std::function<Status()> &fn)
{
    return connection.dialect().withNumberLock(fn);
}
