/*
 * Presents an EquipmentTree to Qt item views through PathTreeModel. data() shows column texts
 * through EquipmentNode::cell and the node's record through the custom roles. setData() puts edits
 * into the tree with setCell and then emits cellEdited. Drag and drop carry one node's FullPath as
 * UTF-8 under a private MIME type. Editing, dragging and dropping are allowed only when the model
 * is built editable.
 */
#include "core/equipment/equipmenttreemodel.h"

#include <QMimeData>

EquipmentTreeModel::EquipmentTreeModel(EquipmentTree &tree,
                                       int columns,
                                       bool editable,
                                       QObject *parent)
    : PathTreeModel(tree, std::clamp(columns, 1, int(kEquipmentColumnCount)), parent)
    , m_tree(tree)
    , m_editable(editable)
{}

EquipmentTreeModel::~EquipmentTreeModel() = default;

QStringList EquipmentTreeModel::columnCaptions()
{
    return {QStringLiteral(u"Наименование"),
            QStringLiteral(u"Идентификатор"),
            QStringLiteral(u"Доп.инфо"),
            QStringLiteral(u"Группы пользователей")};
}

QString EquipmentTreeModel::mimeType()
{
    return QStringLiteral("application/x-jadmin-equipment-path");
}

QVariant EquipmentTreeModel::data(const QModelIndex &index, int role) const
{
    const EquipmentNode *node = nodeFromIndex(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The identifier column goes through cell(), which builds it from the path when no
        // identifier text is kept.
        return node->cell(index.column());
    case Qt::ToolTipRole:
        return index.column() == kColumnName ? node->info.FullDescription : QVariant();
    case Qt::DecorationRole:
        if (index.column() == kColumnName) {
            // A null icon for the node's image index gives no decoration.
            if (const QIcon icon = nodeIcon(node->imageIndex); !icon.isNull())
                return icon;
        }
        return QVariant();
    case FullPathRole:
        return node->info.FullPath;
    case FullDescriptionRole:
        return node->info.FullDescription;
    case CodeRole:
        return node->info.Code;
    case UserGroupsRole:
        return node->info.UserGroups;
    case ImageIndexRole:
        return node->imageIndex;
    default:
        return QVariant();
    }
}

bool EquipmentTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    EquipmentNode *node = nodeFromIndex(index);
    if (!node || !m_editable || role != Qt::EditRole)
        return false;
    const int column = index.column();
    const QString text = value.toString();
    // Unchanged text counts as accepted, but the tree is not touched and cellEdited is not
    // emitted.
    if (node->cell(column) == text)
        return true;
    // The tree is changed before the signal, so a handler of cellEdited already reads the new text
    // from the node.
    m_tree.setCell(node, column, text);
    emit cellEdited(node, column);
    return true;
}

QVariant EquipmentTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections past columnCount(), such as 1 to 3 in a one-column picker, get no caption.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= columnCount())
        return QVariant();
    return columnCaptions().value(section);
}

Qt::ItemFlags EquipmentTreeModel::flags(const QModelIndex &index) const
{
    // The invalid index is the root, so an editable model also accepts drops at the top level.
    if (!index.isValid())
        return m_editable ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable)
        f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return f;
}

QStringList EquipmentTreeModel::mimeTypes() const
{
    return {mimeType()};
}

QMimeData *EquipmentTreeModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is used, so a drag carries the path of one node.
    const EquipmentNode *node = indexes.isEmpty() ? nullptr : nodeFromIndex(indexes.first());
    if (!node)
        return nullptr;
    // The view that asked for the data takes ownership of this object.
    auto *mime = new QMimeData;
    mime->setData(mimeType(), node->info.FullPath.toUtf8());
    return mime;
}

Qt::DropActions EquipmentTreeModel::supportedDropActions() const
{
    return m_editable ? Qt::MoveAction : Qt::IgnoreAction;
}

Qt::DropActions EquipmentTreeModel::supportedDragActions() const
{
    return m_editable ? Qt::MoveAction : Qt::IgnoreAction;
}
