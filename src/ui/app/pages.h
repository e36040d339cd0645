#pragma once

#include <QWidget>

class QLabel;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QLineEdit;
class QGroupBox;
class QPlainTextEdit;
class QTableView;
class QListWidget;
class StringGrid;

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
    QLineEdit *tblEdit;
    QToolButton *btnCreateUT;
    QToolButton *btnDeleteUT;
    StringGrid *StringGrid1;
    StringGrid *StringGrid3;
    QGroupBox *gbFormsList;
    StringGrid *StringGrid2;
};

/// "  Список пользователей".
class UsersPage : public WorkPage
{
    Q_OBJECT
public:
    explicit UsersPage(QWidget *parent = nullptr);
    QTableView *UsersList;
};

/// "  SQL Редактор".
class SqlPage : public WorkPage
{
    Q_OBJECT
public:
    explicit SqlPage(QWidget *parent = nullptr);
    QPlainTextEdit *SQLMemo;
    QToolButton *SpeedButton3;
    QTableView *SQLGrid;
};
