#pragma once

#include "core/common/result.h"
#include "core/equipment/equipmentcache.h"

#include <QString>

class Connection;
class Dataset;
class ReferenceCache;
class StructureOps;

/// Reference tables: small code/value dictionaries (aCode INTEGER, aValue
/// CHAR (50)) listed in REFS. For every reference the data module holds a
/// writable dataset named "RefDS" + table name (ReferenceCache) that the other
/// pages look the reference up in.

/// The name prefix of the reference datasets.
inline const QString kRefDatasetPrefix = QStringLiteral("RefDS");
/// The sort column of the reference values at start.
inline const QString kDefaultRefSortColumn = QStringLiteral("aCode");

/// The query of a reference dataset: "Select * from  " + table (quoted) +
/// " order by " + sort column. A sort column that is not a plain name
/// (letters, digits, underscore) is replaced by "aCode".
QString
refDatasetSql(const Connection &connection, const QString &table, const QString &sortColumn);

/// The query with its order changed after a click on the title of
/// `sortColumn` (CR and LF removed; words are whole words between blanks;
/// replacements are case-sensitive and take every occurrence):
/// - "aCode": with the word aCode, "aCode desc" becomes "aCode" when the word
///   desc is there, else "aCode" becomes "aCode desc"; without it "aValue"
///   becomes "aCode";
/// - any other column: without the word aValue, "aCode" becomes "aValue";
///   with it, "aValue desc" becomes "aValue" when desc is there, else "aValue"
///   becomes "aValue desc".
/// Only the text after the last " order by " is changed, so a table name
/// never takes part; a query without one gets " order by aCode" first.
QString changeRefOrder(const QString &sql, const QString &sortColumn);

/// Checks of the values of a reference dataset before they are written:
/// aCode an integer, aValue at most 50 characters of Windows-1251.
void prepareReferenceDataset(Dataset &reference);

/// Checks a new reference table name; the refusal it deserves: "Не указано имя таблицы", "Имя таблицы может содержать только
/// буквы латинского алфавита", or that the name would take the equipment
/// dataset's name ("RefDS" + "EQRef").
Status checkNewReference(const QString &table);

/// Builds the reference list at session start: opens Refs; for every REFS row
/// with a usable table name creates (or reuses) the dataset "RefDS" + name
/// over refDatasetSql, writable to the table, and opens it; then fills the
/// equipment dataset "RefDSEQRef" (loadEquipmentDataset). An empty sort
/// column becomes "aCode". A reference whose table cannot be read keeps a
/// closed dataset and is logged; the session goes on.
Status CreateRefList(ReferenceCache &refs, QString &sortColumn, const EquipmentCacheOptions &cache);

/// Adds a reference (StructureOps::AddReference: the table, the REFS row, the
/// dataset) and makes its row the current row of Refs, opening or refreshing
/// Refs as needed. The error of AddReference is returned.
Status addReferenceToList(StructureOps &ops,
                          ReferenceCache &refs,
                          const QString &table,
                          const QString &name);

/// Session end: removes every "RefDS" dataset (the equipment dataset too) and
/// closes Refs.
void releaseRefList(ReferenceCache &refs);

/// Re-opens ARef over "Select * from " + the table of the
/// current Refs row.
Status OpenRefQuery(ReferenceCache &refs);

/// The table name of the current Refs row (trimmed); empty when none.
QString currentRefTable(const ReferenceCache &refs);
/// The description (NAME) of the current Refs row.
QString currentRefName(const ReferenceCache &refs);

/// Checks a new description of the reference `table`; refused when it is longer than REFS.NAME (50), outside Windows-1251, or, when
/// fields are bound to the reference, a binding text "table (description)"
/// longer than CONFORMS.REFNAME (50). A failed read of the bindings is an error.
Status checkReferenceName(Connection &connection, const QString &table, const QString &name);

/// Renames the current reference: NAME of the current Refs row, then the
/// bindings (UpdateConforms). The table name never changes.
Status renameReference(StructureOps &ops, ReferenceCache &refs, const QString &newName);
