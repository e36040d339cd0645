/*
 * Serves each JournalNode to views by role: the display name serves as both text and tooltip, the
 * node's image index picks the decoration, and the TInfo fields and image indexes come back as
 * they are. The model keeps no copies of node data, so every call reads the node's current values.
 * Only StatePictureRole touches the image list, and there the picture is decoded lazily by
 * JournalSigns::at and cached.
 */
#include "core/journal/journaltreemodel.h"

JournalTreeModel::JournalTreeModel(JournalTree &tree, const JournalSigns *images, QObject *parent)
    : PathTreeModel(tree, 1, parent)
    , m_tree(tree)
    , m_images(images)
{}

JournalTreeModel::~JournalTreeModel() = default;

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
        // A null icon returns an invalid QVariant, so the view draws no decoration rather than an
        // empty icon.
        if (const QIcon icon = nodeIcon(node->imageIndex); !icon.isNull())
            return icon;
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
    // A node without a picture has stateIndex -1, which JournalSigns::at rejects as out of range,
    // so the role yields a null QImage; without an image list it is null as well.
    case StatePictureRole:
        // Decoded here, when the tree first shows the picture.
        return m_images ? m_images->at(node->stateIndex) : QImage();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> JournalTreeModel::roleNames() const
{
    // Starting from the base names keeps the standard roles (display, decoration and so on)
    // reachable by name next to the custom ones.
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
