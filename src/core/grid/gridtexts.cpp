/*
 * Supplies the two value helpers the grid code shares: the default display text of a cell value,
 * and an ordering of mixed QVariant values that sorting, grouping, filter choices and summary
 * extremes all use.
 */
#include "core/grid/gridtexts.h"

#include "core/records/records.h"

#include <QDateTime>

namespace grid {

QString cellText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QString::fromUtf16(kDateTimeFormat));
    case QMetaType::QDate:
        return value.toDate().toString(QString::fromUtf16(kDateFormat));
    case QMetaType::QTime:
        return value.toTime().toString(QString::fromUtf16(kTimeFormat));
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

namespace {

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Bool counts as a number, so true compares as 1 against other numbers.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

int compareValues(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull();
    const bool bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : an ? -1 : 1;
    // Integers compare as 64-bit integers, so large values that a double cannot tell apart still
    // order; once either side is floating point, the sign of the double difference decides.
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float
            && b.typeId() != QMetaType::Double && b.typeId() != QMetaType::Float) {
            const qlonglong x = a.toLongLong();
            const qlonglong y = b.toLongLong();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return sign(a.toDouble() - b.toDouble());
    }
    // Different non-numeric types, or a number against text, fall through to text comparison: 5
    // against "10" compares "5" with "10" and sorts after it.
    const int at = a.typeId();
    if (at == b.typeId()) {
        if (at == QMetaType::QDateTime) {
            // Date-times compare by instant, so the same moment in two time zones is equal.
            const qint64 x = a.toDateTime().toMSecsSinceEpoch();
            const qint64 y = b.toDateTime().toMSecsSinceEpoch();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        if (at == QMetaType::QDate || at == QMetaType::QTime) {
            const QPartialOrdering o = QVariant::compare(a, b);
            return o == QPartialOrdering::Less ? -1 : o == QPartialOrdering::Greater ? 1 : 0;
        }
    }
    const QString x = a.toString();
    const QString y = b.toString();
    const int folded = x.compare(y, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    // Case folding decides first and the exact compare only breaks ties, so "A" sorts before "a"
    // and both before "b".
    const int exact = x.compare(y);
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

} // namespace grid
