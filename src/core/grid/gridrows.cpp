/*
 * Row-list operations a grid runs over row indexes, reading cells only through the CellValue and
 * CellText callbacks: sorting by one column, the auto-filter and its drop-down choices, nested
 * grouping and incremental search. Every ordering here goes through compareValues, so sorted rows,
 * groups and filter choices agree with one another.
 */
#include "core/grid/gridrows.h"

#include "core/grid/gridtexts.h"

#include <QHash>

#include <algorithm>

namespace grid {

QList<int>
sortedRows(const QList<int> &rows, int column, Qt::SortOrder order, const CellValue &value)
{
    // Each row's value is fetched once, paired with its row, so the comparator never calls the
    // callback and a sort costs one value read per row.
    QList<std::pair<QVariant, int>> keyed;
    keyed.reserve(rows.size());
    for (int r : rows)
        keyed.append({value(r, column), r});
    const bool descending = order == Qt::DescendingOrder;
    // Descending only flips the test, and stable_sort keeps equal values in incoming order instead
    // of reversing them: values 2, 1, 2 on rows 7, 8, 9 sorted descending give 7, 9, 8.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        const int c = compareValues(a.first, b.first);
        return descending ? c > 0 : c < 0;
    });
    QList<int> out;
    out.reserve(keyed.size());
    for (const auto &k : std::as_const(keyed))
        out.append(k.second);
    return out;
}

// Blanks and NonBlanks ignore surrounding whitespace, while a Value filter needs the cell text to
// equal its text exactly, case and spaces included.
bool ColumnFilter::accepts(const QString &cellText) const
{
    switch (kind) {
    case Kind::Blanks:
        return cellText.trimmed().isEmpty();
    case Kind::NonBlanks:
        return !cellText.trimmed().isEmpty();
    case Kind::Value:
        break;
    }
    return cellText == text;
}

QList<int>
filteredRows(const QList<int> &rows, const QList<ColumnFilter> &filters, const CellText &text)
{
    // With filters, a row stays only when every filter accepts the row's text in that filter's own
    // column.
    if (filters.isEmpty())
        return rows;
    QList<int> out;
    for (int r : rows) {
        const bool ok = std::all_of(filters.begin(), filters.end(), [&](const ColumnFilter &f) {
            return f.accepts(text(r, f.column));
        });
        if (ok)
            out.append(r);
    }
    return out;
}

QStringList filterChoices(
    const QList<int> &rows, int column, const CellText &text, const CellValue &value, int limit)
{
    // Only the first row's value is kept for each distinct text, and that value decides where the
    // text sorts.
    QHash<QString, QVariant> seen;
    for (int r : rows) {
        const QString t = text(r, column);
        if (t.trimmed().isEmpty() || seen.contains(t))
            continue;
        seen.insert(t, value(r, column));
    }
    QStringList out = seen.keys();
    std::sort(out.begin(), out.end(), [&seen](const QString &a, const QString &b) {
        const int c = compareValues(seen.value(a), seen.value(b));
        return c != 0 ? c < 0 : a < b;
    });
    // Texts of equal value fall back to code-unit text order before the cut; a negative limit
    // keeps all choices, a limit of 0 none.
    if (limit >= 0 && out.size() > limit)
        out.resize(limit);
    return out;
}

namespace {

// Sorting makes rows of one value adjacent, so a group starts wherever the value differs from the
// last group's; since compareValues breaks case ties exactly, "a" and "A" become two groups.
// Groups are filled from the unsorted rows, keeping their incoming order, then each recurses on
// its rows for the next column.
void groupLevel(QList<RowGroup> &out,
                const QList<int> &rows,
                const QList<int> &by,
                const QList<Qt::SortOrder> &orders,
                int level,
                const CellValue &value,
                const CellText &text)
{
    const int column = by[level];
    QList<int> order = sortedRows(rows, column, orders.value(level, Qt::AscendingOrder), value);
    // Rows of one value keep their incoming order: gather them per group.
    QHash<int, int> groupOfRow;
    for (int r : std::as_const(order)) {
        const QVariant v = value(r, column);
        if (out.isEmpty() || compareValues(out.last().value, v) != 0
            || out.last().value.isNull() != v.isNull()) {
            RowGroup g;
            g.value = v;
            g.text = text(r, column);
            out.append(g);
        }
        groupOfRow.insert(r, static_cast<int>(out.size()) - 1);
    }
    for (int r : rows)
        out[groupOfRow.value(r)].rows.append(r);
    if (level + 1 < by.size()) {
        for (RowGroup &g : out)
            groupLevel(g.groups, g.rows, by, orders, level + 1, value, text);
    }
}

} // namespace

QList<RowGroup> groupRows(const QList<int> &rows,
                          const QList<int> &by,
                          const QList<Qt::SortOrder> &orders,
                          const CellValue &value,
                          const CellText &text)
{
    QList<RowGroup> out;
    if (by.isEmpty() || rows.isEmpty())
        return out;
    groupLevel(out, rows, by, orders, 0, value, text);
    return out;
}

int findIncremental(
    const QList<int> &rows, int start, int column, const QString &prefix, const CellText &text)
{
    const int n = static_cast<int>(rows.size());
    if (prefix.isEmpty() || n == 0)
        return -1;
    // For 5 rows and start 3 the positions tried are 3, 4, 0, 1, 2; a start of -4 is clamped to 0
    // first.
    start = std::clamp(start, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        const int pos = (start + i) % n;
        if (text(rows[pos], column).startsWith(prefix, Qt::CaseInsensitive))
            return pos;
    }
    return -1;
}

} // namespace grid
