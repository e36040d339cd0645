/*
 * Shows every field of a Dataset as a column and writes grid edits back through the dataset's edit
 * and post cycle, extending DatasetModel with an on/off switch for editing. Columns, headers,
 * cells and flags are read live from the dataset's field list. setData either fills the buffer of
 * the row already being edited or posts that row first, then edits, sets and posts the target row,
 * cancelling when any step fails.
 */
#include "ui/widgets/datasetgridmodel.h"

#include "ui/widgets/messages.h"

namespace {

bool isEditing(const Dataset &d)
{
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

/// An emptied cell of a field that holds no text becomes NULL.
QVariant cellValue(const DatasetField &field, const QVariant &value)
{
    // Example: clearing an integer cell gives "" and stores NULL, while a string field keeps the
    // empty string.
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty()
        && field.type.id() != QMetaType::QString)
        return QVariant();
    return value;
}

} // namespace

DatasetGridModel::DatasetGridModel(Dataset *dataset, QObject *parent)
    : DatasetModel(dataset, parent)
{}

void DatasetGridModel::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    // The model is reset because the editable flag of every cell changes at once.
    beginResetModel();
    m_editable = editable;
    endResetModel();
}

int DatasetGridModel::columnCount(const QModelIndex &parent) const
{
    // A closed dataset has no columns, so no field list is read.
    if (parent.isValid() || !dataset()->isOpen())
        return 0;
    return static_cast<int>(dataset()->fields().size());
}

QVariant DatasetGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const QVariant v = dataset()->value(index.row(), index.column());
    // Binary values show as "(BLOB)" only for display; such fields are never editable, as flags
    // excludes them.
    if (role == Qt::DisplayRole && v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    return v;
}

QVariant DatasetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const auto &fields = dataset()->fields();
    return section >= 0 && section < fields.size() ? QVariant(fields[section].label()) : QVariant();
}

Qt::ItemFlags DatasetGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    const auto &fields = dataset()->fields();
    const int c = index.column();
    // A cell is editable only with the switch on, the column in range, and a field that is not
    // read-only, not calculated and not binary.
    if (m_editable && c >= 0 && c < fields.size() && !fields[c].readOnly && !fields[c].calculated
        && fields[c].type.id() != QMetaType::QByteArray)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DatasetGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Dataset *d = dataset();
    // The index is in range here because flags has already accepted the column.
    const DatasetField field = d->fields()[index.column()];
    const QVariant v = cellValue(field, value);
    Status st;
    // In the row already being edited the value only fills the edit buffer; posting is left to the
    // navigator or to a move.
    if (isEditing(*d) && index.row() == d->recNo()) {
        st = d->setValue(field.name, v);
        if (!st) {
            msg::error(st.error().text());
            return false;
        }
        return true;
    }
    // A pending edit of another row is posted before moving; if that fails, the cursor stays and
    // the edit is refused.
    if (isEditing(*d)) {
        if (st = d->post(); !st) {
            msg::error(st.error().text());
            return false;
        }
    }
    if (!d->moveTo(index.row()))
        return false;
    st = d->edit();
    if (st)
        st = d->setValue(field.name, v);
    if (st)
        st = d->post();
    // A failure in edit, setValue or post cancels so the row does not stay in Edit state.
    if (!st) {
        d->cancel();
        msg::error(st.error().text());
        return false;
    }
    return true;
}
