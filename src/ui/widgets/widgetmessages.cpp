/*
 * Implements the message service with modal QMessageBox dialogs, and provides the replaceable
 * dialog runner. Each method builds a box on the stack, parents it to the active window, runs
 * exec() and maps the clicked button to the interface's answer. runDialog consults a single
 * function-local runner and falls back to QDialog::exec when that runner is empty. setDialogRunner
 * swaps the runner and returns the previous one so a test can put it back.
 */
#include "ui/widgets/widgetmessages.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace {
QWidget *boxParent()
{
    // This is null when no window of the application is active; the box then has no parent.
    return QApplication::activeWindow();
}

DialogRunner &runner()
{
    // Created empty on first use, so runDialog uses exec until a runner is installed.
    static DialogRunner r;
    return r;
}
} // namespace

void WidgetMessageService::show(MessageKind kind, const QString &title, const QString &text)
{
    // MessageKind::Information, and any other value, keeps the information icon.
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == MessageKind::Error)
        icon = QMessageBox::Critical;
    else if (kind == MessageKind::Warning)
        icon = QMessageBox::Warning;
    else if (kind == MessageKind::Question)
        icon = QMessageBox::Question;
    QMessageBox box(icon, title, text, QMessageBox::Ok, boxParent());
    box.exec();
}

bool WidgetMessageService::ask(const QString &title, const QString &text)
{
    QMessageBox box(
        QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, boxParent());
    // The default button makes Enter answer OK.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

bool WidgetMessageService::askYesNo(const QString &title, const QString &text)
{
    QMessageBox box(
        QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, boxParent());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

Choice WidgetMessageService::askYesNoCancel(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question,
                    title,
                    text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    boxParent());
    box.setDefaultButton(QMessageBox::Yes);
    const int r = box.exec();
    // Any result other than Yes or No, such as the box being closed, counts as Cancel.
    return r == QMessageBox::Yes ? Choice::Yes : r == QMessageBox::No ? Choice::No : Choice::Cancel;
}

int runDialog(QDialog *dialog)
{
    // An empty std::function tests false, which is how the exec fallback is chosen.
    if (runner())
        return runner()(dialog);
    return dialog->exec();
}

DialogRunner setDialogRunner(DialogRunner r)
{
    // The old runner is moved out before the new one is assigned, so it is returned intact.
    DialogRunner old = std::move(runner());
    runner() = std::move(r);
    return old;
}
