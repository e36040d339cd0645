#include "app/pages.h"

#include "app/stringgrid.h"
#include "app/theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

WorkPage::WorkPage(const QString &name, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_title = new QLabel(title, this);
    m_title->setObjectName(name + QStringLiteral("Title"));
    m_title->setAutoFillBackground(true);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::Window, theme::workspaceColor());
    pal.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(pal);
    QFont f = m_title->font();
    f.setBold(true);
    f.setPixelSize(15);
    m_title->setFont(f);
    m_title->setMinimumHeight(26);
    m_title->setContentsMargins(0, 2, 0, 2);
    lay->addWidget(m_title);
    m_body = new QWidget(this);
    lay->addWidget(m_body, 1);
}

QToolButton *
makeToolButton(const QString &name, const QString &hint, const QIcon &icon, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    b->setIconSize(QSize(18, 18));
    return b;
}

StructurePage::StructurePage(QWidget *parent)
    : WorkPage(QStringLiteral("pnlStructure"), QStringLiteral(u"  Структура журналов"), parent)
{
    auto *lay = new QHBoxLayout(body());
    lay->setContentsMargins(4, 4, 4, 4);
    auto *split = new QSplitter(Qt::Horizontal, body());
    lay->addWidget(split);

    treeTabs = new QTabWidget(split);
    treeTabs->setObjectName(QStringLiteral("PageControl1"));
    treeTab = new QWidget(treeTabs);
    treeTab->setObjectName(QStringLiteral("TabSheet1"));
    new QVBoxLayout(treeTab);
    treeTab->layout()->setContentsMargins(2, 2, 2, 2);
    treeTabs->addTab(treeTab, QStringLiteral(u"Дерево"));

    PageControl2 = new QTabWidget(split);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    QStyle *st = style();

    // "Таблица расширения"
    auto *extTab = new QWidget(PageControl2);
    extTab->setObjectName(QStringLiteral("TabSheet3"));
    auto *extLay = new QVBoxLayout(extTab);
    auto *tblRow = new QHBoxLayout;
    tblRow->addWidget(new QLabel(QStringLiteral(u"Таблица"), extTab));
    tblEdit = new QLineEdit(extTab);
    tblEdit->setObjectName(QStringLiteral("tblEdit"));
    tblRow->addWidget(tblEdit, 1);
    btnCreateUT = makeToolButton(QStringLiteral("btnCreateUT"),
                                 QStringLiteral(u"Создать"),
                                 st->standardIcon(QStyle::SP_FileDialogNewFolder),
                                 extTab);
    btnDeleteUT = makeToolButton(QStringLiteral("btnDeleteUT"),
                                 QStringLiteral(u"Удалить"),
                                 st->standardIcon(QStyle::SP_TrashIcon),
                                 extTab);
    btnCreateUT->setEnabled(false);
    btnDeleteUT->setEnabled(false);
    tblRow->addWidget(btnCreateUT);
    tblRow->addWidget(btnDeleteUT);
    extLay->addLayout(tblRow);
    auto *fieldsBox = new QGroupBox(QStringLiteral(u"Поля"), extTab);
    auto *fieldsLay = new QVBoxLayout(fieldsBox);
    StringGrid1 = new StringGrid(QStringLiteral("StringGrid1"), 3, 1, fieldsBox);
    StringGrid1->setColWidths({163, 140, 81});
    StringGrid1->setEnabled(false);
    fieldsLay->addWidget(StringGrid1);
    extLay->addWidget(fieldsBox, 1);
    PageControl2->addTab(extTab, QStringLiteral(u"Таблица расширения"));

    // "Формы просмотра/редактирования"
    auto *formsTab = new QWidget(PageControl2);
    formsTab->setObjectName(QStringLiteral("TabSheet4"));
    auto *formsLay = new QVBoxLayout(formsTab);
    auto *vsplit = new QSplitter(Qt::Vertical, formsTab);
    auto *availBox = new QGroupBox(QStringLiteral(u"Доступные поля"), vsplit);
    auto *availLay = new QVBoxLayout(availBox);
    StringGrid3 = new StringGrid(QStringLiteral("StringGrid3"), 7, 1, availBox);
    StringGrid3->setColWidths({89, 89, 49, 126, 165, 78, 45});
    availLay->addWidget(StringGrid3);
    gbFormsList = new QGroupBox(QStringLiteral(u"Список"), vsplit);
    gbFormsList->setObjectName(QStringLiteral("gbFormsList"));
    auto *listLay = new QVBoxLayout(gbFormsList);
    StringGrid2 = new StringGrid(QStringLiteral("StringGrid2"), 1, 0, gbFormsList);
    StringGrid2->setColWidths({319});
    StringGrid2->horizontalHeader()->setStretchLastSection(true);
    listLay->addWidget(StringGrid2, 1);
    auto *btnRow = new QHBoxLayout;
    btnRow->addWidget(makeToolButton(QStringLiteral("AddFormBtn"),
                                     QStringLiteral(u"Добавить форму"),
                                     st->standardIcon(QStyle::SP_FileIcon),
                                     gbFormsList));
    btnRow->addWidget(makeToolButton(QStringLiteral("DelFormBtn"),
                                     QStringLiteral(u"Удалить форму"),
                                     st->standardIcon(QStyle::SP_TrashIcon),
                                     gbFormsList));
    btnRow->addWidget(makeToolButton(QStringLiteral("btnRenameForm"),
                                     QStringLiteral(u"Переименовать"),
                                     st->standardIcon(QStyle::SP_FileDialogInfoView),
                                     gbFormsList));
    btnRow->addWidget(makeToolButton(QStringLiteral("EditFormBtn"),
                                     QStringLiteral(u"Изменить форму"),
                                     st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                     gbFormsList));
    btnRow->addWidget(makeToolButton(QStringLiteral("LookFormBtn"),
                                     QStringLiteral(u"Тест"),
                                     st->standardIcon(QStyle::SP_MediaPlay),
                                     gbFormsList));
    btnRow->addStretch(1);
    listLay->addLayout(btnRow);
    formsLay->addWidget(vsplit);
    PageControl2->addTab(formsTab, QStringLiteral(u"Формы просмотра/редактирования"));

    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 420});
}

UsersPage::UsersPage(QWidget *parent)
    : WorkPage(QStringLiteral("pnlUsers"), QStringLiteral(u"  Список пользователей"), parent)
{
    auto *lay = new QVBoxLayout(body());
    lay->setContentsMargins(4, 4, 4, 4);
    UsersList = new QTableView(body());
    UsersList->setObjectName(QStringLiteral("UsersList"));
    lay->addWidget(UsersList);
}

SqlPage::SqlPage(QWidget *parent)
    : WorkPage(QStringLiteral("pnlSQLEditor"), QStringLiteral(u"  SQL Редактор"), parent)
{
    auto *lay = new QVBoxLayout(body());
    lay->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    SpeedButton3 = makeToolButton(QStringLiteral("SpeedButton3"),
                                  QStringLiteral(u"Выполнить"),
                                  style()->standardIcon(QStyle::SP_MediaPlay),
                                  body());
    bar->addWidget(SpeedButton3);
    bar->addStretch(1);
    lay->addLayout(bar);
    auto *split = new QSplitter(Qt::Vertical, body());
    SQLMemo = new QPlainTextEdit(split);
    SQLMemo->setObjectName(QStringLiteral("SQLMemo"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    SQLMemo->setFont(mono);
    SQLGrid = new QTableView(split);
    SQLGrid->setObjectName(QStringLiteral("DBGrid1"));
    lay->addWidget(split, 1);
}
