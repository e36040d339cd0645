// jadmin-cli takes a connection's password from the environment, a file or a
// prompt on the terminal, so that it never has to stand on the command line
// where every local user can read it. On MariaDB the password is needed, so
// each way is proved to carry it; the prompt runs on a pseudo-terminal and
// must not echo what is typed.
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using namespace testsupport;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run run(const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(JADMIN_CLI_PATH), args);
    p.waitForStarted();
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
}

/// The connection text without its password, and the password.
std::pair<QString, QString> splitPassword(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(^|;)\\s*(password|pwd)\\s*=([^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {text, QString()};
    QString rest = text;
    rest.remove(m.capturedStart(), m.capturedLength());
    return {rest, m.captured(3).trimmed()};
}

QProcessEnvironment envWithout()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"JADMIN_PASSWORD", "JADMIN_FROM_PASSWORD", "JADMIN_TO_PASSWORD"})
        env.remove(QLatin1String(v));
    return env;
}

/// Runs jadmin-cli on a pseudo-terminal, answers its prompt with `typed` and
/// returns everything the terminal showed, and the exit code.
std::pair<int, QByteArray> runOnTerminal(const QStringList &args, const QByteArray &typed)
{
    QList<QByteArray> argv8 {QByteArray(JADMIN_CLI_PATH)};
    for (const QString &a : args)
        argv8 << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argv8)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The environment without the password variables, made before the fork.
    QList<QByteArray> env8;
    for (const QString &e : envWithout().toStringList())
        env8 << e.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &e : env8)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return {-2, QByteArray("forkpty failed")};
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    QByteArray shown;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(master, &fds);
        timeval tv {0, 100000};
        if (select(master + 1, &fds, nullptr, nullptr, &tv) > 0) {
            char buf[512];
            const ssize_t n = read(master, buf, sizeof(buf));
            if (n <= 0)
                break; // the program closed its terminal
            shown.append(buf, n);
        }
        if (!answered && shown.contains("Password for")) {
            // Typed once echo is off: the prompt is written after it is switched off.
            const QByteArray line = typed + '\n';
            if (write(master, line.constData(), static_cast<size_t>(line.size())) != line.size())
                break;
            answered = true;
        }
        if (clock.elapsed() > 60000) {
            kill(pid, SIGKILL);
            break;
        }
    }
    waitpid(pid, &status, 0);
    close(master);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

} // namespace

class TestCliPassword : public QObject
{
    Q_OBJECT

    /// A database holding an empty USERFORMS table; its connection text
    /// without the password, and the password (empty on SQLite).
    struct Target
    {
        explicit Target(const QString &server)
            : db(server)
        {
            if (!db.ok()
                || !db.connection()
                        .exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE "
                                             "INT, SEQID INT, FORMNAME CHAR (100), FORMBLOB TEXT)"))
                        .ok())
                return;
            std::tie(text, password) = splitPassword(db.connectionText());
            if (!db.isMariaDB())
                password = QStringLiteral("unused by SQLite");
            ok = true;
        }
        TestDatabase db;
        QString text;
        QString password;
        bool ok = false;
    };

