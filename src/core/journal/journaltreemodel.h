#pragma once

#include "core/journal/journaltree.h"
#include "core/pathtree/pathtreemodel.h"

#include <QIcon>
#include <QImage>

/// The item model of a JournalTree for a tree view: one column, the display
/// name as text, the node icon as decoration; the four hidden values of the
/// node (path, full description, extension table, rights) and the image
/// indexes through the roles below. It follows every change of the tree.
class JournalTreeModel : public PathTreeModel
{
    Q_OBJECT
public:
    enum Role : int {
        FullPathRole = Qt::UserRole + 1, ///< hidden value 1
        FullDescriptionRole, ///< hidden value 2
        ExtTableRole, ///< hidden value 3
        PermissionsRole, ///< hidden value 4
        ImageIndexRole, ///< int, JournalImage
        StateImageRole, ///< int, index in the image list or -1
        StatePictureRole, ///< QImage of the state image, null for none
    };

    /// `images` is the list the state indexes point into (may be null).
    explicit JournalTreeModel(JournalTree &tree,
                              const JournalSigns *images = nullptr,
                              QObject *parent = nullptr);
    ~JournalTreeModel() override;

    JournalTree &tree() const { return m_tree; }

    JournalNode *nodeFromIndex(const QModelIndex &index) const { return node<JournalNode>(index); }
    QModelIndex indexFromNode(const JournalNode *node) const { return indexFromNodeBase(node); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    JournalTree &m_tree;
    const JournalSigns *m_images;
};
