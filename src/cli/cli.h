#pragma once

#include <QStringList>
#include <QTextStream>

#include <functional>

/// A jadmin-cli subcommand: `jadmin-cli NAME ARGS...`.
/// Each cli/*.cpp file registers its commands with a static CliRegistration,
/// so adding a command never touches another file.
struct CliCommand
{
    QString name; ///< first word on the command line, e.g. "sha1", "lzhuf", "frm"
    QString usage; ///< one or more usage lines shown by `jadmin-cli help`
    /// Runs the command with the words after its name; returns the exit code.
    /// Errors go to err with a clear message and a non-zero code.
    std::function<int(const QStringList &args, QTextStream &out, QTextStream &err)> run;
};

struct CliRegistration
{
    explicit CliRegistration(CliCommand command);
};

const QList<CliCommand> &cliCommands();
