/*
 * Reads and writes journal records. OpenUserQuery builds one statement that joins CORETABLE with
 * the family's extension table and opens it once without rows to learn and retype the fields. It
 * then adds looked-up text fields, whose values are cached once and filled per row by a
 * calculation hook. BeforeInsert appends an unsaved row, and UsrModify writes it in one
 * withNumberLock call: UsrInsert for a new record's numbers, writeRecord to copy fields through
 * UpdateTables into fresh CORETABLE and extension rows, then InsertHistory. The HistoryMark of
 * that history row lets a lost commit be checked, while m_newRecord and m_stateChangePending carry
 * state from a failed save to the next one.
 */
#include "core/records/records.h"

#include "core/common/log.h"
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/schema.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "core/sql/numberlock.h"
#include "core/sql/sqldialect.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <memory>

namespace {

/// Whether the history row of a save (its number, record, kind and time) is
/// in the database: asked after the connection was lost during the commit.
Result<bool>
historyRowKept(Connection &c, qint64 idx, qint64 recId, int kind, const QDateTime &when)
{
    // DATECREATE is matched exactly; InsertHistory cuts it to whole seconds, so the stored value
    // and `when` compare equal.
    auto rows = c.select(QStringLiteral("SELECT COUNT(*) FROM HISTORY WHERE IDX=? AND RECID=? AND "
                                        "KIND=? AND DATECREATE=?"),
                         {idx, recId, kind, when});
    if (!rows)
        return rows.error();
    // An empty result set counts as not kept, as does a count of 0.
    return !rows->isEmpty() && rows->rows.first().first().toInt() > 0;
}

void debugLine(const QString &line)
{
    // noquote keeps SQL error texts and field names in the log without added quotes.
    qCDebug(lcJadmin).noquote() << line;
}

QVariant nullIfEmpty(const QString &value)
{
    // Empty text is written as SQL NULL, so an empty journal path or comment is stored as NULL
    // rather than as an empty string.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

Status checkTableName(const QString &table)
{
    // Every table name that is later quoted into a statement passes here first; an empty name is
    // refused as well as one IsValidIdentifier rejects.
    if (table.isEmpty() || !IsValidIdentifier(table))
        return makeError(QStringLiteral(u"Недопустимое имя таблицы: \"%1\"").arg(table));
    return {};
}

/// The columns of a table declared as date or time, upper case, where the
/// server hands them over as text; empty elsewhere.
Result<QSet<QString>> textDateTimeColumns(Connection &c, const QString &table)
{
    QSet<QString> out;
    // Dialects that do not report dates as text need no retyping, so the catalog is not read at
    // all.
    if (!c.dialect().datesAsText())
        return out;
    auto columns = c.dialect().columns(table);
    if (!columns)
        return columns.error();
    for (const CatalogColumn &col : std::as_const(*columns)) {
        // Only the date, time and date-time classes are collected; every other declared type is
        // ignored.
        switch (SqlDialect::classify(col.declaredType)) {
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            // Stored trimmed and upper case, the form in which markDateTimes looks the fields up.
            out.insert(col.name.trimmed().toUpper());
            break;
        default:
            break;
        }
    }
    return out;
}

/// Makes the text fields named in `columns` date-time fields; Dataset
/// converts their values from then on.
void markDateTimes(Dataset &dataset, const QSet<QString> &columns)
{
    for (const QString &name : columns) {
        DatasetField *f = dataset.field(name);
        // Calculated fields and fields that already have another type are left alone; only stored
        // text fields become date-times.
        if (f && !f->calculated && f->type.id() == QMetaType::QString)
            f->type = QMetaType(QMetaType::QDateTime);
    }
}

/// The key of a lookup cache: numbers by their integral value where they
/// have one, so 5, 5.0 and "5" find the same entry.
QString lookupKey(const QVariant &v)
{
    const int t = v.typeId();
    // Example: 5.0 is integral and gives "5", the same key as the integer 5 and the text "5"; 5.5
    // fails the round-trip test and falls through to toString.
    if (t == QMetaType::Double || t == QMetaType::Float) {
        const double d = v.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
    }
    return v.toString();
}

struct LookupValues
{
    // The text of each key, under its lookupKey, read by the calculation hook.
    QHash<QString, QVariant> byKey;
    /// Key and text of each key, in the source's order.
    QList<std::pair<QVariant, QString>> items;
};

struct LookupField
{
    // The looked-up field's own name; keyField is the record field that holds the key, and values
    // is the byKey cache of its source.
    QString name;
    QString keyField;
    QHash<QString, QVariant> values;
};

/// The values of `resultField` by `keyField` over the rows of `source` (its
/// filter applies; the first row of a key wins). A closed source is opened
/// for the reading and closed again.
Result<LookupValues>
lookupValues(Dataset &source, const QString &keyField, const QString &resultField)
{
    // Remembered so that the source is left open or closed, as it was found.
    const bool wasOpen = source.isOpen();
    if (!wasOpen) {
        if (Status st = source.open(); !st)
            return st.error();
    }
    LookupValues out;
    const int k = source.fieldIndex(keyField);
    const int v = source.fieldIndex(resultField);
    // A key or result field that the source lacks gives empty values rather than an error, so the
    // looked-up field stays null.
    if (k >= 0 && v >= 0) {
        for (int r = 0; r < source.recordCount(); ++r) {
            const QVariant key = source.value(r, k);
            // Null keys are skipped and a repeated key keeps its first text, so items holds one
            // entry per distinct key.
            if (key.isNull() || out.byKey.contains(lookupKey(key)))
                continue;
            const QVariant text = source.value(r, v);
            out.byKey.insert(lookupKey(key), text);
            // The list text is trimmed, while the hash keeps the raw value that the hook writes
            // into the field.
            out.items.append({key, text.toString().trimmed()});
        }
    }
    if (!wasOpen)
        source.close();
    return out;
}

// Field names as GRQuery and the write datasets use them.
const QString kRecId = QStringLiteral("RECID");
const QString kState = QStringLiteral("STATE");

/// The stored values of the current row of a dataset (calculated and
/// looked-up fields aside), to put back after a save that did not happen.
struct RowValues
{
    QList<QPair<QString, QVariant>> values;

    static RowValues of(const Dataset &d)
    {
        RowValues out;
        for (const DatasetField &f : d.fields()) {
            // Calculated and looked-up fields are skipped because the hook recomputes them from
            // the stored ones.
            if (!f.calculated && !f.isLookup())
                out.values.append({f.name, d.value(f.name)});
        }
        return out;
    }

    /// Puts the values back; `post`: into the row, else into the edit
    /// buffer (the row then has unsaved changes, as before a save).
    Status restore(Dataset &d, bool post = true) const
    {
        // edit opens the row for change; each saved value is then assigned over whatever a failed
        // attempt left in it.
        if (Status st = d.edit(); !st)
            return st;
        for (const auto &[name, value] : values) {
            if (Status st = d.assign(name, value); !st)
                return st;
        }
        // Without post the values stay in the edit buffer, so the row still counts as modified and
        // the next save runs again.
        return post ? d.post() : Status();
    }
};

/// The columns of a table as the driver reports them (no rows are read).
Result<QList<Column>> tableColumns(Connection &c, const QString &table)
{
    // The rows this returns are not used; only the column list of the result is read.
    auto rows = c.select(QStringLiteral("Select * from ") + c.quoteIdentifier(table)
                         + QStringLiteral(" where RECID=0"));
    if (!rows)
        return rows.error();
    return rows->columns;
}

/// The quoted names of the columns other than RecID, each followed by a
/// comma but the last, which is followed by a blank; empty for none.
QString selectList(const Connection &c, const QList<Column> &columns)
{
    QStringList names;
    for (const Column &col : columns) {
        const QString name = col.name.trimmed();
        // RecID is left out because the callers select it themselves as coretable.RecID; toUpper
        // makes the test case-insensitive.
        if (name.toUpper() != kRecId)
            names << c.quoteIdentifier(name);
    }
    if (names.isEmpty())
        return QString();
    // Example: for columns RECID, NUM and OBJECT the result is the two quoted names joined by ", "
    // with one blank after the last.
    return names.join(QStringLiteral(", ")) + QLatin1Char(' ');
}

/// True when one of the columns holds long values (TEXT, BLOB): longer than
/// 255 characters of up to four bytes, or of unknown length.
bool hasLongValues(const QList<Column> &columns)
{
    for (const Column &col : columns) {
        const int id = col.type.id();
        // 255 characters at four bytes each is 1020, so a text column of size 1021 or more, or of
        // size below 0 (unknown), counts as long; byte arrays always do.
        if (id == QMetaType::QByteArray
            || (id == QMetaType::QString && (col.size < 0 || col.size > 1020)))
            return true;
    }
    return false;
}

} // namespace

RecordJournal RecordJournal::of(const TInfo &info)
{
    // The info's FullPath and ExtTable become path and extTable.
    return {info.FullPath, info.ExtTable};
}

QString historyKindText(int kind)
{
    switch (kind) {
    case historykind::kCreated:
        return QStringLiteral(u"Создана");
    case historykind::kChanged:
        return QStringLiteral(u"Изменена");
    case historykind::kLocked:
        return QStringLiteral(u"Заблокирована");
    case historykind::kSigned:
        return QStringLiteral(u"Подписана");
    case historykind::kRevoked:
        return QStringLiteral(u"Подпись отозвана");
    default:
        return QStringLiteral("???");
    }
}

JournalRecords::JournalRecords(RecordSources sources)
    : m_src(std::move(sources))
{
    // The history dataset gets its calculated fields and hook once, here, before openHistory first
    // runs.
    setupHistoryQuery();
}

Result<QString> JournalRecords::ColumnList(const QString &table)
{
    // The name is checked before tableColumns quotes it into a statement.
    if (Status st = checkTableName(table); !st)
        return st.error();
    auto columns = tableColumns(*m_src.connection, table);
    if (!columns)
        return columns.error();
    return selectList(*m_src.connection, *columns);
}

Status JournalRecords::OpenUserQuery(const RecordJournal &node, const UserQueryOptions &options)
{
    Dataset &gr = *m_src.records;
    Connection &c = *m_src.connection;
    // Fields and statement are cleared first, so an early return leaves GRQuery without a query
    // rather than with the previous journal's one.
    gr.clearFields();
    gr.setSql(QString());

    if (node.path.isEmpty())
        return makeError(QStringLiteral(u"Не выбран журнал"));
    // An extension table name, when given, must be a valid identifier; an empty one gives a
    // CORETABLE-only query.
    const QString x = node.extTable.trimmed();
    if (!x.isEmpty()) {
        if (Status st = checkTableName(x); !st)
            return st;
    }
    // The core select list ends with a blank, so the extension list or the line break can follow
    // it directly.
    auto core = ColumnList(QStringLiteral("coretable"));
    if (!core)
        return core.error();
    QString base;
    if (!x.isEmpty()) {
        // One read of the extension table's columns serves the select list
        // and the choice of join.
        auto extColumns = tableColumns(c, x);
        if (!extColumns)
            return extColumns.error();
        const QString ext = selectList(c, *extColumns);
        // The extension list gets its leading comma only when the table has columns besides RecID,
        // so a RecID-only extension table adds no columns.
        const QString extList = ext.isEmpty() ? QString() : QStringLiteral(", ") + ext;
        const QString qx = c.quoteIdentifier(x);
        // Neither table has an index on RecID: the dialect names the
        // extension table so that the server reads it once for the join.
        base = QStringLiteral("select coretable.RecID as RECID,") + *core + extList
               + QStringLiteral("\r\n") + QStringLiteral("from coretable LEFT JOIN ")
               + c.dialect().unindexedJoinTable(qx, hasLongValues(*extColumns))
               + QStringLiteral(" on ") + qx + QStringLiteral(".RecID=")
               + QStringLiteral("coretable.RecID") + QStringLiteral("\r\n")
               + QStringLiteral("where (coretable.RecID>0) ");
    } else {
        // Without an extension table the query reads CORETABLE alone, with the same where clause.
        base = QStringLiteral("select coretable.RecID as RECID,") + *core + QStringLiteral("\r\n")
               + QStringLiteral("from coretable") + QStringLiteral("\r\n")
               + QStringLiteral("where (coretable.RecID>0) ");
    }

    // The field definitions, without rows.
    const QString fieldsOnly = base + QStringLiteral(" and (coretable.RECID=0)");
    // Both statements pass through the same dialect call, so the fields learned here match those
    // of the final open.
    gr.setSql(c.dialect().withDerivedTablesKept(fieldsOnly));
    if (Status st = gr.open(); !st)
        return st;
    // Closed at once: this open only creates the fields, which the retyping and lookup steps
    // change before the real open.
    gr.close();
    QStringList tables {QStringLiteral("coretable")};
    if (!x.isEmpty())
        tables << x;
    // Both tables are asked, since the extension columns land in the same dataset as the core
    // ones.
    for (const QString &t : std::as_const(tables)) {
        auto dates = textDateTimeColumns(c, t);
        if (!dates)
            return dates.error();
        markDateTimes(gr, *dates);
    }

    // With structureOnly the no-rows statement is kept and no parameters are bound.
    QString statement = fieldsOnly;
    QVariantList params;
    if (!options.structureOnly) {
        QString full
            = base + options.extraCondition + QStringLiteral(" and (fullpath like ? ESCAPE '!')");
        params = options.parameters;
        // likePrefixPattern turns the journal path into a LIKE pattern matched with '!' as escape,
        // so the journal and the journals below it are selected.
        params << likePrefixPattern(node.path);
        // The object filter is added after the path, and its pattern is bound last.
        if (!options.objectFilter.isEmpty()) {
            full += QStringLiteral(" and (coretable.object like ? ESCAPE '!')");
            params << likePrefixPattern(options.objectFilter);
        }
        QString order;
        // Example: no order and the condition " and (DATE1>=?)" give "order by CORETABLE.DATE1";
        // an empty condition gives the RecID order.
        if (!options.order.isEmpty())
            order = QStringLiteral("order by ") + options.order;
        else if (options.extraCondition.contains(QLatin1String("and (DATE1"))
                 || options.extraCondition.contains(QLatin1String("and (DATE2")))
            order = QStringLiteral("order by CORETABLE.DATE1");
        else
            order = QStringLiteral("order by CORETABLE.RecID");
        statement = full + QStringLiteral("\r\n") + order;
    }

    // Display formats and lookups are set on the fields learned above, before the final open reads
    // any rows.
    AddFields(gr);
    // RootPath of the node picks the family whose CONFORMS rows define the lookups.
    if (Status st = AddLookUpFields(RootPath(node.path), gr); !st)
        return st;
    gr.setSql(c.dialect().withDerivedTablesKept(statement), params);
    return gr.open();
}

void JournalRecords::AddFields(Dataset &dataset)
{
    // One format for every date-time field, so no field depends on the machine's locale.
    const QString format = QString::fromUtf16(kDateTimeFormat);
    // Names are collected first, and each field is looked up again by its name while it is
    // changed.
    QStringList names;
    for (const DatasetField &f : dataset.fields())
        names << f.name;
    for (const QString &name : std::as_const(names)) {
        DatasetField *f = dataset.field(name);
        if (f && f->type.id() == QMetaType::QDateTime)
            f->displayFormat = format;
    }
}

Status JournalRecords::AddLookUpFields(const QString &rootPath, Dataset &dataset)
{
    // Shared with the calculation hook, which outlives this call; each successful add appends one
    // entry.
    auto lookups = std::make_shared<QList<LookupField>>();
    // Upper-case names added in this call, so two CONFORMS rows for one field add its lookup only
    // once.
    QSet<QString> taken;
    auto add = [&](const QString &name,
                   const QString &keyField,
                   Dataset *source,
                   const QString &sourceKey,
                   const QString &result) -> Status {
        // A missing source, or a name that is already there, ends with success and no field, so
        // every lookup is optional.
        if (!source || dataset.hasField(name) || taken.contains(name.toUpper()))
            return {};
        auto values = lookupValues(*source, sourceKey, result);
        if (!values)
            return values.error();
        // The looked-up field is calculated text of size 150; lookupKeyField ties it to the record
        // field that holds the key.
        DatasetField f = DatasetField::of(name, QMetaType::QString, 150);
        f.lookupKeyField = keyField;
        // The items are moved into the lambda, so the list offers the values as read now, even if
        // the source changes later.
        f.lookupList = [items = std::move(values->items)] { return items; };
        dataset.addCalculatedField(f);
        taken.insert(name.toUpper());
        lookups->append(LookupField {name, keyField, std::move(values->byKey)});
        return {};
    };

    const QString fullPath = QStringLiteral("FullPath");
    // FULLDESCRIPTION and DESCRIPTION are both keyed by the record's FullPath on the journals
    // dataset.
    if (Status st = add(QStringLiteral("FULLDESCRIPTION"),
                        fullPath,
                        m_src.journals,
                        fullPath,
                        QStringLiteral("FULLDESCRIPTION"));
        !st)
        return st;
    if (Status st = add(QStringLiteral("DESCRIPTION"),
                        fullPath,
                        m_src.journals,
                        fullPath,
                        QStringLiteral("DESCRIPTION"));
        !st)
        return st;

    Dataset &conforms = *m_src.conforms;
    // CONFORMS is opened only when it is closed; the filter then keeps rows whose trimmed FULLPATH
    // equals rootPath exactly.
    if (!conforms.isOpen()) {
        if (Status st = conforms.open(); !st)
            return st;
    }
    conforms.setFilter([rootPath](const Dataset &d, int row) {
        return d.sourceValue(row, QStringLiteral("FULLPATH")).toString().trimmed() == rootPath;
    });
    const int fieldCol = conforms.fieldIndex(QStringLiteral("FIELDNAME"));
    const int rusCol = conforms.fieldIndex(QStringLiteral("RUSNAME"));
    const int refCol = conforms.fieldIndex(QStringLiteral("REFNAME"));
    // For each row of the family: a RUSNAME sets the field's label, and a REFNAME chooses the
    // lookup source.
    for (int r = 0; r < conforms.recordCount(); ++r) {
        const QString field = conforms.value(r, fieldCol).toString().trimmed();
        // Rows that name a field the dataset lacks are skipped, so they cannot fail the open.
        if (field.isEmpty() || !dataset.hasField(field))
            continue;
        const QVariant rus = conforms.value(r, rusCol);
        if (!rus.isNull())
            dataset.field(field)->displayLabel = rus.toString().trimmed();
        const QString ref = conforms.value(r, refCol).toString().trimmed();
        if (ref.isEmpty())
            continue;
        // A REFNAME that contains Equipment uses the equipment dataset keyed by its FullPath, so
        // the record field is expected to hold that path.
        if (ref.contains(QLatin1String("Equipment"))) {
            Dataset *eq = (m_src.equipment ? m_src.equipment() : nullptr);
            if (Status st = add(QStringLiteral("E_") + field,
                                field,
                                eq,
                                fullPath,
                                QStringLiteral("FullDescription"));
                !st)
                return st;
            if (Status st
                = add(QStringLiteral("C_") + field, field, eq, fullPath, QStringLiteral("Code"));
                !st)
                return st;
        } else {
            // Any other REFNAME names the reference table by its first word: "Units list" selects
            // the table Units.
            const QString table = ref.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            Dataset *refDs = (m_src.reference ? m_src.reference(table) : nullptr);
            // S_ names are upper case, while E_ and C_ names keep the field's own case.
            if (Status st = add(QStringLiteral("S_") + field.toUpper(),
                                field,
                                refDs,
                                QStringLiteral("aCode"),
                                QStringLiteral("aValue"));
                !st)
                return st;
        }
    }

    // The hook runs for every row read: the fields' positions are found once
    // per set of fields, not per row.
    struct Positions
    {
        QStringList names;
        QList<std::pair<int, int>> keyAndTarget;
    };
    // Shared with the hook like the lookups, so the cached positions survive from row to row.
    auto positions = std::make_shared<Positions>();
    dataset.setCalcHook([lookups, positions](Dataset &d, int row) {
        const QList<DatasetField> &fields = d.fields();
        // The cache holds only while the names and their order match the current fields; an added,
        // removed or reordered field rebuilds it.
        bool same = positions->names.size() == fields.size();
        for (qsizetype i = 0; same && i < fields.size(); ++i)
            same = positions->names[i] == fields[i].name;
        if (!same) {
            positions->names.clear();
            for (const DatasetField &f : fields)
                positions->names << f.name;
            positions->keyAndTarget.clear();
            for (const LookupField &l : std::as_const(*lookups))
                positions->keyAndTarget.append({d.fieldIndex(l.keyField), d.fieldIndex(l.name)});
        }
        for (qsizetype i = 0; i < lookups->size(); ++i) {
            const auto [keyCol, targetCol] = positions->keyAndTarget[i];
            // A looked-up field missing from the dataset is skipped for every row.
            if (targetCol < 0)
                continue;
            // A missing key field or a null key gives null; a key that is not in the cache gives
            // the default QVariant of value(), also null.
            const QVariant key = keyCol < 0 ? QVariant() : d.sourceValueAt(row, keyCol);
            d.setCalculatedAt(row,
                              targetCol,
                              key.isNull() ? QVariant()
                                           : (*lookups)[i].values.value(lookupKey(key)));
        }
    });
    return {};
}

Status JournalRecords::BeforeInsert(const RecordJournal &current)
{
    Dataset &gr = *m_src.records;
    if (!gr.isOpen())
        return makeError(QStringLiteral(u"Записи журнала не открыты"));
    // Set before the append; UsrModify reads it to decide whether UsrInsert runs.
    m_newRecord = true;
    if (Status st = gr.append(); !st)
        return st;
    // The row is posted to memory only; nothing reaches the database until UsrModify.
    if (Status st = gr.assign(QStringLiteral("FULLPATH"), nullIfEmpty(current.path)); !st)
        return st;
    return gr.post();
}

Status JournalRecords::UsrModify(const RecordJournal &current)
{
    Dataset &gr = *m_src.records;
    // With no pending change, neither a row nor a history entry is written.
    if (!gr.isModified())
        return {};

    bool stateChanged = false;
    if (gr.hasField(kState)) {
        const QVariant before = gr.oldValue(kState);
        const QVariant after = gr.value(kState);
        // Example: null before and 3 after is a change, as is 2 to 3; 2 to 2 counts only when a
        // failed save left m_stateChangePending set.
        stateChanged = before.isNull() != after.isNull() || (!after.isNull() && before != after)
                       || m_stateChangePending;
        // The change is judged first, so a null STATE that becomes 0 here is not counted as a
        // change by itself.
        if (after.isNull()) {
            if (Status st = gr.assign(kState, 0); !st)
                return st;
        }
    }
    // Posting to memory first makes the current values the ones that RowValues captures below.
    if (Status st = gr.post(); !st)
        return st;

    const QString notSaved = QStringLiteral(u"Запись не сохранена");
    // A record without a journal path is refused before any database work starts.
    if (gr.value(QStringLiteral("FULLPATH")).isNull())
        return makeError(notSaved, QStringLiteral(u"У записи не указан журнал"));

    // One transaction for the whole record: the CORETABLE row, the extension
    // row, the history row and the numbers, or nothing. An attempt the server
    // refuses (another writer, a cluster node gone) is made again from the
    // record as it was before the save.
    const RowValues before = RowValues::of(gr);
    // Taken before any attempt, so the first try and each retry start from the same new-record
    // state.
    const bool wasNew = m_newRecord;
    HistoryMark mark;
    const auto work = [&]() -> Status {
        // Each attempt, retries included, first puts back the saved values, undoing the RECID,
        // DATECREATE and numbers that a refused attempt assigned.
        if (Status st = before.restore(gr); !st)
            return st;
        m_newRecord = wasNew;
        if (m_newRecord) {
            if (Status st = UsrInsert(current); !st)
                return st;
        }
        QStringList errors;
        if (Status st = writeRecord(current, stateChanged, errors, mark); !st)
            return st;
        // Copy errors become one error, so the attempt fails as a whole; writeRecord returns
        // success with them so they can be joined here.
        if (!errors.isEmpty())
            return makeError(errors.join(QLatin1Char('\n')));
        return {};
    };
    // Asked only when the connection was lost during the commit: the
    // history row of this save tells whether it was done.
    Connection &connection = *m_src.connection;
    const auto committed
        = [&] { return historyRowKept(connection, mark.idx, mark.recId, mark.kind, mark.when); };
    if (Status st = withNumberLock(connection, work, committed); !st) {
        // The record stays as the user left it, with its changes unsaved (a
        // new one still new, without a number), so saving again neither loses
        // nor doubles it.
        ignoreResult(before.restore(gr, false), "the values were read from this row a moment ago");
        // The attempts may have changed the flag's meaning for this row, so it is set back to its
        // value before the save.
        m_newRecord = wasNew;
        // Kept so that the next successful save still writes the state text into its history
        // comment, even if STATE then looks unchanged.
        m_stateChangePending = stateChanged;
        return makeError(notSaved, st.error().text());
    }
    // Both flags clear only after the whole locked step succeeded.
    m_newRecord = false;
    m_stateChangePending = false;
    return {};
}

Status JournalRecords::writeRecord(const RecordJournal &current,
                                   bool stateChanged,
                                   QStringList &errors,
                                   HistoryMark &mark)
{
    Dataset &gr = *m_src.records;
    Connection &c = *m_src.connection;
    const QVariant recId = gr.value(kRecId);
    // For a new record UsrInsert has already assigned RECID; a null one stops the save.
    if (recId.isNull())
        return makeError(QStringLiteral(u"У записи нет номера"));

    // Fresh single-row datasets keyed by RecID do the writing, apart from GRQuery, which holds
    // joined and looked-up columns.
    Dataset core(QStringLiteral("CoreRow"));
    core.setConnection(&c);
    core.setSql(QStringLiteral("SELECT * FROM Coretable WHERE RecID=?"), {recId});
    core.setUpdateTable(QStringLiteral("Coretable"), {kRecId});
    if (Status st = core.open(); !st)
        return st;
    // An empty result means the row was deleted after GRQuery read it.
    if (core.isEmpty())
        return makeError(QStringLiteral(u"Запись %1 не найдена в базе данных: она удалена")
                             .arg(recId.toString()));
    if (Status st = core.edit(); !st)
        return st;

    const QString x = current.extTable.trimmed();
    std::unique_ptr<Dataset> ext;
    if (!x.isEmpty()) {
        if (Status st = checkTableName(x); !st)
            return st;
        ext = std::make_unique<Dataset>(QStringLiteral("ExtRow"));
        ext->setConnection(&c);
        ext->setSql(QStringLiteral("SELECT * FROM ") + c.quoteIdentifier(x)
                        + QStringLiteral(" WHERE RECID=?"),
                    {recId});
        ext->setUpdateTable(x, {kRecId});
        if (Status st = ext->open(); !st)
            return st;
        // A record without an extension row gets one here, holding only its RecID, so the copy
        // below has a row to edit.
        if (ext->isEmpty()) {
            Status st = ext->append();
            if (st)
                st = ext->setValue(QStringLiteral("RecID"), recId);
            if (st)
                st = ext->post();
            if (!st)
                return st;
        }
        if (Status st = ext->edit(); !st)
            return st;
    }

    // Every field is copied before anything is posted, so errors are known for the whole record.
    errors << UpdateTables(core, ext.get(), gr);

    // A field that could not be copied leaves the record incomplete: nothing
    // of it is written.
    if (!errors.isEmpty())
        return {};
    // CORETABLE is posted before the extension row; either failure ends the attempt with a line
    // naming the table.
    if (Status st = core.post(); !st) {
        const QString line = QStringLiteral("CORETABLE: ") + st.error().text();
        debugLine(line);
        return makeError(line);
    }
    if (ext) {
        if (Status st = ext->post(); !st) {
            const QString line = x + QStringLiteral(": ") + st.error().text();
            debugLine(line);
            return makeError(line);
        }
    }

    // HistoryMark is filled step by step for the commit check: recId and kind here, when and idx
    // from InsertHistory.
    const qint64 id = recId.toLongLong();
    mark.recId = id;
    mark.kind = m_newRecord ? historykind::kCreated : historykind::kChanged;
    QString comment;
    // Only a change to an existing record carries a comment; the looked-up S_STATE text, when
    // present, is preferred over the raw STATE value.
    if (!m_newRecord && stateChanged)
        comment = gr.hasField(QStringLiteral("S_STATE")) ? gr.text(QStringLiteral("S_STATE"))
                                                         : gr.text(kState);
    const Result<qint64> history = InsertHistory(id, mark.kind, comment, &mark.when);
    if (!history) {
        const QString line = QStringLiteral("HISTORY: ") + history.error().text();
        debugLine(line);
        return makeError(line);
    }
    mark.idx = *history;
    return {};
}

Status JournalRecords::UsrInsert(const RecordJournal &current)
{
    Dataset &gr = *m_src.records;
    Connection &c = *m_src.connection;
    StructureOps &ops = *m_src.ops;
    // recNo below 0 means there is no current row to give the number to.
    if (!gr.isOpen() || gr.recNo() < 0)
        return makeError(QStringLiteral(u"Нет текущей записи"));
    const QString x = current.extTable.trimmed();
    if (!x.isEmpty()) {
        if (Status st = checkTableName(x); !st)
            return st;
    }
    const QString root = RootPath(current.path);

    // The new RecID, both inserts and the family's next numbers happen inside one withNumberLock
    // call, with the reads of the numbers they use.
    Status st = withNumberLock(c, [&]() -> Status {
        auto n = ops.MaxID(QStringLiteral("Coretable"), QStringLiteral("RecID"));
        if (!n)
            return n.error();
        // The CORETABLE row starts with only RecID and FullPath; writeRecord fills the rest.
        if (Status s = c.exec(QStringLiteral("INSERT INTO CoreTable (RecID,FullPath) VALUES (?,?)"),
                              {*n, nullIfEmpty(current.path)});
            !s)
            return s;
        if (!x.isEmpty()) {
            if (Status s = c.exec(QStringLiteral("INSERT INTO ") + c.quoteIdentifier(x)
                                      + QStringLiteral(" (RecID) VALUES (?)"),
                                  {*n});
                !s)
                return s;
        }
        // GRQuery's row gets RECID and DATECREATE in edit state and is posted only after the
        // locked step succeeds.
        if (Status s = gr.edit(); !s)
            return s;
        if (Status s = gr.assign(kRecId, *n); !s)
            return s;
        if (Status s = gr.assign(QStringLiteral("DATECREATE"), QDateTime::currentDateTime()); !s)
            return s;

        auto numbers
            = c.select(QStringLiteral("select * from NEXTNUMS where FULLPATH=? and NEXTNUM>0"),
                       {nullIfEmpty(root)});
        if (!numbers)
            return numbers.error();
        for (qsizetype r = 0; r < numbers->count(); ++r) {
            const qint64 next = numbers->value(r, QStringLiteral("NEXTNUM")).toLongLong();
            if (next <= 0)
                continue;
            const QString stored = numbers->text(r, QStringLiteral("FIELDNAME"));
            // Example: NEXTNUM 17 for field NUM sets NUM to 17 and stores 18 as the next number.
            if (Status s = gr.assign(stored.trimmed(), next); !s)
                return s;
            // SetNextNumber gets FIELDNAME as read, while the record field is named by the trimmed
            // text.
            if (Status s = ops.SetNextNumber(root, stored, next + 1); !s)
                return s;
        }
        return {};
    });
    if (!st)
        return st;
    // On failure the row is not posted and stays in edit state.
    return gr.post();
}

QStringList JournalRecords::UpdateTables(Dataset &core, Dataset *ext, const Dataset &record)
{
    QStringList errors;
    debugLine(QStringLiteral("UpdateTables start"));
    for (const DatasetField &f : record.fields()) {
        const QString &name = f.name;
        // Looked-up prefixes, the key and the journal descriptions are not columns of either row.
        if (name.startsWith(QLatin1String("S_")) || name.startsWith(QLatin1String("E_"))
            || name == QLatin1String("RECID") || name == QLatin1String("DESCRIPTION")
            || name == QLatin1String("FULLDESCRIPTION"))
            continue;
        // Other looked-up fields ("C_" + field) are not columns of either row.
        if (f.isLookup())
            continue;
        Status st;
        // isCoreColumn picks the target; any other name needs the extension row, and without one
        // the field becomes an error line instead of being dropped.
        if (isCoreColumn(name)) {
            st = core.setValue(name, record.value(name));
            debugLine(QStringLiteral("CORE: ") + name);
        } else {
            st = ext ? ext->setValue(name, record.value(name))
                     : Status(
                         makeError(QStringLiteral(u"У журнала нет таблицы для поля %1").arg(name)));
            debugLine(QStringLiteral("ADDON: ") + name);
        }
        // A failed field is logged and listed, and the loop goes on, so every bad field is
        // reported at once.
        if (!st) {
            const QString line = QStringLiteral("ERR: ") + st.error().text();
            debugLine(line);
            errors << line;
        }
    }
    debugLine(QStringLiteral("UpdateTables end"));
    return errors;
}

Result<qint64>
JournalRecords::InsertHistory(qint64 recId, int kind, const QString &comment, QDateTime *written)
{
    Connection &c = *m_src.connection;
    qint64 idx = 0;
    // Whole seconds: what every server keeps, so the row can be found by it.
    QDateTime now = QDateTime::currentDateTime();
    // Example: 10:15:30.742 becomes 10:15:30, which is the value written and returned in
    // `written`.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    if (written)
        *written = now;
    const Status st = withNumberLock(
        c,
        [&]() -> Status {
            // IDX comes from MaxID on History inside the lock, in the same way as RecID.
            auto n = m_src.ops->MaxID(QStringLiteral("History"), QStringLiteral("idx"));
            if (!n)
                return n.error();
            if (Status s = c.exec(QStringLiteral("INSERT INTO History (IDX,RECID,KIND,DATECREATE,"
                                                 "COMMENT,UID) VALUES (?,?,?,?,?,?)"),
                                  {*n, recId, kind, now, nullIfEmpty(comment), kCurrentUser});
                !s)
                return s;
            // idx is set only after the insert, so the commit check looks for the number that this
            // attempt wrote.
            idx = *n;
            return {};
        },
        // Asked only when the connection was lost during the commit of a history
        // row written on its own.
        [&] { return historyRowKept(c, idx, recId, kind, now); });
    if (!st)
        return st.error();
    // UsrModify stores this IDX in its HistoryMark for a later commit check.
    return idx;
}

void JournalRecords::setupHistoryQuery()
{
    Dataset &h = *m_src.history;
    // KindExplain is text of size 20, and SignCheck is an integer that the hook sets for every
    // row.
    h.addCalculatedField(DatasetField::of(QStringLiteral("KindExplain"), QMetaType::QString, 20));
    h.addCalculatedField(DatasetField::of(QStringLiteral("SignCheck"), QMetaType::Int));
    h.setCalcHook([this](Dataset &d, int row) {
        const QVariant kind = d.sourceValue(row, QStringLiteral("KIND"));
        d.setCalculated(row,
                        QStringLiteral("KindExplain"),
                        kind.isNull() ? QStringLiteral("???") : historyKindText(kind.toInt()));
        // Rows that are not signatures get kSignCheckNotSignature; a signature row gets null
        // without a check and 0 when the check throws.
        QVariant check = kSignCheckNotSignature;
        if (!kind.isNull() && kind.toInt() == historykind::kSigned) {
            check = QVariant();
            // Read through `this` at each row, so a check installed after construction still
            // applies.
            if (m_signatureCheck) {
                try {
                    check = m_signatureCheck(d, row);
                } catch (...) {
                    check = 0;
                }
            }
        }
        d.setCalculated(row, QStringLiteral("SignCheck"), check);
    });
}

Status JournalRecords::openHistory(qint64 recId)
{
    Dataset &h = *m_src.history;
    // Closed before its statement is replaced.
    h.close();
    h.setSql(QStringLiteral("select HISTORY.KIND, HISTORY.UID, HISTORY.DATECREATE, \r\n"
                            "HISTORY.COMMENT, HISTORY.SIGNATURE, HISTORY.RECCONTEXT, \r\n"
                            "PERSONS.FIO, PERSONS.PUBLICKEY from HISTORY\r\n"
                            "LEFT JOIN PERSONS ON HISTORY.UID=PERSONS.UID\r\n"
                            "where  (HISTORY.RecID=?) \r\n"
                            "order by IDX"),
             {recId});
    if (Status st = h.open(); !st)
        return st;
    // Date-times read as text (SQLite) become date-time fields: open once more.
    if (DatasetField *f = h.field(QStringLiteral("DATECREATE"));
        f && f->type.id() == QMetaType::QString) {
        // The new type takes effect only on the next open, so the query is opened a second time.
        f->type = QMetaType(QMetaType::QDateTime);
        if (Status st = h.open(); !st)
            return st;
    }
    // Run after the retype, so DATECREATE also gets the journals' display format.
    AddFields(h);
    const std::pair<const char16_t *, const char16_t *> labels[]
        = {{u"KIND", u"Тип"}, {u"DATECREATE", u"Дата/время"}, {u"FIO", u"Пользователь"}};
    for (const auto &[name, label] : labels) {
        if (DatasetField *f = h.field(QString::fromUtf16(name)))
            f->displayLabel = QString::fromUtf16(label);
    }
    // UID only serves the join; the user is shown through FIO.
    if (DatasetField *f = h.field(QStringLiteral("UID")))
        f->visible = false;
    return {};
}
