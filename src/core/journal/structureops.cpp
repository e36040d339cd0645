/*
 * Runs the structure operations of the data module over one connection. Each public method first
 * checks names, paths and texts with the local helpers, then runs its statements in order and
 * returns the first failing Status; what already ran stays. After statements that change CONFORMS,
 * references or equipment, it calls the matching StructureHooks method so the data module's
 * datasets follow the tables. Subtree deletes bind a likePrefixPattern with ESCAPE '!'. MaxID
 * shares a process-wide map, under a mutex, that keeps the numbers it hands out rising per
 * database, table and column.
 */
#include "core/journal/structureops.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
#include "core/journal/journalpath.h"
#include "core/journal/schema.h"
#include "core/sql/sqldialect.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace {

// The default when no hooks are given: every StructureHooks method does nothing, and the
// function-local static is one instance for the process, so m_hooks can be dereferenced without a
// null check.
StructureHooks &noHooks()
{
    static StructureHooks none;
    return none;
}

/// An empty value is stored as NULL (an invalid QVariant binds NULL).
QVariant nullIfEmpty(const QString &value)
{
    // A null QString is also empty, so both bind NULL; a text of one blank is not empty and is
    // stored as it is.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

/// Checks a table or field name given by the administrator.
Status checkName(const QString &name, const QString &what, int maxLength = -1)
{
    // The empty case is tested first so its message says the name is missing; a maxLength of -1
    // (the default) or 0 skips the length test.
    if (name.isEmpty())
        return makeError(QStringLiteral(u"Не указано %1").arg(what));
    if (!IsValidIdentifier(name))
        return makeError(
            QStringLiteral(u"Недопустимое %1: \"%2\". Допустимы только буквы латинского алфавита, "
                           u"цифры и знаки без пробелов и разделителей")
                .arg(what, name));
    if (maxLength > 0 && name.size() > maxLength)
        return makeError(QStringLiteral(u"Слишком длинное %1: \"%2\" (не более %3 символов)")
                             .arg(what, name)
                             .arg(maxLength));
    return {};
}

/// Checks a text value against its column: size, and the code page the
/// journal client reads.
Status checkText(const QString &value, const QString &what, int maxLength)
{
    // Size is counted in QString units; a maxLength of -1, as checkEquipmentRow passes for
    // Usergroups, leaves only the code-page test.
    if (maxLength > 0 && value.size() > maxLength)
        return makeError(
            QStringLiteral(u"%1 длиннее %2 символов: \"%3\"").arg(what).arg(maxLength).arg(value));
    if (!cp1251::canEncode(value))
        return makeError(
            QStringLiteral(u"%1 содержит символы, которых нет в кодировке Windows-1251: \"%2\"")
                .arg(what, value));
    return {};
}

/// A path whose prefix pattern selects exactly its subtree.
Status checkSubtreePath(const QString &path, const QString &what)
{
    // With the separator at the end, the prefix pattern stops at a whole path segment, so a
    // sibling whose name merely begins with the same letters does not match.
    if (path.isEmpty() || !path.endsWith(kPathSeparator))
        return makeError(QStringLiteral(u"Неверный путь %1: \"%2\"").arg(what, path));
    return {};
}

Status checkNewPath(const QString &path, const QString &what)
{
    if (!isValidPath(path))
        return makeError(QStringLiteral(u"Неверный путь %1: \"%2\"").arg(what, path));
    // Bounded by the FULLPATH column size, so a path that is too long is refused with this message
    // before the insert is sent.
    if (path.size() > columnsize::kFullPath)
        return makeError(QStringLiteral(u"Путь %1 длиннее %2 символов: \"%3\"")
                             .arg(what)
                             .arg(columnsize::kFullPath)
                             .arg(path));
    return {};
}

// The words that checkName, checkSubtreePath and checkNewPath put into their messages to say what
// was wrong.
const QString kTableName = QStringLiteral(u"имя таблицы");
const QString kFieldName = QStringLiteral(u"имя поля");
const QString kExtTableName = QStringLiteral(u"имя таблицы расширения");
const QString kRefTableName = QStringLiteral(u"имя таблицы справочника");
const QString kOfJournal = QStringLiteral(u"журнала");
const QString kOfObject = QStringLiteral(u"объекта");

/// Column type words: letters and digits in blank-separated words, with an
/// optional size "(n)" or "(n,m)".
bool isValidColumnType(const QString &type)
{
    // The type goes unquoted into ALTER TABLE, so only words of letters, digits and underscores,
    // single blanks and a numeric size pass: "INTEGER", "CHAR (10)" and "BLOB(0,1)" match;
    // "CHAR(10" or anything with quotes or ";" does not.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z][A-Za-z0-9_]*( [A-Za-z][A-Za-z0-9_]*)* ?(\\( ?\\d{1,5} ?(, ?\\d{1,5} ?)?\\))?$"));
    return re.match(type).hasMatch();
}

// Numbers handed out by MaxID in this process, by database, table and column.
QMutex g_maxIdMutex;
// Key "<kind>|<database identity>|TABLE|COLUMN"; the value is the highest number handed out for it
// and only ever grows.
QHash<QString, qint64> g_maxIdHandedOut;

Result<QString> databaseKey(Connection &c)
{
    // The connection kind and the dialect's database identity lead the key, so the same table name
    // in another database gets its own counter.
    auto identity = c.dialect().databaseIdentity();
    if (!identity)
        return identity.error();
    return QString::number(int(c.kind())) + QLatin1Char('|') + *identity;
}

// Converts the MAX() result; when it does not convert as an integer it is read as a double, e.g.
// 42.0 gives 42 and 12.9 gives 12 (truncated).
qint64 toInteger(const QVariant &v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    const double d = v.toDouble(&ok);
    // d != d holds only for NaN; NaN and values that convert to nothing count as 0, which leaves
    // MaxID at 1.
    if (!ok || d != d)
        return 0;
    // Values beyond ±9e18 are clamped rather than cast; max - 1 passes MaxID's test and yields the
    // largest qint64 as the next number.
    if (d >= 9.0e18)
        return std::numeric_limits<qint64>::max() - 1;
    if (d <= -9.0e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

} // namespace

// Prefixes each "!", "%" and "_" with "!" and appends "%": "A_1%" becomes "A!_1!%%". An empty
// prefix gives "%". The reserve covers the final "%" and a few escapes.
QString likePrefixPattern(const QString &prefix)
{
    QString p;
    p.reserve(prefix.size() + 4);
    for (const QChar ch : prefix) {
        if (ch == QLatin1Char('!') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            p += QLatin1Char('!');
        p += ch;
    }
    return p + QLatin1Char('%');
}

// The hooks pointer is stored, not deleted here, so the hooks object must outlive this one or be
// replaced through setHooks.
StructureOps::StructureOps(Connection &connection, StructureHooks *hooks)
    : m_connection(connection)
    , m_hooks(hooks ? hooks : &noHooks())
{}

void StructureOps::setHooks(StructureHooks *hooks)
{
    // Passing nullptr restores the do-nothing hooks.
    m_hooks = hooks ? hooks : &noHooks();
}

// --- Journals ---

Result<qint64> StructureOps::MaxID(const QString &table, const QString &column)
{
    // Both names are checked before they are quoted into the statement.
    if (Status st = checkName(table, kTableName); !st)
        return st.error();
    if (Status st = checkName(column, kFieldName); !st)
        return st.error();
    auto rows = m_connection.select(
        QStringLiteral("SELECT MAX(") + m_connection.quoteIdentifier(column)
        + QStringLiteral(") as  MaxId from ") + m_connection.quoteIdentifier(table));
    if (!rows)
        return rows.error();
    // Worked values: MAX 57 gives 58; MAX 0, a negative MAX, or NULL (empty table or only nulls)
    // gives 1.
    qint64 next = 1;
    if (!rows->isEmpty() && !rows->rows.first().isEmpty()) {
        const QVariant v = rows->rows.first().first();
        if (!v.isNull()) {
            const qint64 max = toInteger(v);
            if (max >= 1 && max < std::numeric_limits<qint64>::max())
                next = max + 1;
        }
    }
    auto database = databaseKey(m_connection);
    if (!database)
        return database.error();
    // Names are upper-cased so "mags" and "MAGS" share one counter.
    const QString key
        = *database + QLatin1Char('|') + table.toUpper() + QLatin1Char('|') + column.toUpper();
    {
        // Example: the table's MAX is 57 but 60 was handed out earlier in this process, so next
        // becomes 61; 61 is stored before the lock is released, so a concurrent caller gets 62.
        QMutexLocker lock(&g_maxIdMutex);
        const auto it = g_maxIdHandedOut.constFind(key);
        if (it != g_maxIdHandedOut.constEnd() && next <= *it)
            next = *it + 1;
        g_maxIdHandedOut.insert(key, next);
    }
    // On a cluster the number is claimed on the cluster's counter row (not
    // under the mutex: the claim may wait for another writer of this process).
    auto claimed = m_connection.dialect().claimNumber(
        table.toUpper() + QLatin1Char('.') + column.toUpper(), next);
    if (!claimed)
        return claimed.error();
    // When the dialect's claim returns another number, the map is raised to it if it is higher, so
    // later calls start above it; a lower claimed number leaves the map as it is.
    if (*claimed != next) {
        QMutexLocker lock(&g_maxIdMutex);
        if (*claimed > g_maxIdHandedOut.value(key))
            g_maxIdHandedOut.insert(key, *claimed);
    }
    return *claimed;
}

Status StructureOps::InsertMags(const QString &description,
                                const QString &path,
                                int level,
                                const QString &fullDescription)
{
    // Path and both texts are checked before any statement, so a refused value writes nothing.
    if (Status st = checkNewPath(path, kOfJournal); !st)
        return st;
    if (Status st
        = checkText(description, QStringLiteral(u"Название журнала"), columnsize::kMagsDescription);
        !st)
        return st;
    if (Status st = checkText(fullDescription,
                              QStringLiteral(u"Полное название журнала"),
                              columnsize::kMagsFullDescription);
        !st)
        return st;
    if (Status st = m_connection.exec(
            QStringLiteral(
                "INSERT INTO Mags (Description,FullPath,FULLDESCRIPTION) VALUES (?, ?, ?) "),
            {nullIfEmpty(description), nullIfEmpty(path), nullIfEmpty(fullDescription)});
        !st)
        return st;
    // Only a top-level journal gets the OBJECT binding; if this insert fails, the MAGS row already
    // inserted stays and refreshConforms is not called.
    if (level == 0) {
        if (Status st = m_connection.exec(
                QStringLiteral(
                    "INSERT INTO Conforms (FULLPATH,FIELDNAME,RUSNAME,REFNAME,PERMISSIONS) "
                    "VALUES (?, ?, ?, ?, null) "),
                {path,
                 QStringLiteral("OBJECT"),
                 QStringLiteral(u"Объект"),
                 QStringLiteral(u"Equipment (Оборудование)")});
            !st)
            return st;
        m_hooks->refreshConforms();
    }
    return {};
}

Status
StructureOps::UpdateMags(const QString &path, const QString &description, const QString &extTable)
{
    // An empty extTable skips the name check and binds NULL, which unbinds the journal's extension
    // table.
    if (Status st
        = checkText(description, QStringLiteral(u"Название журнала"), columnsize::kMagsDescription);
        !st)
        return st;
    if (!extTable.isEmpty()) {
        if (Status st = checkName(extTable, kExtTableName, columnsize::kExtTable); !st)
            return st;
    }
    return m_connection.exec(
        QStringLiteral("UPDATE mags SET Description=?, ExtTable=? Where (fullpath=?)"),
        {nullIfEmpty(description), nullIfEmpty(extTable), nullIfEmpty(path)});
}

Status StructureOps::CascadingDelete(const QString &path, const QString &extTable)
{
    // The path must end with the separator, since the same path builds the prefix pattern that
    // selects the subtree.
    if (Status st = checkSubtreePath(path, kOfJournal); !st)
        return st;
    if (!extTable.isEmpty()) {
        if (Status st = checkName(extTable, kExtTableName); !st)
            return st;
    }
    const QString pattern = likePrefixPattern(path);
    // History rows are found through the records' recid, so they must go before the coretable rows
    // that the subquery reads.
    if (Status st = m_connection.exec(
            QStringLiteral("DELETE FROM history WHERE recid IN\n"
                           "( SELECT recid  FROM coretable WHERE fullpath like ? ESCAPE '!' )"),
            {pattern});
        !st)
        return st;
    if (Status st = m_connection.exec(
            QStringLiteral("DELETE FROM coretable WHERE fullpath LIKE ? ESCAPE '!'"), {pattern});
        !st)
        return st;
    // Only the family's own CONFORMS rows (exact path) are deleted; refreshConforms follows at
    // once, even when no extension table is given.
    if (Status st
        = m_connection.exec(QStringLiteral("DELETE FROM conforms WHERE fullpath = ?"), {path});
        !st)
        return st;
    m_hooks->refreshConforms();
    if (!extTable.isEmpty()) {
        auto exists = m_connection.tableExists(extTable);
        if (!exists)
            return exists.error();
        // A table shared with a journal outside the subtree stays: dropping it
        // would take that family's records with it.
        auto users = m_connection.select(
            QStringLiteral("SELECT FULLPATH FROM mags WHERE UPPER(EXTTABLE) = UPPER(?)"),
            {extTable});
        if (!users)
            return users.error();
        bool sharedElsewhere = false;
        // Any binding row whose trimmed path does not begin with the subtree path (case-sensitive)
        // keeps the table; rows inside the subtree begin with the path and do not count.
        for (const QVariantList &r : std::as_const(users->rows)) {
            if (!r.value(0).toString().trimmed().startsWith(path))
                sharedElsewhere = true;
        }
        // A table that does not exist is no error here; the drop is simply skipped.
        if (*exists && !sharedElsewhere) {
            if (Status st = m_connection.exec(QStringLiteral("DROP TABLE ")
                                              + m_connection.quoteIdentifier(extTable));
                !st)
                return st;
        }
    }
    // MAGS rows go last, so a failure in any earlier step leaves the journals listed.
    return m_connection.exec(QStringLiteral("DELETE FROM mags WHERE fullpath LIKE ? ESCAPE '!'"),
                             {pattern});
}

Result<QByteArray> StructureOps::JournalSign(const QString &path)
{
    auto rows
        = m_connection.select(QStringLiteral("select SIGN from MAGS where FULLPATH=?"), {path});
    if (!rows)
        return rows.error();
    // No row, or a row without columns, gives an empty array, the same answer as a NULL SIGN.
    if (rows->isEmpty() || rows->rows.first().isEmpty())
        return QByteArray();
    return rows->rows.first().first().toByteArray();
}

Status StructureOps::setJournalSign(const QString &path, const QByteArray &bytes)
{
    // An empty array is stored as NULL, so JournalSign reads back empty either way.
    return m_connection.exec(QStringLiteral("UPDATE MAGS SET SIGN=? WHERE FULLPATH=?"),
                             {bytes.isEmpty() ? QVariant() : QVariant(bytes), path});
}

// --- Extension tables and fields ---

bool StructureOps::UTExist(const QString &table)
{
    // Names that checkName refuses give false without a statement being sent.
    if (table.isEmpty() || !checkName(table, kTableName))
        return false;
    // The probe needs no rows: any error, such as a missing table or a missing RECID column, turns
    // into false.
    return m_connection
        .select(QStringLiteral("Select RECID from ") + m_connection.quoteIdentifier(table)
                + QStringLiteral(" where RECID=0"))
        .ok();
}

Status StructureOps::CreateUT(const QString &table)
{
    if (Status st = checkName(table, kExtTableName, columnsize::kExtTable); !st)
        return st;
    // The table starts with RecID only; further columns are added through AlterUT.
    return m_connection.exec(QStringLiteral("CREATE TABLE ") + m_connection.quoteIdentifier(table)
                             + QStringLiteral(" (RecID   INTEGER)"));
}

Result<Rows> StructureOps::OpenTable(const QString &table)
{
    if (Status st = checkName(table, kTableName); !st)
        return st.error();
    // Used for the column list of the result; the RECID condition keeps rows out.
    return m_connection.select(QStringLiteral("SELECT * from ")
                               + m_connection.quoteIdentifier(table)
                               + QStringLiteral(" where recid=0"));
}

Status
StructureOps::AlterUT(const TableAlteration &alteration, const QString &field, const QString &path)
{
    if (Status st = checkName(alteration.table, kTableName); !st)
        return st;
    QString clause;
    // An added column has a length limit and a checked type; a dropped one only needs a valid
    // name.
    if (alteration.kind == TableAlteration::Kind::AddColumn) {
        if (Status st = checkName(alteration.column, kFieldName, columnsize::kFieldName); !st)
            return st;
        if (!isValidColumnType(alteration.type))
            return makeError(QStringLiteral(u"Недопустимый тип поля: \"%1\"").arg(alteration.type));
        clause = QStringLiteral(" ADD ") + m_connection.quoteIdentifier(alteration.column)
                 + QLatin1Char(' ') + alteration.type + QLatin1Char(' ');
    } else {
        if (Status st = checkName(alteration.column, kFieldName); !st)
            return st;
        clause = QStringLiteral(" DROP COLUMN ") + m_connection.quoteIdentifier(alteration.column);
    }
    if (Status st = m_connection.exec(QStringLiteral("ALTER TABLE ")
                                      + m_connection.quoteIdentifier(alteration.table) + clause);
        !st)
        return st;
    // The CONFORMS row is deleted only after the ALTER succeeded; refreshConforms runs even when
    // no path is given.
    if (!path.isEmpty()) {
        if (Status st = m_connection.exec(
                QStringLiteral("Delete from Conforms Where FullPath=? and FieldName=?"),
                {path, field});
            !st)
            return st;
    }
    m_hooks->refreshConforms();
    return {};
}

Result<bool> StructureOps::UTUnbound(const QString &table)
{
    // An empty name answers false, so the page never offers to delete a nameless table.
    if (table.isEmpty())
        return false;
    auto rows = m_connection.select(
        QStringLiteral("Select * from  mags where UPPER(ExtTable)=UPPER(?)"), {table});
    if (!rows)
        return rows.error();
    return rows->isEmpty();
}

Status StructureOps::DeleteUT(const QString &table)
{
    // OpenTable checks the name and yields the columns; if the table cannot be read, nothing is
    // deleted.
    auto columns = OpenTable(table);
    if (!columns)
        return columns.error();

    // The columns of the other families' extension tables, by top-level path:
    // their properties of a field of the same name are theirs to keep.
    auto bound = m_connection.select(
        QStringLiteral("SELECT FULLPATH, EXTTABLE FROM mags WHERE EXTTABLE IS NOT NULL"));
    if (!bound)
        return bound.error();
    // columnsOfTable caches the upper-cased columns of each other extension table so a shared
    // table is opened once; rootsByColumn maps a column name to the top-level paths of the
    // families whose own table has it.
    QHash<QString, QSet<QString>> columnsOfTable;
    QHash<QString, QSet<QString>> rootsByColumn;
    for (const QVariantList &r : std::as_const(bound->rows)) {
        const QString path = r.value(0).toString().trimmed();
        const QString other = r.value(1).toString().trimmed();
        // Only top-level rows (RootPath(path) == path) and tables other than the one being deleted
        // are counted.
        if (other.isEmpty() || other.compare(table, Qt::CaseInsensitive) == 0
            || RootPath(path) != path)
            continue;
        const QString key = other.toUpper();
        if (!columnsOfTable.contains(key)) {
            QSet<QString> names;
            // An extension table that cannot be read gives an empty set: it protects no columns
            // instead of stopping the delete.
            if (auto cols = OpenTable(other)) {
                for (const Column &col : std::as_const(cols->columns))
                    names.insert(col.name.toUpper());
            }
            columnsOfTable.insert(key, names);
        }
        for (const QString &name : columnsOfTable.value(key))
            rootsByColumn[name].insert(path);
    }

    for (const Column &col : std::as_const(columns->columns)) {
        if (isCoreColumn(col.name))
            continue;
        // Example: if no other family has a NOTE column, every CONFORMS row named NOTE goes; if
        // the family at root R2 has one, rows under R2 stay and the others are deleted path by
        // path.
        const QSet<QString> spared = rootsByColumn.value(col.name.toUpper());
        if (spared.isEmpty()) {
            if (Status st = m_connection.exec(
                    QStringLiteral("Delete from conforms where FieldName=?"), {col.name});
                !st)
                return st;
            continue;
        }
        auto paths = m_connection.select(
            QStringLiteral("SELECT DISTINCT FULLPATH FROM conforms WHERE FieldName=?"), {col.name});
        if (!paths)
            return paths.error();
        for (const QVariantList &r : std::as_const(paths->rows)) {
            const QVariant p = r.value(0);
            if (spared.contains(RootPath(p.toString().trimmed())))
                continue;
            // A NULL FULLPATH never matches "=?", so those rows need IS NULL.
            const QString where
                = p.isNull() ? QStringLiteral("FullPath IS NULL") : QStringLiteral("FullPath=?");
            QVariantList params {col.name};
            if (!p.isNull())
                params << p;
            if (Status st = m_connection.exec(
                    QStringLiteral("Delete from conforms where FieldName=? and ") + where, params);
                !st)
                return st;
        }
    }
    // The table is dropped after the CONFORMS cleanup; refreshConforms runs only when every step
    // succeeded.
    if (Status st
        = m_connection.exec(QStringLiteral("DROP TABLE ") + m_connection.quoteIdentifier(table));
        !st)
        return st;
    m_hooks->refreshConforms();
    return {};
}

Status StructureOps::DeleteConforms(const QString &rootPath, const QString &field)
{
    // The refresh runs before the Status is returned, whether the delete succeeded or not.
    const Status st = m_connection.exec(
        QStringLiteral("delete from Conforms  where FULLPATH=? and FIELDNAME=?"),
        {rootPath, field});
    m_hooks->refreshConforms();
    return st;
}

// --- References ---

Status StructureOps::AddReference(const QString &table, const QString &name)
{
    const QString failed = QStringLiteral(u"Невозможно добавить справочник");
    // Either validation failure gets the same "failed" heading followed by its reason, and returns
    // before any hook runs.
    Status valid = checkName(table, kRefTableName, columnsize::kReferenceTable);
    if (valid)
        valid = checkText(name, QStringLiteral(u"Название справочника"), columnsize::kRefName);
    if (!valid)
        return makeError(failed, valid.error().message);
    Status st
        = m_connection.exec(QStringLiteral("CREATE TABLE ") + m_connection.quoteIdentifier(table)
                            + QStringLiteral(" (aCode INTEGER, aValue Char(50))"));
    // The REFS row is inserted only when the table was created; referenceAdded then runs whether
    // the statements succeeded or not.
    if (st)
        st = m_connection.exec(
            QStringLiteral("INSERT INTO Refs (ReferenceTable, Name) VALUES (?, ?)"),
            {table, nullIfEmpty(name)});
    m_hooks->referenceAdded(table);
    if (!st)
        return makeError(failed, st.error().text());
    return {};
}

Status StructureOps::DeleteReference(const QString &table)
{
    if (Status st = checkName(table, kRefTableName); !st)
        return st;
    // The data module's query on the reference is closed before the table is dropped.
    m_hooks->closeReferenceQuery();
    Status st
        = m_connection.exec(QStringLiteral("DROP TABLE ") + m_connection.quoteIdentifier(table));
    if (st) {
        // Bindings are stored as "T (name)", so the pattern "T (" + "%" matches every binding to
        // T, whatever the name; table REF_1 gives "REF!_1 (%".
        st = m_connection.exec(
            QStringLiteral("UPDATE Conforms SET RefName=NULL WHERE RefName like  ? ESCAPE '!'"),
            {likePrefixPattern(table + QStringLiteral(" ("))});
        if (st)
            m_hooks->refreshConforms();
    }
    // The REFS row is deleted only when the drop and the unbinding both succeeded.
    if (st)
        st = m_connection.exec(QStringLiteral("Delete from Refs WHERE ReferenceTable=?"), {table});
    // A failure is logged in the lcJadmin category and returned; referenceRemoved and refreshRefs
    // run in any case.
    if (!st)
        qCDebug(lcJadmin) << "DeleteReference:" << st.error().text();
    m_hooks->referenceRemoved(table);
    m_hooks->refreshRefs();
    return st;
}

Status StructureOps::UpdateConforms(const QString &table, const QString &newName)
{
    if (Status st = checkName(table, kRefTableName); !st)
        return st;
    // Example: table "Units" and name "Kg" give "Units (Kg)"; the whole binding is checked against
    // the RefName column, which also checks the new name's characters.
    const QString binding = table + QStringLiteral(" (") + newName + QLatin1Char(')');
    if (Status st
        = checkText(binding, QStringLiteral(u"Привязка к справочнику"), columnsize::kRefName);
        !st)
        return st;
    // Rows bound to the table under any old name are rewritten; refreshConforms runs even when the
    // statement fails.
    const Status st = m_connection.exec(
        QStringLiteral("UPDATE Conforms SET RefName=?  WHERE RefName like  ? ESCAPE '!'"),
        {binding, likePrefixPattern(table + QStringLiteral(" ("))});
    if (!st)
        qCDebug(lcJadmin) << "UpdateConforms:" << st.error().text();
    m_hooks->refreshConforms();
    return st;
}

Result<Rows> StructureOps::OpenRefQuery(const QString &table)
{
    if (Status st = checkName(table, kRefTableName); !st)
        return st.error();
    // Reads every row, unlike OpenTable, which is used for columns only.
    return m_connection.select(QStringLiteral("Select * from ")
                               + m_connection.quoteIdentifier(table));
}

// --- Equipment ---

Status checkEquipmentRow(const EquipmentRow &row)
{
    // Checks run in the order path, description, full description, code, user groups; the first
    // failure is returned.
    if (Status st = checkNewPath(row.FullPath, kOfObject); !st)
        return st;
    if (Status st = checkText(row.Description,
                              QStringLiteral(u"Наименование объекта"),
                              columnsize::kEquipmentDescription);
        !st)
        return st;
    if (Status st = checkText(row.FullDescription,
                              QStringLiteral(u"Полное наименование объекта"),
                              columnsize::kEquipmentFullDescription);
        !st)
        return st;
    if (Status st = checkText(row.Code, QStringLiteral(u"Код объекта"), columnsize::kEquipmentCode);
        !st)
        return st;
    return checkText(row.Usergroups, QStringLiteral(u"Группы пользователей"), -1);
}

Status StructureOps::AddEquipment(const QString &description,
                                  const QString &path,
                                  const QString &code,
                                  const QString &fullDescription)
{
    // The aggregate follows EquipmentRow's field order (FullPath, FullDescription, Description,
    // Code, Usergroups); USERGROUPS is not in the insert, so the dataset row gets an empty value.
    const EquipmentRow row {path, fullDescription, description, code, QString()};
    if (Status st = checkEquipmentRow(row); !st)
        return st;
    // The dataset follows the table: a failed insert leaves no row behind.
    if (Status st = m_connection.exec(
            QStringLiteral("INSERT INTO Equipment (Description,FullPath,FullDescription,Code) "
                           "VALUES (?, ?, ?, ?) "),
            {nullIfEmpty(description),
             nullIfEmpty(path),
             nullIfEmpty(fullDescription),
             nullIfEmpty(code)});
        !st)
        return st;
    m_hooks->equipmentAdded(row);
    return {};
}

Status StructureOps::UpdateEquipment(const QString &oldPath,
                                     const QString &newPath,
                                     const QString &userGroups,
                                     const QString &code,
                                     const QString &description,
                                     const QString &fullDescription)
{
    const EquipmentRow row {newPath, fullDescription, description, code, userGroups};
    if (Status st = checkEquipmentRow(row); !st)
        return st;
    // An empty oldPath binds NULL, which "=" never matches, so no row changes.
    if (Status st = m_connection.exec(
            QStringLiteral("UPDATE Equipment SET FullPath=?, FullDescription=?, Description=?, "
                           "Code=?,Usergroups=? Where (fullpath =?)"),
            {nullIfEmpty(newPath),
             nullIfEmpty(fullDescription),
             nullIfEmpty(description),
             nullIfEmpty(code),
             nullIfEmpty(userGroups),
             nullIfEmpty(oldPath)});
        !st)
        return st;
    // The hook gets oldPath because the dataset row is found by its path before the change.
    m_hooks->equipmentUpdated(oldPath, row);
    return {};
}

Status StructureOps::DeleteEquipment(const QString &path)
{
    if (Status st = checkSubtreePath(path, kOfObject); !st)
        return st;
    // Deletes the node and every node below it through the prefix pattern; the hook gets the same
    // path.
    if (Status st = m_connection.exec(
            QStringLiteral("DELETE FROM equipment WHERE fullpath LIKE ? ESCAPE '!'"),
            {likePrefixPattern(path)});
        !st)
        return st;
    m_hooks->equipmentRemoved(path);
    return {};
}

// --- Forms and numbering ---

Result<Rows> StructureOps::OpenUFormQuery(const QString &path, int kind)
{
    // SeqID=1 picks the first chunk of each stored item of this kind.
    return m_connection.select(
        QStringLiteral("Select * from UserForms where Fullpath=? and SeqID=1 and rType=?"),
        {path, kind});
}

Status StructureOps::SetNextNumber(const QString &rootPath, const QString &field, qint64 number)
{
    // Only an existing NEXTNUMS row is updated; no row is inserted, and an empty rootPath or field
    // binds NULL, which matches nothing.
    return m_connection.exec(
        QStringLiteral("update NEXTNUMS set NEXTNUM=? where FullPath=? and FieldName=?"),
        {number, nullIfEmpty(rootPath), nullIfEmpty(field)});
}
