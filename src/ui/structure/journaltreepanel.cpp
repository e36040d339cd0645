/*
 * Builds the journal tree panel: a tree view over a JournalTreeModel that wraps the panel's own
 * JournalTree, and a row of tool buttons wired to the add, delete, rename, permissions and
 * update-names slots. Mouse releases on the viewport and Up/Down key releases on the view reach
 * makeCurrent through eventFilter, which stores the selected node as the current journal and emits
 * currentJournalChanged or noJournalSelected. The editing slots read the selection with
 * selectedNode, show TNodeForm or TProps through runDialog, call the core journal operations with
 * the shared StructureOps and report failures through msg. loadTree and clearTree drop the current
 * node before the tree changes.
 */
#include "ui/structure/journaltreepanel.h"

#include "core/journal/journaledit.h"
#include "core/journal/journalpath.h"
#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"
#include "ui/structure/tnodeform.h"
#include "ui/structure/tprops.h"
#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

/// Draws a top-level journal's picture (its state image) left of its icon.
class SignDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // With a state picture, a square as tall as the row is drawn at the left edge and the normal
    // painting starts 3 pixels right of it; without one the default painting is used. Example: a
    // 20-pixel row at x=0 gets the image in 0..19 and the icon and text from x=22, since
    // box.right() is 19.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QImage sign = index.data(JournalTreeModel::StatePictureRole).value<QImage>();
        if (sign.isNull()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const int side = option.rect.height();
        const QRect box(option.rect.left(), option.rect.top(), side, side);
        painter->drawImage(box, sign);
        QStyleOptionViewItem rest(option);
        rest.rect.setLeft(box.right() + 3);
        QStyledItemDelegate::paint(painter, rest, index);
    }

    // The width grows by the hint's height plus the 3-pixel gap, so the square picture that paint
    // adds fits beside the default content.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(JournalTreeModel::StatePictureRole).value<QImage>().isNull())
            s.rwidth() += s.height() + 3;
        return s;
    }
};

} // namespace

// m_tree is declared before m_model, so the tree exists when the model is built over it.
JournalTreePanel::JournalTreePanel(Connection &connection,
                                   StructureOps &ops,
                                   JournalSigns &images,
                                   QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_ops(ops)
    , m_images(images)
    , m_tree(std::make_unique<JournalTree>())
    , m_model(new JournalTreeModel(*m_tree, &images, this))
    , m_view(new QTreeView(this))
    , m_nodeForm(new TNodeForm(this))
    , m_props(new TProps(this))
{
    setObjectName(QStringLiteral("JournalTreePanel"));
    // Three standard style icons are handed to the model for drawing nodes.
    m_model->setNodeIcons({style()->standardIcon(QStyle::SP_DirIcon),
                           style()->standardIcon(QStyle::SP_DirOpenIcon),
                           style()->standardIcon(QStyle::SP_FileIcon)});
    m_view->setObjectName(QStringLiteral("MagTree"));
    m_view->setModel(m_model);
    m_view->setHeaderHidden(true);
    // Ctrl and Shift can extend the selection; eventFilter leaves such clicks to the view.
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setItemDelegate(new SignDelegate(m_view));
    // Mouse events arrive at the viewport and key events at the view itself, so both need the
    // filter.
    m_view->viewport()->installEventFilter(this);
    m_view->installEventFilter(this);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    connect(addButton(QStringLiteral("SpeedButton2"),
                      QStringLiteral(u"Добавить журнал"),
                      QStyle::SP_FileDialogNewFolder),
            &QToolButton::clicked,
            this,
            &JournalTreePanel::addJournal);
    connect(addButton(QStringLiteral("SpeedButton10"),
                      QStringLiteral(u"Удалить журнал"),
                      QStyle::SP_TrashIcon),
            &QToolButton::clicked,
            this,
            &JournalTreePanel::deleteJournal);
    connect(addButton(QStringLiteral("SpeedButton9"),
                      QStringLiteral(u"Изменить свойства"),
                      QStyle::SP_FileDialogDetailedView),
            &QToolButton::clicked,
            this,
            &JournalTreePanel::renameJournal);
    connect(addButton(QStringLiteral("btnPermissionsMag"),
                      QStringLiteral(u"Права доступа"),
                      QStyle::SP_DialogApplyButton),
            &QToolButton::clicked,
            this,
            &JournalTreePanel::permissionsRequested);
    connect(addButton(QStringLiteral("SpeedButton14"),
                      QStringLiteral(u"Обновить имена"),
                      QStyle::SP_BrowserReload),
            &QToolButton::clicked,
            this,
            &JournalTreePanel::updateNames);
    // The buttons made by addButton are the panel's only direct QToolButton children here; they go
    // into the row in the order they were created.
    for (QToolButton *b : findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        buttons->addWidget(b);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
}

// Members are destroyed before the QWidget base deletes its children, so without this delete the
// child model would outlive m_tree.
JournalTreePanel::~JournalTreePanel()
{
    // The model goes first: it detaches itself from the tree.
    delete m_model;
    m_model = nullptr;
}

// Makes an auto-raised tool button parented to the panel; the constructor places it in the button
// row afterwards. `icon` is a QStyle::StandardPixmap passed as int.
QToolButton *JournalTreePanel::addButton(const QString &name, const QString &text, int icon)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    return b;
}

JournalTree &JournalTreePanel::tree() const
{
    return *m_tree;
}

void JournalTreePanel::setDialogRunner(DialogRunner runner)
{
    m_runner = std::move(runner);
}

int JournalTreePanel::runDialog(QDialog &dialog)
{
    // An empty runner falls back to a modal exec.
    return m_runner ? m_runner(dialog) : dialog.exec();
}

Status JournalTreePanel::loadTree()
{
    // Cleared first so no pointer into the tree's old contents is kept.
    m_current = nullptr;
    return LoadJournalTree(*m_tree, m_connection, m_images);
}

void JournalTreePanel::clearTree()
{
    m_current = nullptr;
    m_tree->clear();
}

JournalNode *JournalTreePanel::selectedNode() const
{
    const QItemSelectionModel *sel = m_view->selectionModel();
    // The focused index counts only when it is itself selected; after a Ctrl-click the focus can
    // sit on an unselected row. Example: A and C selected, focus on B, gives A, the first selected
    // row.
    if (sel->isSelected(sel->currentIndex()))
        return m_model->nodeFromIndex(sel->currentIndex());
    const QModelIndexList rows = sel->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->nodeFromIndex(rows.first());
}

QString JournalTreePanel::currentPath() const
{
    return m_current ? m_current->info.FullPath : QString();
}

QString JournalTreePanel::currentFullDescription() const
{
    return m_current ? m_current->info.FullDescription : QString();
}

QString JournalTreePanel::currentExtTable() const
{
    return m_current ? m_current->info.ExtTable : QString();
}

void JournalTreePanel::makeCurrent()
{
    JournalNode *node = selectedNode();
    // Nothing selected leaves m_current unchanged; only the signal tells the page.
    if (!node) {
        emit noJournalSelected();
        return;
    }
    m_current = node;
    emit currentJournalChanged(
        node->info.FullPath, node->info.FullDescription, node->info.ExtTable);
}

bool JournalTreePanel::eventFilter(QObject *watched, QEvent *event)
{
    // A click on empty space clears the selection, so makeCurrent reports no journal; a plain
    // click selects just the clicked row; Ctrl or Shift keeps the selection the view built.
    // makeCurrent runs on every release.
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex at = m_view->indexAt(me->position().toPoint());
        const bool extending = me->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        if (!at.isValid())
            m_view->selectionModel()->clear();
        else if (!extending)
            m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        makeCurrent();
    } else if (watched == m_view && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            makeCurrent();
    }
    // The base returns false, so the view still handles every event.
    return QWidget::eventFilter(watched, event);
}

