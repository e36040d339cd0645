/*
 * Builds the "Сервис" menu with three actions, all disabled until setSessionEnabled(true) is
 * called. Each action creates its dialog on the stack, over the shared connection, and passes it
 * to runDialog, so the dialog lives only for that call. The signature and rights tools call the
 * path callback at the moment the item is chosen, so they start from the journal that is current
 * then.
 */
#include "ui/insight/insightmenu.h"

#include "core/sql/connection.h"
#include "ui/insight/doctordialog.h"
#include "ui/insight/rightsdialog.h"
#include "ui/insight/signauditdialog.h"
#include "ui/widgets/widgetmessages.h"

InsightMenu::InsightMenu(Connection &connection,
                         std::function<QString()> currentPath,
                         QWidget *parent)
    : QMenu(QStringLiteral(u"Сервис"), parent)
    , m_connection(connection)
    , m_currentPath(std::move(currentPath))
{
    setObjectName(QStringLiteral("mnuService"));
    // Gives each action an object name, so it can be found by that name.
    const auto add = [this](const char *name, const QString &text) {
        QAction *a = addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    itmSignAudit = add("itmSignAudit", QStringLiteral(u"Проверка подписей"));
    itmDoctor = add("itmDoctor", QStringLiteral(u"Проверка базы данных"));
    itmRights = add("itmRights", QStringLiteral(u"Права доступа: проверка"));
    connect(itmSignAudit, &QAction::triggered, this, &InsightMenu::openSignAudit);
    connect(itmDoctor, &QAction::triggered, this, &InsightMenu::openDoctor);
    connect(itmRights, &QAction::triggered, this, &InsightMenu::openRights);
    // The items start disabled because the tools need a session.
    setSessionEnabled(false);
}

void InsightMenu::setSessionEnabled(bool enabled)
{
    for (QAction *a : {itmSignAudit, itmDoctor, itmRights})
        a->setEnabled(enabled);
}

void InsightMenu::openSignAudit()
{
    // The path is read now, not when the menu was built.
    TSignAuditDialog dialog(m_connection, m_currentPath(), parentWidget());
    runDialog(&dialog);
}

void InsightMenu::openDoctor()
{
    TDoctorDialog dialog(m_connection, parentWidget());
    runDialog(&dialog);
}

void InsightMenu::openRights()
{
    TRightsDialog dialog(m_connection, m_currentPath(), parentWidget());
    runDialog(&dialog);
}
