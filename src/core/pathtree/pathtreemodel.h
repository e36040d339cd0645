#pragma once

#include "core/pathtree/pathtree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

/// The item-model glue of a path tree for a tree view: rows and parents
/// from the tree's links, a fixed number of columns, icons by image index,
/// and every change of the tree passed on to the views. What a cell shows
/// is the derived model's (data()); nodes come typed through node().
class PathTreeModel
    : public QAbstractItemModel
    , private PathTreeObserver
{
    Q_OBJECT
public:
    /// A model of `columns` columns (at least 1) that observes `tree`.
    PathTreeModel(PathTreeBase &tree, int columns, QObject *parent = nullptr);
    ~PathTreeModel() override;

    /// Icons shown for the image indexes 0, 1, 2 ...
    void setNodeIcons(const QList<QIcon> &icons);
    /// The icon of an image index; null when there is none.
    QIcon nodeIcon(int imageIndex) const;

    PathNodeBase *nodeBaseFromIndex(const QModelIndex &index) const;
    QModelIndex indexFromNodeBase(const PathNodeBase *node, int column = 0) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;

protected:
    /// The node of an index as the derived model's node class.
    template<class Node>
    Node *node(const QModelIndex &index) const
    {
        return static_cast<Node *>(nodeBaseFromIndex(index));
    }

private:
    void nodesAboutToBeInserted(PathNodeBase *parent, int first, int last) override;
    void nodesInserted() override;
    void nodesAboutToBeRemoved(PathNodeBase *parent, int first, int last) override;
    void nodesRemoved() override;
    void nodeAboutToBeMoved(PathNodeBase *from, int row, PathNodeBase *to, int toRow) override;
    void nodeMoved() override;
    void treeAboutToBeReset() override;
    void treeReset() override;
    void nodeChanged(PathNodeBase *node) override;
    void iconsChanged(const QModelIndex &parent);

    PathTreeBase &m_tree;
    int m_columns;
    QList<QIcon> m_icons;
};
