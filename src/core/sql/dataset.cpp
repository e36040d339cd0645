/*
 * Keeps every row of a query or of a memory load in memory, with a cursor over a filtered view of
 * them, and writes edited rows back to one table. open() reads all rows through the connection and
 * rebuilds the field list from the result columns, carrying over the properties callers set on
 * fields of the same name, then appends the calculated fields. Rows marked in m_pending are
 * converted and run through the calculation hook on first access via rowAt()/materialise(). m_view
 * maps view positions to source rows and m_cursor indexes m_view. edit()/append() copy the row
 * into m_buffer, setValue()/assign() change it, and post() writes it with bound INSERT/UPDATE
 * statements before storing it; remove() deletes through the same one-row WHERE built from
 * original values.
 */
#include "core/sql/dataset.h"

#include "core/sql/sqldialect.h"

#include <QDateTime>

// Null gives an empty string; with a display format, a value that converts to a valid QDateTime is
// formatted with it, and anything else, such as text that does not parse as a date, falls back to
// its own toString().
QString DatasetField::displayText(const QVariant &value) const
{
    if (value.isNull())
        return QString();
    if (!displayFormat.isEmpty()) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return dt.toString(displayFormat);
    }
    return value.toString();
}

Dataset::Dataset(const QString &name, QObject *parent)
    : QObject(parent)
{
    setObjectName(name);
}

// Clearing m_memory makes the next open() run this query again; the dataset is not reopened here.
void Dataset::setSql(const QString &sql, const QVariantList &params)
{
    m_sql = sql;
    m_params = params;
    m_memory = false;
}

void Dataset::setUpdateTable(const QString &table, const QStringList &keyFields)
{
    m_updateTable = table;
    m_keyFields = keyFields;
}

// The table name is concatenated as given: setTable("t") gives the query "select * from t" and
// update table t with no key fields, so written rows are found by all their original values.
void Dataset::setTable(const QString &table)
{
    setSql(QStringLiteral("select * from ") + table);
    setUpdateTable(table);
}

// close() runs first because in memory mode it clears m_fields, which would otherwise wipe the new
// list. Calculated fields from addCalculatedField() are not appended here, and m_pending is left
// empty so materialise() never touches these rows.
void Dataset::defineFields(const QList<DatasetField> &fields)
{
    close();
    m_memory = true;
    m_fields = fields;
    m_rows.clear();
    m_pending.clear();
    m_state = State::Browse;
    rebuildView();
    emit rowsReset();
    emit stateChanged(m_state);
}

// Each row is resized to stored plus calculated fields: 3 fields and 2 calculated ones pad or cut
// every row to 5 values. The hook runs on every row at once instead of lazily, and clearing the
// update table makes writable() false, so post() only changes memory.
void Dataset::loadRows(const QList<DatasetField> &fields, QList<QVariantList> rows)
{
    close();
    m_memory = true;
    m_updateTable.clear();
    m_fields = fields;
    for (const DatasetField &cf : std::as_const(m_calcFields))
        m_fields.append(cf);
    for (QVariantList &r : rows)
        r.resize(m_fields.size());
    m_rows = std::move(rows);
    m_pending.assign(m_rows.size(), 0);
    m_state = State::Browse;
    for (int i = 0; i < m_rows.size(); ++i)
        calculate(i);
    rebuildView();
    emit rowsReset();
    emit stateChanged(m_state);
}

void Dataset::clearFields()
{
    // Closing first clears rows and buffers that are laid out by the field list being dropped.
    close();
    m_fields.clear();
    m_calcFields.clear();
    m_calc = nullptr;
}

// Forcing readOnly makes setValue() refuse the field and calculated keeps writeBack() and
// whereClause() from using it; it takes effect at the next open() or loadRows().
void Dataset::addCalculatedField(const DatasetField &field)
{
    DatasetField f = field;
    f.calculated = true;
    f.readOnly = true;
    m_calcFields.append(f);
}

