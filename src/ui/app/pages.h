#pragma once

#include <QWidget>

class QLabel;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QLineEdit;
class QGroupBox;
class QTableView;
class QListWidget;
class StringGrid;
class ExtensionTableTab;
class FormsTab;

/// A work page of the main window: a title strip on the workspace colour
/// above the page's own content.
class WorkPage : public QWidget
{
    Q_OBJECT
public:
    WorkPage(const QString &name, const QString &title, QWidget *parent = nullptr);
    QWidget *body() const { return m_body; }
    QLabel *titleStrip() const { return m_title; }

private:
    QLabel *m_title;
    QWidget *m_body;
};

/// A flat 24 x 24 tool button with a hint.
QToolButton *
makeToolButton(const QString &name, const QString &hint, const QIcon &icon, QWidget *parent);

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
