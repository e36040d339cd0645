#pragma once

#include <QMenu>

#include <functional>

class Connection;
class QAction;

/// The main window's menu "Сервис": the administrator's insight tools, each
/// opened as a dialog over the session's connection. The tools need a
/// session: without one the items are disabled.
class InsightMenu : public QMenu
{
    Q_OBJECT
public:
    /// `currentPath` gives the journal selected in the journal tree (empty
    /// for none); the tools start from it.
    InsightMenu(Connection &connection,
                std::function<QString()> currentPath,
                QWidget *parent = nullptr);

    /// Switches the items with the session.
    void setSessionEnabled(bool enabled);

    QAction *itmSignAudit;
    QAction *itmDoctor;
    QAction *itmRights;

private:
    void openSignAudit();
    void openDoctor();
    void openRights();

    Connection &m_connection;
    std::function<QString()> m_currentPath;
};
