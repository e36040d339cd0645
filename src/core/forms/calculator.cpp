/*
 * Implements the key-driven calculator. press dispatches each key and edits the display text as
 * the current entry; an operator key saves the display's value as the first operand, together with
 * the operator. evaluate combines that operand with the entry, writes the formatted result back to
 * the display and clears the operator. A zero divisor or a non-finite result switches to the error
 * state, which only a digit or "C" leaves. m_newEntry marks that the next digit replaces the
 * display instead of being appended to it.
 */
#include "core/forms/calculator.h"

#include <QLocale>

#include <cmath>

namespace forms {

// A comma is read as the decimal point and blanks are removed, so "1 234,5" starts from 1234.5. A
// text that does not parse, or that gives infinity or NaN, leaves the display at "0".
Calculator::Calculator(const QString &start)
{
    QString t = start.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && std::isfinite(v))
        m_display = format(v);
}

double Calculator::value() const
{
    // The display text is read back as the number, so the display is the only place the entry is
    // kept; in the error state the display holds no number, so 0 is returned.
    return m_error ? 0 : m_display.toDouble();
}

QString Calculator::format(double value)
{
    // Zero is written as a plain "0", so a negative zero such as -1 * 0 does not show "-0".
    if (value == 0)
        return QStringLiteral("0");
    // The C locale with 'g' and 15 significant digits: 1.0/3 shows 0.333333333333333 and 1e20
    // shows 1e+20.
    return QLocale::c().toString(value, 'g', 15);
}

void Calculator::evaluate()
{
    // With no pending operator the entry itself becomes the result, only reformatted.
    const double entry = value();
    double result = entry;
    if (m_operator == QLatin1Char('+'))
        result = m_operand + entry;
    else if (m_operator == QLatin1Char('-'))
        result = m_operand - entry;
    else if (m_operator == QLatin1Char('*'))
        result = m_operand * entry;
    else if (m_operator == QLatin1Char('/')) {
        // Division by zero is caught before dividing; the operator is cleared so the next digit
        // starts over.
        if (entry == 0) {
            m_error = true;
            m_display = QStringLiteral(u"Ошибка");
            m_operator = QChar();
            m_newEntry = true;
            return;
        }
        result = m_operand / entry;
    }
    // An overflow of + - * (for example 1e308 * 10) ends in the same error state.
    if (!std::isfinite(result)) {
        m_error = true;
        m_display = QStringLiteral(u"Ошибка");
    } else {
        m_display = format(result);
    }
    m_operator = QChar();
    m_newEntry = true;
}

void Calculator::press(const QString &key)
{
    if (key == QLatin1String("C")) {
        *this = Calculator();
        return;
    }
    // In the error state only a digit restarts the calculator (a fresh one, then that digit);
    // operators and edits are dropped.
    if (m_error) {
        if (key.size() != 1 || !key[0].isDigit())
            return;
        *this = Calculator();
    }
    if (key.size() == 1 && key[0].isDigit()) {
        // A lone "0" is replaced, so "0" then "5" gives "5"; the entry grows to at most 20
        // characters.
        if (m_newEntry || m_display == QLatin1String("0"))
            m_display = key;
        else if (m_display.size() < 20)
            m_display += key;
        m_newEntry = false;
        return;
    }
    if (key == QLatin1String(".") || key == QLatin1String(",")) {
        if (m_newEntry) {
            m_display = QStringLiteral("0.");
            m_newEntry = false;
        } else if (!m_display.contains(QLatin1Char('.'))) {
            m_display += QLatin1Char('.');
        }
        return;
    }
    if (key == QLatin1String("CE")) {
        m_display = QStringLiteral("0");
        m_newEntry = true;
        return;
    }
    // Backspace only edits an entry being typed; deleting the digit of "-5" leaves "0", not a lone
    // sign.
    if (key == QStringLiteral(u"←")) {
        if (m_newEntry)
            return;
        m_display.chop(1);
        if (m_display.isEmpty() || m_display == QLatin1String("-"))
            m_display = QStringLiteral("0");
        return;
    }
    if (key == QStringLiteral(u"±")) {
        if (m_display != QLatin1String("0"))
            m_display = m_display.startsWith(QLatin1Char('-')) ? m_display.mid(1)
                                                               : QLatin1Char('-') + m_display;
        return;
    }
    if (key == QLatin1String("%")) {
        // With operand 200 and entry 15, % shows 30; the operator stays pending, so "=" then gives
        // 200 + 30 = 230.
        m_display = format(m_operand * value() / 100);
        m_newEntry = true;
        return;
    }
    if (key == QLatin1String("=")) {
        evaluate();
        return;
    }
    if (key.size() == 1 && QStringLiteral("+-*/").contains(key[0])) {
        // Chained operators: "2 + 3 *" evaluates 2 + 3 first; an operator pressed right after
        // another only replaces it.
        if (!m_operator.isNull() && !m_newEntry)
            evaluate();
        if (m_error)
            return;
        m_operand = value();
        m_operator = key[0];
        m_newEntry = true;
    }
}

} // namespace forms
