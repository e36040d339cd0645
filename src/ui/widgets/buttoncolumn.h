#pragma once

#include <QString>

#include <initializer_list>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// One push button of a column or row: where it is kept, its object name, its caption.
struct NamedButton
{
    QPushButton **slot;
    const char *name;
    QString text;
};

/// The column of buttons beside a list: each named button under the other,
/// the free room below them. The caller places the returned layout.
QVBoxLayout *sideButtonColumn(QWidget *parent, std::initializer_list<NamedButton> buttons);

/// A dialog's closing row: the free room at the left, then "OK" (the default
/// button, accepting) and "Отмена" (rejecting), named `okName` and
/// `cancelName` when given. Buttons of the dialog's own go in front with
/// insertWidget(0, ...).
QHBoxLayout *okCancelRow(QDialog *dialog,
                         QPushButton **ok = nullptr,
                         QPushButton **cancel = nullptr,
                         const char *okName = nullptr,
                         const char *cancelName = nullptr);