Status Dataset::open()
{
    // A memory dataset already holds its rows, so opening it succeeds without touching them.
    if (m_memory)
        return {};
    if (!m_connection)
        return makeError(
            QStringLiteral(u"Набор данных %1 не связан с соединением").arg(objectName()));
    auto rows = m_connection->select(m_sql, m_params);
    if (!rows)
        return rows.error();
    // Keep the properties the caller set on fields that survive a re-read.
    QList<DatasetField> old = m_fields;
    m_fields.clear();
    QList<int> textDates;
    for (const Column &c : rows->columns) {
        DatasetField f;
        // Old fields are matched by name case-insensitively, first match winning; calculated ones
        // are skipped because m_calcFields is appended again below.
        for (const DatasetField &o : old) {
            if (!o.calculated && o.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                f = o;
                break;
            }
        }
        // A field the caller made a date-time keeps that type over a text
        // column (SQLite keeps date-times as text); its values are converted.
        if (f.type.id() == QMetaType::QDateTime && c.type.id() == QMetaType::QString)
            textDates << static_cast<int>(m_fields.size());
        else
            f.type = c.type;
        // Name and size always come from the result column, so the name's case follows the query.
        f.name = c.name;
        f.size = c.size;
        f.calculated = false;
        m_fields.append(f);
    }
    // Calculated fields start at this index; materialiseRow() pads rows to m_stored plus the
    // calculated count.
    const int stored = static_cast<int>(m_fields.size());
    for (const DatasetField &cf : std::as_const(m_calcFields))
        m_fields.append(cf);
    m_rows = std::move(rows->rows);
    m_textDates = textDates;
    m_stored = stored;
    // Rows are converted and calculated when first read.
    const bool lazy = !m_textDates.isEmpty() || !m_calcFields.isEmpty();
    // When nothing needs converting or computing, every row is marked done and reads go straight
    // to m_rows.
    m_pending.assign(m_rows.size(), lazy ? 1 : 0);
    // A re-read of an open dataset, as from refresh(), emits only rowsReset, since the state stays
    // Browse.
    const bool wasOpen = m_state != State::Inactive;
    m_state = State::Browse;
    rebuildView();
    emit rowsReset();
    if (!wasOpen)
        emit stateChanged(m_state);
    return {};
}

void Dataset::close()
{
    // Returning early keeps a second close() from emitting rowsReset and stateChanged again.
    if (m_state == State::Inactive)
        return;
    m_rows.clear();
    m_pending.clear();
    m_view.clear();
    m_buffer.clear();
    m_original.clear();
    m_modified = false;
    m_cursor = -1;
    m_eof = true;
    m_state = State::Inactive;
    // Query datasets keep their fields so the next open() can carry their properties over; a
    // memory dataset has nothing to rebuild them from.
    if (m_memory)
        m_fields.clear();
    emit rowsReset();
    emit stateChanged(m_state);
}

Status Dataset::refresh()
{
    if (m_memory || m_state == State::Inactive)
        return {};
    // A pending edit or insert is discarded, not posted, before re-reading.
    if (m_state != State::Browse)
        cancel();
    // open() puts the cursor on the first row, so the old position is restored afterwards,
    // clamped: a cursor at 7 with 5 rows after the re-read lands on 4.
    const int keep = m_cursor;
    Status st = open();
    if (st && keep >= 0 && !m_view.isEmpty())
        setCursor(qMin(keep, static_cast<int>(m_view.size()) - 1));
    return st;
}

DatasetField *Dataset::field(const QString &name)
{
    const int i = fieldIndex(name);
    // The pointer points into m_fields and stops being valid when the field list is rebuilt by
    // open(), close() of a memory dataset, clearFields() or defineFields().
    return i < 0 ? nullptr : &m_fields[i];
}

DatasetField *Dataset::fieldAt(int index)
{
    return index >= 0 && index < m_fields.size() ? &m_fields[index] : nullptr;
}

int Dataset::fieldIndex(const QString &name) const
{
    // With duplicate names the lowest index wins; fieldAt() reaches the others.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void Dataset::rebuildView()
{
    // The filter receives source row indexes. No signal is sent here; each caller emits rowsReset
    // or currentChanged itself.
    m_view.clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_filter || m_filter(*this, i))
            m_view.append(i);
    }
    m_cursor = m_view.isEmpty() ? -1 : 0;
    m_eof = m_view.isEmpty();
}

void Dataset::setCursor(int row)
{
    // Moving away from an edited row discards its changes through cancel(), it does not post them.
    // No range check is made here; callers check.
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    m_cursor = row;
    m_eof = row < 0;
    emit currentChanged(row);
}

void Dataset::first()
{
    setCursor(m_view.isEmpty() ? -1 : 0);
}

void Dataset::next()
{
    if (m_cursor + 1 < m_view.size()) {
        setCursor(m_cursor + 1);
    } else {
        // At the last row the cursor stays and nothing is emitted; only eof changes, which ends a
        // loop of the form while (!eof()) { ...; next(); }.
        m_eof = true;
    }
}

