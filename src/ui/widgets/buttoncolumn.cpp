/*
 * Builds button layouts for dialogs and list panes: a vertical column of named buttons and an OK
 * and Отмена row wired to the dialog's accept and reject. Buttons are parented to the given
 * widget, while the returned layout has no parent until the caller adds it.
 */
#include "ui/widgets/buttoncolumn.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *namedButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    // A null name leaves the object name empty.
    if (name)
        b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

QVBoxLayout *sideButtonColumn(QWidget *parent, std::initializer_list<NamedButton> buttons)
{
    auto *column = new QVBoxLayout;
    for (const NamedButton &nb : buttons) {
        QPushButton *b = namedButton(parent, nb.name, nb.text);
        // The slot is optional; a null slot means the caller keeps no pointer to that button.
        if (nb.slot)
            *nb.slot = b;
        column->addWidget(b);
    }
    // The stretch keeps the buttons together at the top of the column.
    column->addStretch(1);
    return column;
}

QHBoxLayout *okCancelRow(QDialog *dialog,
                         QPushButton **ok,
                         QPushButton **cancel,
                         const char *okName,
                         const char *cancelName)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *okButton = namedButton(dialog, okName, QStringLiteral("OK"));
    // As the default button, OK is triggered by Enter.
    okButton->setDefault(true);
    QPushButton *cancelButton = namedButton(dialog, cancelName, QStringLiteral(u"Отмена"));
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    // The dialog is the receiver, so these connections end when the dialog is destroyed.
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    if (ok)
        *ok = okButton;
    if (cancel)
        *cancel = cancelButton;
    return row;
}
