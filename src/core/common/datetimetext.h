#pragma once

#include <QString>

/// How the journal system writes dates and times as text: the Russian
/// formats the journal client shows (day.month.year, 24-hour time),
/// whatever the locale of the machine.
namespace datetimetext {

/// The short date: "dd.MM.yyyy".
inline QString shortDate()
{
    return QStringLiteral("dd.MM.yyyy");
}
/// The short time: hours without a leading zero, minutes ("H:mm").
inline QString shortTime()
{
    return QStringLiteral("H:mm");
}
/// The long time: "H:mm:ss".
inline QString longTime()
{
    return QStringLiteral("H:mm:ss");
}
/// A date-time field of a record: the short date, a blank, the short time.
inline QString recordDateTime()
{
    return shortDate() + QLatin1Char(' ') + shortTime();
}
/// A date-time as text where no format is given: the short date, a blank,
/// the long time.
inline QString dateTime()
{
    return shortDate() + QLatin1Char(' ') + longTime();
}

} // namespace datetimetext
