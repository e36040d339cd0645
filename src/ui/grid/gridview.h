#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

namespace grid {

/// The column header of a grid: captions wrapped over the header's lines,
/// the auto-filter's drop-down button in each filterable section, a click
/// that orders (through the view) and a header dragged out of the header
/// (to the group panel).
class GridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeader(QWidget *parent = nullptr);

    void setLines(int lines);
    int lines() const { return m_lines; }
    /// Which sections show a filter button; none when not set.
    void setFilterable(std::function<bool(int section)> filterable);
    /// Which sections have a filter on (their button is drawn marked).
    void setFiltered(std::function<bool(int section)> filtered);
    /// The rectangle of a section's filter button, in header coordinates.
    QRect filterButtonRect(int section) const;
    /// Where a section's caption is written, in header coordinates: the
    /// section less its margins, its filter button and its sort mark.
    QRect captionRect(int section) const;
    /// The lines the header needs: the stored header lines, or more when a
    /// caption wraps to more lines in its section (a word wider than its
    /// section is broken), so that no caption is cut.
    int neededLines() const;
    /// How captions are wrapped in their sections.
    static constexpr int kCaptionFlags
        = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere;

    QSize sizeHint() const override;

signals:
    void filterButtonClicked(int section);
    /// A section was dragged and let go at a point outside the header.
    void sectionDropped(int section, const QPoint &globalPos);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_lines = 1;
    std::function<bool(int)> m_filterable;
    std::function<bool(int)> m_filtered;
    int m_pressed = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
};

/// Cells that wrap their text when the rows size to their contents, and
/// leave room for the preview under each record.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setAutoHeight(bool on) { m_autoHeight = on; }
    void setPreviewHeight(std::function<int(const QModelIndex &)> height)
    {
        m_previewHeight = std::move(height);
    }
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    int previewHeight(const QModelIndex &index) const;
    bool m_autoHeight = false;
    std::function<int(const QModelIndex &)> m_previewHeight;
};

/// What the indicator column shows beside the current row: the row
/// marker while the record is browsed, the editing mark while it is
/// edited, the new-record mark while it is inserted.
enum class RowMark { Browse, Edit, Insert };

class GridTreeView;

/// The indicator column at the left of a grid's rows: an empty cell beside
/// the column header and a cell beside each row, the current row's with its
/// mark.
class IndicatorColumn : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 12;
    explicit IndicatorColumn(GridTreeView *view);
    /// The cell beside a row of the view, in this widget (empty when the
    /// row is not shown).
    QRect rowRect(const QModelIndex &index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridTreeView *m_view;
};

/// The rows area of a grid: a tree view (group rows over their records),
/// with the preview text under each record, rows sized to their contents
/// on request and the incremental search in the focused column.
class GridTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit GridTreeView(QWidget *parent = nullptr);

    GridHeader *gridHeader() const { return m_header; }
    GridDelegate *gridDelegate() const { return m_delegate; }

    /// The preview under each record: on, its number of lines (0 or less:
    /// as many as its text needs) and its font.
    void setPreview(bool on, int lines, const QFont &font);
    bool previewShown() const { return m_preview; }
    void setAutoHeight(bool on);
    /// Whether group rows are shown among the records (their heights differ).
    void setGrouped(bool grouped);
    void setAutoSearch(bool on) { m_autoSearch = on; }
    bool autoSearch() const { return m_autoSearch; }
    /// The text typed so far by the incremental search.
    QString searchText() const { return m_search; }
    /// Searches for `text` typed as a whole (the incremental search's step).
    void keyboardSearch(const QString &search) override;
    /// Where the search finds rows: the position of a match among the rows
    /// shown and the current position; set by the grid.
    std::function<QModelIndex(const QString &prefix, const QModelIndex &from)> findRow;

    /// The height the preview of a record takes.
    int previewHeight(const QModelIndex &index) const;

    /// The indicator column (shown or not) and the mark of the current row.
    void setIndicatorShown(bool on);
    bool indicatorShown() const { return m_indicatorShown; }
    IndicatorColumn *indicator() const { return m_indicator; }
    void setRowMark(RowMark mark);
    RowMark rowMark() const { return m_rowMark; }

signals:
    /// The incremental search's text changed (empty: the search ended).
    void searchChanged(const QString &text);

protected:
    void drawRow(QPainter *painter,
                 const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateHeights();
    void placeIndicator();

    GridHeader *m_header;
    GridDelegate *m_delegate;
    bool m_preview = false;
    int m_previewLines = 1;
    QFont m_previewFont;
    bool m_autoHeight = false;
    bool m_grouped = false;
    bool m_autoSearch = false;
    QString m_search;
    QElapsedTimer m_lastKey;
    bool m_searching = false;
    IndicatorColumn *m_indicator;
    bool m_indicatorShown = false;
    RowMark m_rowMark = RowMark::Browse;
    bool m_placing = false;
};

} // namespace grid
