/*
 * Lays out the structure page: a horizontal splitter with the tree tab control on the left, whose
 * "Дерево" tab has only an empty vertical layout for the tree panel, and PageControl2 on the right
 * with the extension-table and forms tabs. The tabs' controls are copied into page fields so
 * callers reach them from the page. clear, noJournal and journalDeleted reset those controls for
 * session end, no current journal and a deleted journal, each touching a different set.
 */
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

    // Extra width is shared 2:3 between the tree and the tabs; 280 and 420 pixels are the starting
    // widths.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 420});
}

void StructurePage::writeGridHeaders()
{
    // Row 0 is each grid's title row; setCells takes the column first.
    const QStringList h1
        = {QStringLiteral(u"Поле"), QStringLiteral(u"Тип"), QStringLiteral(u"Размер")};
    for (int c = 0; c < h1.size(); ++c)
        StringGrid1->setCells(c, 0, h1[c]);
    const QStringList h3 = {QStringLiteral(u"Поле"),
                            QStringLiteral(u"Тип"),
                            QStringLiteral(u"Размер"),
                            QStringLiteral(u"Русское имя"),
                            QStringLiteral(u"Справочник"),
                            QStringLiteral(u"След. номер"),
                            QStringLiteral(u"Безопасность")};
    for (int c = 0; c < h3.size(); ++c)
        StringGrid3->setCells(c, 0, h3[c]);
}

void StructurePage::clear()
{
    for (StringGrid *g : {StringGrid1, StringGrid2, StringGrid3}) {
        // Data rows are emptied and the grid cut to the title row and one spare row.
        g->setGridRowCount(2);
        // With one fixed row only row 1 is emptied, since the grid was just cut to two rows.
        for (int c = 0; c < g->columnCount(); ++c) {
            for (int r = g->fixedRows(); r < 2; ++r)
                g->setCells(c, r, QString());
        }
    }
    tblEdit->clear();
    extTableTab->EnableFields(false);
    bitbtn1->setEnabled(false);
}

void StructurePage::noJournal()
{
    // Unlike clear, the grids and the table name stay and "Удалить" is disabled too.
    extTableTab->EnableFields(false);
    bitbtn1->setEnabled(false);
    bitbtn3->setEnabled(false);
}

void StructurePage::journalDeleted()
{
    tblEdit->clear();
    extTableTab->EnableFields(false);
    // The deleted journal's fields leave both grids.
    for (StringGrid *g : {StringGrid1, StringGrid3}) {
        g->setGridRowCount(2);
        for (int c = 0; c < g->columnCount(); ++c)
            g->setCells(c, 1, QString());
    }
}
