#pragma once

#include "ui/widgets/messages.h"

/// The program's message service: modal boxes with the conventional icons.
class WidgetMessageService final : public MessageService
{
public:
    void show(MessageKind kind, const QString &title, const QString &text) override;
    bool ask(const QString &title, const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
    Choice askYesNoCancel(const QString &title, const QString &text) override;
};

/// Runs a modal dialog. Tests replace the runner so that nothing blocks.
using DialogRunner = std::function<int(class QDialog *)>;
/// Shows the dialog modally through the runner in force and returns its result.
int runDialog(QDialog *dialog);
/// Installs a runner (an empty one restores QDialog::exec); returns the previous.
DialogRunner setDialogRunner(DialogRunner runner);
