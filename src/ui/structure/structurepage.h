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
