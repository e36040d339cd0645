#pragma once

#include "core/common/messages.h"
#include "core/sql/connection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

/// The repository's test data folder (tests/data): the format vectors under
/// vectors/, our own fixtures beside them.
QString dataDir();
/// Bytes of a fixture file; stops the test program when it cannot be read.
QByteArray readFile(const QString &path);

/// The MariaDB connection string given by the test command
/// (JADMIN_TEST_MARIADB), empty for a quick local run without a server.
QString mariadbConnectionString();

/// Adds the rows "sqlite" and, when the test command provides a server,
/// "mariadb" to a data-driven test, with a QString column "server".
/// A run without a server prints why the MariaDB rows are skipped.
void addServerRows();

/// A fresh, empty journal database for one test: a SQLite file in a temporary
/// folder, or a new database on the MariaDB server (dropped when this object
/// goes). QVERIFY(db.ok()) before use; error() says what failed.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &server);
    ~TestDatabase();
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    /// The text the connection dialog's database-name field would hold.
    QString connectionText() const { return m_text; }
    ConnectionSettings settings() const;
    /// An open connection to this database, owned by this object.
    Connection &connection() { return m_connection; }
    bool isMariaDB() const { return m_server == QLatin1String("mariadb"); }

private:
    QString m_server;
    QTemporaryDir m_dir;
    QString m_text;
    QString m_dbName;
    bool m_ok = false;
    QString m_error;
    Connection m_connection;
};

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

} // namespace testsupport
