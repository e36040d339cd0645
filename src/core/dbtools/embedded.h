#pragma once

#include "core/common/result.h"

#include <QString>

/// The embedded default journal database: a SQLite file in the user's data
/// folder (".../Velmora/jadmin/journal.db" under the XDG data home).
QString defaultDatabasePath();

/// Creates the embedded database with the ten tables (dialect "Чистый SQL92")
/// and the demonstration journals when the file does not exist yet. Returns
/// true when it was created now.
Result<bool> ensureDefaultDatabase(const QString &path);
