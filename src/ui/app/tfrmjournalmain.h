#pragma once

#include "core/common/result.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class TDM;
class TConnect;
class TfrmDBCreate;
class StructurePage;
class ReferencesPage;
class UsersPage;
class SqlPage;
class StringGrid;
class JournalTreePanel;
class TfrmPermissions;
class QTreeView;
class QWindow;

/// The journal last made current in the journal tree.
struct CurrentJournal
{
    QString fullPath;
    QString fullDescription;
    QString extTable;
    bool isValid() const { return !fullPath.isEmpty(); }
};

/// The main window "Настройка оперативных журналов": the mode bar, the four
/// work pages, the menus, the status bar and the set of connected-only
/// commands. It owns the long-lived dialogs.
class TfrmJournalMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmJournalMain(TDM *dm, QWidget *parent = nullptr);
    ~TfrmJournalMain() override;

    TDM *dm() const { return m_dm; }
    TConnect *connectDialog() const { return Connect; }

    /// Switches the connected-only commands as one set.
    void EnabledButtons(bool enabled);
    /// Text of a status bar panel (0 or 1).
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString &text);

    /// Session start, after the session found the journal tables: the pages
    /// load the journal tree and the equipment trees.
    Status sessionStarted();
    /// Session end, before the session closes: the pages empty their trees
    /// and grids and let go of the session's datasets.
    void sessionEnding();

    /// The current journal and the hooks that refresh the right half of the
    /// structure page when it changes.
    const CurrentJournal &currentJournal() const { return m_current; }
    void setCurrentJournal(const CurrentJournal &journal);
    void UpdateFieldsPage();
    void UpdateFormsPage();
    /// Enables or disables the fields of the extension-table tab.
    void EnableFields(bool enabled);

    /// "Права доступа" / "Безопасность" of the journal tree: the journal-level
    /// rights of the current journal (field "ALL"); nothing without one.
    void btnPermissionsMagClick();
    /// The rights of one field of the current journal, as the available-fields
    /// grid asks for them (field name from its column 0, caption from column 3).
    void editFieldPermissions(const QString &fieldName, const QString &fieldCaption);
    /// editFieldPermissions for the selected row of StringGrid3.
    void btnPermissionsFieldClick();

    /// Brings a page to the front.
    void showPage(QWidget *page);
    QWidget *currentPage() const;

    // Mode bar and pages.
    QWidget *Panel1;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton6;
    QToolButton *SpeedButton11;
    QToolButton *SpeedButton1;
    QStackedWidget *Panel100;
    JournalTreePanel *journalTree;
    QTreeView *MagTree;
    StructurePage *pnlStructure;
    ReferencesPage *pnlReferences;
    UsersPage *pnlUsers;
    SqlPage *pnlSQLEditor;

    // Menus.
    QAction *itmConnect;
    QAction *N8;
    QAction *N34;
    QAction *N3;
    QAction *N7;
    /// "Сервис": the insight tools.
    class InsightMenu *mnuService;
    QMenu *PopupMenu1;
    QAction *N4;
    QAction *N6;
    QAction *N5;
    QAction *N26;
    QAction *N14;
    QMenu *PopupMenu2;
    QAction *N11;
    QAction *N12;
    QAction *N10;
    QAction *N13;

    class QStatusBar *StatusBar1;
    TConnect *Connect;
    TfrmDBCreate *frmDBCreate;
    TfrmPermissions *frmPermissions;

signals:
    void currentJournalChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildModeBar();
    void buildMenus();
    void itmConnectClick();
    void N8Click();
    void N34Click();
    /// "О программе...": the program's version, Qt's, and the database in use.
    void showAbout();
    void restorePlacement();
    void savePlacement();

    /// What had the focus before the main window became active again.
    enum class FocusSource { OtherProgram, MainWindow, OwnWindow, MessageBox };
    FocusSource classify(QWindow *window) const;
    void focusWindowChanged(QWindow *window);

    TDM *m_dm;
    QList<QLabel *> m_statusPanels;
    CurrentJournal m_current;
    bool m_shownOnce = false;
    bool m_activatedOnce = false;
    FocusSource m_focusNow = FocusSource::OtherProgram;
    FocusSource m_focusBefore = FocusSource::OtherProgram;
};
