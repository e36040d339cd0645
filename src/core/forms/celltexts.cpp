/*
 * Turns a field's text into the text a cell or editor shows. EquipmentLevelsText keeps a range of
 * the "`"-separated levels, and the date and time column texts split a date-time text at blanks.
 */
#include "core/forms/celltexts.h"

#include <QStringList>

namespace forms {

QString EquipmentLevelsText(const QString &text, int fromLevel, int toLevel)
{
    if (text.trimmed().isEmpty())
        return text;
    const QStringList items = text.split(QLatin1Char('`'), Qt::SkipEmptyParts);
    // Items are numbered from 1; level n is item n + 1. Wide arithmetic keeps
    // the extreme levels from overflowing.
    const qint64 first = qint64(fromLevel) + 1;
    const qint64 last = qint64(toLevel) + 1;
    QString result;
    // Stops at the first level past the items. For the items A, B, C and levels 1 to 5, only B and
    // C are taken, giving "B C " with a trailing blank.
    for (qint64 i = first; i <= last; ++i) {
        if (i < 1 || i > items.size())
            break;
        result += items.at(i - 1);
        if (i != last)
            result += QLatin1Char('`');
    }
    result.replace(QLatin1Char('`'), QLatin1Char(' '));
    return result;
}

QString dateColumnText(const QString &text)
{
    return text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

QString timeColumnText(const QString &text)
{
    return text.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
}

} // namespace forms
