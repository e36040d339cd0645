/*
 * Assembles the equipment tab: a row of command buttons over an EquipTreeView that shows m_tree
 * through an EquipmentTreeModel and a sorting QSortFilterProxyModel. The tab only wires signals:
 * button clicks, menu actions, view events and edits go to the TEqEvent handler, which reports the
 * copy mark back to enable paste. Node lookups translate between proxy (view) indexes and source
 * indexes, so callers can pass either. The header layout is read from the settings at construction
 * and written back in the destructor before the views are torn down.
 */
#include "ui/refs/equipmenttab.h"

#include "core/common/settings.h"
#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "ui/refs/equipmenticons.h"
#include "ui/refs/equiptreeview.h"
#include "ui/refs/teqevent.h"
#include "ui/refs/teqnodeform.h"
#include "ui/refs/teqrefform.h"
#include "ui/widgets/headertitles.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/workpage.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {} // namespace

EquipmentTab::EquipmentTab(StructureOps &ops, Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_tree(std::make_unique<EquipmentTree>())
{
    setObjectName(QStringLiteral("TabSheetEquipment"));
    QStyle *st = style();
    auto *lay = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    SpeedButton4 = makeToolButton(QStringLiteral("SpeedButton4"),
                                  QStringLiteral(u"Добавить"),
                                  st->standardIcon(QStyle::SP_FileDialogNewFolder),
                                  this);
    SpeedButton7 = makeToolButton(QStringLiteral("SpeedButton7"),
                                  QStringLiteral(u"Удалить"),
                                  st->standardIcon(QStyle::SP_TrashIcon),
                                  this);
    SpeedButton8 = makeToolButton(QStringLiteral("SpeedButton8"),
                                  QStringLiteral(u"Копировать"),
                                  st->standardIcon(QStyle::SP_FileLinkIcon),
                                  this);
    SpeedButton15 = makeToolButton(QStringLiteral("SpeedButton15"),
                                   QStringLiteral(u"Вставить"),
                                   st->standardIcon(QStyle::SP_DialogApplyButton),
                                   this);
    SpeedButton13 = makeToolButton(QStringLiteral("SpeedButton13"),
                                   QStringLiteral(u"Обновить имена"),
                                   st->standardIcon(QStyle::SP_BrowserReload),
                                   this);
    btnPrintEqList = makeToolButton(QStringLiteral("btnPrintEqList"),
                                    QStringLiteral(u"Записать выделенные строки в файл"),
                                    st->standardIcon(QStyle::SP_DialogSaveButton),
                                    this);
    // Paste starts disabled and is enabled only through copyMarkChanged, once the handler holds a
    // copy mark.
    SpeedButton15->setEnabled(false);
    for (QToolButton *b :
         {SpeedButton4, SpeedButton7, SpeedButton8, SpeedButton15, SpeedButton13, btnPrintEqList})
        buttons->addWidget(b);
    buttons->addStretch(1);
    lay->addLayout(buttons);

    // The model reads the tab-owned m_tree, which outlives it because the destructor deletes the
    // model explicitly.
    m_model = new EquipmentTreeModel(*m_tree, kEquipmentColumnCount, true, this);
    m_model->setNodeIcons(equipmentIcons());
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);
    // Dynamic sorting re-sorts the view as names are edited or nodes added, so proxy rows do not
    // keep source order; every index passed between view and model must be mapped through m_proxy.
    m_proxy->setDynamicSortFilter(true);
    EquipTree = new EquipTreeView(this);
    EquipTree->setModel(m_proxy);
    auto *delegate = new EquipEditDelegate(EquipTree);
    EquipTree->setItemDelegate(delegate);
    QHeaderView *header = EquipTree->header();
    header->setMinimumSectionSize(16);
    header->setStretchLastSection(false);
    header->resizeSection(kColumnName, 198);
    header->resizeSection(kColumnIdentifier, 206);
    header->resizeSection(kColumnGroups, 125);
    // The fixed widths are only defaults; widenToTitles and then restoreLayout can change them.
    widenToTitles(header);
    EquipTree->sortByColumn(kColumnName, Qt::AscendingOrder);
    lay->addWidget(EquipTree, 1);

    EQRefForm = new TEQRefForm(this);
    EQNodeForm = new TEQNodeForm(this);
    m_handler = new TEqEvent(this, ops, connection);

    connect(SpeedButton4, &QToolButton::clicked, m_handler, &TEqEvent::addNode);
    connect(SpeedButton7, &QToolButton::clicked, m_handler, &TEqEvent::deleteNode);
    connect(SpeedButton8, &QToolButton::clicked, m_handler, &TEqEvent::SpeedButton8Click);
    connect(SpeedButton15, &QToolButton::clicked, m_handler, &TEqEvent::pasteNode);
    connect(SpeedButton13, &QToolButton::clicked, m_handler, &TEqEvent::SpeedButton13Click);
    connect(btnPrintEqList, &QToolButton::clicked, m_handler, &TEqEvent::btnPrintEqListClick);
    connect(m_handler, &TEqEvent::copyMarkChanged, this, [this](bool marked) {
        SpeedButton15->setEnabled(marked);
        // N13 is null until attachMenu is called, so before then only the button is updated.
        if (N13)
            N13->setEnabled(marked);
    });
    connect(EquipTree, &EquipTreeView::editingStarted, m_handler, &TEqEvent::editingStarted);
    connect(EquipTree, &EquipTreeView::enterReleased, m_handler, &TEqEvent::enterReleased);
    connect(EquipTree,
            &EquipTreeView::nodeDropped,
            this,
            [this](const QModelIndex &source, const QModelIndex &target) {
                // The move asks a question: it runs once the drag has ended.
                const QPersistentModelIndex s(source);
                // Persistent indexes follow their rows if the model changes before the queued call
                // runs; nodeAt then maps them back to nodes, giving null for an invalid target.
                const QPersistentModelIndex t(target);
                QMetaObject::invokeMethod(
                    this,
                    [this, s, t] { m_handler->moveNode(nodeAt(s), nodeAt(t)); },
                    Qt::QueuedConnection);
            });
    connect(EquipTree->selectionModel(),
            &QItemSelectionModel::currentChanged,
            m_handler,
            &TEqEvent::currentChanged);
    connect(delegate, &EquipEditDelegate::editorChanged, m_handler, &TEqEvent::editorChanged);
    connect(m_model, &EquipmentTreeModel::cellEdited, m_handler, &TEqEvent::editorChanged);
    restoreLayout();
}

