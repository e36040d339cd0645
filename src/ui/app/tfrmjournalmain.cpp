/*
 * Main window: a mode bar of four buttons switches a stacked widget between the structure,
 * references, users and SQL pages, all built on the TDM's connection and datasets. The constructor
 * ties the journal tree panel to the structure page's tabs and to m_current, the current journal,
 * which drives the fields and forms tabs, the permissions dialog and the service menu. TConnect
 * calls sessionStarted after a successful open and sessionEnding before the session ends, and
 * EnabledButtons switches the connected-only commands. Window-focus tracking decides when
 * activation brings the structure page back to the front. The window's placement and the forms
 * list height are saved on close and restored at the end of construction.
 */
#include "ui/app/tfrmjournalmain.h"

#include "core/common/settings.h"
#include "core/dispatch/dispatchconfig.h"
#include "core/session/tdm.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmdbcreate.h"
#include "ui/export/tfrmexp.h"
#include "ui/forms/formhost.h"
#include "ui/insight/insightmenu.h"
#include "ui/refs/referencespage.h"
#include "ui/reports/treps.h"
#include "ui/sign/tfrmsignature.h"
#include "ui/sql/sqlpage.h"
#include "ui/structure/exttabletab.h"
#include "ui/structure/formstab.h"
#include "ui/structure/journaltreepanel.h"
#include "ui/structure/structurepage.h"
#include "ui/structure/tfrmpermissions.h"
#include "ui/users/userspage.h"
#include "ui/widgets/stringgrid.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/widgetmessages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

