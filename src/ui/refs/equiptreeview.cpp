/*
 * Implements the equipment tree's view and its editing delegate. The view handles editing,
 * Alt+arrow expansion and drag-and-drop itself but changes no data: it emits editingStarted,
 * enterReleased and nodeDropped for a listener to act on. The delegate limits editor lengths,
 * filters typed characters in the groups column through an event filter, and emits editorChanged
 * on user edits.
 */
#include "ui/refs/equiptreeview.h"

#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>

EquipTreeView::EquipTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setObjectName(QStringLiteral("EquipTree"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSortingEnabled(true);
    setAllColumnsShowFocus(false);
}

bool EquipTreeView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool started = QTreeView::edit(index, trigger, event);
    // Only editors that actually opened are reported, and none opened with NoEditTriggers.
    if (started && trigger != QAbstractItemView::NoEditTriggers)
        emit editingStarted(index);
    return started;
}

void EquipTreeView::keyPressEvent(QKeyEvent *event)
{
    // The modifiers must be exactly Alt. The event is accepted and the base class skipped, so it
    // does not also act on the arrow.
    if (event->modifiers() == Qt::AltModifier
        && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        // Expansion is tracked on the row's first column, so the current cell is moved to column 0
        // first.
        const QModelIndex at = currentIndex().siblingAtColumn(0);
        if (at.isValid())
            setExpanded(at, event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void EquipTreeView::keyReleaseEvent(QKeyEvent *event)
{
    QTreeView::keyReleaseEvent(event);
    // Auto-repeat releases are skipped, so holding Enter reports a single release.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat())
        emit enterReleased();
}

void EquipTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (!indexAt(event->position().toPoint()).isValid()) {
        selectionModel()->clearSelection();
        // Releasing the button over empty space clears the selection and sets an invalid current
        // index without selecting anything, so currentChanged tells the handler that nothing is
        // focused.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

bool EquipTreeView::acceptsDrag(const QDropEvent *event) const
{
    const auto *source = qobject_cast<const QWidget *>(event->source());
    // Drags from other applications have no source widget and fail the first test.
    return source && source->objectName() == QLatin1String("EquipTree")
           && event->mimeData()->hasFormat(EquipmentTreeModel::mimeType());
}

void EquipTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EquipTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    // The base call draws the drop indicator and handles auto-scroll; the proposed action is
    // accepted afterwards.
    QTreeView::dragMoveEvent(event);
    event->acceptProposedAction();
}

void EquipTreeView::dropEvent(QDropEvent *event)
{
    if (!acceptsDrag(event)) {
        event->ignore();
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    // The model is not changed by the drop itself: the handler moves the node.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // The dragged node is taken from the current index, not from the mime data; target is invalid
    // when the node is dropped on empty space.
    emit nodeDropped(currentIndex(), target);
}

bool EquipEditDelegate::isGroupsCharacter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'0' && c <= u'9') || c == u' ' || c == u',' || c == u';' || c == 8 || c == 13
           || c == 27 || c == 12;
}

QWidget *EquipEditDelegate::createEditor(QWidget *parent,
                                         const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (index.column() == kColumnName || index.column() == kColumnCode)
            line->setMaxLength(50);
        connect(line, &QLineEdit::textEdited, this, &EquipEditDelegate::editorChanged);
        if (index.column() == kColumnGroups) {
            line->setProperty("groupsEditor", true);
            // The property marks groups editors, because the delegate's filter may also see other
            // editors' events. const_cast is needed because createEditor is const.
            line->installEventFilter(const_cast<EquipEditDelegate *>(this));
        }
    }
    return editor;
}

bool EquipEditDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->property("groupsEditor").toBool()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Printable characters only: Delete, the arrows and the editing
        // shortcuts are keys, not typed characters.
        const QString text = key->text();
        // Returning true swallows the key: typing 'a' is dropped, while '5' or ',' pass. Keys with
        // empty or non-printable text, such as Delete or the arrows, always go through.
        if (!text.isEmpty() && text.at(0).isPrint() && !isGroupsCharacter(text.at(0)))
            return true;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
