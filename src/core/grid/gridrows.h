#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace grid {

/// A cell value of a row (row, column).
using CellValue = std::function<QVariant(int row, int column)>;
/// A cell text of a row (row, column), as the grid shows it.
using CellText = std::function<QString(int row, int column)>;

/// `rows` in the order of one column's values (stable: rows of equal values
/// keep their order), ascending or descending.
QList<int>
sortedRows(const QList<int> &rows, int column, Qt::SortOrder order, const CellValue &value);

/// A condition of the auto-filter on one column.
struct ColumnFilter
{
    enum class Kind { Value, Blanks, NonBlanks };
    int column = -1;
    Kind kind = Kind::Value;
    QString text; ///< the cell text accepted (Kind::Value)
    bool accepts(const QString &cellText) const;
};

/// The first row of `rows` at each position that every filter accepts, in order.
QList<int>
filteredRows(const QList<int> &rows, const QList<ColumnFilter> &filters, const CellText &text);

/// The values offered by a column's filter drop-down: the distinct non-empty
/// texts of the column over `rows`, sorted as compareValues orders their
/// values, at most `limit` of them.
QStringList filterChoices(const QList<int> &rows,
                          int column,
                          const CellText &text,
                          const CellValue &value,
                          int limit = 1000);

/// One group of rows: the grouping column's value and text shared by its
/// rows, then either subgroups (when grouped by a further column) or rows.
struct RowGroup
{
    QVariant value;
    QString text;
    QList<RowGroup> groups;
    QList<int> rows; ///< every row of the group, subgroups included, in order
};

/// Groups `rows` by the columns `by`, the first being the outermost. Groups
/// are ordered by their value (as compareValues orders), ascending or
/// descending per level (`orders`, ascending where missing); the rows of
/// a group keep the order they had in `rows`.
QList<RowGroup> groupRows(const QList<int> &rows,
                          const QList<int> &by,
                          const QList<Qt::SortOrder> &orders,
                          const CellValue &value,
                          const CellText &text);

/// Incremental search: the position in `rows` of the first row from
/// `start` on (then from the top) whose text in `column` begins with
/// `prefix`, letter case ignored; -1 when none does or the prefix is empty.
int findIncremental(
    const QList<int> &rows, int start, int column, const QString &prefix, const CellText &text);

} // namespace grid