TfrmJournalMain::TfrmJournalMain(TDM *dm, QWidget *parent)
    : QMainWindow(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("frmJournalMain"));
    setWindowTitle(QStringLiteral(u"Настройка оперативных журналов"));

    auto *central = new QWidget(this);
    auto *lay = new QHBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    setCentralWidget(central);

    // Must run before the clicked connections below, because it creates Panel1 and the four
    // SpeedButtons they use.
    buildModeBar();
    lay->addWidget(Panel1);

    Panel100 = new QStackedWidget(central);
    Panel100->setObjectName(QStringLiteral("Panel100"));
    pnlStructure = new StructurePage(Panel100);
    pnlReferences
        = new ReferencesPage(dm->references(), dm->ops(), dm->connection(), dm->query1(), Panel100);
    pnlUsers = new UsersPage(dm->usersTable(), Panel100);
    pnlSQLEditor = new SqlPage(dm->query1(), Panel100);
    // The pages go into the stack in the mode bar's order, but showPage picks pages by widget, not
    // by index.
    for (QWidget *page : {static_cast<QWidget *>(pnlStructure),
                          static_cast<QWidget *>(pnlReferences),
                          static_cast<QWidget *>(pnlUsers),
                          static_cast<QWidget *>(pnlSQLEditor)})
        Panel100->addWidget(page);
    Panel100->setCurrentWidget(pnlStructure);
    lay->addWidget(Panel100, 1);

    // Each mode button shows its page; the lambdas capture this, not the page pointers, so they
    // read the members when clicked.
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { showPage(pnlStructure); });
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { showPage(pnlReferences); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { showPage(pnlUsers); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { showPage(pnlSQLEditor); });

    // Creates the actions and popup menus (N4, N5, N6, N14, N26, PopupMenu1, PopupMenu2 and
    // others) that the connections and attachEquipmentMenu below refer to, so it must come first.
    buildMenus();
    // "Подписать" reads the private key from the key token.
    TfrmSignature::setKeyReader([] { return readSecretKey(dispatch::keyTokenLibrary().get()); });

    // The panel is parented to the structure page's tree tab, so it can only be made after the
    // pages.
    journalTree = new JournalTreePanel(
        dm->connection(), dm->ops(), dm->journalSigns(), pnlStructure->treeTab);
    // What the form runtime and the report module use of the session.
    const forms::JournalData formData {
        &dm->connection(), &dm->records(), [dm](const QString &name) { return dm->dataset(name); }};
    // Holds the connection and records by address and the dataset names as they are at this point.
    const ReportSources reportSources {&dm->connection(), &dm->records(), dm->datasetNames()};
    // "Что подписано" shows the signed record in its journal's edit form.
    forms::installRecordViewer(
        formData, [this] { return &journalTree->tree(); }, this);
    journalTree->setDialogRunner([](QDialog &d) { return runDialog(&d); });
    pnlStructure->treeTab->layout()->addWidget(journalTree);
    // MagTree is the view inside the panel. Right-clicking it opens PopupMenu1 at the click
    // position, mapped to screen coordinates.
    MagTree = journalTree->treeView();
    MagTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MagTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        PopupMenu1->popup(MagTree->viewport()->mapToGlobal(pos));
    });
    connect(N4, &QAction::triggered, journalTree, &JournalTreePanel::addJournal);
    connect(N5, &QAction::triggered, journalTree, &JournalTreePanel::renameJournal);
    connect(N6, &QAction::triggered, journalTree, &JournalTreePanel::deleteJournal);
    connect(N26, &QAction::triggered, journalTree, &JournalTreePanel::showProperties);
    connect(journalTree,
            &JournalTreePanel::currentJournalChanged,
            this,
            [this](const QString &path, const QString &fullDescription, const QString &extTable) {
                setCurrentJournal(CurrentJournal {path, fullDescription, extTable});
            });
    connect(
        journalTree, &JournalTreePanel::noJournalSelected, pnlStructure, &StructurePage::noJournal);
    // When a journal is deleted, the structure page is told first and the current journal is then
    // reset to empty.
    connect(journalTree, &JournalTreePanel::journalDeleted, this, [this] {
        pnlStructure->journalDeleted();
        m_current = CurrentJournal();
    });
    // The tabs are attached after the tree exists, because both receive the tree panel.
    pnlStructure->extTableTab->attach(dm->connection(), dm->ops(), dm->tokens(), journalTree);
    pnlStructure->formsTab->attach(
        dm->ops(), dm->conformsTable(), reportSources, formData, journalTree);
    connect(pnlStructure->formsTab,
            &FormsTab::fieldPermissionsRequested,
            this,
            &TfrmJournalMain::btnPermissionsFieldClick);
    connect(pnlStructure->extTableTab,
            &ExtensionTableTab::statusMessage,
            this,
            [this](const QString &text) { setStatusText(0, text); });
    // A cluster node went away and the connection moved on: say where.
    connect(
        m_dm, &TDM::serverChanged, this, [this](const QString &text) { setStatusText(0, text); });
    // Only the extension table name of the current journal changes here. A change of its fields
    // goes through fieldsChanged and refreshes the forms page instead.
    connect(pnlStructure->extTableTab,
            &ExtensionTableTab::extTableChanged,
            this,
            [this](const QString &table) { m_current.extTable = table; });
    connect(pnlStructure->extTableTab,
            &ExtensionTableTab::fieldsChanged,
            this,
            &TfrmJournalMain::UpdateFormsPage);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Two panels, indexes 0 and 1; statusText and setStatusText ignore any other index.
    for (int i = 0; i < 2; ++i) {
        auto *panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(150);
        QFont pf = panel->font();
        pf.setPixelSize(10);
        panel->setFont(pf);
        panel->setIndent(2);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        StatusBar1->addWidget(panel);
        m_statusPanels << panel;
    }

    pnlReferences->attachEquipmentMenu(PopupMenu2, N11, N12, N10, N13);
    // A change in the references refreshes the forms tab only while a journal is current.
    connect(pnlReferences, &ReferencesPage::referencesChanged, this, [this] {
        if (m_current.isValid())
            UpdateFormsPage();
    });

    // Dialogs that live for the whole run.
    Connect = new TConnect(dm, this);
    // The dialogs are children of the window and are reused for each showing.
    frmDBCreate = new TfrmDBCreate(this);
    frmPermissions = new TfrmPermissions(this);
    connect(journalTree,
            &JournalTreePanel::permissionsRequested,
            this,
            &TfrmJournalMain::btnPermissionsMagClick);
    connect(N14, &QAction::triggered, this, &TfrmJournalMain::btnPermissionsMagClick);

    // Records every change of the focused window, so changeEvent can tell where an activation came
    // from.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfrmJournalMain::focusWindowChanged);

    // Session commands start disabled; TConnect and the database creation dialog enable them.
    EnabledButtons(false);
    // The 794 x 553 content area is grown by the menu bar and status bar heights. restorePlacement
    // may then replace the size with the saved geometry.
    resize(794, 553 + menuBar()->sizeHint().height() + StatusBar1->sizeHint().height());
    restorePlacement();
}

