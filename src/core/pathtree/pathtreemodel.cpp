/*
 * Presents a path tree to Qt views as a QAbstractItemModel. Each index carries its node as the
 * internal pointer, its row comes from the node's row(), and its parent comes from parentBase(),
 * with the invalid index standing for the top level. The model registers itself as the tree's
 * observer and turns each tree notice into the matching begin/end call of QAbstractItemModel.
 * Icons are looked up by image index.
 */
#include "core/pathtree/pathtreemodel.h"

PathTreeModel::PathTreeModel(PathTreeBase &tree, int columns, QObject *parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
    , m_columns(std::max(columns, 1))
{
    m_tree.setObserver(this);
}

PathTreeModel::~PathTreeModel()
{
    // The observer is cleared only if it is still this model, so another model registered later
    // stays in place.
    if (m_tree.observer() == this)
        m_tree.setObserver(nullptr);
}

void PathTreeModel::setNodeIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    iconsChanged(QModelIndex());
}

// Icons are only announced for column 0. This recurses into every node that has children.
void PathTreeModel::iconsChanged(const QModelIndex &parent)
{
    // One notice per set of siblings, at every level.
    const int rows = rowCount(parent);
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::DecorationRole});
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = index(r, 0, parent);
        if (nodeBaseFromIndex(child)->childCount() > 0)
            iconsChanged(child);
    }
}

QIcon PathTreeModel::nodeIcon(int imageIndex) const
{
    // An out-of-range index, such as -1 or the icon count, gives a null icon.
    return imageIndex >= 0 && imageIndex < m_icons.size() ? m_icons[imageIndex] : QIcon();
}

PathNodeBase *PathTreeModel::nodeBaseFromIndex(const QModelIndex &index) const
{
    // An index from another model gives null, and so does the invalid top-level index.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<PathNodeBase *>(index.internalPointer());
}

QModelIndex PathTreeModel::indexFromNodeBase(const PathNodeBase *node, int column) const
{
    if (!node || column < 0 || column >= m_columns)
        return QModelIndex();
    // A null node gives the invalid index, which stands for the top level.
    return createIndex(node->row(), column, const_cast<PathNodeBase *>(node));
}

QModelIndex PathTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= m_columns || row < 0)
        return QModelIndex();
    // Only column 0 has children, which matches rowCount below.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    const PathNodeBase *p = nodeBaseFromIndex(parent);
    PathNodeBase *node = p ? p->childBase(row) : m_tree.topLevelBase(row);
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex PathTreeModel::parent(const QModelIndex &child) const
{
    const PathNodeBase *node = nodeBaseFromIndex(child);
    // A top-level node's parentBase() is null, so its parent is the invalid index.
    return node ? indexFromNodeBase(node->parentBase()) : QModelIndex();
}

int PathTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const PathNodeBase *p = nodeBaseFromIndex(parent);
    return p ? p->childCount() : m_tree.topLevelCount();
}

int PathTreeModel::columnCount(const QModelIndex &) const
{
    return m_columns;
}

void PathTreeModel::nodesAboutToBeInserted(PathNodeBase *parent, int first, int last)
{
    beginInsertRows(indexFromNodeBase(parent), first, last);
}

void PathTreeModel::nodesInserted()
{
    endInsertRows();
}

void PathTreeModel::nodesAboutToBeRemoved(PathNodeBase *parent, int first, int last)
{
    beginRemoveRows(indexFromNodeBase(parent), first, last);
}

void PathTreeModel::nodesRemoved()
{
    endRemoveRows();
}

void PathTreeModel::nodeAboutToBeMoved(PathNodeBase *from, int row, PathNodeBase *to, int toRow)
{
    // toRow is the target's child count before the move, which places the row after the last
    // existing row.
    beginMoveRows(indexFromNodeBase(from), row, row, indexFromNodeBase(to), toRow);
}

void PathTreeModel::nodeMoved()
{
    endMoveRows();
}

void PathTreeModel::treeAboutToBeReset()
{
    beginResetModel();
}

void PathTreeModel::treeReset()
{
    endResetModel();
}

void PathTreeModel::nodeChanged(PathNodeBase *node)
{
    // The notice covers every column of the node's row.
    emit dataChanged(indexFromNodeBase(node, 0), indexFromNodeBase(node, m_columns - 1));
}
