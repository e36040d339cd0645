#pragma once

#include "testsupport.h"
#include "ui/widgets/messages.h"

#include <QTemporaryDir>

#include <memory>

class TDM;
class TfrmJournalMain;
class TConnect;
class QDialog;

namespace testsupport {

/// A scripted message service: each expected box is queued with its kind,
/// title (empty matches any) and text (a fragment it must contain) and the
/// answer for a question. A box nobody expected is recorded as a failure.
class ScriptedMessages : public MessageService
{
public:
    struct Box
    {
        MessageKind kind;
        QString title;
        QString text;
    };

    void
    expect(MessageKind kind, const QString &title, const QString &textFragment, bool answer = true);
    /// Queues a Yes/No/Cancel question and its answer.
    void expectChoice(const QString &title, const QString &textFragment, Choice answer);
    void show(MessageKind kind, const QString &title, const QString &text) override;
    bool ask(const QString &title, const QString &text) override;
    Choice askYesNoCancel(const QString &title, const QString &text) override;

    QList<Box> seen; ///< every box shown, in order
    QStringList failures; ///< mismatches and unexpected boxes
    int pending() const { return static_cast<int>(m_expected.size()); }

private:
    struct Expected
    {
        MessageKind kind;
        QString title;
        QString fragment;
        bool answer;
        Choice choice = Choice::Cancel;
        bool threeWay = false;
    };
    bool
    take(MessageKind kind, const QString &title, const QString &text, Choice *choice = nullptr);
    QList<Expected> m_expected;
};

/// Installs a ScriptedMessages for the lifetime of the guard and, when it
/// goes, fails the current test on unexpected or unconsumed boxes.
class MessageGuard
{
public:
    MessageGuard();
    ~MessageGuard();
    ScriptedMessages &operator*() { return *m_service; }
    ScriptedMessages *operator->() { return m_service; }
    /// Checks now: true when no box was unexpected and none is still pending.
    bool clean() const;
    QString report() const;

private:
    ScriptedMessages *m_service;
    std::unique_ptr<MessageService> m_previous;
};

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

    /// Makes the journal at `path` current in the main window's tree as a
    /// click on its node does: selects its row and lets the pages follow
    /// (JournalTreePanel::makeCurrent). Fails the test when no journal has
    /// that path.
    void selectJournal(const QString &path);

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
