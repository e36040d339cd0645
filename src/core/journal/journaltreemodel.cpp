#include "core/journal/journaltreemodel.h"

JournalTreeModel::JournalTreeModel(JournalTree &tree, const QList<QImage> *images, QObject *parent)
    : QAbstractItemModel(parent)
    , m_tree(tree)
    , m_images(images)
{
    m_tree.setObserver(this);
}

JournalTreeModel::~JournalTreeModel()
{
    if (m_tree.observer() == this)
        m_tree.setObserver(nullptr);
}

void JournalTreeModel::setNodeIcons(const QList<QIcon> &icons)
{
    m_icons = icons;
    if (!m_tree.isEmpty())
        m_tree.forEach([this](JournalNode *n) { nodeChanged(n); });
}

JournalNode *JournalTreeModel::nodeFromIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<JournalNode *>(index.internalPointer());
}

QModelIndex JournalTreeModel::indexFromNode(const JournalNode *node) const
{
    if (!node)
        return QModelIndex();
    return createIndex(node->row(), 0, const_cast<JournalNode *>(node));
}

QModelIndex JournalTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    JournalNode *p = nodeFromIndex(parent);
    JournalNode *node = p ? p->child(row) : m_tree.topLevelNode(row);
    return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex JournalTreeModel::parent(const QModelIndex &child) const
{
    const JournalNode *node = nodeFromIndex(child);
    return node ? indexFromNode(node->parent()) : QModelIndex();
}

int JournalTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const JournalNode *p = nodeFromIndex(parent);
    return p ? p->childCount() : m_tree.topLevelCount();
}

int JournalTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant JournalTreeModel::data(const QModelIndex &index, int role) const
{
    const JournalNode *node = nodeFromIndex(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->text;
    case Qt::DecorationRole:
        if (node->imageIndex >= 0 && node->imageIndex < m_icons.size())
            return m_icons[node->imageIndex];
        return QVariant();
    case FullPathRole:
        return node->info.FullPath;
    case FullDescriptionRole:
        return node->info.FullDescription;
    case ExtTableRole:
        return node->info.ExtTable;
    case PermissionsRole:
        return node->info.Permissions;
    case ImageIndexRole:
        return node->imageIndex;
    case StateImageRole:
        return node->stateIndex;
    case StatePictureRole:
        if (m_images && node->stateIndex >= 0 && node->stateIndex < m_images->size())
            return m_images->at(node->stateIndex);
        return QImage();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> JournalTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(FullPathRole, "fullPath");
    names.insert(FullDescriptionRole, "fullDescription");
    names.insert(ExtTableRole, "extTable");
    names.insert(PermissionsRole, "permissions");
    names.insert(ImageIndexRole, "imageIndex");
    names.insert(StateImageRole, "stateImage");
    names.insert(StatePictureRole, "statePicture");
    return names;
}

void JournalTreeModel::nodesAboutToBeInserted(JournalNode *parent, int first, int last)
{
    beginInsertRows(indexFromNode(parent), first, last);
}

void JournalTreeModel::nodesInserted()
{
    endInsertRows();
}

void JournalTreeModel::nodesAboutToBeRemoved(JournalNode *parent, int first, int last)
{
    beginRemoveRows(indexFromNode(parent), first, last);
}

void JournalTreeModel::nodesRemoved()
{
    endRemoveRows();
}

void JournalTreeModel::treeAboutToBeReset()
{
    beginResetModel();
}

void JournalTreeModel::treeReset()
{
    endResetModel();
}

void JournalTreeModel::nodeChanged(JournalNode *node)
{
    const QModelIndex i = indexFromNode(node);
    emit dataChanged(i, i);
}
