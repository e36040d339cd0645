#pragma once

#include <QWidget>

#include <memory>

class Dataset;
class EquipTreeView;
class EquipmentNode;
class EquipmentTree;
class EquipmentTreeModel;
class QAction;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;
class QToolButton;
class Connection;
class StructureOps;
class TEQNodeForm;
class TEQRefForm;
class TEqEvent;

/// The tab "Список оборудования": the editable equipment tree EquipTree (four
/// columns, sorted for display, its layout kept in the settings), its command
/// buttons, the picker TEQRefForm and the node dialog TEQNodeForm. The
/// behaviour lives in its handler TEqEvent.
class EquipmentTab : public QWidget
{
    Q_OBJECT
public:
    /// Works on the session's structure operations and connection.
    EquipmentTab(StructureOps &ops, Connection &connection, QWidget *parent = nullptr);
    ~EquipmentTab() override;

    EquipmentTree &tree() const { return *m_tree; }
    EquipmentTreeModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    TEqEvent *handler() const { return m_handler; }

    /// Session start: loads EquipTree and the picker's tree from the
    /// equipment dataset (no group filtering); empty trees without one.
    void loadTrees(Dataset *equipment);
    /// Session end: empties both trees.
    void clearTrees();
    /// Gives the pop-up menu its actions: add, delete, copy and paste.
    void attachMenu(QMenu *menu, QAction *add, QAction *remove, QAction *copy, QAction *paste);

    /// The focused node (the current index of EquipTree); null for none.
    EquipmentNode *focusedNode() const;
    /// The view index of a node's column.
    QModelIndex viewIndex(const EquipmentNode *node, int column = 0) const;
    EquipmentNode *nodeAt(const QModelIndex &viewIndex) const;

    EquipTreeView *EquipTree;
    QToolButton *SpeedButton4;
    QToolButton *SpeedButton7;
    QToolButton *SpeedButton8;
    QToolButton *SpeedButton15;
    QToolButton *SpeedButton13;
    QToolButton *btnPrintEqList;
    TEQRefForm *EQRefForm;
    TEQNodeForm *EQNodeForm;
    QAction *N13 = nullptr;

    /// The settings group of the tree's layout.
    /// Keeps the tree's layout (also done when the tab goes).
    void saveLayout();

private:
    void restoreLayout();

    std::unique_ptr<EquipmentTree> m_tree;
    EquipmentTreeModel *m_model;
    QSortFilterProxyModel *m_proxy;
    TEqEvent *m_handler;
};