void JournalTreePanel::addJournal()
{
    // Resets the form for a new journal before it is shown.
    m_nodeForm->prepareAppend();
    if (runDialog(*m_nodeForm) != QDialog::Accepted)
        return;
    const TNodeForm::Values v = m_nodeForm->values();
    // A null parent makes a top-level journal.
    JournalNode *parent = selectedNode();
    const auto added = AddJournal(*m_tree, parent, v.name, v.identifier, m_ops);
    if (!added) {
        msg::show(added.error());
        return;
    }
    // The parent is expanded so the new child is visible.
    if (parent)
        m_view->expand(m_model->indexFromNode(parent));
}

void JournalTreePanel::renameJournal()
{
    JournalNode *node = selectedNode();
    if (!node)
        return;
    const QString path = node->info.FullPath;
    const bool top = node->isTopLevel();
    QByteArray picture;
    // Only top-level journals have a picture; if it cannot be read the dialog is not shown.
    if (top) {
        auto sign = m_ops.JournalSign(path);
        if (!sign) {
            msg::error(sign.error().text());
            return;
        }
        picture = *sign;
    }
    const QString parentPath = node->parent() ? node->parent()->info.FullPath : QString();
    // The identifier is the node's path after its parent's path, without separators: a path made
    // of the parent's path, the identifier and a separator leaves just the identifier. A path not
    // starting with the parent's is used whole.
    QString identifier = path.startsWith(parentPath) ? path.mid(parentPath.size()) : path;
    identifier.remove(kPathSeparator);
    m_nodeForm->prepareRename(node->text, identifier, top, picture);
    const bool accepted = runDialog(*m_nodeForm) == QDialog::Accepted;
    // The answers are copied before prepareAppend sets the form up for the next addition.
    const TNodeForm::Values v = m_nodeForm->values();
    m_nodeForm->prepareAppend(); // unshades the identifier
    if (!accepted)
        return;
    // The name is written only when changed; a failed rename skips the picture.
    if (v.nameModified) {
        if (Status st = RenameJournal(*m_tree, node, v.name, m_ops); !st) {
            msg::error(st.error().text());
            return;
        }
    }
    if (top && v.pictureChanged) {
        if (Status st = m_ops.setJournalSign(path, v.picture); !st)
            msg::error(st.error().text());
    }
}

void JournalTreePanel::deleteJournal()
{
    JournalNode *node = selectedNode();
    if (!node)
        return;
    if (!msg::ask(msg::kDeletion,
                  QStringLiteral(u"Удалить журнал \"") + node->text + QStringLiteral(u"\" ?")))
        return;
    const QString path = node->info.FullPath;
    // Checked before deleting because the node and its subtree, possibly holding the current node,
    // go with it; the path is copied for the signal for the same reason.
    const bool currentGoes = m_current && node->contains(m_current);
    if (Status st = DeleteJournal(*m_tree, node, m_ops); !st) {
        msg::error(st.error().text());
        return;
    }
    if (currentGoes)
        m_current = nullptr;
    emit journalDeleted(path);
}

void JournalTreePanel::showProperties()
{
    JournalNode *node = selectedNode();
    if (!node)
        return;
    m_props->setValues(node->text, node->info.FullPath, node->info.ExtTable);
    // The dialog only shows values; its result is not used.
    runDialog(*m_props);
}

void JournalTreePanel::updateNames()
{
    // The full descriptions are rewritten in the table Mags from the loaded tree.
    if (Status st = UpdateFullDescription(*m_tree, m_connection, QStringLiteral("Mags")); !st)
        msg::error(st.error().text());
}
