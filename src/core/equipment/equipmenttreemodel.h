#pragma once

#include "core/equipment/equipmenttree.h"
#include "core/pathtree/pathtreemodel.h"

#include <QIcon>
#include <QList>

/// The item model of an EquipmentTree for a tree view: the node's column texts
/// (all four, or only the name for the picker), the image of its level as
/// decoration, and its record through the roles below. Editable models let
/// the view change column texts in place; the change stays in the tree until
/// the page writes it, and cellEdited() tells the page.
class EquipmentTreeModel : public PathTreeModel
{
    Q_OBJECT
public:
    enum Role : int {
        FullPathRole = Qt::UserRole + 1,
        FullDescriptionRole,
        CodeRole,
        UserGroupsRole,
        ImageIndexRole,
    };

    /// A model with `columns` columns (1 or 4).
    EquipmentTreeModel(EquipmentTree &tree, int columns, bool editable, QObject *parent = nullptr);
    ~EquipmentTreeModel() override;

    EquipmentTree &tree() const { return m_tree; }

    EquipmentNode *nodeFromIndex(const QModelIndex &index) const
    {
        return node<EquipmentNode>(index);
    }
    QModelIndex indexFromNode(const EquipmentNode *node, int column = 0) const
    {
        return indexFromNodeBase(node, column);
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    /// The captions of the four columns.
    static QStringList columnCaptions();
    /// The drag format of a node (its path).
    static QString mimeType();

signals:
    /// The view changed the text of a column of a node in place.
    void cellEdited(EquipmentNode *node, int column);

private:
    EquipmentTree &m_tree;
    bool m_editable;
};