EquipmentTab::~EquipmentTab()
{
    // Runs first, while EquipTree and its header still exist.
    saveLayout();
    // The views and models go before the tree they show.
    delete EquipTree;
    delete m_proxy;
    delete m_model;
}

void EquipmentTab::restoreLayout()
{
    const QByteArray state = settings::equipmentTreeHeader();
    QHeaderView *header = EquipTree->header();
    // An empty state (nothing saved yet) keeps the constructor's widths.
    if (!state.isEmpty())
        header->restoreState(state);
    const int visual = settings::equipmentColumnIndex().value_or(-1);
    // The saved visual position of the name column is applied after restoreState, and only when it
    // fits the header. With four columns, 0 to 3 move the column, while -1 (nothing saved) or 4
    // are ignored.
    if (visual >= 0 && visual < header->count())
        header->moveSection(header->visualIndex(kColumnName), visual);
    const int width = settings::equipmentColumnWidth().value_or(-1);
    // Widths below the header's minimum of 16, or of 5000 and above, are skipped; a missing value
    // reads as -1 and fails the first test.
    if (width >= header->minimumSectionSize() && width < 5000)
        header->resizeSection(kColumnName, width);
}

void EquipmentTab::saveLayout()
{
    QHeaderView *header = EquipTree->header();
    settings::setEquipmentTreeHeader(header->saveState());
    settings::setEquipmentColumn(header->visualIndex(kColumnName),
                                 header->sectionSize(kColumnName));
}

void EquipmentTab::loadTrees(Dataset *equipment)
{
    // The handler is reset before the trees are rebuilt or emptied.
    m_handler->treeReset();
    if (equipment) {
        // Both trees read the same dataset: its fault is shown once.
        Status st = LoadEquipmentTree(*m_tree, *equipment);
        if (st)
            st = LoadEquipmentTree(EQRefForm->tree(), *equipment);
        if (!st)
            msg::show(st.error());
    } else {
        clearTrees();
    }
}

void EquipmentTab::clearTrees()
{
    m_handler->treeReset();
    m_tree->clear();
    EQRefForm->tree().clear();
}

void EquipmentTab::attachMenu(
    QMenu *menu, QAction *add, QAction *remove, QAction *copy, QAction *paste)
{
    N13 = paste;
    // The action starts from the current copy mark; later changes reach it through the
    // copyMarkChanged connection made in the constructor.
    paste->setEnabled(m_handler->copyMark() != nullptr);
    connect(add, &QAction::triggered, m_handler, &TEqEvent::addNode);
    connect(remove, &QAction::triggered, m_handler, &TEqEvent::deleteNode);
    connect(copy, &QAction::triggered, m_handler, &TEqEvent::SpeedButton8Click);
    connect(paste, &QAction::triggered, m_handler, &TEqEvent::pasteNode);
    // The requested position is in viewport coordinates, so it is mapped through the viewport, not
    // the view, to place the pop-up.
    connect(EquipTree, &QWidget::customContextMenuRequested, menu, [this, menu](const QPoint &pos) {
        menu->popup(EquipTree->viewport()->mapToGlobal(pos));
    });
}

EquipmentNode *EquipmentTab::nodeAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // Proxy indexes are mapped to the source model first; any other index is passed to the model
    // as it is, so a source index also works.
    const QModelIndex source = index.model() == m_proxy ? m_proxy->mapToSource(index) : index;
    return m_model->nodeFromIndex(source);
}

EquipmentNode *EquipmentTab::focusedNode() const
{
    return nodeAt(EquipTree->currentIndex());
}

QModelIndex EquipmentTab::viewIndex(const EquipmentNode *node, int column) const
{
    // The reverse of nodeAt: it takes the source index of the node's column and maps it into the
    // sorted view.
    return m_proxy->mapFromSource(m_model->indexFromNode(node, column));
}
