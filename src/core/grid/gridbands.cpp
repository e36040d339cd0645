/*
 * Groups grid columns into header bands. Each column falls into one band, and a band's columns are
 * ordered by row. The result is one flat column order, a span per non-empty band pointing into it,
 * and the largest row count of any band. headerLines makes the header as tall as that row count,
 * the header panel's rows or one line, whichever is largest.
 */
#include "core/grid/gridbands.h"

#include <algorithm>

namespace grid {

BandLayout layoutBands(const QList<BandDef> &bands, const QList<ColumnPlace> &columns)
{
    BandLayout layout;
    // There is at least one band, so with no band definitions every column falls into band 0 with
    // an empty caption.
    const int bandCount = std::max<int>(1, static_cast<int>(bands.size()));
    auto bandOf = [&](const ColumnPlace &c) {
        // Out-of-range band numbers are clamped: negative ones to the first band, too-large ones
        // to the last.
        if (c.band < 0)
            return 0;
        return std::min(c.band, bandCount - 1);
    };
    for (int b = 0; b < bandCount; ++b) {
        QList<int> members;
        for (int i = 0; i < columns.size(); ++i) {
            if (bandOf(columns[i]) == b)
                members.append(i);
        }
        // A band without columns gets no span, so the spans can skip band numbers.
        if (members.isEmpty())
            continue;
        // The sort is stable, so columns on the same row keep their index order; negative rows
        // count as row 0.
        std::stable_sort(members.begin(), members.end(), [&](int x, int y) {
            return std::max(0, columns[x].row) < std::max(0, columns[y].row);
        });
        int rows = 0;
        for (int i : std::as_const(members))
            rows = std::max(rows, std::max(0, columns[i].row) + 1);
        layout.bandRows = std::max(layout.bandRows, rows);
        BandSpan span;
        span.band = b;
        span.caption = b < bands.size() ? bands[b].caption : QString();
        span.first = static_cast<int>(layout.order.size());
        span.count = static_cast<int>(members.size());
        layout.spans.append(span);
        layout.order.append(members);
    }
    return layout;
}

int headerLines(int headerPanelRowCount, const BandLayout &layout)
{
    return std::max({1, headerPanelRowCount, layout.bandRows});
}

} // namespace grid
