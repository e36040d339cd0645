/*
 * Presents a Dataset as a Qt table model: model rows are the dataset's view rows, and each model
 * column maps through m_fieldOf to a field index, taken either from the dataset's visible (or all)
 * fields or from a caller-given column list matched by field name. The dataset's rowsReset
 * triggers a full model reset with the columns mapped again, and rowChanged becomes dataChanged
 * for that row. data() asks the optional cell hook first and falls back to defaultData().
 * setData() converts the input and edits through the dataset according to the edit policy,
 * reporting failures through m_lastError and editFailed.
 */
#include "core/sql/datasetmodel.h"

#include "core/sql/dataset.h"

namespace {

bool isEditing(const Dataset &d)
{
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

/// An emptied cell of a field that holds no text becomes NULL.
Result<QVariant> defaultInput(const DatasetField &field, const QVariant &value)
{
    // Emptying an integer cell stores NULL; emptying a text field keeps the empty string.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()
        && field.type.id() != QMetaType::QString)
        return QVariant();
    return value;
}

} // namespace

DatasetModel::DatasetModel(Dataset *dataset, EditPolicy policy, QObject *parent)
    : QAbstractTableModel(parent)
    , m_policy(policy)
{
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    // Signals from a previous dataset stop resetting this model; a null dataset leaves an empty
    // model.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    if (dataset) {
        m_connections << connect(dataset, &Dataset::rowsReset, this, [this] {
            beginResetModel();
            mapColumns();
            endResetModel();
        });
        m_connections << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    mapColumns();
    endResetModel();
}

void DatasetModel::setEditPolicy(EditPolicy policy)
{
    if (m_policy == policy)
        return;
    // A reset is needed because flags() depends on the policy.
    beginResetModel();
    m_policy = policy;
    endResetModel();
}

void DatasetModel::setFieldColumns(FieldColumns which)
{
    beginResetModel();
    m_fieldColumns = which;
    // Choosing field columns drops any caller-given column list.
    m_listed = false;
    m_list.clear();
    mapColumns();
    endResetModel();
}

void DatasetModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_listed = true;
    m_list = columns;
    mapColumns();
    endResetModel();
}

void DatasetModel::setCellHook(CellHook hook)
{
    beginResetModel();
    m_cell = std::move(hook);
    endResetModel();
}

void DatasetModel::refresh()
{
    beginResetModel();
    mapColumns();
    endResetModel();
}

void DatasetModel::mapColumns()
{
    m_fieldOf.clear();
    // Listed columns are mapped even while the dataset is closed; a name that is not found maps to
    // -1 and shows an empty, uneditable cell.
    if (m_listed) {
        for (const Column &c : std::as_const(m_list))
            m_fieldOf << (m_dataset ? m_dataset->fieldIndex(c.field) : -1);
        return;
    }
    // Without listed columns, a closed dataset gives zero columns.
    if (!m_dataset || !m_dataset->isOpen())
        return;
    const auto &fields = m_dataset->fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].visible || m_fieldColumns == FieldColumns::All)
            m_fieldOf << i;
    }
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fieldOf.size());
}

int DatasetModel::fieldOfColumn(int column) const
{
    const int f = m_fieldOf.value(column, -1);
    // -1 is returned for columns out of range, for unknown fields and for indexes past a field
    // list that has shrunk since mapping.
    return m_dataset && f < m_dataset->fields().size() ? f : -1;
}

QVariant DatasetModel::defaultData(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const int f = fieldOfColumn(index.column());
    if (f < 0)
        return QVariant();
    const QVariant v = m_dataset->value(index.row(), f);
    // Blobs show a placeholder for display, while the edit role returns the raw value.
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    const DatasetField &field = m_dataset->fields()[f];
    if (role == Qt::DisplayRole && !field.displayFormat.isEmpty())
        return field.displayText(v);
    return v;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || index.column() >= m_fieldOf.size())
        return QVariant();
    if (m_cell) {
        // A hook returning no value falls back to the default data.
        if (std::optional<QVariant> v = m_cell(index, role))
            return *v;
    }
    return defaultData(index, role);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers number the rows from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (m_listed)
        return section >= 0 && section < m_list.size() ? QVariant(m_list[section].caption)
                                                       : QVariant();
    const int f = fieldOfColumn(section);
    return f < 0 ? QVariant() : QVariant(m_dataset->fields()[f].label());
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    if (m_policy == EditPolicy::ReadOnly || !index.isValid() || !m_dataset || !m_dataset->isOpen()
        || m_dataset->isReadOnly())
        return fl;
    const int f = fieldOfColumn(index.column());
    if (f < 0)
        return fl;
    const DatasetField &field = m_dataset->fields()[f];
    // Calculated and blob fields are never editable through the grid.
    if (!field.readOnly && !field.calculated && field.type.id() != QMetaType::QByteArray)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetModel::fail(const Error &error)
{
    m_lastError = error;
    emit editFailed(error);
    return false;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The editable flag also guarantees a valid field index for the lookup below.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Dataset &d = *m_dataset;
    const DatasetField field = d.fields()[fieldOfColumn(index.column())];
    const Result<QVariant> input = m_input ? m_input(field, value) : defaultInput(field, value);
    if (!input)
        return fail(input.error());
    // A cell in the row already being edited joins that edit, whatever the policy.
    const bool thisRowEdited = isEditing(d) && index.row() == d.recNo();
    if (m_policy == EditPolicy::EditRow || thisRowEdited) {
        // Moving to another row discards any edit pending there, because setCursor() cancels it.
        if (!thisRowEdited && !d.moveTo(index.row()))
            return false;
        Status st = d.edit();
        if (st)
            st = d.setValue(field.name, *input);
        return st ? true : fail(st.error());
    }
    // PostAtOnce in a browsed row: the pending row first, then this one alone.
    if (isEditing(d)) {
        if (Status st = d.post(); !st)
            return fail(st.error());
    }
    if (!d.moveTo(index.row()))
        return false;
    Status st = d.edit();
    if (st)
        st = d.setValue(field.name, *input);
    if (st)
        st = d.post();
    // Cancelling puts the row back to its stored values, so the grid does not keep a value the
    // table refused.
    if (!st) {
        d.cancel();
        return fail(st.error());
    }
    return true;
}
