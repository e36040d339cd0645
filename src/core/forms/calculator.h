#pragma once

#include <QString>

namespace forms {

/// The calculator of the calculator editors' drop-down: a four-function
/// calculator fed one key at a time. Keys: "0".."9", "." (or ","), "+",
/// "-", "*", "/", "=", "%" (the entry as a percentage of the first
/// operand), "±" (sign), "C" (clear all), "CE" (clear the entry), and "←"
/// (the last digit typed). A division by zero shows "Ошибка" until "C" or a
/// digit.
class Calculator
{
public:
    /// Starts from a value (the editor's number); an empty or non-numeric
    /// text starts from 0.
    explicit Calculator(const QString &start = QString());
    /// Applies one key; unknown keys are ignored.
    void press(const QString &key);
    /// What the display shows.
    QString display() const { return m_display; }
    /// The display's number; false in the error state.
    bool hasValue() const { return !m_error; }
    double value() const;

private:
    void evaluate();
    static QString format(double value);

    QString m_display = QStringLiteral("0");
    double m_operand = 0;
    QChar m_operator;
    bool m_newEntry = true; ///< the next digit starts a new entry
    bool m_error = false;
};

} // namespace forms
