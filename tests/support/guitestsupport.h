#pragma once

#include "testsupport.h"

#include <QTemporaryDir>

#include <memory>

class TDM;
class TfrmJournalMain;
class TConnect;
class QDialog;

namespace testsupport {

/// The main window started offscreen with scripted message boxes, a scripted
/// dialog runner and settings in a temporary folder. Every GUI test builds on it.
class GuiFixture
{
public:
    GuiFixture();
    ~GuiFixture();

    /// Creates and shows the main window (the connection dialog then opens by itself).
    void start();
    TDM &dm() { return *m_dm; }
    TfrmJournalMain &main() { return *m_main; }
    TConnect &connectDialog();
    ScriptedMessages &boxes() { return *m_messages; }

    /// Fills the connection dialog and presses "Подкл."; true when the
    /// connection is open afterwards.
    bool connectTo(const QString &alias,
                   const QString &address = {},
                   const QString &user = {},
                   const QString &password = {});

    /// What a modal dialog does in a test: the handler gets the dialog (shown,
    /// not blocking) and returns the result as exec() would. Handlers are used
    /// once each, in order; a modal dialog nobody expected fails the test.
    void onNextDialog(std::function<int(QDialog *)> handler);

    /// A child of the main window (or of any top-level widget) by object name.
    template<typename T>
    T *find(const QString &name) const;

    /// Fails the test with a report of unexpected or missing boxes and dialogs.
    void verifyClean();

    QString settingsFolder() const { return m_dir.path(); }

private:
    QObject *findAny(const QString &name) const;
    QTemporaryDir m_dir;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TfrmJournalMain> m_main;
    std::unique_ptr<MessageGuard> m_guard;
    ScriptedMessages *m_messages = nullptr;
    QList<std::function<int(QDialog *)>> m_dialogHandlers;
    QStringList m_dialogFailures;
};

template<typename T>
T *GuiFixture::find(const QString &name) const
{
    return qobject_cast<T *>(findAny(name));
}

} // namespace testsupport