TfrmJournalMain::~TfrmJournalMain() = default;

void TfrmJournalMain::buildModeBar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(84);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, theme::workspaceColor());
    pal.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(pal);
    auto *lay = new QVBoxLayout(Panel1);
    lay->setContentsMargins(1, 10, 1, 10);
    lay->setSpacing(2);

    // icon is the index passed to theme::modeIcon; button points at the member that receives the
    // button made for the mode.
    struct Mode
    {
        const char *name;
        QString caption;
        int icon;
        QToolButton **button;
    };
    const Mode modes[] = {
        {"SpeedButton5", QStringLiteral(u"Структура\r\nжурналов"), 0, &SpeedButton5},
        {"SpeedButton6", QStringLiteral(u"Справочники"), 1, &SpeedButton6},
        {"SpeedButton11", QStringLiteral(u"Пользователи"), 2, &SpeedButton11},
        {"SpeedButton1", QStringLiteral(u"SQL\r\nредактор"), 3, &SpeedButton1},
    };
    for (const Mode &m : modes) {
        auto *b = new QToolButton(Panel1);
        b->setObjectName(QString::fromLatin1(m.name));
        b->setIcon(theme::modeIcon(m.icon));
        b->setIconSize(QSize(40, 40));
        b->setFixedSize(56, 52);
        b->setAutoRaise(true);
        // The tooltip shows the caption on one line. The label below keeps its break, with only
        // the CR removed.
        b->setToolTip(QString(m.caption).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        *m.button = b;
        lay->addWidget(b, 0, Qt::AlignHCenter);
        auto *label = new QLabel(QString(m.caption).remove(QLatin1Char('\r')), Panel1);
        label->setObjectName(QString::fromLatin1(m.name) + QStringLiteral("Label"));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setPalette(pal);
        QFont lf = label->font();
        lf.setPixelSize(11);
        label->setFont(lf);
        lay->addWidget(label);
        lay->addSpacing(10);
    }
    lay->addStretch(1);
}

