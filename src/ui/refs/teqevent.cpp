/*
 * Carries out the equipment tab's commands on its tree. Each command asks where needed, runs the
 * core operation inside a Busy guard on m_busy, shows any error, and then copies the whole tree
 * into the picker form. In-place editing is tracked through remember, which snapshots the node,
 * column, identifier and name; editorChanged marks the edit pending, and currentChanged or
 * enterReleased hands it to applyEdit. Because m_busy is shared, a focus change caused by a
 * running command drops the pending edit instead of writing it. The copy mark is set by
 * SpeedButton8Click and dropped when its node is deleted or the tree is reset.
 */
#include "ui/refs/teqevent.h"

#include "core/equipment/equipmentedit.h"
#include "core/equipment/equipmentlist.h"
#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "ui/refs/equipmenttab.h"
#include "ui/refs/equiptreeview.h"
#include "ui/refs/teqnodeform.h"
#include "ui/refs/teqrefform.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>

namespace {

const QString kAttention = QStringLiteral(u"Внимание!");

// Shows the wait cursor for the lifetime of the object.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

/// Holds a flag set for a scope.
class Busy
{
public:
    explicit Busy(bool &flag)
        : m_flag(flag)
        , m_old(flag)
    {
        m_flag = true;
    }
    // Putting back the old value, rather than false, lets guards nest: the flag stays set until
    // the outermost guard ends.
    ~Busy() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

/// Locks the updates of a widget for a scope.
class UpdatesLocked
{
public:
    explicit UpdatesLocked(QWidget *w)
        : m_widget(w)
    {
        m_widget->setUpdatesEnabled(false);
    }
    // Updates come back on when the scope ends, even after an early return.
    ~UpdatesLocked() { m_widget->setUpdatesEnabled(true); }

private:
    QWidget *m_widget;
};

} // namespace

TEqEvent::TEqEvent(EquipmentTab *tab, StructureOps &ops, Connection &connection)
    : QObject(tab)
    , m_tab(tab)
    , m_ops(ops)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("EqEvent"));
}

EquipmentNode *TEqEvent::nodeOf(const QModelIndex &viewIndex) const
{
    return m_tab->nodeAt(viewIndex);
}

void TEqEvent::copyToPicker()
{
    // The picker gets a full copy of the tree rather than a single change.
    m_tab->EQRefForm->tree().assign(m_tab->tree());
}

void TEqEvent::setCopyMark(EquipmentNode *node)
{
    // Emits when the mark appears or disappears, and whenever a node is set. Null to A or A to B
    // sends true, A to null sends false, and null to null sends nothing.
    const bool changed = (node != nullptr) != (m_copyMark != nullptr);
    m_copyMark = node;
    if (changed || node)
        emit copyMarkChanged(node != nullptr);
}

void TEqEvent::treeReset()
{
    setCopyMark(nullptr);
    m_pending = false;
    m_editNode = nullptr;
    m_column = -1;
    m_identifier.clear();
    m_name.clear();
}

void TEqEvent::addNode()
{
    TEQNodeForm *form = m_tab->EQNodeForm;
    EquipmentNode *parent = m_tab->focusedNode();
    EquipmentNode *added = nullptr;
    form->prepareAppend();
    // The acceptor captures the local variable added by reference, so it is cleared after the
    // dialog, before that variable ends.
    form->setAcceptor([this, parent, &added](const TEQNodeForm::Values &v) {
        Busy busy(m_busy);
        const auto appended
            = appendEquipment(m_tab->tree(), parent, v.name, v.identifier, v.code, m_ops);
        if (appended) {
            added = *appended;
            return TEQNodeForm::Verdict {true, true};
        }
        msg::show(appended.error());
        // A refusal keeps the dialog open for a correction; a failed write closes it.
        const bool closes = !appended.error().isRefusal();
        return TEQNodeForm::Verdict {closes, false};
    });
    runDialog(form);
    form->setAcceptor({});
    // If nothing was added, whether cancelled or failed, the view and picker are left untouched.
    // When a node was added, its parent is expanded so the new child shows.
    if (!added)
        return;
    if (parent)
        m_tab->EquipTree->expand(m_tab->viewIndex(parent));
    copyToPicker();
}

