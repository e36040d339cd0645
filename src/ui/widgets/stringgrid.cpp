/*
 * Implements StringGrid on top of QTableWidget by mapping grid rows onto table rows. A grid row
 * below m_fixedRows is read from and written to the horizontal header items, and grid row r at or
 * above it lives in table row r - m_fixedRows. The constructor creates one empty header item per
 * column so that title writes can go straight into them. Writing a cell past the last row grows
 * the table, so callers can fill rows in order without setting the count first.
 */
#include "ui/widgets/stringgrid.h"

#include "ui/widgets/headertitles.h"

#include <QHeaderView>

StringGrid::StringGrid(const QString &name, int columns, int fixedRows, QWidget *parent)
    : QTableWidget(parent)
    , m_fixedRows(fixedRows)
{
    setObjectName(name);
    setColumnCount(columns);
    // One body row exists from the start, so with one fixed row gridRowCount() is 2 before any
    // data arrives.
    setRowCount(1);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setMinimumSectionSize(16);
    // The header is the title row, so it is visible only when the grid has fixed rows.
    horizontalHeader()->setVisible(fixedRows > 0);
    horizontalHeader()->setHighlightSections(false);
    setAlternatingRowColors(true);
    for (int c = 0; c < columns; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
}

QString StringGrid::cells(int column, int row) const
{
    // Every row below m_fixedRows reads the same header text, so with two fixed rows, rows 0 and 1
    // return one title.
    if (row < m_fixedRows) {
        const QTableWidgetItem *h = horizontalHeaderItem(column);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem *it = item(row - m_fixedRows, column);
    return it ? it->text() : QString();
}

void StringGrid::setCells(int column, int row, const QString &text)
{
    // A bad column or a negative row is ignored without any error.
    if (column < 0 || column >= columnCount() || row < 0)
        return;
    if (row < m_fixedRows) {
        horizontalHeaderItem(column)->setText(text);
        // A title is never cut: its column grows to hold it.
        widenToTitles(horizontalHeader());
        return;
    }
    const int r = row - m_fixedRows;
    // With one fixed row and one body row, setCells(0, 3, t) gives r = 2, so the table grows to 3
    // body rows first.
    if (r >= rowCount())
        setRowCount(r + 1);
    QTableWidgetItem *it = item(r, column);
    if (!it) {
        it = new QTableWidgetItem(text);
        setItem(r, column, it);
    } else {
        it->setText(text);
    }
}

void StringGrid::setGridRowCount(int rows)
{
    // Counts at or below m_fixedRows clamp to zero body rows; for example, setGridRowCount(1) with
    // one fixed row leaves only the header.
    setRowCount(qMax(0, rows - m_fixedRows));
}

void StringGrid::setColWidths(const QList<int> &widths)
{
    // Extra widths are ignored, and columns beyond the list keep their current width.
    for (int i = 0; i < widths.size() && i < columnCount(); ++i)
        setColumnWidth(i, widths[i]);
    widenToTitles(horizontalHeader());
}
