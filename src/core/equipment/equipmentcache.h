#pragma once

#include "core/common/result.h"
#include "core/journal/structureops.h"

#include <QByteArray>
#include <QList>
#include <QString>

class Connection;
class Dataset;
struct ConnectionSettings;
struct DatasetField;

/// The data module's equipment dataset: an in-memory list of EQUIPMENT rows
/// that never writes by itself (the structure operations keep it in step).
inline const QString kEquipmentDatasetName = QStringLiteral("RefDSEQRef");

/// The five string columns of the equipment dataset: FULLPATH (100),
/// DESCRIPTION (50), CODE (50), FULLDESCRIPTION (200), USERGROUPS (20).
QList<DatasetField> equipmentDatasetFields();

/// The rows of the equipment dataset in order (null values read as empty).
QList<EquipmentRow> equipmentDatasetRows(const Dataset &equipment);

/// Makes `equipment` a memory dataset of the five columns holding `rows`, in
/// one step (one reset for views; the cursor on the first row); it writes to
/// no table. A read-only dataset is left empty with its error.
Status fillEquipmentDataset(Dataset &equipment, const QList<EquipmentRow> &rows);

/// The per-user equipment cache file of a database: `userProfile` (trailing
/// blanks removed) + "/Application Data/Velmora/-" + database name + ".eq";
/// with an empty profile, `fallbackFolder` + "/-" + database name + ".eq".
/// Characters a file name cannot hold ("/\:*?"<>|" and control characters) in
/// the database name become "_", so a SQLite file path gives one flat name.
QString equipmentCachePath(const QString &userProfile,
                           const QString &fallbackFolder,
                           const QString &databaseName);

/// The cache file of a connection for the current user: the profile folder of
/// the environment variable USERPROFILE, else the user's data folder.
QString equipmentCachePathFor(const ConnectionSettings &settings);

/// True when the program of that file keeps the equipment cache: only a
/// program whose file name does not contain "jadmin" (the journal client);
/// this tool always reads the table.
bool equipmentCacheEnabledFor(const QString &programFile);

/// The cache file's bytes for `rows`: the signature "JEQCACHE", format
/// version 1, the row count, per row the five texts (UTF-8, each preceded by
/// its byte length), and the SHA-1 of all bytes before it.
QByteArray encodeEquipmentCache(const QList<EquipmentRow> &rows);
/// The rows of cache bytes; any damage (signature, version, digest, lengths,
/// trailing bytes) gives an error, never a partial list.
Result<QList<EquipmentRow>> decodeEquipmentCache(const QByteArray &bytes);

/// Writes the cache file of `rows` (replacing the old one in one step),
/// creating its folder when missing.
Status writeEquipmentCache(const QString &path, const QList<EquipmentRow> &rows);
/// Reads a cache file.
Result<QList<EquipmentRow>> readEquipmentCache(const QString &path);

/// Whether and where the equipment cache is kept.
struct EquipmentCacheOptions
{
    bool enabled = false;
    QString path;
};

/// Where the rows of the equipment dataset came from.
enum class EquipmentSource { Cache, Table };

/// Fills the equipment dataset (step 3 of building the reference list): with
/// the cache enabled and present, from the cache when its row count equals
/// "Select count(FULLPATH) as C from Equipment"; otherwise from "Select
/// FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION, USERGROUPS from Equipment
/// order by FULLPATH", and then, with the cache enabled, the cache is
/// rewritten. A damaged or unreadable cache is ignored (and so replaced); a
/// cache that cannot be written is only logged.
Result<EquipmentSource> loadEquipmentDataset(Dataset &equipment,
                                             Connection &connection,
                                             const EquipmentCacheOptions &cache);