void Dataset::prior()
{
    if (m_cursor > 0)
        setCursor(m_cursor - 1);
}

void Dataset::last()
{
    setCursor(m_view.isEmpty() ? -1 : static_cast<int>(m_view.size()) - 1);
}

bool Dataset::moveTo(int row)
{
    // row is a position in the filtered view, not a source row.
    if (row < 0 || row >= m_view.size())
        return false;
    setCursor(row);
    return true;
}

QVariant Dataset::value(const QString &name) const
{
    const int c = fieldIndex(name);
    if (c < 0)
        return QVariant();
    // While editing, the buffer answers for the current row; QList::value() gives a null QVariant
    // for an index past its end.
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(c);
    if (m_cursor < 0 || m_cursor >= m_view.size())
        return QVariant();
    return rowAt(m_view[m_cursor]).value(c);
}

QVariant Dataset::value(int row, int column) const
{
    if (row < 0 || row >= m_view.size() || column < 0 || column >= m_fields.size())
        return QVariant();
    // Only the cursor row shows the edit buffer; every other row reads its materialised stored
    // values.
    if (row == m_cursor && (m_state == State::Edit || m_state == State::Insert))
        return m_buffer.value(column);
    return rowAt(m_view[row]).value(column);
}

const QVariant &Dataset::valueRef(int row, int column) const
{
    static const QVariant null;
    // Out-of-range cells return a reference to this static null, so the caller always gets a valid
    // reference; in-range ones refer into m_buffer or m_rows and last only until those change.
    if (row < 0 || row >= m_view.size() || column < 0 || column >= m_fields.size())
        return null;
    if (row == m_cursor && (m_state == State::Edit || m_state == State::Insert))
        return column < m_buffer.size() ? m_buffer[column] : null;
    const QVariantList &values = m_rows[m_view[row]];
    return column < values.size() ? values[column] : null;
}

bool Dataset::setRowValue(int row, int column, const QVariant &value)
{
    // Refused outside Browse so an edit buffer cannot be overwritten by a later post().
    if (m_state != State::Browse || m_readOnly || row < 0 || row >= m_view.size() || column < 0
        || column >= m_fields.size() || m_fields[column].readOnly)
        return false;
    const int source = m_view[row];
    QVariantList &values = m_rows[source];
    // A short row is padded to the full field count before the write.
    if (column >= values.size())
        values.resize(m_fields.size());
    values[column] = value;
    // The hook runs on the source row so calculated fields follow the new value.
    calculate(source);
    emit rowChanged(row);
    return true;
}

QString Dataset::text(const QString &name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

Status Dataset::setValue(const QString &name, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        return makeError(QStringLiteral(u"Набор данных не в режиме редактирования"));
    const int c = fieldIndex(name);
    if (c < 0)
        return makeError(QStringLiteral(u"Поле %1 не найдено").arg(name));
    const DatasetField &f = m_fields[c];
    if (f.readOnly)
        return makeError(QStringLiteral(u"Поле %1 только для чтения").arg(f.label()));
    // Null values skip the allowed-values check. With allowedValues "A\nB" the value "B" passes
    // and "C" is refused; the value is compared as text and empty lines are ignored.
    if (!f.allowedValues.isEmpty() && !value.isNull()) {
        const QStringList allowed = f.allowedValues.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!allowed.contains(value.toString()))
            return makeError(QStringLiteral(u"Недопустимое значение поля %1").arg(f.label()));
    }
    if (f.validator) {
        const QString err = f.validator(value);
        if (!err.isEmpty())
            return makeError(err);
    }
    m_buffer[c] = value;
    m_modified = true;
    // Setting a calculated field does not rerun the hook, which would overwrite the value just
    // set.
    if (!f.calculated)
        calculateBuffer();
    emit rowChanged(m_cursor);
    return {};
}

// Only the state and the field name are checked, so even read-only and calculated fields can be
// written here.
Status Dataset::assign(const QString &name, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        return makeError(QStringLiteral(u"Набор данных не в режиме редактирования"));
    const int c = fieldIndex(name);
    if (c < 0)
        return makeError(QStringLiteral(u"Поле %1 не найдено").arg(name));
    m_buffer[c] = value;
    m_modified = true;
    if (!m_fields[c].calculated)
        calculateBuffer();
    emit rowChanged(m_cursor);
    return {};
}

