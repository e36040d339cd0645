#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

/// The headless part of the data grids: summaries, row order, grouping,
/// filtering, searching, band layout and the texts of date-time cells.
namespace grid {

/// The kinds of a footer or group summary (`cstNone`, `cstSum`, `cstMin`,
/// `cstMax`, `cstCount`, `cstAvg`).
enum class SummaryKind { None, Sum, Min, Max, Count, Average };

/// The stored identifiers of the summary kinds, in the order of
/// `SummaryKind` (cstNone, cstSum, cstMin, cstMax, cstCount, cstAvg).
const QStringList &summaryKindIdents();

/// The kind of a stored summary type identifier, letter case ignored; an
/// empty or unknown identifier is no summary.
SummaryKind summaryKind(const QString &ident);

/// One summary over some rows: the kind, the value of the summarised field
/// in a row, and the display format of the result.
struct SummaryDefinition
{
    SummaryKind kind = SummaryKind::None;
    QString format;
};

/// The text of a summary over `count` rows whose values `value(i)` gives
/// (i from 0 to count - 1). The count is the number of rows. Sums and
/// averages take the values that read as numbers (nulls and other texts are
/// passed over); minimums and maximums compare numbers as numbers and dates
/// and times as such (a date result is shown as a cell shows it). The result
/// is written with the display format; an average, minimum or maximum of no
/// value is empty, as is no summary.
QString
summaryText(const SummaryDefinition &summary, int count, const std::function<QVariant(int)> &value);

} // namespace grid
