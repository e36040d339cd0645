/*
 * Formats a number by a pattern of digit placeholders. formatFloat splits the pattern into
 * sections and picks the positive, negative or zero section from the value. It measures that
 * section's digit layout with layoutOf and writes the section's literal text with the number,
 * built by number(), in place of its first placeholder.
 */
#include "core/forms/floatformat.h"

#include <QStringList>

#include <cmath>

namespace forms {

namespace {

/// The sections of a format, split at ";" outside quotes.
QStringList sections(const QString &format)
{
    QStringList list;
    QString current;
    QChar quote;
    // Quote characters are copied into the section with the quoted text, so later passes still see
    // them, and a ";" inside quotes does not split. Example: "0.00;(0.00)" gives "0.00" and
    // "(0.00)".
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            list << current;
            current.clear();
            continue;
        }
        current += c;
    }
    list << current;
    return list;
}

struct Layout
{
    int integerZeros = 0; ///< "0" before the decimal point
    int decimalZeros = 0; ///< "0" after it
    int decimalAll = 0; ///< "0" and "#" after it
    bool thousands = false;
    bool hasDigits = false;
};

Layout layoutOf(const QString &section)
{
    Layout l;
    QChar quote;
    bool afterPoint = false;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '0':
            l.hasDigits = true;
            // decimalZeros becomes the position of the last "0" after the point, so "0.#0" has
            // decimalAll 2 and decimalZeros 2, and "#,##0.0#" has integerZeros 1, decimalZeros 1
            // and decimalAll 2, with thousands set.
            if (afterPoint) {
                ++l.decimalAll;
                l.decimalZeros = l.decimalAll;
            } else {
                ++l.integerZeros;
            }
            break;
        case '#':
            l.hasDigits = true;
            if (afterPoint)
                ++l.decimalAll;
            break;
        case '.':
            afterPoint = true;
            break;
        case ',':
            if (!afterPoint)
                l.thousands = true;
            break;
        default:
            break;
        }
    }
    return l;
}

QString number(double value, const Layout &l, const QLocale &locale)
{
    // Rounds to decimalAll places with "." as separator; formatFloat never passes a negative
    // value, so no sign enters the digits.
    QString digits = QString::number(value, 'f', l.decimalAll);
    QString integer = digits.section(QLatin1Char('.'), 0, 0);
    QString decimals = digits.section(QLatin1Char('.'), 1, 1);
    // Trailing zeros are cut back to decimalZeros: 1234.5 with "#,##0.0#" gives "1234.50" and then
    // "1234.5".
    while (decimals.size() > l.decimalZeros && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    // With no "0" before the point, a zero integer part disappears, so 0.5 with "#.00" gives
    // ".50".
    if (integer == QLatin1String("0") && l.integerZeros == 0)
        integer.clear();
    while (integer.size() < l.integerZeros)
        integer.prepend(QLatin1Char('0'));
    if (l.thousands) {
        const QString group = locale.groupSeparator();
        // Groups from the right: "1234567" takes separators at 4 and then 1, giving "1,234,567"
        // with the locale's separator.
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, group);
    }
    if (decimals.isEmpty())
        return integer;
    return integer + locale.decimalPoint() + decimals;
}

} // namespace

QString formatFloat(const QString &format, double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (format.isEmpty())
        return locale.toString(value, 'g', 15);
    const QStringList parts = sections(format);
    QString section = parts.value(0);
    bool minus = false;
    double shown = value;
    const Layout first = layoutOf(section);
    // The zero test uses the first section's decimals, so a value that rounds to zero there counts
    // as zero.
    const double rounded = std::round(std::abs(value) * std::pow(10.0, first.decimalAll));
    // A negative value takes a non-empty second section before the zero test is made. -0.004 with
    // "0.00;;zero" takes the zero section, and with "0.00" alone it gives "0.00" without a sign,
    // because rounded is 0.
    if (value < 0 && parts.size() > 1 && !parts[1].isEmpty()) {
        section = parts[1];
        shown = -value;
    } else if (rounded == 0 && parts.size() > 2 && !parts[2].isEmpty()) {
        section = parts[2];
        shown = 0;
    } else if (value < 0) {
        minus = rounded != 0;
        shown = -value;
    }
    const Layout l = layoutOf(section);
    QString out;
    QChar quote;
    bool placed = false;
    for (const QChar c : std::as_const(section)) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.')
                   || c == QLatin1Char(',')) {
            // The whole number goes at the first placeholder, and later "0", "#", "." or "," are
            // dropped; "(Количество=0)" with 3 gives "(Количество=3)".
            if (!placed && l.hasDigits) {
                if (minus)
                    out += locale.negativeSign();
                out += number(shown, l, locale);
                placed = true;
            }
        } else {
            out += c;
        }
    }
    // A section without digits still shows the sign, in front of its literal text.
    if (!l.hasDigits && minus)
        out.prepend(locale.negativeSign());
    return out;
}

} // namespace forms
