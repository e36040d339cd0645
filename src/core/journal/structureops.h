#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QByteArray>
#include <QString>

/// One row of the equipment list as the data module keeps it ("RefDSEQRef").
struct EquipmentRow
{
    QString FullPath;
    QString FullDescription;
    QString Description;
    QString Code;
    QString Usergroups;
};

/// The data module's side of the structure operations: the shared datasets
/// that must follow the database. StructureOps calls each hook at the point of
/// its statement sequence where the data module refreshes or changes the
/// dataset; every default does nothing. The data module implements the hooks
/// it has datasets for.
class StructureHooks
{
public:
    virtual ~StructureHooks() = default;
    /// CONFORMS changed: refresh the data module's ConformsTable.
    virtual void refreshConforms() {}
    /// Close the query of the current reference (ARef) before its table goes.
    virtual void closeReferenceQuery() {}
    /// A reference was added (or its creation attempted): create and open the
    /// writable dataset "RefDS" + table over "Select * from  " + table.
    virtual void referenceAdded(const QString &table) { Q_UNUSED(table) }
    /// Remove the dataset "RefDS" + table if there is one.
    virtual void referenceRemoved(const QString &table) { Q_UNUSED(table) }
    /// REFS changed: refresh the data module's Refs dataset.
    virtual void refreshRefs() {}
    /// Append the row to the equipment dataset "RefDSEQRef" when it exists.
    virtual void equipmentAdded(const EquipmentRow &row) { Q_UNUSED(row) }
    /// In "RefDSEQRef", the row whose FULLPATH is `oldPath` (if any) takes the
    /// five new values.
    virtual void equipmentUpdated(const QString &oldPath, const EquipmentRow &row)
    {
        Q_UNUSED(oldPath)
        Q_UNUSED(row)
    }
    /// Equipment rows whose path begins with `path` were deleted: drop them
    /// from "RefDSEQRef" too.
    virtual void equipmentRemoved(const QString &path) { Q_UNUSED(path) }
};

/// A change of an extension table's columns for AlterUT. Table and column
/// names are validated and quoted; the type is the dialect's word for the
/// column type ("CHAR (10)", "INTEGER", "MEMO", "BLOB(0,1)").
struct TableAlteration
{
    enum class Kind { AddColumn, DropColumn };
    Kind kind = Kind::AddColumn;
    QString table;
    QString column;
    QString type;

    static TableAlteration
    addColumn(const QString &table, const QString &column, const QString &type)
    {
        return {Kind::AddColumn, table, column, type};
    }
    static TableAlteration dropColumn(const QString &table, const QString &column)
    {
        return {Kind::DropColumn, table, column, QString()};
    }
};

/// The structure operations of the data module over one connection: journals,
/// extension tables and their fields, references, equipment, stored forms and
/// numbering. Each runs its statements in a fixed order, without a
/// transaction: a failing statement stops the sequence and what ran stays.
///
/// Values are always bound; an empty value is bound as NULL where the
/// operation stores "empty" as null. Table and field names are checked
/// (IsValidIdentifier) and quoted for the server. Texts longer than their
/// column, or with characters outside Windows-1251, are refused with a
/// Russian message before anything is written. Path prefixes (path + "%") are
/// matched with LIKE ? ESCAPE '!', the path's "%", "_" and "!" escaped, so
/// only the journal and the journals below it match.
class StructureOps
{
public:
    explicit StructureOps(Connection &connection, StructureHooks *hooks = nullptr);

    Connection &connection() const { return m_connection; }
    void setHooks(StructureHooks *hooks);
    StructureHooks &hooks() const { return *m_hooks; }

    // --- Journals ---