private slots:
    void eachWayCarriesThePassword_data() { addServerRows(); }
    void eachWayCarriesThePassword()
    {
        QFETCH(QString, server);
        Target t(server);
        QVERIFY2(t.ok, qPrintable(t.db.error()));
        const bool needsPassword = t.db.isMariaDB();
        if (needsPassword)
            QVERIFY(!t.password.isEmpty());
        const QStringList list {
            QStringLiteral("form"), QStringLiteral("list"), QStringLiteral("--db"), t.text};

        // None given: the server refuses (a check that the others matter).
        Run r = run(list, envWithout());
        QCOMPARE(r.exitCode, needsPassword ? 1 : 0);

        // The environment.
        QProcessEnvironment env = envWithout();
        env.insert(QStringLiteral("JADMIN_PASSWORD"), t.password);
        r = run(list, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("warning")), qPrintable(r.err));
        if (needsPassword) {
            env.insert(QStringLiteral("JADMIN_PASSWORD"), t.password + QStringLiteral("x"));
            QCOMPARE(run(list, env).exitCode, 1);
        }

        // A file: its first line; one that others may read draws a warning.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pass"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(t.password.toUtf8() + "\r\nsecond line\n");
        }
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        env = envWithout();
        env.insert(QStringLiteral("JADMIN_PASSWORD"), QStringLiteral("wrong"));
        r = run(list + QStringList {QStringLiteral("--password-file"), file}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err)); // the option wins over the environment
        QVERIFY2(!r.err.contains(QLatin1String("warning")), qPrintable(r.err));
        QVERIFY(QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        r = run(list + QStringList {QStringLiteral("--password-file"), file}, envWithout());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(QLatin1String("can be read by other users")), qPrintable(r.err));

        // Typed at the prompt, on a terminal: it works and is not echoed.
        const QByteArray typed = needsPassword ? t.password.toUtf8() : QByteArray("Sekr3t-typed");
        const auto [code, shown]
            = runOnTerminal(list + QStringList {QStringLiteral("--password-prompt")}, typed);
        QVERIFY2(code == 0, shown.constData());
        QVERIFY2(shown.contains("Password for"), shown.constData());
        QVERIFY2(!shown.contains(typed), shown.constData());

        // Inside the text it still works, with a warning.
        if (needsPassword) {
            r = run({QStringLiteral("form"),
                     QStringLiteral("list"),
                     QStringLiteral("--db"),
                     t.db.connectionText()},
                    envWithout());
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.err.contains(QLatin1String("can be read by every local user")),
                     qPrintable(r.err));
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString db = QStringLiteral("driver=mariadb;host=127.0.0.1;port=1;user=u;database=d");
        // Words of a command line; "DB" stands for the connection text.
        auto line = [&db](const char *words, const QString &dbText = QString()) {
            QStringList out = QString::fromLatin1(words).split(QLatin1Char(' '));
            for (QString &w : out) {
                if (w == QLatin1String("DB"))
                    w = dbText.isEmpty() ? db : dbText;
            }
            return out;
        };
        QTest::newRow("file and prompt")
            << line("form list --db DB --password-file /x --password-prompt") << 2
            << QStringLiteral("not both");
        QTest::newRow("text has one and a file too")
            << line("form list --db DB --password-file /x", db + QStringLiteral(";password=p")) << 1
            << QStringLiteral("already holds a password");
        QTest::newRow("missing file") << line("form list --db DB --password-file /nonexistent/pass")
                                      << 1 << QStringLiteral("cannot read /nonexistent/pass");
        QTest::newRow("export: missing file of the target")
            << line("export --from DB --to DB --dialect 0 --to-password-file /nonexistent/pass")
            << 1 << QStringLiteral("cannot read /nonexistent/pass");
        QTest::newRow("export: both for the source")
            << line("export --from DB --to DB --dialect 0 --from-password-file /x "
                    "--from-password-prompt")
            << 2 << QStringLiteral("not both");
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = run(args, envWithout());
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // Without a terminal the prompt fails clearly instead of reading stdin.
    void promptWithoutTerminal()
    {
        QProcess p;
        p.setProcessEnvironment(envWithout());
        p.setProgram(QStringLiteral(JADMIN_CLI_PATH));
        p.setArguments({QStringLiteral("form"),
                        QStringLiteral("list"),
                        QStringLiteral("--db"),
                        QStringLiteral("driver=mariadb;host=127.0.0.1;port=1;database=d"),
                        QStringLiteral("--password-prompt")});
        // A new session has no controlling terminal.
        p.setChildProcessModifier([] { setsid(); });
        p.start();
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(p.readAllStandardError().contains("no terminal"), "expected a clear refusal");
    }
};

QTEST_GUILESS_MAIN(TestCliPassword)
#include "tst_clipassword.moc"
