#pragma once

#include <QDialog>

#include <memory>

class EquipmentNode;
class EquipmentTree;
class EquipmentTreeModel;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;

/// "Справочник": the equipment picker. Its tree (TreeView1, one column
/// "Наименование", several nodes selectable) is loaded at session start and
/// replaced by a copy of the equipment page's tree after every change made
/// there; the forms' equipment fields show it as their drop-down. A double
/// click on a node while the tree is shown in a drop-down closes it with OK.
class TEQRefForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEQRefForm(QWidget *parent = nullptr);
    ~TEQRefForm() override;

    EquipmentTree &tree() const { return *m_tree; }
    EquipmentTreeModel *model() const { return m_model; }
    /// Nodes chosen in TreeView1, in the order of the tree.
    QList<EquipmentNode *> selectedNodes() const;
    /// Whether the tree is shown inside a drop-down (a double click then
    /// closes it with OK).
    void setInDropDown(bool inDropDown) { m_inDropDown = inDropDown; }
    bool inDropDown() const { return m_inDropDown; }

    QTreeView *TreeView1;
    QPushButton *btnOK;
    QPushButton *btnCancel;

signals:
    /// A double click chose a node while shown in a drop-down.
    void dropDownAccepted();

private:
    std::unique_ptr<EquipmentTree> m_tree;
    EquipmentTreeModel *m_model;
    QSortFilterProxyModel *m_proxy;
    bool m_inDropDown = false;
};
