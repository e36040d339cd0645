#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>

class Connection;
class EquipmentNode;
class EquipmentTab;
class StructureOps;

/// The handler of the equipment tree's events and of the add, delete, copy,
/// paste, "Обновить имена" and list-file commands. It keeps the copy mark and
/// the state of in-place editing: the focused column, the identifier and name
/// of the node as they were when editing began, the pending-edit mark and the
/// groups-edited mark (set the first time "Группы пользователей" is edited,
/// then kept for the life of the main window). A pending edit is written when
/// the focused node changes (to the node left) or Enter is released (to the
/// focused node); the picker's tree then gets a copy of the tree.
class TEqEvent : public QObject
{
    Q_OBJECT
public:
    TEqEvent(EquipmentTab *tab, StructureOps &ops, Connection &connection);

    /// SpeedButton4, "Добавить": a node below the focused one (top level for none).
    void addNode();
    /// SpeedButton7, "Удалить": the focused node with its subtree.
    void deleteNode();
    /// SpeedButton8, "Копировать": marks the focused node for pasting.
    void SpeedButton8Click();
    /// SpeedButton15, "Вставить": a copy of the marked node below the focused one.
    void pasteNode();
    /// SpeedButton13, "Обновить имена".
    void SpeedButton13Click();
    /// btnPrintEqList: the focused row into a text file chosen in SaveDialog1.
    void btnPrintEqListClick();
    /// A node dropped onto another.
    void moveNode(EquipmentNode *source, EquipmentNode *target);

    /// The tree was loaded or emptied: the copy mark and a pending edit go.
    void treeReset();

    EquipmentNode *copyMark() const { return m_copyMark; }
    bool pendingEdit() const { return m_pending; }
    bool groupsEdited() const { return m_groupsEdited; }
    int focusedColumn() const { return m_column; }

    // Tree events.
    void editingStarted(const QModelIndex &index);
    void currentChanged(const QModelIndex &current, const QModelIndex &previous = {});
    void editorChanged();
    void enterReleased();

signals:
    /// The copy mark was set or dropped (the paste commands follow it).
    void copyMarkChanged(bool marked);

private:
    /// Asks an OK/Cancel question while the page counts as busy.
    bool askBusy(const QString &title, const QString &text);
    EquipmentNode *nodeOf(const QModelIndex &viewIndex) const;
    void remember(const QModelIndex &viewIndex);
    void applyEdit(EquipmentNode *node);
    void copyToPicker();
    void setCopyMark(EquipmentNode *node);

    EquipmentTab *m_tab;
    StructureOps &m_ops;
    Connection &m_connection;
    EquipmentNode *m_copyMark = nullptr;
    EquipmentNode *m_editNode = nullptr; ///< the node the remembered state is of
    int m_column = -1;
    QString m_identifier;
    QString m_name;
    bool m_pending = false;
    bool m_groupsEdited = false;
    bool m_busy = false;
};