void TEqEvent::deleteNode()
{
    // Both views stop repainting until the function returns.
    UpdatesLocked lockTree(m_tab->EquipTree);
    UpdatesLocked lockPicker(m_tab->EQRefForm->TreeView1);
    EquipmentNode *node = m_tab->focusedNode();
    if (!node || !m_tab->EquipTree->selectionModel()->hasSelection())
        return;
    // These are worked out before the deletion, while the node's subtree can still be searched.
    const bool markGoes = m_copyMark && node->contains(m_copyMark);
    const bool editGoes = m_editNode && node->contains(m_editNode);
    // Only a stored node is asked about; an unstored node goes without a question.
    if (equipmentNodeStored(node)
        && !askBusy(msg::kDeletion,
                    QStringLiteral(u"Удалить объект ") + node->name() + QStringLiteral(u" ?")))
        return;
    const Status removed = [&] {
        Busy busy(m_busy);
        return deleteEquipmentNode(m_tab->tree(), node, m_ops);
    }();
    if (!removed) {
        msg::show(removed.error());
        return;
    }
    // The pending edit is dropped only if its node was inside the deleted subtree.
    if (editGoes) {
        m_pending = false;
        m_editNode = nullptr;
        m_column = -1;
    }
    if (markGoes)
        setCopyMark(nullptr);
    copyToPicker();
}

bool TEqEvent::askBusy(const QString &title, const QString &text)
{
    // The question belongs to the command: the page stays busy while it is open.
    Busy busy(m_busy);
    return msg::ask(title, text);
}

void TEqEvent::SpeedButton8Click()
{
    // With nothing focused, the old mark stays.
    if (EquipmentNode *node = m_tab->focusedNode())
        setCopyMark(node);
}

void TEqEvent::pasteNode()
{
    EquipmentNode *target = m_tab->focusedNode();
    if (!m_copyMark || !target)
        return;
    // canPasteEquipment may refuse before any question is asked.
    if (Status st = canPasteEquipment(m_copyMark, target); !st) {
        msg::show(st.error());
        return;
    }
    const QString question = QStringLiteral(u"Добавить узел \n") + m_copyMark->info.FullDescription
                             + QStringLiteral("\n") + QStringLiteral(u"в узел \n")
                             + target->info.FullDescription + QStringLiteral("\n")
                             + QStringLiteral(" ?\n")
                             + QStringLiteral(u"Операция может занять несколько минут");
    if (!askBusy(kAttention, question))
        return;
    auto pasted = [&] {
        Busy busy(m_busy);
        return pasteEquipmentNode(m_tab->tree(), m_copyMark, target, m_ops);
    }();
    if (!pasted)
        msg::show(pasted.error());
    // The view and picker are refreshed on an error as well as on true; false with no error leaves
    // them alone.
    if (!pasted || *pasted) {
        m_tab->EquipTree->expand(m_tab->viewIndex(target));
        copyToPicker();
    }
}

void TEqEvent::SpeedButton13Click()
{
    // The wait cursor is held until the function returns, including while the error message is
    // shown.
    WaitCursor wait;
    if (Status st = updateEquipmentNames(m_tab->tree(), m_connection); !st)
        msg::error(st.error().text());
}

void TEqEvent::btnPrintEqListClick()
{
    QFileDialog dialog(m_tab);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilters(
        {QStringLiteral(u"Текстовые файлы (*.txt)"), QStringLiteral(u"Все файлы (*)")});
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    const QHeaderView *header = m_tab->EquipTree->header();
    const QStringList names = EquipmentTreeModel::columnCaptions();
    QStringList captions;
    QStringList cells;
    const EquipmentNode *node = m_tab->focusedNode();
    // Columns go in the header's visual order, skipping hidden ones and logical indices outside
    // 0..kEquipmentColumnCount-1. For example, if logical column 2 is shown first, its caption
    // leads.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= kEquipmentColumnCount || header->isSectionHidden(logical))
            continue;
        captions << names.value(logical);
        if (node)
            cells << node->cell(logical);
    }
    QList<QStringList> rows;
    // Only the focused node's row is written; with no focused node, the file gets the captions
    // alone.
    if (node)
        rows << cells;
    if (Status st = writeEquipmentList(file, captions, rows); !st)
        msg::error(st.error().text());
}

