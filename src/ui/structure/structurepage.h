#pragma once

#include "ui/widgets/workpage.h"

class QTabWidget;
class QLineEdit;
class QGroupBox;
class QToolButton;
class StringGrid;
class ExtensionTableTab;
class FormsTab;

/// "  Структура журналов": the journal tree on the left, the extension table
/// and the forms tabs on the right.
class StructurePage : public WorkPage
{
    Q_OBJECT
public:
    explicit StructurePage(QWidget *parent = nullptr);

    /// Writes the title rows of the fields grid and the available-fields grid.
    void writeGridHeaders();
    /// Session end: the three grids are cut to the title row and one empty
    /// row, the table name is emptied, the fields and "Создать" disabled.
    void clear();
    /// No journal is current: the extension-table commands are disabled.
    void noJournal();
    /// The current journal was deleted: its table name and fields go.
    void journalDeleted();

    QTabWidget *treeTabs; ///< left page control, tab "Дерево"
    QWidget *treeTab; ///< the tab "Дерево" (holds the journal tree panel)
    QTabWidget *PageControl2; ///< right page control
    ExtensionTableTab *extTableTab; ///< tab "Таблица расширения"
    FormsTab *formsTab; ///< tab "Формы просмотра/редактирования"
    // The controls of the two tabs, by their names.
    QLineEdit *tblEdit;
    QToolButton *bitbtn1; ///< "Создать"
    QToolButton *bitbtn3; ///< "Удалить"
    StringGrid *StringGrid1;
    StringGrid *StringGrid3;
    QGroupBox *gbFormsList;
    StringGrid *StringGrid2;
};
