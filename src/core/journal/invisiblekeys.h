#pragma once

#include "core/common/result.h"

#include <QStringList>

class Connection;

/// The column of the invisible primary keys.
inline constexpr char16_t kInvisibleKeyColumn[] = u"JADMIN_ROWID";

/// True when the server can keep invisible columns (MariaDB): the only one
/// where the invisible keys are offered.
Result<bool> supportsInvisibleKeys(Connection &connection);

/// The journal tables that exist and have no primary key: the ten tables,
/// the extension tables named in MAGS and the reference tables named in REFS.
Result<QStringList> keylessJournalTables(Connection &connection);

/// Gives every keyless journal table (keylessJournalTables) an invisible,
/// auto-numbered primary key column JADMIN_ROWID: a cluster of MariaDB
/// servers then finds each row by its key when it replicates a change, and
/// keeps rows in that order. The column is INVISIBLE: "SELECT *" and an
/// INSERT without a column list leave it out, so the journal client's
/// statements read and write the tables as before. Returns the tables
/// changed (none when every table has its key already). MariaDB only.
Result<QStringList> addInvisibleKeys(Connection &connection);
