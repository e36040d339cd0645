#include "core/equipment/equipmenttreemodel.h"

#include <QMimeData>

EquipmentTreeModel::EquipmentTreeModel(EquipmentTree &tree,
                                       int columns,
                                       bool editable,
                                       QObject *parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
    , m_columns(std::clamp(columns, 1, int(kEquipmentColumnCount)))
    , m_editable(editable)
{
    m_tree.setObserver(this);
}

EquipmentTreeModel::~EquipmentTreeModel()
{
    if (m_tree.observer() == this)
        m_tree.setObserver(nullptr);
}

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

void EquipmentTreeModel::setNodeIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    if (!m_tree.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

EquipmentNode *EquipmentTreeModel::nodeFromIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<EquipmentNode *>(index.internalPointer());
}

QModelIndex EquipmentTreeModel::indexFromNode(const EquipmentNode *node, int column) const
{
    if (!node || column < 0 || column >= m_columns)
        return QModelIndex();
    return createIndex(node->row(), column, const_cast<EquipmentNode *>(node));
}

QModelIndex EquipmentTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= m_columns || row < 0)
        return QModelIndex();
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    EquipmentNode *p = nodeFromIndex(parent);
    EquipmentNode *node = p ? p->child(row) : m_tree.topLevelNode(row);
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex EquipmentTreeModel::parent(const QModelIndex &child) const
{
    const EquipmentNode *node = nodeFromIndex(child);
    return node ? indexFromNode(node->parent()) : QModelIndex();
}

int EquipmentTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const EquipmentNode *p = nodeFromIndex(parent);
    return p ? p->childCount() : m_tree.topLevelCount();
}

int EquipmentTreeModel::columnCount(const QModelIndex &) const
{
    return m_columns;
}

QVariant EquipmentTreeModel::data(const QModelIndex &index, int role) const
{
    const EquipmentNode *node = nodeFromIndex(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->cells[static_cast<size_t>(index.column())];
    case Qt::ToolTipRole:
        return index.column() == kColumnName ? node->info.FullDescription : QVariant();
    case Qt::DecorationRole:
        if (index.column() == kColumnName && node->imageIndex >= 0
            && node->imageIndex < m_icons.size())
            return m_icons[node->imageIndex];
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
    if (node->cells[static_cast<size_t>(column)] == text)
        return true;
    m_tree.setCell(node, column, text);
    emit cellEdited(node, column);
    return true;
}

QVariant EquipmentTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns)
        return QVariant();
    return columnCaptions().value(section);
}

Qt::ItemFlags EquipmentTreeModel::flags(const QModelIndex &index) const
{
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
    const EquipmentNode *node = indexes.isEmpty() ? nullptr : nodeFromIndex(indexes.first());
    if (!node)
        return nullptr;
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

void EquipmentTreeModel::nodesAboutToBeInserted(EquipmentNode *parent, int first, int last)
{
    beginInsertRows(indexFromNode(parent), first, last);
}

void EquipmentTreeModel::nodesInserted()
{
    endInsertRows();
}

void EquipmentTreeModel::nodesAboutToBeRemoved(EquipmentNode *parent, int first, int last)
{
    beginRemoveRows(indexFromNode(parent), first, last);
}

void EquipmentTreeModel::nodesRemoved()
{
    endRemoveRows();
}

void EquipmentTreeModel::nodeAboutToBeMoved(EquipmentNode *from,
                                            int row,
                                            EquipmentNode *to,
                                            int toRow)
{
    beginMoveRows(indexFromNode(from), row, row, indexFromNode(to), toRow);
}

void EquipmentTreeModel::nodeMoved()
{
    endMoveRows();
}

void EquipmentTreeModel::treeAboutToBeReset()
{
    beginResetModel();
}

void EquipmentTreeModel::treeReset()
{
    endResetModel();
}

void EquipmentTreeModel::nodeChanged(EquipmentNode *node)
{
    emit dataChanged(indexFromNode(node, 0), indexFromNode(node, m_columns - 1));
}
