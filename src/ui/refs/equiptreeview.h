#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

/// The view of the equipment tree: in-place editing of the four columns,
/// dragging a node onto another (accepted only from a tree named "EquipTree"),
/// Alt+Right and Alt+Left to expand and collapse the focused node, and a
/// release of the mouse button over no node deselects it. It reports these
/// as signals; the page's handler acts on them.
class EquipTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit EquipTreeView(QWidget *parent = nullptr);
    using QTreeView::edit;

signals:
    /// An editor was opened for `index`.
    void editingStarted(const QModelIndex &index);
    /// The focused node was dropped onto the node at `target` (invalid: none).
    void nodeDropped(const QModelIndex &source, const QModelIndex &target);
    /// Enter or Return was released.
    void enterReleased();

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsDrag(const QDropEvent *event) const;
};

/// The editors of the equipment tree: plain line edits; in the column "Группы
/// пользователей" a typed character other than a digit, blank, comma,
/// semicolon, Backspace, Enter, Escape or code 12 is discarded. Every change
/// in an editor is reported.
class EquipEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    /// True when a typed character is allowed in the groups column.
    static bool isGroupsCharacter(QChar ch);

signals:
    void editorChanged() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
