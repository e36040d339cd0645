#pragma once

#include "core/common/result.h"
#include "ui/widgets/workpage.h"

class EquipmentTab;
class QAction;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeView;
class RefsTab;
class Connection;
class Dataset;
class ReferenceCache;
class StructureOps;
class TEQNodeForm;
class TEQRefForm;

/// "  Справочники": the tabs "Общие" (reference tables) and "Список
/// оборудования" (the equipment tree), and their part of the session: the
/// reference list built at session start and released at its end, the
/// equipment trees loaded and emptied.
class ReferencesPage : public WorkPage
{
    Q_OBJECT
public:
    /// Works on the session's references, structure operations and
    /// connection; `query` is the data module's Query1.
    ReferencesPage(ReferenceCache &references,
                   StructureOps &ops,
                   Connection &connection,
                   Dataset *query,
                   QWidget *parent = nullptr);

    /// Session start, after the journal tree: loads EquipTree and the
    /// picker's tree from the session's equipment dataset.
    void sessionStarted();
    /// Session end, before the session releases its datasets: the open
    /// reference is let go and both equipment trees are emptied.
    void clear();
    /// Switches the commands that need a connection.
    void setSessionCommandsEnabled(bool enabled);
    /// The equipment tree's pop-up menu and its items "Добавить", "Удалить",
    /// "Копировать" and "Вставить".
    void
    attachEquipmentMenu(QMenu *menu, QAction *add, QAction *remove, QAction *copy, QAction *paste);

    QTabWidget *tabs;
    RefsTab *refs;
    EquipmentTab *equipment;

    // The controls the main window switches as connected-only commands.
    QToolButton *AddRefButton;
    QToolButton *DelRefButton;
    QToolButton *RenameRefButton;
    QTreeView *EquipTree;
    QToolButton *SpeedButton4;
    QToolButton *SpeedButton7;
    QToolButton *SpeedButton8;
    QToolButton *SpeedButton13;
    TEQRefForm *EQRefForm;
    TEQNodeForm *EQNodeForm;

signals:
    /// A reference went or was renamed: the forms tab of the selected journal
    /// is to be refilled.
    void referencesChanged();

private:
    ReferenceCache &m_references;
};
