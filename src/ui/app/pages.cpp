/*
 * Builds the frames of the main window's pages. WorkPage puts a bold white title strip on the
 * workspace colour above an empty body, and subclasses fill that body. makeToolButton makes the
 * small flat buttons the pages use. StructurePage fills its body with a splitter: the tree tab is
 * on the left, and the extension table and forms tabs are on the right. It copies pointers to the
 * tabs' controls into its own fields, so callers reach them through the page.
 */
#include "app/pages.h"

#include "app/stringgrid.h"
#include "app/theme.h"
#include "structure/exttabletab.h"
#include "structure/formstab.h"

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

// The body gets stretch 1 and the title none, so only the body grows on resize. Zero margins and
// spacing let the strip run to the page's edges.
WorkPage::WorkPage(const QString &name, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_title = new QLabel(title, this);
    // The strip's name follows the page's name; for example, a page named pnlStructure gets a
    // title named pnlStructureTitle.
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
    // The tab's layout is made empty here. The main window later adds the journal tree panel to
    // it.
    new QVBoxLayout(treeTab);
    treeTab->layout()->setContentsMargins(2, 2, 2, 2);
    treeTabs->addTab(treeTab, QStringLiteral(u"Дерево"));

    PageControl2 = new QTabWidget(split);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    extTableTab = new ExtensionTableTab(PageControl2);
    PageControl2->addTab(extTableTab, QStringLiteral(u"Таблица расширения"));
    formsTab = new FormsTab(PageControl2);
    PageControl2->addTab(formsTab, QStringLiteral(u"Формы просмотра/редактирования"));
    // These are copies of members owned by the two tabs, so they can only be taken after both tabs
    // are built; the tabs keep ownership of the controls.
    tblEdit = extTableTab->tblEdit;
    bitbtn1 = extTableTab->bitbtn1;
    bitbtn3 = extTableTab->bitbtn3;
    StringGrid1 = extTableTab->StringGrid1;
    StringGrid3 = formsTab->StringGrid3;
    gbFormsList = formsTab->gbFormsList;
    StringGrid2 = formsTab->StringGrid2;

    // Extra width is shared 2:3 between the tree and the tabs. The starting sizes 280 and 420 keep
    // the same ratio.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    split->setSizes({280, 420});
}
