#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

/// One field of a Dataset.
struct DatasetField
{
    QString name;
    QMetaType type;
    int size = -1;
    QString displayLabel; ///< caption for views; the name when empty
    bool visible = true;
    bool readOnly = false;
    bool calculated = false; ///< filled by the calculation hook, never written back
    /// For a looked-up field (a calculated one): the field whose value is
    /// looked up; empty for every other field.
    QString lookupKeyField;
    /// For a looked-up field: the values its key field may take, each with
    /// the text it looks up, in the order of the source; null when unknown.
    std::function<QList<std::pair<QVariant, QString>>()> lookupList;
    /// How views show a date-time value (QDateTime::toString format); empty:
    /// the value's own text.
    QString displayFormat;
    QString allowedValues; ///< a list of permitted texts, one per line (empty: any)
    std::function<QString(const QVariant &)> validator; ///< returns an error text, or empty

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }
    bool isLookup() const { return !lookupKeyField.isEmpty(); }
    /// A value as views show it: the display format applied to date-times.
    QString displayText(const QVariant &value) const;
    /// A field of a name and a type.
    static DatasetField of(const QString &name, QMetaType::Type type, int size = -1)
    {
        DatasetField f;
        f.name = name;
        f.type = QMetaType(type);
        f.size = size;
        return f;
    }
};

/// The in-memory record set behind every grid and data-aware control: field
/// definitions, rows, a cursor, browse/edit/insert states, change
/// notifications, and write-back of changed rows to one table.
///
/// A dataset opened from a query reads all its rows; each row's text
/// date-times are converted and its calculated fields computed when the row
/// is first read, so opening costs little more than the query. When an update table is
/// set, post() and remove() write back with bound statements; journal tables
/// have no primary key, so a row is found by its original values (NULLs
/// compared with IS NULL) unless key fields are named. A write that matches
/// no row fails instead of passing silently.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(const QString &name, QObject *parent = nullptr);

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    /// The query the dataset opens; params are bound.
    void setSql(const QString &sql, const QVariantList &params = {});
    QString sql() const { return m_sql; }
    /// Makes the dataset writable to a table; keyFields empty means "identify
    /// rows by their original values".
    void setUpdateTable(const QString &table, const QStringList &keyFields = {});
    /// Shorthand: "select * from " + table, writable to it.
    void setTable(const QString &table);

    /// Defines the fields of a memory dataset (no query); opens it empty.
    void defineFields(const QList<DatasetField> &fields);
    /// Makes this a memory dataset that writes to no table, holding `rows`
    /// (values of `fields` in order, positionally, so fields of the same name
    /// each keep their own); the calculated fields added before are kept and
    /// computed. The cursor is on the first row.
    void loadRows(const QList<DatasetField> &fields, QList<QVariantList> rows);
    /// Adds a calculated field before open().
    void addCalculatedField(const DatasetField &field);
    /// Forgets every field definition, the calculated fields and the
    /// calculation hook (the dataset must be closed).
    void clearFields();
    /// Computes calculated fields of a row (values in field order).
    void setCalcHook(std::function<void(Dataset &, int row)> hook) { m_calc = std::move(hook); }

    Status open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    /// Re-reads the rows, keeping the cursor at the same position where possible.
    Status refresh();
    State state() const { return m_state; }
    /// A read-only dataset refuses edit(), append() and remove(); views and
    /// forms show its records without letting them change.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    const QList<DatasetField> &fields() const { return m_fields; }
    DatasetField *field(const QString &name);
    /// A field by position (also one of several fields of the same name); null out of range.
    DatasetField *fieldAt(int index);
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    /// Row count after the filter.
    int recordCount() const { return static_cast<int>(m_view.size()); }
    /// Cursor position in the filtered rows (-1 when empty).
    int recNo() const { return m_cursor; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_view.isEmpty(); }
    void first();
    void next();
    void prior();
    void last();
    bool moveTo(int row);

    /// A value of the current row (the edit buffer while editing).
    QVariant value(const QString &name) const;
    QVariant value(int row, int column) const;
    /// The same value by reference, for loops over many rows (a null value
    /// out of range); valid until the rows change.
    const QVariant &valueRef(int row, int column) const;
    /// A value as text ("" for null).
    QString text(const QString &name) const;
    /// Sets a value of the edit buffer; fails outside edit/insert or for a
    /// read-only field. The row's calculated (and looked-up) fields are
    /// computed again from the buffer at once.
    Status setValue(const QString &name, const QVariant &value);
    /// Sets a value of the edit buffer as the program itself does (numbers,
    /// stamps): without the read-only, allowed-values and validator checks
    /// that guard what the user types.
    Status assign(const QString &name, const QVariant &value);
    /// True when a value was set since edit() or append() (even to the same value).
    bool isModified() const { return m_modified; }
    /// The value of the current row before editing began (null while inserting).
    QVariant oldValue(const QString &name) const;
    /// A value of the current row as views show it (display format applied).
    QString displayText(const QString &name) const;
    /// Sets a value of a row in memory only, as the program itself does (see
    /// assign()): nothing is written to a table, the cursor stays, views are
    /// told the row changed. Refused (false) for a row or column out of
    /// range, a read-only dataset or field, and while a row is edited.
    bool setRowValue(int row, int column, const QVariant &value);
    /// Sets a calculated field of a row (from the calculation hook; while the
    /// hook runs for the row being edited, its edit buffer).
    void setCalculated(int row, const QString &name, const QVariant &value);
    /// The same by field position, for hooks that run over every row.
    void setCalculatedAt(int row, int column, const QVariant &value);

    Status edit();
    Status append();
    Status post();
    void cancel();
    Status remove();

    /// Keeps only the rows the predicate accepts (rows are indexes into all rows);
    /// an empty predicate switches the filter off.
    void setFilter(std::function<bool(const Dataset &, int sourceRow)> accept);
    /// Value of a source (unfiltered) row (the edit buffer of the row being
    /// edited while the calculation hook runs over it).
    QVariant sourceValue(int sourceRow, const QString &name) const;
    /// The same by field position.
    QVariant sourceValueAt(int sourceRow, int column) const
    {
        if (sourceRow < 0 || sourceRow >= m_rows.size())
            return QVariant();
        if (sourceRow == m_bufferRow)
            return m_buffer.value(column);
        return rowAt(sourceRow).value(column);
    }
    int sourceCount() const { return static_cast<int>(m_rows.size()); }
    /// Moves to the first row whose fields equal the values (texts compared
    /// case-insensitively when asked); false when none.
    bool locate(const QStringList &names,
                const QVariantList &values,
                Qt::CaseSensitivity cs = Qt::CaseSensitive);

    /// Removes every row from memory (not from the table).
    void clearRows();

