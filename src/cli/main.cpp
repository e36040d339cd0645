/*
 * Entry point of jadmin-cli. It picks a headless GUI application or a plain core application from
 * the first arguments, and answers help and version itself. Every other command goes to the
 * matching entry of a registry, which the static CliRegistration objects of the command files fill
 * before main runs. Each command gets the remaining arguments and the stdout and stderr streams,
 * and its return value becomes the process exit code.
 */
#include "cli/cli.h"
#include "cli/clipassword.h"
#include "core/common/heap.h"
#include "core/common/timezone.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {
// A function-local static is created on its first call, so registrations from other files can
// append to it in whatever order their static objects are initialized.
QList<CliCommand> &registry()
{
    static QList<CliCommand> commands;
    return commands;
}

void printHelp(QTextStream &out)
{
    out << "jadmin-cli " << JADMIN_VERSION
        << " — command-line companion of jadmin, the operational-journal administrator\n\n"
        << "Usage:\n"
        << "  jadmin-cli help | --help | -h\n"
        << "  jadmin-cli version | --version\n";
    // Help lists the commands in the order they were appended, each usage line prefixed with "
    // jadmin-cli ".
    for (const CliCommand &c : registry()) {
        for (const QString &line : c.usage.split(QLatin1Char('\n')))
            out << "  jadmin-cli " << line << '\n';
    }
    out << '\n' << PasswordSource::helpText() << '\n';
}
} // namespace

CliRegistration::CliRegistration(CliCommand command)
{
    registry().append(std::move(command));
}

const QList<CliCommand> &cliCommands()
{
    return registry();
}

int main(int argc, char **argv)
{
    tuneHeap();
    pinLocalTimeZone();
    // Reports lay out and paint text, which needs fonts (so do generated
    // forms): a headless GUI
    // application for them, the plain core one for everything else.
    const bool gui
        = (argc > 1 && qstrcmp(argv[1], "report") == 0)
          || (argc > 2 && qstrcmp(argv[1], "form") == 0 && qstrcmp(argv[2], "generate") == 0);
    // A platform that is already set is kept. Only when it is unset is offscreen chosen, so no
    // display is needed.
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application
        = gui ? std::make_unique<QGuiApplication>(argc, argv)
              : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program name. With no command at all, help goes to stderr and the exit code is 2.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(err);
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("help") || name == QLatin1String("--help")
        || name == QLatin1String("-h")) {
        printHelp(out);
        return 0;
    }
    if (name == QLatin1String("version") || name == QLatin1String("--version")) {
        out << "jadmin-cli " << JADMIN_VERSION << '\n';
        return 0;
    }
    // The first registered command with a matching name runs, and it receives only the arguments
    // after the name.
    for (const CliCommand &c : registry()) {
        if (c.name == name)
            return c.run(args, out, err);
    }
    err << "jadmin-cli: unknown command '" << name << "' (see 'jadmin-cli help')\n";
    return 2;
}
