/*
 * Lays out the page as a tab widget holding a RefsTab and an EquipmentTab. It then copies the
 * tabs' controls into its own members, so the main window reaches them through the page. Session
 * calls are passed on: sessionStarted fills the equipment trees from the cache's equipment
 * dataset, clear empties both tabs, and setSessionCommandsEnabled switches the seven tool buttons.
 * RefsTab's referencesChanged is relayed as the page's own signal.
 */
#include "ui/refs/referencespage.h"

#include "core/equipment/equipmentcache.h"
#include "core/references/referencecache.h"
#include "ui/refs/equipmenttab.h"
#include "ui/refs/equiptreeview.h"
#include "ui/refs/refstab.h"

#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

ReferencesPage::ReferencesPage(ReferenceCache &references,
                               StructureOps &ops,
                               Connection &connection,
                               Dataset *query,
                               QWidget *parent)
    : WorkPage(QStringLiteral("pnlReferences"), QStringLiteral(u"  Справочники"), parent)
    , m_references(references)
{
    auto *lay = new QVBoxLayout(body());
    lay->setContentsMargins(4, 4, 4, 4);
    tabs = new QTabWidget(body());
    tabs->setObjectName(QStringLiteral("PageControl3"));
    lay->addWidget(tabs);

    refs = new RefsTab(references, ops, connection, query, tabs);
    tabs->addTab(refs, QStringLiteral(u"Общие"));
    equipment = new EquipmentTab(ops, connection, tabs);
    tabs->addTab(equipment, QStringLiteral(u"Список оборудования"));

    // The tabs create these controls in their constructors, so the copies can be taken only after
    // both tabs exist.
    AddRefButton = refs->AddRefButton;
    DelRefButton = refs->DelRefButton;
    RenameRefButton = refs->RenameRefButton;
    EquipTree = equipment->EquipTree;
    SpeedButton4 = equipment->SpeedButton4;
    SpeedButton7 = equipment->SpeedButton7;
    SpeedButton8 = equipment->SpeedButton8;
    SpeedButton13 = equipment->SpeedButton13;
    EQRefForm = equipment->EQRefForm;
    EQNodeForm = equipment->EQNodeForm;
    // This connects one signal to another, so each emission by RefsTab re-emits the page's signal.
    connect(refs, &RefsTab::referencesChanged, this, &ReferencesPage::referencesChanged);
}

void ReferencesPage::sessionStarted()
{
    equipment->loadTrees(m_references.equipment());
}

void ReferencesPage::clear()
{
    refs->clear();
    equipment->clearTrees();
}

void ReferencesPage::setSessionCommandsEnabled(bool enabled)
{
    // Each pointer is dereferenced, so all seven must have been set by the constructor; EquipTree
    // and the two forms are not switched here.
    for (QToolButton *b : {AddRefButton,
                           DelRefButton,
                           RenameRefButton,
                           SpeedButton4,
                           SpeedButton7,
                           SpeedButton8,
                           SpeedButton13})
        b->setEnabled(enabled);
}

void ReferencesPage::attachEquipmentMenu(
    QMenu *menu, QAction *add, QAction *remove, QAction *copy, QAction *paste)
{
    equipment->attachMenu(menu, add, remove, copy, paste);
}
