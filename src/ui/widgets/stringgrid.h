#pragma once

#include <QTableWidget>

/// A grid of texts addressed as cells(column, row) with an optional fixed
/// title row 0 (shown as the header). rowCount() counts the title row too.
class StringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit StringGrid(const QString &name, int columns, int fixedRows, QWidget *parent = nullptr);

    QString cells(int column, int row) const;
    void setCells(int column, int row, const QString &text);
    /// Rows including the fixed title row.
    int gridRowCount() const { return rowCount() + m_fixedRows; }
    void setGridRowCount(int rows);
    int fixedRows() const { return m_fixedRows; }
    void setColWidths(const QList<int> &widths);

private:
    int m_fixedRows;
};
