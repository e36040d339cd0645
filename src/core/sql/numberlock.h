#pragma once

#include "core/common/result.h"

#include <functional>

class Connection;

/// Seconds a writer waits for another writer's number lock before giving up.
inline constexpr int kNumberLockWaitSeconds = 10;

/// Runs `fn`, which takes numbers as "maximum + 1" (StructureOps::MaxID) and
/// inserts the rows that use them, so that no other writer of this program
/// on the same database does the same at the same time:
/// - MariaDB/MySQL: under the named lock GET_LOCK/RELEASE_LOCK
///   ("jadmin.numbers." + database) and inside a transaction;
/// - SQLite: inside an immediate transaction (the database's write lock is
///   taken before the maximum is read);
/// - other servers: inside a transaction only.
/// A failing `fn` is rolled back where the server has transactions, so a
/// half-made record is not left behind. Not re-entrant: `fn` must not call
/// withNumberLock again. The journal client takes no part in this lock; only
/// writers of this program are kept apart.
Status withNumberLock(Connection &connection, const std::function<Status()> &fn);