    /// The next number of `column` in `table`: the maximum + 1 when the
    /// maximum is at least 1, else 1. Within this process no number is handed
    /// out twice for the same database, table and column: the highest number
    /// handed out is remembered and the answer is always above it, so two
    /// writers that ask before either inserts get different numbers (gaps are
    /// possible; other processes are not covered).
    Result<qint64> MaxID(const QString &table, const QString &column);
    /// Inserts the MAGS row of a journal; for a top-level journal (level 0)
    /// also the CONFORMS row binding its field OBJECT to the equipment tree
    /// ("Объект", "Equipment (Оборудование)"). EXTTABLE and SIGN stay null.
    Status InsertMags(const QString &description,
                      const QString &path,
                      int level,
                      const QString &fullDescription);
    /// Sets the display name and extension table of a journal (empty: null).
    Status UpdateMags(const QString &path, const QString &description, const QString &extTable);
    /// Deletes a journal with everything below it: history and records of its
    /// subtree, its own CONFORMS rows, its extension table when one is given,
    /// exists and no journal outside the subtree is bound to it, and the MAGS
    /// rows of the subtree. The path must end with the separator.
    Status CascadingDelete(const QString &path, const QString &extTable);
    /// The picture (SIGN) of a journal's MAGS row; empty when none.
    Result<QByteArray> JournalSign(const QString &path);
    /// Stores the picture of a journal (standard BMP bytes; empty: null).
    Status setJournalSign(const QString &path, const QByteArray &bytes);

    // --- Extension tables and fields ---

    /// True when the table can be read; false for an empty or invalid name
    /// or when the server reports an error.
    bool UTExist(const QString &table);
    /// Creates an extension table with the single column RecID.
    Status CreateUT(const QString &table);
    /// The columns (and no rows) of a table: "SELECT * from T where recid=0".
    Result<Rows> OpenTable(const QString &table);
    /// Alters an extension table; when `path` is given, then deletes the
    /// CONFORMS row of that path and `field`.
    Status AlterUT(const TableAlteration &alteration, const QString &field, const QString &path);
    /// The check of UTclear: true when `table` is not empty and no journal
    /// names it any more (MAGS.EXTTABLE, letter case aside). The page then
    /// asks " Таблица T не привязана к другим журналам. Удалить?" and on OK
    /// deletes it (DeleteUT).
    Result<bool> UTUnbound(const QString &table);
    /// Deletes an extension table and the CONFORMS rows of its column names.
    /// Rows of core field names, and rows of families whose own extension
    /// table has a column of the same name, are kept.
    Status DeleteUT(const QString &table);
    /// Deletes the CONFORMS row of a family (its top-level path) and field.
    /// The data module's CONFORMS copy is refreshed in any case.
    Status DeleteConforms(const QString &rootPath, const QString &field);

    // --- References ---

    /// Creates a reference table and its REFS row. When either fails, returns
    /// the error "Невозможно добавить справочник" followed by the reason; the
    /// data module's hook referenceAdded runs in either case (not for a name
    /// refused before anything was sent).
    Status AddReference(const QString &table, const QString &name);
    /// Drops a reference table, clears the bindings of fields to it and
    /// deletes its REFS row; a failing statement skips the following ones and
    /// its error is returned. The hooks referenceRemoved and
    /// refreshRefs run in any case.
    Status DeleteReference(const QString &table);
    /// Rewrites the bindings to the reference `table` to "T (new name)".
    /// The error of the statement is returned.
    Status UpdateConforms(const QString &table, const QString &newName);
    /// The rows of a reference table.
    Result<Rows> OpenRefQuery(const QString &table);

    // --- Equipment ---

    /// Inserts an equipment row (USERGROUPS stays null); the equipment dataset
    /// gets the row once the table has it.
    Status AddEquipment(const QString &description,
                        const QString &path,
                        const QString &code,
                        const QString &fullDescription);
    /// Rewrites the equipment row of `oldPath` (empty values: null).
    Status UpdateEquipment(const QString &oldPath,
                           const QString &newPath,
                           const QString &userGroups,
                           const QString &code,
                           const QString &description,
                           const QString &fullDescription);
    /// Deletes an equipment node and all nodes below it.
    Status DeleteEquipment(const QString &path);

    // --- Forms and numbering ---

    /// The first chunk (SEQID 1) of every stored item of `kind` of a journal.
    Result<Rows> OpenUFormQuery(const QString &path, int kind);
    /// Sets the next number of a family's field (`rootPath`: its top-level path).
    Status SetNextNumber(const QString &rootPath, const QString &field, qint64 number);

private:
    Connection &m_connection;
    StructureHooks *m_hooks;
};

/// Checks an equipment row against its columns before it is written: a
/// well-formed path of at most 100 characters, texts within their column
/// sizes and in Windows-1251. The error names the offending value.
Status checkEquipmentRow(const EquipmentRow &row);

/// A LIKE pattern selecting the texts that begin with `prefix`, for use with
/// "LIKE ? ESCAPE '!'": "!", "%" and "_" of the prefix are escaped.
QString likePrefixPattern(const QString &prefix);
