/*
 * Presents the UID, GID and FIO fields of a Dataset as a three-column table and writes grid edits
 * back through the dataset's edit and post cycle. The model keeps no rows of its own: counts and
 * cells are read live from the dataset. The dataset's rowsReset and rowChanged signals become a
 * model reset or a dataChanged for one row. setData either fills the buffer of the row already
 * being edited or posts any pending row, then edits, sets and posts the target row, and shows
 * failures through msg::error.
 */
#include "ui/users/usersgridmodel.h"

#include "core/sql/dataset.h"
#include "ui/widgets/messages.h"

namespace {

// The order of kFields fixes the column order, and kColumns must equal its length because
// fieldOfColumn indexes it up to kColumns - 1.
const char *const kFields[] = {"UID", "GID", "FIO"};
constexpr int kColumns = 3;

bool isEditing(const Dataset &d)
{
    // Insert counts as editing too, so a freshly appended row takes cell edits into its buffer
    // instead of being posted.
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

} // namespace

UsersGridModel::UsersGridModel(Dataset *users, QObject *parent)
    : QAbstractTableModel(parent)
    , m_users(users)
{
    // A dataset reset can change the row count, so the whole model is reset rather than rows being
    // signalled one at a time.
    connect(users, &Dataset::rowsReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A row outside the current count is ignored, so no index is built for a row the view does not
    // know.
    connect(users, &Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, kColumns - 1));
    });
}

QString UsersGridModel::fieldOfColumn(int column)
{
    // Columns outside 0..2 yield an empty QString.
    return column >= 0 && column < kColumns ? QString::fromLatin1(kFields[column]) : QString();
}

int UsersGridModel::rowCount(const QModelIndex &parent) const
{
    // A closed dataset shows zero rows, so the view never reads values from it; a valid parent
    // also gives zero, as a flat table requires.
    return parent.isValid() || !m_users->isOpen() ? 0 : m_users->recordCount();
}

int UsersGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant UsersGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // The column is matched to its field by name, so the dataset's own field order does not
    // matter; an unknown field gives an empty cell.
    const int f = m_users->fieldIndex(fieldOfColumn(index.column()));
    if (f < 0)
        return QVariant();
    const QVariant v = m_users->value(index.row(), f);
    // Numbers edit as whole numbers (a spin box), also when still empty.
    if (index.column() < 2) {
        // For editing, a null value still returns an Int-typed QVariant so the delegate creates a
        // spin box; for display, a value such as the string "12" becomes the number 12, so it
        // sorts after 9 rather than before.
        if (role == Qt::EditRole)
            return v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(v.toInt());
        return v.isNull() ? QVariant() : QVariant(v.toLongLong());
    }
    return v;
}

QVariant UsersGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers number rows from 1, so row 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case 0:
        return QStringLiteral(u"Номер");
    case 1:
        return QStringLiteral(u"Группа");
    case 2:
        return QStringLiteral(u"Имя пользователя");
    default:
        return QVariant();
    }
}

Qt::ItemFlags UsersGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    // Every cell of all three columns is editable whenever the dataset is open.
    if (index.isValid() && m_users->isOpen())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool UsersGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Going through flags means a closed dataset rejects every edit.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Dataset &d = *m_users;
    const QString field = fieldOfColumn(index.column());
    QVariant v = value;
    // Trace: " 42 " is stored as 42, an emptied cell as NULL, and "4a" is refused with false and
    // no message box.
    if (index.column() < 2 && !v.isNull()) {
        // A number column: whole numbers only; an emptied cell is NULL.
        const QString text = v.toString().trimmed();
        bool ok = true;
        const qlonglong n = text.toLongLong(&ok);
        if (text.isEmpty())
            v = QVariant();
        else if (!ok)
            return false;
        else
            v = n;
    }
    Status st;
    // In the row already being edited the value goes only into the edit buffer; it is posted later
    // by the navigator or by moving to another row.
    if (isEditing(d) && index.row() == d.recNo()) {
        st = d.setValue(field, v);
        if (!st)
            msg::error(st.error().text());
        return st.ok();
    }
    // A pending edit of another row is posted first so moving the cursor does not lose it; if that
    // post fails, the cursor stays on the pending row.
    if (isEditing(d)) {
        if (st = d.post(); !st) {
            msg::error(st.error().text());
            return false;
        }
    }
    // A failed move returns false without a message.
    if (!d.moveTo(index.row()))
        return false;
    st = d.edit();
    if (st)
        st = d.setValue(field, v);
    if (st)
        st = d.post();
    // Any failure of edit, setValue or post cancels, so the row is not left half-edited in Edit
    // state.
    if (!st) {
        d.cancel();
        msg::error(st.error().text());
        return false;
    }
    return true;
}
