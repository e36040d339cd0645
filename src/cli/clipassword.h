#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QTextStream>

/// The password of a connection given to jadmin-cli without putting it on the
/// command line, where every local user can read it (`ps`, /proc): from an
/// environment variable, from the first line of a file, or typed at a prompt
/// on the terminal with echo off.
///
/// A password inside the connection text still works (with a warning); it
/// cannot be combined with --password-file or --password-prompt, and the
/// environment variable is used only when neither the text nor an option
/// gives one.
class PasswordSource
{
public:
    /// prefix: "" for --password-file / --password-prompt, "from-" or "to-"
    /// for the two connections of export. envVar: JADMIN_PASSWORD and the like.
    /// label: how the connection is named in messages ("--db").
    PasswordSource(const QString &prefix, const QString &envVar, const QString &label);

    /// Adds the two options to a parser.
    void addOptions(QCommandLineParser &parser) const;
    /// Takes the options' values after parsing; an error text for a bad combination.
    QString take(const QCommandLineParser &parser);

    /// Puts the password into the settings (left as it is when no source
    /// gives one). Fails when the file or the terminal cannot be read, or when
    /// the text already holds a password and an option gives another.
    /// Warnings (a password in the text, a file others may read) go to err.
    Status apply(ConnectionSettings &settings, QTextStream &err) const;

    /// Usage lines for `jadmin-cli help`.
    static QString helpText();

private:
    QCommandLineOption m_fileOption;
    QCommandLineOption m_promptOption;
    QString m_envVar;
    QString m_label;
    QString m_file;
    bool m_prompt = false;
};

/// Reads one line from the terminal (/dev/tty) with echo off, after showing
/// the prompt there; fails when the process has no terminal.
Result<QString> readPasswordFromTerminal(const QString &prompt);