signals:
    void stateChanged(Dataset::State state);
    void currentChanged(int row);
    void rowChanged(int row);
    void rowsReset();

private:
    Status writeBack(const QVariantList &original, const QVariantList &current, bool inserting);
    Status removeRow(const QVariantList &original);
    /// Runs "head WHERE <the row of these original values>" on exactly one row;
    /// fails when no row matched.
    Status execOnOneRow(const QString &head, const QVariantList &original, QVariantList params);
    QString whereClause(const QVariantList &original, QVariantList &params) const;
    void rebuildView();
    void setCursor(int row);
    void calculate(int sourceRow);
    /// Runs the calculation hook over the edit buffer of the current row.
    void calculateBuffer();
    /// Converts and calculates a row read by open() on its first use.
    void materialise(int sourceRow) const
    {
        if (sourceRow >= 0 && sourceRow < static_cast<int>(m_pending.size())
            && m_pending[sourceRow])
            materialiseRow(sourceRow);
    }
    void materialiseRow(int sourceRow) const;
    /// A source row, materialised.
    const QVariantList &rowAt(int sourceRow) const
    {
        materialise(sourceRow);
        return m_rows[sourceRow];
    }
    bool writable() const { return !m_updateTable.isEmpty() && m_connection; }

    Connection *m_connection = nullptr;
    QString m_sql;
    QVariantList m_params;
    QString m_updateTable;
    QStringList m_keyFields;
    bool m_memory = false;
    QList<DatasetField> m_fields;
    QList<DatasetField> m_calcFields;
    mutable QList<QVariantList> m_rows;
    mutable std::vector<char> m_pending; ///< rows not yet materialised (open())
    QList<int> m_textDates; ///< text columns read as date-times
    int m_stored = 0; ///< the columns the query gave
    QList<int> m_view;
    std::function<bool(const Dataset &, int)> m_filter;
    std::function<void(Dataset &, int)> m_calc;
    int m_cursor = -1;
    /// The source row whose edit buffer the calculation hook is working on; -1 outside it.
    int m_bufferRow = -1;
    bool m_eof = true;
    State m_state = State::Inactive;
    QVariantList m_buffer;
    QVariantList m_original;
    bool m_modified = false;
    bool m_readOnly = false;
};
