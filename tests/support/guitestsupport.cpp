#include "guitestsupport.h"

#include "core/session/tdm.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/widgets/widgetmessages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

namespace testsupport {

GuiFixture::GuiFixture()
{
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("jadmin"));
    QStandardPaths::setTestModeEnabled(true);
    // The per-user files (the equipment cache) go to the temporary folder too.
    qputenv("USERPROFILE", QFile::encodeName(m_dir.path()));
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    m_guard = std::make_unique<MessageGuard>();
    m_messages = &**m_guard;
    setDialogRunner([this](QDialog *dialog) {
        if (m_dialogHandlers.isEmpty()) {
            m_dialogFailures
                << QStringLiteral("unexpected modal dialog '%1'").arg(dialog->windowTitle());
            return int(QDialog::Rejected);
        }
        auto handler = m_dialogHandlers.takeFirst();
        dialog->setResult(0);
        dialog->show();
        QCoreApplication::processEvents();
        int result = handler(dialog);
        if (dialog->isVisible())
            dialog->hide();
        return result;
    });
}

GuiFixture::~GuiFixture()
{
    verifyClean();
    m_main.reset();
    m_dm.reset();
    setDialogRunner({});
    m_guard.reset();
}

void GuiFixture::start()
{
    m_dm = std::make_unique<TDM>();
    m_main = std::make_unique<TfrmJournalMain>(m_dm.get());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QCoreApplication::processEvents();
}

TConnect &GuiFixture::connectDialog()
{
    return *m_main->Connect;
}

bool GuiFixture::connectTo(const QString &alias,
                           const QString &address,
                           const QString &user,
                           const QString &password)
{
    TConnect &c = connectDialog();
    if (!c.isVisible())
        m_main->itmConnect->trigger();
    c.editAddress->setEditText(address);
    c.editAlias->setEditText(alias);
    c.editUserId->setText(user);
    c.editPassword->setText(password);
    QTest::mouseClick(c.btnOpen, Qt::LeftButton);
    return m_dm->connected();
}

void GuiFixture::onNextDialog(std::function<int(QDialog *)> handler)
{
    m_dialogHandlers.append(std::move(handler));
}

QObject *GuiFixture::findAny(const QString &name) const
{
    if (m_main) {
        if (m_main->objectName() == name)
            return m_main.get();
        if (QObject *o = m_main->findChild<QObject *>(name))
            return o;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name)
            return w;
        if (QObject *o = w->findChild<QObject *>(name))
            return o;
    }
    return nullptr;
}

void GuiFixture::verifyClean()
{
    QStringList problems = m_dialogFailures;
    if (!m_dialogHandlers.isEmpty())
        problems
            << QStringLiteral("%1 expected dialog(s) never opened").arg(m_dialogHandlers.size());
    m_dialogFailures.clear();
    m_dialogHandlers.clear();
    if (!problems.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(problems.join(QLatin1Char('\n'))), __FILE__, __LINE__);
}

} // namespace testsupport
