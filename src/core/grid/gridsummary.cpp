/*
 * Maps stored summary identifiers to SummaryKind and computes the text of one footer or group
 * summary, reading values by index through a callback. Temporal extremes are found with
 * compareValues and shown with cellText, so a summary agrees with how cells sort and display.
 */
#include "core/grid/gridsummary.h"

#include "core/forms/floatformat.h"
#include "core/grid/gridtexts.h"

namespace grid {

const QStringList &summaryKindIdents()
{
    static const QStringList k {QStringLiteral("cstNone"),
                                QStringLiteral("cstSum"),
                                QStringLiteral("cstMin"),
                                QStringLiteral("cstMax"),
                                QStringLiteral("cstCount"),
                                QStringLiteral("cstAvg")};
    return k;
}

// The list position is the enum value, so the identifiers must stay in enum order; the search
// starts at 1 because cstNone, like any unmatched text, ends at None anyway.
SummaryKind summaryKind(const QString &ident)
{
    const QStringList &idents = summaryKindIdents();
    for (int i = 1; i < idents.size(); ++i) {
        if (ident.compare(idents[i], Qt::CaseInsensitive) == 0)
            return static_cast<SummaryKind>(i);
    }
    return SummaryKind::None;
}

namespace {

bool isTemporal(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDateTime || t == QMetaType::QDate || t == QMetaType::QTime;
}

} // namespace

QString
summaryText(const SummaryDefinition &summary, int count, const std::function<QVariant(int)> &value)
{
    switch (summary.kind) {
    case SummaryKind::None:
        return QString();
    case SummaryKind::Count:
        return forms::formatFloat(summary.format, count);
    default:
        break;
    }
    // Dates and times are tracked apart and used only when no value read as a number; for 3, null,
    // "x", 7 the sum is 10, the average 5 over two numbers, min 3 and max 7.
    const bool extreme = summary.kind == SummaryKind::Min || summary.kind == SummaryKind::Max;
    double sum = 0;
    double low = 0;
    double high = 0;
    int numbers = 0;
    QVariant lowTemporal;
    QVariant highTemporal;
    for (int i = 0; i < count; ++i) {
        const QVariant v = value(i);
        if (v.isNull())
            continue;
        if (extreme && isTemporal(v)) {
            if (!lowTemporal.isValid() || compareValues(v, lowTemporal) < 0)
                lowTemporal = v;
            if (!highTemporal.isValid() || compareValues(v, highTemporal) > 0)
                highTemporal = v;
            continue;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            continue;
        sum += d;
        low = numbers == 0 ? d : std::min(low, d);
        high = numbers == 0 ? d : std::max(high, d);
        ++numbers;
    }
    // A sum is formatted even when no value was a number, giving the format's 0.
    if (summary.kind == SummaryKind::Sum)
        return forms::formatFloat(summary.format, sum);
    if (numbers == 0) {
        if (extreme && lowTemporal.isValid())
            return cellText(summary.kind == SummaryKind::Min ? lowTemporal : highTemporal);
        return QString();
    }
    switch (summary.kind) {
    case SummaryKind::Average:
        return forms::formatFloat(summary.format, sum / numbers);
    case SummaryKind::Min:
        return forms::formatFloat(summary.format, low);
    // Only Max reaches this default: None, Count and Sum have returned earlier.
    default:
        return forms::formatFloat(summary.format, high);
    }
}

} // namespace grid