QVariant Dataset::oldValue(const QString &name) const
{
    const int c = fieldIndex(name);
    // An inserted row has no previous value, so null is returned.
    if (c < 0 || m_state == State::Insert)
        return QVariant();
    if (m_state == State::Edit)
        return m_original.value(c);
    // In Browse the old value is simply the current one.
    return value(name);
}

QString Dataset::displayText(const QString &name) const
{
    const int c = fieldIndex(name);
    return c < 0 ? QString() : m_fields[c].displayText(value(name));
}

void Dataset::setCalculated(int row, const QString &name, const QVariant &value)
{
    const int c = fieldIndex(name);
    if (c < 0 || row < 0 || row >= m_rows.size())
        return;
    // m_bufferRow equals row only while calculateBuffer() runs the hook, so the edited row's
    // calculated values go into the buffer, not the stored row.
    if (row == m_bufferRow) {
        m_buffer[c] = value;
        return;
    }
    // The row is materialised first so a later first read does not run the hook again over the
    // value written here. A column beyond the row's size is dropped.
    materialise(row);
    if (c < m_rows[row].size())
        m_rows[row][c] = value;
}

void Dataset::setCalculatedAt(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size() || column < 0)
        return;
    if (row == m_bufferRow) {
        if (column < m_buffer.size())
            m_buffer[column] = value;
        return;
    }
    materialise(row);
    if (column < m_rows[row].size())
        m_rows[row][column] = value;
}

// Text date columns become QDateTime only when they parse to a valid date-time; other texts stay
// as they are, and nulls are skipped.
void Dataset::materialiseRow(int sourceRow) const
{
    // The flag is cleared before the hook runs so that a hook call to setCalculated() or rowAt()
    // on the same row does not materialise it again.
    m_pending[sourceRow] = 0;
    QVariantList &r = m_rows[sourceRow];
    for (int c : m_textDates) {
        if (c >= r.size() || r.at(c).isNull())
            continue;
        const QDateTime dt = r.at(c).toDateTime();
        if (dt.isValid())
            r[c] = dt;
    }
    // Rows are padded so the calculated columns exist before the hook writes them.
    if (!m_calcFields.isEmpty() && r.size() < m_stored + m_calcFields.size())
        r.resize(m_stored + m_calcFields.size());
    // The hook fills the row's calculated fields; the row's stored values
    // are what it reads.
    const_cast<Dataset *>(this)->calculate(sourceRow);
}

void Dataset::calculate(int sourceRow)
{
    // Without a hook or without calculated fields there is nothing to compute.
    if (m_calc && !m_calcFields.isEmpty())
        m_calc(*this, sourceRow);
}

void Dataset::calculateBuffer()
{
    // The hook needs a current row; edit() and append() both set one before any setValue().
    if (!m_calc || m_calcFields.isEmpty() || m_cursor < 0 || m_cursor >= m_view.size())
        return;
    // While the hook runs, the row being edited reads and writes the buffer.
    m_bufferRow = m_view[m_cursor];
    m_calc(*this, m_bufferRow);
    // Reset so later hook runs on other rows write their stored values again.
    m_bufferRow = -1;
}

Status Dataset::edit()
{
    if (m_state == State::Inactive)
        return makeError(QStringLiteral(u"Набор данных закрыт"));
    // Calling edit() again keeps the existing buffer and its original snapshot, so repeated cell
    // edits share one row edit.
    if (m_state == State::Edit || m_state == State::Insert)
        return {};
    if (m_readOnly)
        return makeError(QStringLiteral(u"Набор данных только для чтения"));
    if (m_cursor < 0)
        return makeError(QStringLiteral(u"Нет текущей записи"));
    // The snapshot is materialised, so it holds converted dates and calculated values.
    m_original = rowAt(m_view[m_cursor]);
    m_buffer = m_original;
    m_modified = false;
    m_state = State::Edit;
    emit stateChanged(m_state);
    return {};
}

// The new empty row goes to the end of m_rows and of the view whatever the filter says. It is
// never pending, and the hook does not run on it until a value is set.
Status Dataset::append()
{
    if (m_state == State::Inactive)
        return makeError(QStringLiteral(u"Набор данных закрыт"));
    if (m_readOnly)
        return makeError(QStringLiteral(u"Набор данных только для чтения"));
    if (m_state != State::Browse)
        cancel();
    m_rows.append(QVariantList(m_fields.size()));
    m_pending.push_back(0);
    m_view.append(static_cast<int>(m_rows.size()) - 1);
    m_cursor = static_cast<int>(m_view.size()) - 1;
    m_eof = false;
    m_original.clear();
    m_buffer = QVariantList(m_fields.size());
    m_modified = false;
    m_state = State::Insert;
    emit rowsReset();
    emit currentChanged(m_cursor);
    emit stateChanged(m_state);
    return {};
}

