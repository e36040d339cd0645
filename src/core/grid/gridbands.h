#pragma once

#include <QList>
#include <QString>

namespace grid {

/// A band of a grid (an item of its `Bands` collection).
struct BandDef
{
    QString caption;
    int width = 0; ///< the stored width; 0 when not stored
};

/// Where a column is stored to go: its band (`BandIndex`) and its row in
/// the band (`RowIndex`), and its position among the grid's columns.
struct ColumnPlace
{
    int band = 0;
    int row = 0;
};

/// One band as the header shows it: its caption over the shown columns
/// from `first` to `first + count - 1`.
struct BandSpan
{
    int band = 0;
    QString caption;
    int first = 0;
    int count = 0;
};

/// The columns of a grid in the order they are shown and the bands over
/// them.
struct BandLayout
{
    QList<int> order; ///< indexes into the columns given, in display order
    QList<BandSpan> spans; ///< the bands that hold shown columns, left to right
    int bandRows = 1; ///< the most rows any band has
};

/// Places the columns by band: bands left to right in their stored order,
/// in each band the columns of row 0, then of row 1 and so on, each row's
/// columns in their stored order. A band index past the last band (or
/// negative) counts as the last band (the first); a grid without bands has
/// one band without a caption; a negative row counts as row 0.
BandLayout layoutBands(const QList<BandDef> &bands, const QList<ColumnPlace> &columns);

/// The number of text lines of the column header: the stored header panel
/// row count, at least one and at least the rows of the fullest band.
int headerLines(int headerPanelRowCount, const BandLayout &layout);

} // namespace grid
