/*
 * Builds and maintains the reference datasets of a ReferenceCache and the SQL they run.
 * CreateRefList opens Refs, derives one dataset per listed table and then loads the equipment
 * dataset. OpenRefQuery points ARef at the table of the current Refs row, which currentRefTable
 * reads. changeRefOrder rewrites only the order clause of a query when a column title is clicked,
 * and the check functions return refusals before names or values reach the database.
 * addReferenceToList and renameReference go through StructureOps and then bring Refs up to date.
 */
#include "core/references/references.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
#include "core/journal/journalpath.h"
#include "core/journal/structureops.h"
#include "core/references/referencecache.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QRegularExpression>

namespace {

const QString kOrderBy = QStringLiteral(" order by ");

bool isPlainName(const QString &name)
{
    // The static expression is compiled once, and its anchors make the whole name match, so a sort
    // column with blanks, quotes or a dot is rejected.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

bool hasWord(const QString &text, const QString &word)
{
    // Splitting on blanks keeps "aCodeX" from counting as aCode, and skipping empty parts lets
    // several blanks sit between words.
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word);
}

/// The table name of a Refs row as stored (trimmed).
QString refTable(const Dataset &refs, int row)
{
    // A Refs dataset without a REFERENCETABLE field yields an empty name, which the callers skip.
    const int c = refs.fieldIndex(QStringLiteral("REFERENCETABLE"));
    return c < 0 ? QString() : refs.value(row, c).toString().trimmed();
}

} // namespace

QString refDatasetSql(const Connection &connection, const QString &table, const QString &sortColumn)
{
    // The sort column goes into the SQL text unquoted, so anything but a plain name falls back to
    // aCode; the table goes through the connection's identifier quoting.
    const QString order = isPlainName(sortColumn) ? sortColumn : kDefaultRefSortColumn;
    return QStringLiteral("Select * from  ") + connection.quoteIdentifier(table) + kOrderBy + order;
}

QString changeRefOrder(const QString &sql, const QString &sortColumn)
{
    QString text = sql;
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    // The last occurrence is taken and is searched without regard to case, so " ORDER BY " is
    // found too; the rebuilt query always uses the lower-case form.
    const qsizetype at = text.lastIndexOf(kOrderBy, -1, Qt::CaseInsensitive);
    const QString head = at < 0 ? text : text.left(at);
    QString order = at < 0 ? kDefaultRefSortColumn : text.mid(at + kOrderBy.size());

    const QString code = QStringLiteral("aCode");
    const QString value = QStringLiteral("aValue");
    const QString desc = QStringLiteral("desc");
    const QString codeDesc = QStringLiteral("aCode desc");
    const QString valueDesc = QStringLiteral("aValue desc");
    // Worked trace from "... order by aCode": a click on aCode gives "aCode desc", and a second
    // click gives "aCode" again; a click on aValue over "aCode desc" gives "aValue desc", because
    // only the word aCode is swapped.
    if (sortColumn == code) {
        if (hasWord(order, code)) {
            if (hasWord(order, desc))
                order.replace(codeDesc, code);
            else
                order.replace(code, codeDesc);
        } else {
            order.replace(value, code);
        }
    } else if (!hasWord(order, value)) {
        order.replace(code, value);
    } else if (hasWord(order, desc)) {
        order.replace(valueDesc, value);
    } else {
        order.replace(value, valueDesc);
    }
    return head + kOrderBy + order;
}

void prepareReferenceDataset(Dataset &reference)
{
    if (DatasetField *f = reference.field(QStringLiteral("aCode"))) {
        // Null or blank codes pass here; any other value passes only when its trimmed text parses
        // as a 64-bit integer, so "12" passes while "1.5" or "abc" returns the message.
        f->validator = [](const QVariant &v) {
            if (v.isNull() || v.toString().trimmed().isEmpty())
                return QString();
            bool ok = false;
            v.toString().trimmed().toLongLong(&ok);
            return ok ? QString()
                      : QStringLiteral(u"Код должен быть целым числом: %1").arg(v.toString());
        };
    }
    if (DatasetField *f = reference.field(QStringLiteral("aValue"))) {
        f->validator = [](const QVariant &v) {
            const QString s = v.isNull() ? QString() : v.toString();
            // The length is checked before the encoding, so an over-long value reports only its
            // length.
            if (s.size() > columnsize::kRefName)
                return QStringLiteral(u"Значение длиннее %1 символов: %2")
                    .arg(columnsize::kRefName)
                    .arg(s);
            if (!cp1251::canEncode(s))
                return QStringLiteral(
                           u"Значение содержит символы, которых нет в кодировке Windows-1251: %1")
                    .arg(s);
            return QString();
        };
    }
}

Status checkNewReference(const QString &table)
{
    if (table.isEmpty())
        return makeRefusal(QStringLiteral(u"Не указано имя таблицы"));
    if (!IsValidIdentifier(table))
        return makeRefusal(
            QStringLiteral(u"Имя таблицы может содержать только буквы латинского алфавита"));
    // The comparison ignores case, so a table "eqref" is refused too, since its dataset name would
    // match the equipment dataset's.
    if ((kRefDatasetPrefix + table).compare(kEquipmentDatasetName, Qt::CaseInsensitive) == 0)
        return makeRefusal(
            QStringLiteral(u"Имя таблицы %1 занято списком оборудования").arg(table));
    return {};
}

