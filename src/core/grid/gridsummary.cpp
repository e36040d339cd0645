#include "core/grid/gridsummary.h"

#include "core/forms/floatformat.h"
#include "core/grid/gridtexts.h"

namespace grid {

SummaryKind summaryKind(const QString &ident)
{
    static const std::pair<const char *, SummaryKind> kinds[] = {{"cstSum", SummaryKind::Sum},
                                                                 {"cstMin", SummaryKind::Min},
                                                                 {"cstMax", SummaryKind::Max},
                                                                 {"cstCount", SummaryKind::Count},
                                                                 {"cstAvg", SummaryKind::Average}};
    for (const auto &[name, kind] : kinds) {
        if (ident.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return kind;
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

QString summaryText(const SummarySpec &spec, int count, const std::function<QVariant(int)> &value)
{
    switch (spec.kind) {
    case SummaryKind::None:
        return QString();
    case SummaryKind::Count:
        return forms::FormatFloat(spec.format, count);
    default:
        break;
    }
    const bool extreme = spec.kind == SummaryKind::Min || spec.kind == SummaryKind::Max;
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
    if (spec.kind == SummaryKind::Sum)
        return forms::FormatFloat(spec.format, sum);
    if (numbers == 0) {
        if (extreme && lowTemporal.isValid())
            return cellText(spec.kind == SummaryKind::Min ? lowTemporal : highTemporal);
        return QString();
    }
    switch (spec.kind) {
    case SummaryKind::Average:
        return forms::FormatFloat(spec.format, sum / numbers);
    case SummaryKind::Min:
        return forms::FormatFloat(spec.format, low);
    default:
        return forms::FormatFloat(spec.format, high);
    }
}

} // namespace grid
