#pragma once

#include "core/common/result.h"
#include "core/journal/structureops.h"
#include "core/sql/fieldtypes.h"

#include <QList>
#include <QString>
#include <QStringList>

class JournalNode;
class JournalTree;
class TSQLWords;

/// One column of a journal table as the field grids list it.
struct TableField
{
    QString name; ///< as the database returns it
    FieldType type = FieldType::Unknown;
    int size = 0; ///< fieldDataSize of the column

    QString typeText() const { return FieldTypeText(type); }
    QString sizeText() const { return QString::number(size); }
};

/// The columns of a table in table order, read with OpenTable ("SELECT *
/// from T where recid=0"). The types come from the declared column types the
/// server keeps (the embedded database's table_info, MariaDB's SHOW COLUMNS);
/// other servers, or a catalogue that cannot be read, give the types the Qt
/// driver reports (fieldTypeOfMetaType) and its lengths.
Result<QList<TableField>> tableFields(StructureOps &ops, const QString &table);

/// Which table of a journal a field list comes from.
enum class JournalTableRole { Core, Extension };

/// The columns a field grid lists for a table: of the core table every
/// column but FULLPATH and RECID, of an extension table every column but
/// RECID (names compared in upper case).
Result<QList<TableField>>
journalTableFields(StructureOps &ops, const QString &table, JournalTableRole role);

/// True when `table` has a column named `field`, letter case ignored.
Result<bool> FieldExistsInTable(StructureOps &ops, const QString &table, const QString &field);

/// Names the extension-table tab refuses as table names, in any letter case.
inline const QString kReservedTableNames = QStringLiteral("CORETABLE,MAGS,HISTORY");

/// Checks a table name typed for binding; the refusal it deserves: "Имя таблицы должно содержать только буквы латинского
/// алфавита" (IsValidIdentifier fails), "Недопустимое имя таблицы" (a name of
/// kReservedTableNames), or a name longer than MAGS.EXTTABLE holds.
Status checkExtTableName(const QString &name);

/// The column types offered when adding a field, by item index:
/// "Строковый", "Действительный", "Целый", "Дата/Время", "Логический",
/// "Текст", "Графический".
const QStringList &addFieldTypeNames();

/// The column clause of a type index with the SQL-92 words: " CHAR (" + size
/// + ") ", " FLOAT ", " INTEGER ", " DATETIME ", " BIT ", " TEXT", " BLOB";
/// empty outside 0 to 6.
QString addFieldClause(int typeIndex, int size);

/// The alteration that adds a field of a type index to a table: the clause
/// in the dialect's words (the token list applied to the clause alone; the
/// names are quoted by AlterUT and never rewritten).
TableAlteration addFieldAlteration(
    const QString &table, const QString &field, int typeIndex, int size, const TSQLWords &tokens);

/// Checks a new field name (and the chosen type text) before the uniqueness
/// test; the refusal it deserves: "Не задано имя или тип поля",
/// "Имя поля не корректно", or a name longer than CONFORMS.FIELDNAME holds.
/// The name is taken trimmed.
Status checkNewFieldName(const QString &name, const QString &typeText);

/// Sets the extension table of a node and of every node below it (in memory)
/// and tells the tree's observer about each.
void setExtTableOfSubtree(JournalTree &tree, JournalNode *node, const QString &extTable);