Status CreateRefList(ReferenceCache &refs, QString &sortColumn, const EquipmentCacheOptions &cache)
{
    if (sortColumn.isEmpty())
        sortColumn = kDefaultRefSortColumn;
    Dataset &list = *refs.refs();
    if (Status st = list.open(); !st)
        return st;
    Connection &c = refs.connection();
    for (int row = 0; row < list.recordCount(); ++row) {
        const QString table = refTable(list, row);
        // Rows whose names would be refused for a new reference are logged and skipped, and no
        // dataset is made for them.
        if (table.isEmpty() || !checkNewReference(table).ok()) {
            qCDebug(lcJadmin) << "CreateRefList: unusable table name" << table;
            continue;
        }
        Dataset *d = refs.ensureReference(table);
        // A dataset kept from an earlier build may still be open, so it is closed before its query
        // and update table change.
        d->close();
        d->setSql(refDatasetSql(c, table, sortColumn));
        d->setUpdateTable(table);
        if (Status st = d->open(); !st) {
            qCDebug(lcJadmin).noquote() << "CreateRefList:" << table << st.error().text();
            continue;
        }
        prepareReferenceDataset(*d);
    }
    Dataset *equipment = refs.ensureEquipment();
    // Fields are defined only the first time, so a rebuilt list reuses the equipment dataset's
    // definition.
    if (equipment->fields().isEmpty())
        equipment->defineFields(equipmentDatasetFields());
    // Only a failed equipment load fails the whole build; failures of single references were
    // logged above and skipped.
    auto loaded = loadEquipmentDataset(*equipment, c, cache);
    if (!loaded)
        return loaded.error();
    return {};
}

Status addReferenceToList(StructureOps &ops,
                          ReferenceCache &refs,
                          const QString &table,
                          const QString &name)
{
    const Status added = ops.AddReference(table, name);
    // Refs is brought up to date only when AddReference succeeded; a failed refresh or a table
    // missing from the list leaves the current row as it was and does not change the returned
    // status.
    if (added) {
        prepareReferenceDataset(*refs.ensureReference(table));
        Dataset &list = *refs.refs();
        const Status listed = list.isOpen() ? list.refresh() : list.open();
        if (listed) {
            for (int row = 0; row < list.recordCount(); ++row) {
                if (refTable(list, row) == table) {
                    // The trimmed stored name must equal table exactly, case included, for its row
                    // to become current.
                    list.moveTo(row);
                    break;
                }
            }
        }
    }
    return added;
}

void releaseRefList(ReferenceCache &refs)
{
    refs.removeAll();
    refs.refs()->close();
}

Status OpenRefQuery(ReferenceCache &refs)
{
    // With Refs closed there is no current row, so this returns success without touching ARef.
    if (!refs.refs()->isOpen())
        return {};
    const QString table = currentRefTable(refs);
    // The name is checked as an identifier here because it comes from the database before it is
    // put into SQL.
    if (table.isEmpty() || !IsValidIdentifier(table))
        return makeError(
            QStringLiteral(u"Недопустимое имя таблицы справочника: \"%1\"").arg(table));
    Dataset &values = *refs.aRef();
    values.close();
    values.setSql(QStringLiteral("Select * from ") + refs.connection().quoteIdentifier(table));
    return values.open();
}

QString currentRefTable(const ReferenceCache &refs)
{
    const Dataset &list = *refs.refs();
    // A recNo below zero means there is no current row, for example in an empty Refs, which gives
    // an empty name.
    return list.isOpen() && list.recNo() >= 0
               ? list.text(QStringLiteral("REFERENCETABLE")).trimmed()
               : QString();
}

QString currentRefName(const ReferenceCache &refs)
{
    const Dataset &list = *refs.refs();
    return list.isOpen() && list.recNo() >= 0 ? list.text(QStringLiteral("NAME")).trimmed()
                                              : QString();
}

Status checkReferenceName(Connection &connection, const QString &table, const QString &name)
{
    if (name.size() > columnsize::kRefName)
        return makeRefusal(
            QStringLiteral(u"Описание справочника длиннее %1 символов").arg(columnsize::kRefName));
    if (!cp1251::canEncode(name))
        return makeRefusal(QStringLiteral(
            u"Описание справочника содержит символы, которых нет в кодировке Windows-1251"));
    const QString binding = table + QStringLiteral(" (") + name + QLatin1Char(')');
    // Worked example: table "Colors" with a 45-character description gives a binding of 6 + 2 + 45
    // + 1 = 54 characters, over 50; only then is CONFORMS asked whether the table has bindings.
    if (binding.size() > columnsize::kRefName) {
        auto bound = connection.select(
            QStringLiteral("SELECT COUNT(*) FROM Conforms WHERE RefName like ? ESCAPE '!'"),
            {likePrefixPattern(table + QStringLiteral(" ("))});
        if (!bound)
            return bound.error();
        // An empty result is treated like existing bindings, so the refusal also covers a count
        // that came back with no rows.
        if (bound->isEmpty() || bound->rows.first().value(0).toLongLong() > 0)
            return makeRefusal(
                QStringLiteral(u"Привязка \"%1\" длиннее %2 символов: сократите описание")
                    .arg(binding)
                    .arg(columnsize::kRefName));
    }
    return {};
}

Status renameReference(StructureOps &ops, ReferenceCache &cache, const QString &newName)
{
    const QString table = currentRefTable(cache);
    if (table.isEmpty())
        return makeError(QStringLiteral(u"Не выбран справочник"));
    Dataset &refs = *cache.refs();
    Status st = refs.edit();
    if (st)
        st = refs.setValue(QStringLiteral("NAME"),
                           newName.isEmpty() ? QVariant() : QVariant(newName));
    if (st)
        st = refs.post();
    if (!st) {
        // Cancel takes Refs out of edit mode after any failed step, so the row keeps its old NAME
        // and the dataset can be edited again.
        refs.cancel();
        return st;
    }
    // The bindings are updated only after NAME has been posted.
    return ops.UpdateConforms(table, newName);
}
