/*
 * Gets the password of a connection from a file, from the terminal or from an environment
 * variable, so that it need not be on the command line. readPasswordFromTerminal opens /dev/tty,
 * turns echo off and installs signal handlers that restore the saved terminal settings, which they
 * reach through two file-scope globals. PasswordSource has to be used in order: addOptions before
 * parsing, take after parsing to record the chosen file or prompt and reject a bad combination,
 * then apply for each connection. apply checks a password in the connection text first, then the
 * file, then the prompt, and uses the environment variable last.
 */
#include "cli/clipassword.h"

#include "core/common/secure.h"

#include <QFile>
#include <QFileDevice>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while echo is off, for the signal handler.
int g_ttyFd = -1;
// Kept at file scope because a signal handler cannot reach the locals of readPasswordFromTerminal;
// g_ttyFd of -1 means there is nothing to restore.
termios g_ttySaved {};

// Restores the terminal, sets the signal back to its default action and raises it again, so the
// process still ends the way that signal would have ended it.
void restoreTerminalAndExit(int sig)
{
    if (g_ttyFd >= 0)
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_ttySaved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Loops because write may take only part of the buffer; EINTR retries, and any other error ends
// the write without a report.
void writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= n;
    }
}

} // namespace

Result<QString> readPasswordFromTerminal(const QString &prompt)
{
    // /dev/tty rather than stdin, so the prompt still works when stdin is redirected; O_NOCTTY
    // keeps the open from making it the controlling terminal.
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return makeError(QStringLiteral("no terminal to ask for the password on"));
    termios saved {};
    // When tcgetattr fails the device is no terminal: echo and the handlers are left alone, but
    // the line is still read.
    const bool isTty = tcgetattr(fd, &saved) == 0;
    if (isTty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline with ECHO off, so the cursor leaves the prompt line
        // after Enter.
        quiet.c_lflag |= ECHONL;
        // The globals are filled before the handlers are installed and before echo goes off, so a
        // signal from here on finds the settings to restore.
        g_ttyFd = fd;
        g_ttySaved = saved;
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        std::signal(SIGHUP, restoreTerminalAndExit);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    writeAll(fd, prompt.toLocal8Bit());
    QByteArray line;
    bool complete = false;
    // Reads one byte at a time so nothing after the newline is taken; end of file or an error
    // stops the loop with complete still false.
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n') {
            complete = true;
            break;
        }
        line.append(c);
    }
    if (isTty) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        g_ttyFd = -1;
    }
    ::close(fd);
    // Drops the carriage return of a terminal that sends CR LF.
    if (line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromLocal8Bit(line);
    secure::wipe(line);
    // An unfinished line still counts when it is not empty: "abc" then end of file gives "abc",
    // while end of file on an empty line is an error.
    if (!complete && password.isEmpty())
        return makeError(QStringLiteral("no password was typed"));
    return password;
}

PasswordSource::PasswordSource(const QString &prefix, const QString &envVar, const QString &label)
    : m_fileOption(prefix + QStringLiteral("password-file"), QString(), QStringLiteral("FILE"))
    , m_promptOption(prefix + QStringLiteral("password-prompt"))
    , m_envVar(envVar)
    , m_label(label)
{}

void PasswordSource::addOptions(QCommandLineParser &parser) const
{
    parser.addOption(m_fileOption);
    parser.addOption(m_promptOption);
}

QString PasswordSource::take(const QCommandLineParser &parser)
{
    m_file = parser.isSet(m_fileOption) ? parser.value(m_fileOption) : QString();
    m_prompt = parser.isSet(m_promptOption);
    // Catches an option given with an empty value, which leaves m_file empty and would otherwise
    // look like no file at all.
    if (parser.isSet(m_fileOption) && m_file.isEmpty())
        return QStringLiteral("--%1 needs a FILE").arg(m_fileOption.names().first());
    if (!m_file.isEmpty() && m_prompt)
        return QStringLiteral("give --%1 or --%2, not both")
            .arg(m_fileOption.names().first(), m_promptOption.names().first());
    return QString();
}

Status PasswordSource::apply(ConnectionSettings &settings, QTextStream &err) const
{
    const bool inText = !settings.password.isEmpty();
    // Either option alongside a password in the text is refused; the message names the prompt
    // option when both could apply.
    if (inText && (!m_file.isEmpty() || m_prompt))
        return makeError(
            QStringLiteral("the connection text of %1 already holds a password; "
                           "remove it from the text or drop --%2")
                .arg(m_label, (m_prompt ? m_promptOption : m_fileOption).names().first()));
    if (inText) {
        err << "jadmin-cli: warning: the password in the connection text of " << m_label
            << " can be read by every local user; use " << m_envVar << ", --"
            << m_fileOption.names().first() << " or --" << m_promptOption.names().first()
            << " instead\n";
        err.flush();
        return {};
    }
    if (!m_file.isEmpty()) {
        QFile f(m_file);
        if (!f.open(QIODevice::ReadOnly))
            return makeError(QStringLiteral("cannot read %1").arg(m_file), f.errorString());
        // A file readable by group or others only draws a warning; it is still read.
        if (f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
            err << "jadmin-cli: warning: " << m_file
                << " can be read by other users; make it readable by its owner only "
                   "(chmod 600)\n";
            err.flush();
        }
        QByteArray bytes = f.readAll();
        // Only the first line counts: "secret\r\nmore" gives "secret".
        const qsizetype eol = bytes.indexOf('\n');
        QByteArray first = eol < 0 ? bytes : bytes.left(eol);
        if (first.endsWith('\r'))
            first.chop(1);
        settings.password = QString::fromUtf8(first);
        secure::wipe(first);
        secure::wipe(bytes);
        if (settings.password.isEmpty())
            return makeError(
                QStringLiteral("%1 holds no password (its first line is empty)").arg(m_file));
        return {};
    }
    if (m_prompt) {
        // For example "Password for admin@h1 (--db): "; with no host the database name is shown in
        // its place.
        const QString who = settings.user.isEmpty() ? QString() : settings.user + QLatin1Char('@');
        auto typed = readPasswordFromTerminal(
            QStringLiteral("Password for %1%2 (%3): ")
                .arg(who, settings.host.isEmpty() ? settings.database : settings.host, m_label));
        if (!typed)
            return typed.error();
        settings.password = *typed;
        return {};
    }
    // The environment comes last, and an empty variable counts as unset, leaving settings.password
    // untouched.
    const QString fromEnv = qEnvironmentVariable(m_envVar.toLatin1().constData());
    if (!fromEnv.isEmpty())
        settings.password = fromEnv;
    return {};
}

QString PasswordSource::helpText()
{
    return QStringLiteral(
        "Passwords of connections (CONNECTION is a connection text, e.g.\n"
        "  \"driver=mariadb;host=H;database=D;user=U\", or a SQLite file path):\n"
        "  a password inside the connection text is shown to every local user by ps;\n"
        "  instead give it in the environment (JADMIN_PASSWORD for --db;\n"
        "  JADMIN_FROM_PASSWORD and JADMIN_TO_PASSWORD for export), in a file\n"
        "  readable by you only (--password-file FILE: its first line; export:\n"
        "  --from-password-file, --to-password-file), or type it at a prompt without\n"
        "  echo (--password-prompt; export: --from-password-prompt, --to-password-prompt).\n"
        "  An option wins over the environment.");
}