Status Dataset::post()
{
    // Outside edit or insert there is nothing to post, and that counts as success.
    if (m_state != State::Edit && m_state != State::Insert)
        return {};
    const bool inserting = m_state == State::Insert;
    const int source = m_view[m_cursor];
    if (writable()) {
        // The table is written first; on failure the state and buffer stay as they were so the
        // caller can correct the values or cancel.
        if (Status st = writeBack(m_original, m_buffer, inserting); !st)
            return st;
    }
    // The buffer replaces the stored row and, being already converted, marks it as done before the
    // hook recomputes its calculated fields.
    m_rows[source] = m_buffer;
    if (source < static_cast<int>(m_pending.size()))
        m_pending[source] = 0;
    calculate(source);
    m_modified = false;
    m_state = State::Browse;
    m_buffer.clear();
    m_original.clear();
    emit rowChanged(m_cursor);
    emit stateChanged(m_state);
    return {};
}

void Dataset::cancel()
{
    m_modified = false;
    if (m_state == State::Insert) {
        // append() put the inserted row at the end of m_rows, so removing it leaves every other
        // source index unchanged.
        const int source = m_view[m_cursor];
        m_rows.removeAt(source);
        if (source < static_cast<int>(m_pending.size()))
            m_pending.erase(m_pending.begin() + source);
        m_state = State::Browse;
        // Rebuilding moves the cursor to the first row of the view.
        rebuildView();
        m_buffer.clear();
        emit rowsReset();
        emit stateChanged(m_state);
        return;
    }
    if (m_state == State::Edit) {
        m_state = State::Browse;
        // In Edit the stored row was never changed, so dropping the buffer restores it.
        m_buffer.clear();
        m_original.clear();
        emit rowChanged(m_cursor);
        emit stateChanged(m_state);
    }
}

Status Dataset::remove()
{
    // A row being inserted is not in the table yet, so removing it just discards it.
    if (m_state == State::Insert) {
        cancel();
        return {};
    }
    if (m_state == State::Edit)
        cancel();
    if (m_readOnly)
        return makeError(QStringLiteral(u"Набор данных только для чтения"));
    if (m_cursor < 0)
        return makeError(QStringLiteral(u"Нет текущей записи"));
    const int source = m_view[m_cursor];
    // The row is deleted from the table before memory; if that fails the row stays.
    if (writable()) {
        if (Status st = removeRow(rowAt(source)); !st)
            return st;
    }
    const int keep = m_cursor;
    m_rows.removeAt(source);
    if (source < static_cast<int>(m_pending.size()))
        m_pending.erase(m_pending.begin() + source);
    rebuildView();
    // The cursor keeps its position, clamped: deleting the last of 5 rows at position 4 leaves it
    // at 3. An empty view keeps the -1 from rebuildView().
    if (!m_view.isEmpty())
        m_cursor = qMin(keep, static_cast<int>(m_view.size()) - 1);
    emit rowsReset();
    emit currentChanged(m_cursor);
    return {};
}