void TfrmJournalMain::buildMenus()
{
    QMenu *conn = menuBar()->addMenu(QStringLiteral(u"Соединение"));
    conn->setObjectName(QStringLiteral("N1"));
    // Each action gets an object name and the window as its parent.
    auto add = [this](QMenu *menu, const char *name, const QString &text) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setParent(this);
        return a;
    };
    itmConnect = add(conn, "itmConnect", QStringLiteral(u"Установить/завершить соединение"));
    itmConnect->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    N8 = add(conn, "N8", QStringLiteral(u"Создать новую БД"));
    N34 = add(conn, "N34", QStringLiteral(u"Экспорт "));
    conn->addSeparator();
    N3 = add(conn, "N3", QStringLiteral(u"Выход"));
    N3->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // The service menu asks for the current journal's path through the lambda each time, so it
    // follows m_current without being told.
    mnuService = new InsightMenu(
        m_dm->connection(), [this] { return m_current.fullPath; }, this);
    menuBar()->addMenu(mnuService);
    QMenu *help = menuBar()->addMenu(QStringLiteral(u"Справка"));
    help->setObjectName(QStringLiteral("N2"));
    N7 = add(help, "N7", QStringLiteral(u"О программе..."));
    // The shortcuts work wherever the focus is in the main window.
    addAction(itmConnect);
    addAction(N3);

    connect(itmConnect, &QAction::triggered, this, &TfrmJournalMain::itmConnectClick);
    connect(N8, &QAction::triggered, this, &TfrmJournalMain::N8Click);
    connect(N34, &QAction::triggered, this, &TfrmJournalMain::N34Click);
    connect(N3, &QAction::triggered, this, &TfrmJournalMain::close);
    connect(N7, &QAction::triggered, this, &TfrmJournalMain::showAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N4 = add(PopupMenu1, "N4", QStringLiteral(u"Добавить"));
    N6 = add(PopupMenu1, "N6", QStringLiteral(u"Удалить"));
    N5 = add(PopupMenu1, "N5", QStringLiteral(u"Изменить"));
    PopupMenu1->addSeparator();
    N26 = add(PopupMenu1, "N26", QStringLiteral(u"Свойства"));
    N14 = add(PopupMenu1, "N14", QStringLiteral(u"Безопасность"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N11 = add(PopupMenu2, "N11", QStringLiteral(u"Добавить"));
    N12 = add(PopupMenu2, "N12", QStringLiteral(u"Удалить"));
    PopupMenu2->addSeparator();
    N10 = add(PopupMenu2, "N10", QStringLiteral(u"Копировать"));
    N13 = add(PopupMenu2, "N13", QStringLiteral(u"Вставить"));
    // "Вставить" starts disabled; EnabledButtons does not switch it.
    N13->setEnabled(false);
}

void TfrmJournalMain::EnabledButtons(bool enabled)
{
    // N13 and N14 are left out of the action list, so session state does not change them.
    pnlReferences->setSessionCommandsEnabled(enabled);
    pnlSQLEditor->setSessionCommandsEnabled(enabled);
    mnuService->setSessionEnabled(enabled);
    for (QAction *a : {N4, N5, N6, N26, N11, N12, N10})
        a->setEnabled(enabled);
}

QString TfrmJournalMain::statusText(int panel) const
{
    // An out-of-range panel gives an empty string.
    return panel >= 0 && panel < m_statusPanels.size() ? m_statusPanels[panel]->text() : QString();
}

void TfrmJournalMain::setStatusText(int panel, const QString &text)
{
    if (panel >= 0 && panel < m_statusPanels.size())
        m_statusPanels[panel]->setText(text);
}

Status TfrmJournalMain::sessionStarted()
{
    // A failed tree load returns before the references page starts. TConnect then shows the error
    // and leaves the commands disabled.
    if (Status st = journalTree->loadTree(); !st)
        return st;
    MagTree->expandAll();
    pnlReferences->sessionStarted();
    return {};
}

// Empties the tree, the references and the structure page and forgets the current journal.
// TConnect calls this before the session releases its datasets.
void TfrmJournalMain::sessionEnding()
{
    journalTree->clearTree();
    pnlReferences->clear();
    pnlStructure->clear();
    m_current = CurrentJournal();
}

// The fields tab is updated before the forms tab, and the signal comes last, so listeners see both
// tabs already updated.
void TfrmJournalMain::setCurrentJournal(const CurrentJournal &journal)
{
    m_current = journal;
    UpdateFieldsPage();
    UpdateFormsPage();
    emit currentJournalChanged();
}

void TfrmJournalMain::UpdateFieldsPage()
{
    pnlStructure->extTableTab->UpdateFieldsPage(journalTree->currentNode());
}

void TfrmJournalMain::EnableFields(bool enabled)
{
    pnlStructure->extTableTab->EnableFields(enabled);
}

void TfrmJournalMain::UpdateFormsPage()
{
    pnlStructure->formsTab->UpdateFormsPage(journalTree->currentNode());
}

void TfrmJournalMain::btnPermissionsMagClick()
{
    // Permissions for the whole journal use the caption "ВСЕ ПОЛЯ" and the field name ALL.
    if (m_current.isValid())
        EditPermissions(*frmPermissions,
                        m_dm->connection(),
                        m_current.fullPath,
                        m_current.fullDescription,
                        QStringLiteral(u"ВСЕ ПОЛЯ"),
                        QStringLiteral("ALL"));
}

void TfrmJournalMain::editFieldPermissions(const QString &fieldName, const QString &fieldCaption)
{
    if (m_current.isValid() && !fieldName.isEmpty())
        EditPermissions(*frmPermissions,
                        m_dm->connection(),
                        m_current.fullPath,
                        m_current.fullDescription,
                        fieldCaption,
                        fieldName);
}

void TfrmJournalMain::btnPermissionsFieldClick()
{
    StringGrid *g = pnlStructure->StringGrid3;
    if (g->currentRow() < 0)
        return;
    // The code adds the fixed header rows to currentRow to get the row for cells(); for example,
    // with one fixed row, current row 0 reads grid row 1. Column 0 gives the field name and column
    // 3 its caption.
    const int row = g->currentRow() + g->fixedRows();
    editFieldPermissions(g->cells(0, row), g->cells(3, row));
}

void TfrmJournalMain::showPage(QWidget *page)
{
    Panel100->setCurrentWidget(page);
}

QWidget *TfrmJournalMain::currentPage() const
{
    return Panel100->currentWidget();
}

void TfrmJournalMain::itmConnectClick()
{
    Connect->showDialog();
}

void TfrmJournalMain::N8Click()
{
    runDialog(frmDBCreate);
}

void TfrmJournalMain::showAbout()
{
    // The version comes from the JADMIN_VERSION macro; qVersion() reports the Qt library in use at
    // run time.
    QString text = QStringLiteral(u"jadmin %1\nАдминистратор электронного оперативного журнала\n"
                                  u"Qt %2")
                       .arg(QStringLiteral(JADMIN_VERSION), QString::fromLatin1(qVersion()));
    if (m_dm->connected())
        text += QStringLiteral(u"\nБаза данных: ") + m_dm->connection().settings().describe();
    msg::information(text);
}

void TfrmJournalMain::N34Click()
{
    // The export dialog lives on the stack, only for this call.
    TfrmExp frmExp(m_dm->connection(), this);
    runDialog(&frmExp);
}

void TfrmJournalMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Work done on the first show only: grid headers, then, without a connection, opening the
    // connection dialog.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    pnlStructure->writeGridHeaders();
    // Queued, so the connection dialog opens after the main window has finished showing.
    if (!m_dm->connected())
        QMetaObject::invokeMethod(itmConnect, &QAction::trigger, Qt::QueuedConnection);
}

// Sorts the newly focused window. Null means the focus left the program; message boxes are told
// apart; any other window of the program, found or not among the top-level widgets, counts as
// OwnWindow.
TfrmJournalMain::FocusSource TfrmJournalMain::classify(QWindow *window) const
{
    if (!window)
        return FocusSource::OtherProgram;
    if (window == windowHandle())
        return FocusSource::MainWindow;
    // A message box is part of the work on the page in front, not a window
    // the user went to: coming back from it keeps the page.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return qobject_cast<QMessageBox *>(w) ? FocusSource::MessageBox
                                                  : FocusSource::OwnWindow;
    }
    return FocusSource::OwnWindow;
}

