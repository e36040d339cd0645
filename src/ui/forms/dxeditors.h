#pragma once

#include "core/forms/calculator.h"
#include "core/forms/editstyle.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/nonvisual.h"

#include <QFrame>

class QToolButton;

namespace forms {

/// `TdxEditStyleController`: the look shared by the editors that name it
/// in their `StyleController` (border style and colour, button style, hot
/// tracking, shadow). It applies itself to them when the form's references
/// are resolved, and again when its properties are applied.
class TdxEditStyleController : public NonVisualComponent
{
    Q_OBJECT
public:
    using NonVisualComponent::NonVisualComponent;
    const EditStyle &style() const { return m_style; }
    void resolveReferences() override;
    /// Gives every editor of the form that names this controller its look.
    void applyToEditors();

protected:
    void applyOwn() override;

private:
    EditStyle m_style;
};

/// Gives one editor widget the look of a style.
void applyEditStyle(QWidget *editor, const EditStyle &style);

/// The drop-down of a calculator editor: the display and the keys.
class CalculatorPopup : public QFrame
{
    Q_OBJECT
public:
    explicit CalculatorPopup(const QString &start, QWidget *parent = nullptr);
    /// Presses a key as a click on its button does.
    void press(const QString &key);
    QString display() const { return m_calc.display(); }
    QToolButton *button(const QString &key) const;

signals:
    /// "=" pressed with Enter or the OK key: the value to take.
    void accepted(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Calculator m_calc;
    class QLabel *m_display;
    QList<QToolButton *> m_buttons;
};

/// `TdxDBCalcEdit`: a number editor with a calculator drop-down; the
/// result of the calculation is written to the field.
class TdxDBCalcEdit : public DBLineEdit
{
    Q_OBJECT
public:
    TdxDBCalcEdit(dfm::Component &component,
                  TUForm *form,
                  FormControl *parent,
                  QWidget *parentWidget);
    /// Opens the calculator (the button at the right, or Alt+Down).
    void showCalculator();
    CalculatorPopup *calculator() const { return m_popup; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<CalculatorPopup> m_popup;
};

/// `TdxDBMRUEdit`: a text editor whose drop-down offers the texts entered
/// before (the most recent first, at most `MaxItemCount`, after the stored
/// `Items`), kept for the program's run per form and editor.
class TdxDBMRUEdit : public DBComboBox
{
    Q_OBJECT
public:
    TdxDBMRUEdit(dfm::Component &component,
                 TUForm *form,
                 FormControl *parent,
                 QWidget *parentWidget);
    /// The history of this editor, the most recent first.
    QStringList history() const;

protected:
    void applyOwn() override;
    void commitData() override;

private:
    QString historyKey() const;
    void fillItems();
    bool m_typed = false;
    QPointer<QLineEdit> m_watched;
};

} // namespace forms