// One term per stored field, or only per key field when key fields are named; a null original
// becomes IS NULL, since = NULL matches nothing. The WHERE values are appended after any SET
// values already in params, which matches the order of the ? marks. For fields id and name with
// original values 1 and null this gives "id = ? AND name IS NULL" with 1 appended.
QString Dataset::whereClause(const QVariantList &original, QVariantList &params) const
{
    QStringList terms;
    for (int i = 0; i < m_fields.size(); ++i) {
        const DatasetField &f = m_fields[i];
        if (f.calculated)
            continue;
        if (!m_keyFields.isEmpty() && !m_keyFields.contains(f.name, Qt::CaseInsensitive))
            continue;
        const QString col = m_connection->quoteIdentifier(f.name);
        const QVariant v = original.value(i);
        if (v.isNull()) {
            terms << col + QStringLiteral(" IS NULL");
        } else {
            terms << col + QStringLiteral(" = ?");
            params << v;
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

Status Dataset::writeBack(const QVariantList &original, const QVariantList &current, bool inserting)
{
    const QString table = m_connection->quoteIdentifier(m_updateTable);
    QVariantList params;
    if (inserting) {
        QStringList cols, marks;
        for (int i = 0; i < m_fields.size(); ++i) {
            // Null values are left out so the table's defaults apply; when every value is null the
            // dialect supplies an insert of a default row.
            if (m_fields[i].calculated || current.value(i).isNull())
                continue;
            cols << m_connection->quoteIdentifier(m_fields[i].name);
            marks << QStringLiteral("?");
            params << current.value(i);
        }
        const QString sql
            = cols.isEmpty()
                  ? m_connection->dialect().defaultRowInsert(table)
                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        return m_connection->exec(sql, params);
    }
    QStringList sets;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].calculated)
            continue;
        // A field counts as unchanged only when the values are equal and both or neither are null,
        // so a change between null and an equal-comparing value is still written.
        if (current.value(i) == original.value(i)
            && current.value(i).isNull() == original.value(i).isNull())
            continue;
        sets << m_connection->quoteIdentifier(m_fields[i].name) + QStringLiteral(" = ?");
        params << current.value(i);
    }
    // With nothing changed no statement runs and the post succeeds.
    if (sets.isEmpty())
        return {};
    return execOnOneRow(
        QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QStringLiteral(", "))),
        original,
        params);
}

Status Dataset::execOnOneRow(const QString &head, const QVariantList &original, QVariantList params)
{
    // One row only, even beside identical twins (the row found by its
    // original values when the table has no key).
    const QString table = m_connection->quoteIdentifier(m_updateTable);
    const QString where = whereClause(original, params);
    // The dialect builds the final statement from head, table and condition.
    const QString sql = m_connection->dialect().oneRowStatement(head, table, where);
    if (Status st = m_connection->exec(sql, params); !st)
        return st;
    // No affected row means the original values no longer match any row, so the write is reported
    // as a failure.
    if (m_connection->lastAffected() == 0)
        return makeError(
            QStringLiteral(u"Запись не найдена: она изменена или удалена другим пользователем"));
    return {};
}

Status Dataset::removeRow(const QVariantList &original)
{
    // Params start empty, so only the WHERE values are bound.
    return execOnOneRow(QStringLiteral("DELETE FROM ")
                            + m_connection->quoteIdentifier(m_updateTable),
                        original,
                        {});
}

void Dataset::setFilter(std::function<bool(const Dataset &, int)> accept)
{
    // A pending edit is discarded, and the cursor goes to the first accepted row.
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    m_filter = std::move(accept);
    rebuildView();
    emit rowsReset();
    emit currentChanged(m_cursor);
}

QVariant Dataset::sourceValue(int sourceRow, const QString &name) const
{
    const int c = fieldIndex(name);
    if (c < 0 || sourceRow < 0 || sourceRow >= m_rows.size())
        return QVariant();
    // Inside a hook run for the edited row, its buffer answers instead of the stored values.
    if (sourceRow == m_bufferRow)
        return m_buffer.value(c);
    return rowAt(sourceRow).value(c);
}

bool Dataset::locate(const QStringList &names, const QVariantList &values, Qt::CaseSensitivity cs)
{
    QList<int> cols;
    for (const QString &n : names) {
        const int c = fieldIndex(n);
        // Any unknown field name makes the search fail before any row is read.
        if (c < 0)
            return false;
        cols << c;
    }
    for (int r = 0; r < m_view.size(); ++r) {
        const QVariantList &row = rowAt(m_view[r]);
        bool match = true;
        for (int k = 0; k < cols.size() && match; ++k) {
            const QVariant &a = row.value(cols[k]);
            const QVariant &b = values.value(k);
            // Null matches only null; when either side is a string both are compared as text with
            // cs, so the integer 5 matches "5"; otherwise QVariant equality decides. A missing
            // entry in values is null.
            if (a.isNull() || b.isNull())
                match = a.isNull() && b.isNull();
            else if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                match = a.toString().compare(b.toString(), cs) == 0;
            else
                match = a == b;
        }
        if (match) {
            // The first match in view order becomes current; setCursor() discards any pending
            // edit.
            setCursor(r);
            return true;
        }
    }
    return false;
}

// Fields and state are kept, so the dataset stays open with no rows.
void Dataset::clearRows()
{
    if (m_state == State::Edit || m_state == State::Insert)
        cancel();
    m_rows.clear();
    m_pending.clear();
    rebuildView();
    emit rowsReset();
}