void TEqEvent::moveNode(EquipmentNode *source, EquipmentNode *target)
{
    if (!canMoveEquipment(source, target))
        return;
    // A pending edit of the dragged node is written before the question and the move.
    if (m_pending && source == m_tab->focusedNode())
        applyEdit(source);
    const QString question
        = QStringLiteral(u"Переместить узел ") + source->info.FullDescription + QLatin1Char('\n')
          + QStringLiteral(u"в узел ") + target->info.FullDescription + QStringLiteral(u" ?")
          + QLatin1Char('\n') + QStringLiteral(u"Перемещение узла приведет ")
          + QStringLiteral(u"к изменению идентификаторов и перестройке БД.") + QLatin1Char('\n')
          + QStringLiteral(u"Операция может занять несколько минут");
    if (!askBusy(kAttention, question))
        return;
    auto moved = [&] {
        Busy busy(m_busy);
        return moveEquipmentNode(m_tab->tree(), source, target, m_ops);
    }();
    // On an error the picker is refreshed anyway. False means nothing moved, and nothing is
    // updated.
    if (!moved) {
        msg::show(moved.error());
        copyToPicker();
        return;
    }
    if (!*moved)
        return;
    m_tab->EquipTree->selectionModel()->clearSelection();
    m_tab->EquipTree->expand(m_tab->viewIndex(target));
    copyToPicker();
}

void TEqEvent::remember(const QModelIndex &viewIndex)
{
    EquipmentNode *node = nodeOf(viewIndex);
    m_editNode = node;
    // An index with no node leaves the column at -1 and both strings empty.
    m_column = node ? viewIndex.column() : -1;
    m_identifier = node ? node->identifier() : QString();
    m_name = node ? node->name() : QString();
}

void TEqEvent::editingStarted(const QModelIndex &index)
{
    remember(index);
    if (index.column() == kColumnGroups)
        m_groupsEdited = true;
}

void TEqEvent::currentChanged(const QModelIndex &current, const QModelIndex &)
{
    // The node left is the one remembered: the index of the previous cell
    // may already point elsewhere once an edit re-sorted the view.
    EquipmentNode *now = nodeOf(current);
    if (now == m_editNode) {
        // Moving to another column of the same node only re-remembers; nothing is written.
        if (current.column() != m_column)
            remember(current);
        return;
    }
    if (m_pending && m_editNode) {
        // During a command of the page the edit of the node left is dropped:
        // its node may be on its way out.
        if (m_busy)
            m_pending = false;
        else
            applyEdit(m_editNode);
    }
    remember(current);
}

void TEqEvent::editorChanged()
{
    m_pending = true;
}

void TEqEvent::enterReleased()
{
    // Without a pending edit, releasing Enter does nothing.
    if (!m_pending)
        return;
    if (EquipmentNode *node = m_tab->focusedNode())
        applyEdit(node);
}

void TEqEvent::applyEdit(EquipmentNode *node)
{
    // The pending mark is cleared first, so a focus change during the questions below cannot apply
    // the same edit again.
    m_pending = false;
    Busy busy(m_busy);
    // Declining the identifier change puts the remembered identifier and name back into the node's
    // columns and writes nothing.
    if (equipmentEditChangesIdentifier(node, m_identifier)
        && !msg::ask(
            QStringLiteral(u"ВНИМАНИЕ!"),
            QStringLiteral(
                u"ВНИМАНИЕ! Изменение идентификатора  оборудования  приведетк перестройке базы "
                u"данных, потере наименования оборудования в журнале истории записей. Перед "
                u"выполнением этого действия убедитесь,что вы сохранили резервную копию базы "
                u"данных.Перестройка базы данных может занять несколько минут"))) {
        restoreEquipmentColumns(m_tab->tree(), node, m_identifier, m_name);
        return;
    }
    Result<bool> applied = applyEquipmentEdit(m_tab->tree(), node, m_identifier, m_name, m_ops);
    // User groups are spread only after a write that changed something, and only once a groups
    // cell has ever been edited. A spread failure becomes the result that is shown.
    if (applied && *applied && m_groupsEdited) {
        WaitCursor wait;
        if (Status st = spreadUserGroups(m_tab->tree(), node, m_ops); !st)
            applied = st.error();
    }
    if (!applied) {
        msg::show(applied.error());
        return;
    }
    if (*applied) {
        // The node's new identifier and name are now what is stored.
        m_identifier = node->identifier();
        m_name = node->name();
        copyToPicker();
    }
}
