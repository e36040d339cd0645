#pragma once

#include <QString>
#include <QVariant>

namespace grid {

/// The parts of the journals' date-time format (kDateTimeFormat of the
/// records) for values that are a date or a time alone.
inline constexpr char16_t kDateFormat[] = u"dd.MM.yyyy";
inline constexpr char16_t kTimeFormat[] = u"H:mm:ss";

/// The text a grid cell shows for a value without a display format of its
/// own: dates and times in the journal formats, byte arrays as "(BLOB)",
/// nulls empty, anything else its own text.
QString cellText(const QVariant &value);

/// Orders two cell values: nulls first, then numbers by value, dates and
/// times by time, texts by their case-folded text (then exactly); -1, 0 or 1.
int compareValues(const QVariant &a, const QVariant &b);

} // namespace grid
