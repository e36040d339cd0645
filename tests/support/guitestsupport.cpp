/*
 * Scripts the test side of message boxes and modal dialogs for GUI tests. ScriptedMessages holds a
 * queue of expected boxes; each box shown through show, ask or askYesNoCancel is recorded in seen
 * and checked by take against the head of the queue, with mismatches collected as text instead of
 * failing at once. MessageGuard installs a ScriptedMessages as the message service for its
 * lifetime, restores the previous service afterwards and fails the running test if failures or
 * unused expectations remain. GuiFixture owns such a guard, points settings and per-user files at
 * its temporary directory, and hands each modal dialog to the next queued handler; start must run
 * before connectTo, selectJournal or connectDialog.
 */
#include "guitestsupport.h"

#include "core/journal/journaltree.h"
#include "core/journal/journaltreemodel.h"
#include "core/session/tdm.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/structure/journaltreepanel.h"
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
#include <QTreeView>

namespace testsupport {

void ScriptedMessages::expect(MessageKind kind,
                              const QString &title,
                              const QString &textFragment,
                              bool answer)
{
    m_expected.append(Expected {kind, title, textFragment, answer});
}

void ScriptedMessages::expectChoice(const QString &title,
                                    const QString &textFragment,
                                    Choice answer)
{
    Expected e {MessageKind::Question, title, textFragment, answer == Choice::Yes};
    e.choice = answer;
    e.threeWay = true;
    m_expected.append(e);
}

Choice ScriptedMessages::askYesNoCancel(const QString &title, const QString &text)
{
    // Cancel is what comes back when no expectation is queued, because take then returns before
    // writing through choice.
    Choice choice = Choice::Cancel;
    take(MessageKind::Question, title, text, &choice);
    return choice;
}

bool ScriptedMessages::take(MessageKind kind,
                            const QString &title,
                            const QString &text,
                            Choice *choice)
{
    seen.append(Box {kind, title, text});
    // An unscripted box answers false, which is No for a question, and only records a failure.
    if (m_expected.isEmpty()) {
        failures << QStringLiteral("unexpected box [%1] %2").arg(title, text);
        return false;
    }
    const Expected e = m_expected.takeFirst();
    // An empty expected title matches any title, and the text need only contain the fragment. The
    // expectation is consumed even on a mismatch, so later boxes stay paired with their own
    // entries.
    if (e.kind != kind || (!e.title.isEmpty() && e.title != title) || !text.contains(e.fragment))
        failures << QStringLiteral("expected box [%1] containing '%2', got [%3] '%4'")
                        .arg(e.title, e.fragment, title, text);
    // choice is non-null only when called from askYesNoCancel; on a kind mismatch a failure is
    // recorded, yet the expectation's choice is still handed back.
    if (choice) {
        if (!e.threeWay)
            failures
                << QStringLiteral("a Yes/No/Cancel question was asked: [%1] %2").arg(title, text);
        *choice = e.choice;
    } else if (e.threeWay) {
        failures
            << QStringLiteral("expected a Yes/No/Cancel question, got [%1] %2").arg(title, text);
    }
    return e.answer;
}

void ScriptedMessages::show(MessageKind kind, const QString &title, const QString &text)
{
    take(kind, title, text);
}

bool ScriptedMessages::ask(const QString &title, const QString &text)
{
    return take(MessageKind::Question, title, text);
}

MessageGuard::MessageGuard()
    : m_service(new ScriptedMessages)
{
    // The installed service owns the ScriptedMessages; m_service is a non-owning pointer that
    // stays valid until the previous service is put back.
    m_previous = installMessageService(std::unique_ptr<MessageService>(m_service));
}

MessageGuard::~MessageGuard()
{
    // The report is built first, since reinstalling m_previous discards the returned scripted
    // service that m_service points into.
    const QString r = report();
    installMessageService(std::move(m_previous));
    // When the test has already failed, that first failure is left as the one reported.
    if (!r.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(r), __FILE__, __LINE__);
}

bool MessageGuard::clean() const
{
    return m_service->failures.isEmpty() && m_service->pending() == 0;
}

QString MessageGuard::report() const
{
    QStringList lines = m_service->failures;
    if (m_service->pending() > 0)
        lines << QStringLiteral("%1 expected box(es) never shown").arg(m_service->pending());
    return lines.join(QLatin1Char('\n'));
}

GuiFixture::GuiFixture()
{
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("jadmin"));
    QStandardPaths::setTestModeEnabled(true);
    // The per-user files (the equipment cache) go to the temporary folder too.
    qputenv("USERPROFILE", QFile::encodeName(m_dir.path()));
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    // Both native and INI user-scope settings are redirected, so nothing a test writes reaches the
    // real user profile.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    m_guard = std::make_unique<MessageGuard>();
    m_messages = &**m_guard;
    setDialogRunner([this](QDialog *dialog) {
        // An unscripted dialog is rejected and recorded rather than blocking the test.
        if (m_dialogHandlers.isEmpty()) {
            m_dialogFailures
                << QStringLiteral("unexpected modal dialog '%1'").arg(dialog->windowTitle());
            return int(QDialog::Rejected);
        }
        auto handler = m_dialogHandlers.takeFirst();
        // The dialog is shown and events processed before the handler runs, so its widgets are
        // visible and laid out when the handler clicks them.
        dialog->setResult(0);
        dialog->show();
        QCoreApplication::processEvents();
        int result = handler(dialog);
        // A handler that neither accepted nor rejected leaves the dialog open; it is hidden here,
        // and the handler's return value is the dialog result.
        if (dialog->isVisible())
            dialog->hide();
        return result;
    });
}

GuiFixture::~GuiFixture()
{
    // Checks run while the window still exists; the window is destroyed before m_dm, which it was
    // built with, and the runner is cleared before the guard.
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
    // Success is the data module's connection state after Open is clicked, not anything the dialog
    // reports.
    return m_dm->connected();
}

void GuiFixture::selectJournal(const QString &path)
{
    JournalTreePanel *p = main().journalTree;
    const QModelIndex index
        = p->model()->indexFromNode(FindNodeByPath(p->tree().firstNode(), path));
    // An unknown path yields an invalid index and fails the test here.
    QVERIFY2(index.isValid(), qPrintable(QStringLiteral("no journal %1 in the tree").arg(path)));
    p->treeView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    p->makeCurrent();
}

void GuiFixture::onNextDialog(std::function<int(QDialog *)> handler)
{
    m_dialogHandlers.append(std::move(handler));
}

QObject *GuiFixture::findAny(const QString &name) const
{
    // The main window is searched before the other top-level widgets, so separate dialogs are also
    // found; the first match wins.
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
    // Clearing prevents the destructor's call from reporting the same problems twice after an
    // explicit call.
    m_dialogFailures.clear();
    m_dialogHandlers.clear();
    if (!problems.isEmpty() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(problems.join(QLatin1Char('\n'))), __FILE__, __LINE__);
}

} // namespace testsupport
