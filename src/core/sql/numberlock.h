#pragma once

#include "core/sql/connection.h"
#include "core/sql/sqldialect.h"

/// Runs `fn` under the connection's number lock (SqlDialect::withNumberLock).
inline Status withNumberLock(Connection &connection,
                             const std::function<Status()> &fn,
                             const std::function<Result<bool>()> &committed = {})
{
    return connection.dialect().withNumberLock(fn, committed);
}
