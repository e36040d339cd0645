/*
 * Describes the columns of journal tables and prepares changes to them. tableFields reads a
 * table's column list through OpenTable and takes each type from the server catalogue's declared
 * type when one exists, otherwise from the driver's metadata. journalTableFields filters out the
 * bookkeeping columns. The check functions return refusals for user-typed table and field names.
 * addFieldClause and addFieldAlteration build an ADD COLUMN alteration, and setExtTableOfSubtree
 * pushes an extension table down a journal subtree.
 */
#include "core/fields/journalfields.h"

#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/sql/sqldialect.h"

#include <QHash>

namespace {

// The declared type text of a catalogue column, with the auto-increment flag that classify takes
// into account.
struct Declaration
{
    QString type;
    bool autoIncrement = false;
};

/// The declared types of a table's columns by upper-cased name; empty when
/// the server's catalogue is not read or cannot be.
QHash<QString, Declaration> declaredTypes(Connection &c, const QString &table)
{
    // Keys are upper-cased, so tableFields can find a column whatever case the driver reports it
    // in. Columns with an empty declared type are left out so that they fall back to driver
    // metadata.
    QHash<QString, Declaration> out;
    auto columns = c.dialect().columns(table);
    // A catalogue that cannot be read gives an empty map rather than an error, so every column
    // then falls back to the driver's types.
    if (!columns)
        return out;
    for (const CatalogColumn &col : std::as_const(*columns)) {
        if (!col.declaredType.isEmpty())
            out.insert(col.name.toUpper(), Declaration {col.declaredType, col.autoIncrement});
    }
    return out;
}

} // namespace

Result<QList<TableField>> tableFields(StructureOps &ops, const QString &table)
{
    // Only the column list of the returned rows is used; an OpenTable failure is passed on
    // unchanged.
    auto rows = ops.OpenTable(table);
    if (!rows)
        return rows.error();
    const QHash<QString, Declaration> declared = declaredTypes(ops.connection(), table);
    QList<TableField> out;
    out.reserve(rows->columns.size());
    for (const Column &col : std::as_const(rows->columns)) {
        TableField f;
        f.name = col.name;
        const auto it = declared.constFind(col.name.toUpper());
        int length = col.size;
        // A non-blank declaration wins over driver metadata. Its length is the first of the
        // declaration's arguments, or -1 when it has none, in place of the driver's size.
        if (it != declared.constEnd() && !it->type.trimmed().isEmpty()) {
            f.type = SqlDialect::classify(it->type, it->autoIncrement);
            const DeclaredType d = DeclaredType::parse(it->type);
            length = d.arguments.isEmpty() ? -1 : d.arguments.first();
        } else {
            f.type = fieldTypeOfMetaType(col.type);
        }
        // The displayed size is derived from the chosen type together with the length, and that
        // length may be -1.
        f.size = fieldDataSize(f.type, length);
        out.append(f);
    }
    return out;
}

Result<QList<TableField>>
journalTableFields(StructureOps &ops, const QString &table, JournalTableRole role)
{
    auto fields = tableFields(ops, table);
    if (!fields)
        return fields.error();
    QList<TableField> out;
    for (const TableField &f : std::as_const(*fields)) {
        const QString upper = f.name.toUpper();
        // RECID is dropped for both roles and FULLPATH only for the core table; comparison is on
        // the upper-cased name.
        if (upper == QLatin1String("RECID"))
            continue;
        if (role == JournalTableRole::Core && upper == QLatin1String("FULLPATH"))
            continue;
        out.append(f);
    }
    return out;
}

Result<bool> FieldExistsInTable(StructureOps &ops, const QString &table, const QString &field)
{
    auto rows = ops.OpenTable(table);
    if (!rows)
        return rows.error();
    for (const Column &col : std::as_const(rows->columns)) {
        // The name must match in full, ignoring case only; the first matching column ends the
        // scan.
        if (col.name.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Status checkExtTableName(const QString &name)
{
    // The checks run in this order and the first one that fails gives the refusal, so an invalid
    // identifier is reported before a reserved or overlong name.
    if (!IsValidIdentifier(name))
        return makeRefusal(
            QStringLiteral(u"Имя таблицы должно содержать только буквы латинского алфавита"));
    // The upper-cased name is looked up in the comma-separated reserved list, so any letter case
    // of a reserved name is refused.
    if (IndexInList(name.toUpper(), kReservedTableNames) >= 0)
        return makeRefusal(QStringLiteral(u"Недопустимое имя таблицы"));
    if (name.size() > columnsize::kExtTable)
        return makeRefusal(
            QStringLiteral(u"Имя таблицы расширения не может быть длиннее %1 символов")
                .arg(columnsize::kExtTable));
    return {};
}

const QStringList &addFieldTypeNames()
{
    // The position of each name is the type index that addFieldClause switches on, so the two
    // orders must stay the same.
    static const QStringList names = {QStringLiteral(u"Строковый"),
                                      QStringLiteral(u"Действительный"),
                                      QStringLiteral(u"Целый"),
                                      QStringLiteral(u"Дата/Время"),
                                      QStringLiteral(u"Логический"),
                                      QStringLiteral(u"Текст"),
                                      QStringLiteral(u"Графический")};
    return names;
}

QString addFieldClause(int typeIndex, int size)
{
    switch (typeIndex) {
    case 0:
        // Only the string type uses size: a size of 20 gives " CHAR (20) ".
        return QStringLiteral(" CHAR (") + QString::number(size) + QStringLiteral(") ");
    case 1:
        return QStringLiteral(" FLOAT ");
    case 2:
        return QStringLiteral(" INTEGER ");
    case 3:
        return QStringLiteral(" DATETIME ");
    case 4:
        return QStringLiteral(" BIT ");
    case 5:
        return QStringLiteral(" TEXT");
    case 6:
        return QStringLiteral(" BLOB");
    default:
        // An index outside 0 to 6 gives an empty clause, and the alteration then carries an empty
        // type.
        return QString();
    }
}

TableAlteration addFieldAlteration(
    const QString &table, const QString &field, int typeIndex, int size, const TSQLWords &tokens)
{
    // Only the clause goes through the token list, so table and field names are never rewritten.
    // The result is trimmed, so " CHAR (20) " becomes "CHAR (20)" after substitution.
    return TableAlteration::addColumn(
        table, field.trimmed(), tokens.apply(addFieldClause(typeIndex, size)).trimmed());
}

Status checkNewFieldName(const QString &name, const QString &typeText)
{
    const QString n = name.trimmed();
    // The name is trimmed before every check, but the type text is not, so only an exactly empty
    // type text is refused.
    if (n.isEmpty() || typeText.isEmpty())
        return makeRefusal(QStringLiteral(u"Не задано имя или тип поля"));
    if (!IsValidIdentifier(n))
        return makeRefusal(QStringLiteral(u"Имя поля не корректно"));
    if (n.size() > columnsize::kFieldName)
        return makeRefusal(QStringLiteral(u"Имя поля не может быть длиннее %1 символов")
                               .arg(columnsize::kFieldName));
    return {};
}

// Recursion is depth-first and pre-order: each node is changed and reported before its children. A
// null node or null child ends that branch.
void setExtTableOfSubtree(JournalTree &tree, JournalNode *node, const QString &extTable)
{
    if (!node)
        return;
    node->info.ExtTable = extTable;
    tree.notifyChanged(node);
    for (int i = 0; i < node->childCount(); ++i)
        setExtTableOfSubtree(tree, node->child(i), extTable);
}