void TfrmJournalMain::focusWindowChanged(QWindow *window)
{
    // Keeps the previous source as well as the current one, so changeEvent can look one step back.
    m_focusBefore = m_focusNow;
    m_focusNow = classify(window);
}

void TfrmJournalMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Where the focus came from: the window before this one. The focus
    // change may be announced before or after this event.
    const FocusSource from = m_focusNow == FocusSource::MainWindow ? m_focusBefore : m_focusNow;
    const bool first = !m_activatedOnce;
    m_activatedOnce = true;
    // The structure page comes to the front on the first activation and on return from another of
    // the program's windows. Returning from a message box or from another program keeps the page.
    if (first || from == FocusSource::OwnWindow)
        showPage(pnlStructure);
}

void TfrmJournalMain::closeEvent(QCloseEvent *event)
{
    // Placement is saved even when the close is refused. An accepted close also closes every other
    // top-level window, such as the non-modal connection dialog.
    savePlacement();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        QApplication::closeAllWindows();
}

void TfrmJournalMain::restorePlacement()
{
    const QByteArray geometry = settings::windowGeometry(objectName());
    // Missing or unusable saved geometry falls back to centring the window on the primary screen's
    // available area.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        if (QScreen *screen = QApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // The forms list height is restored whether or not the window geometry was.
    pnlStructure->formsTab->restoreListHeight();
}

void TfrmJournalMain::savePlacement()
{
    settings::setWindowGeometry(objectName(), saveGeometry());
    pnlStructure->formsTab->saveListHeight();
}
