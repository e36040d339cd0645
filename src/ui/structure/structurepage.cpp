#include "ui/structure/structurepage.h"

#include "ui/structure/exttabletab.h"
#include "ui/structure/formstab.h"
#include "ui/widgets/stringgrid.h"
#include "ui/widgets/theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    extTableTab = new ExtensionTableTab(PageControl2);
    PageControl2->addTab(extTableTab, QStringLiteral(u"Таблица расширения"));
    formsTab = new FormsTab(PageControl2);
    PageControl2->addTab(formsTab, QStringLiteral(u"Формы просмотра/редактирования"));
    tblEdit = extTableTab->tblEdit;
    bitbtn1 = extTableTab->bitbtn1;
    bitbtn3 = extTableTab->bitbtn3;
    StringGrid1 = extTableTab->StringGrid1;
    StringGrid3 = formsTab->StringGrid3;
    gbFormsList = formsTab->gbFormsList;
    StringGrid2 = formsTab->StringGrid2;

    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 420});
}
