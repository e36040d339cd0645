/*
 * Implements the grid's column header, cell delegate, indicator column and tree view, which
 * together draw a grid's rows. The view creates one header, one delegate and one indicator column
 * in its constructor. The delegate asks the view, through a callback, how tall a record's preview
 * strip is, so that cell size hints and cell painting leave that strip free for the view's drawRow
 * to fill. The header paints its captions itself, wrapped over as many lines as they need, with a
 * filter button and a sort mark, and reports button clicks and sections dragged out vertically as
 * signals. The view keeps the indicator column in a left viewport margin each time its geometry is
 * updated, and repaints it with the rows.
 */
#include "ui/grid/gridview.h"

#include "ui/grid/gridrowsmodel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTextLayout>

namespace grid {

namespace {

// Pixel width of a section's filter button, and the room taken from the caption for the sort
// triangle.
constexpr int kButtonWidth = 14;
constexpr int kSortMarkWidth = 10;

} // namespace

// --- GridHeader -----------------------------------------------------------

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void GridHeader::setLines(int lines)
{
    // Fewer than one line is raised to one; updateGeometry makes the owning view ask sizeHint
    // again, so the header's height follows the new count.
    m_lines = std::max(1, lines);
    updateGeometry();
    viewport()->update();
}

void GridHeader::setFilterable(std::function<bool(int)> filterable)
{
    // filterButtonRect and paintSection call this per section; while it is unset, no section gets
    // a button.
    m_filterable = std::move(filterable);
    viewport()->update();
}

void GridHeader::setFiltered(std::function<bool(int)> filtered)
{
    m_filtered = std::move(filtered);
    viewport()->update();
}

QRect GridHeader::filterButtonRect(int section) const
{
    if (!m_filterable || !m_filterable(section) || isSectionHidden(section))
        return QRect();
    const int x = sectionViewportPosition(section);
    const int w = sectionSize(section);
    // A section narrower than the button plus 4 pixels gets no button at all.
    if (w < kButtonWidth + 4)
        return QRect();
    // The button sits 2 pixels in from the section's right edge and from the header's top and
    // bottom: a section at x 100, 80 wide, in a 30-pixel header gives QRect(164, 2, 14, 26).
    return QRect(x + w - kButtonWidth - 2, 2, kButtonWidth, height() - 4);
}

QRect GridHeader::captionRect(int section) const
{
    const int x = sectionViewportPosition(section);
    // A 4-pixel margin on each side; max(0) keeps very narrow sections and short headers from
    // giving negative sizes.
    QRect r(x + 4, 2, std::max(0, sectionSize(section) - 8), std::max(0, height() - 4));
    const QRect button = filterButtonRect(section);
    if (button.isValid())
        r.setRight(button.left() - 2);
    if (isSortIndicatorShown() && sortIndicatorSection() == section)
        r.setRight(r.right() - kSortMarkWidth);
    return r;
}

int GridHeader::neededLines() const
{
    // Never fewer than the stored lines, even when every caption fits in one.
    int lines = m_lines;
    if (!model())
        return lines;
    const QFontMetrics fm = fontMetrics();
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QString text = model()->headerData(i, orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const int width = std::max(1, captionRect(i).width());
        // The 100000-pixel height lets the bounding rectangle grow with every wrapped line instead
        // of being cut.
        const QRect need = fm.boundingRect(QRect(0, 0, width, 100000), kCaptionFlags, text);
        // Rounds up to whole lines: a caption 40 pixels tall at a 15-pixel spacing gives (40 + 14)
        // / 15 = 3 lines.
        lines = std::max(lines, (need.height() + fm.lineSpacing() - 1) / fm.lineSpacing());
    }
    // At most 20 lines, however long a caption is.
    return std::min(lines, 20);
}

QSize GridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The 8 pixels cover the 2-pixel insets above and below the captions plus the style's frame: 2
    // lines at a 15-pixel spacing give 38.
    s.setHeight(fontMetrics().lineSpacing() * neededLines() + 8);
    return s;
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    // Text and sort indicator are cleared so the style draws only the section's frame; the wrapped
    // caption and the mark are drawn below.
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    // The style may leave a clip behind.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    const QString text
        = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                  : QString();
    // captionRect is placed by sectionViewportPosition; shifting it by the difference keeps the
    // caption inside the rectangle actually being painted.
    QRect textRect = captionRect(logicalIndex)
                         .translated(rect.left() - sectionViewportPosition(logicalIndex), 0);
    textRect.setTop(rect.top() + 2);
    textRect.setBottom(rect.bottom() - 2);
    const QRect button = filterButtonRect(logicalIndex);
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    painter->save();
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->setFont(font());
    painter->drawText(textRect, kCaptionFlags, text);
    if (sorted) {
        // The triangle is centred 5 pixels right of the caption, inside the 10 pixels captionRect
        // kept free; ascending points up, descending points down.
        const int cx = textRect.right() + 5;
        const int cy = rect.center().y();
        QPolygon tri;
        if (sortIndicatorOrder() == Qt::AscendingOrder)
            tri << QPoint(cx - 4, cy + 2) << QPoint(cx + 4, cy + 2) << QPoint(cx, cy - 3);
        else
            tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(tri);
    }
    if (button.isValid()) {
        // The arrow is drawn blue when the filtered callback reports a filter on this section.
        const bool on = m_filtered && m_filtered(logicalIndex);
        painter->setPen(palette().color(QPalette::Mid));
        painter->setBrush(palette().color(QPalette::Button));
        painter->drawRect(button.adjusted(0, 0, -1, -1));
        const QPoint c = button.center();
        QPolygon arrow;
        arrow << QPoint(c.x() - 3, c.y() - 1) << QPoint(c.x() + 3, c.y() - 1)
              << QPoint(c.x(), c.y() + 2);
        const QColor ink = on ? QColor(Qt::blue) : palette().color(QPalette::ButtonText);
        painter->setPen(ink);
        painter->setBrush(ink);
        painter->drawPolygon(arrow);
    }
    painter->restore();
}

void GridHeader::mousePressEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    // A left press on the filter button emits and returns before the base class sees it, so it
    // neither orders nor starts a resize.
    if (event->button() == Qt::LeftButton && section >= 0
        && filterButtonRect(section).contains(event->position().toPoint())) {
        emit filterButtonClicked(section);
        return;
    }
    // Only a left press is remembered as a possible drag of the section.
    m_pressed = event->button() == Qt::LeftButton ? section : -1;
    m_pressPos = event->position().toPoint();
    m_dragging = false;
    QHeaderView::mousePressEvent(event);
}

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    // No drag is detected while the resize cursor shows (a press on a section's edge) or once a
    // drag has begun.
    if (m_pressed >= 0 && (event->buttons() & Qt::LeftButton)
        && cursor().shape() != Qt::SplitHCursor && !m_dragging) {
        const QPoint p = event->position().toPoint();
        // Leaving the header vertically is a drag of the section.
        if ((p - m_pressPos).manhattanLength() >= QApplication::startDragDistance()
            && (p.y() < 0 || p.y() > height())) {
            m_dragging = true;
            setCursor(Qt::DragMoveCursor);
        }
    }
    // During a drag, moves are swallowed so the base class neither resizes nor moves sections.
    if (m_dragging)
        return;
    QHeaderView::mouseMoveEvent(event);
}

void GridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        // The section is taken before m_pressed is reset.
        const int section = m_pressed;
        m_dragging = false;
        m_pressed = -1;
        unsetCursor();
        // Let the header forget its press without a click.
        QMouseEvent cancel(QEvent::MouseButtonRelease,
                           QPointF(-1000, -1000),
                           event->globalPosition(),
                           event->button(),
                           event->buttons(),
                           event->modifiers());
        QHeaderView::mouseReleaseEvent(&cancel);
        // The global point lets the receiver decide where the section was let go.
        emit sectionDropped(section, event->globalPosition().toPoint());
        return;
    }
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
}

// --- GridDelegate ---------------------------------------------------------

int GridDelegate::previewHeight(const QModelIndex &index) const
{
    // Zero when no callback is set, so the delegate then reserves no strip.
    return m_previewHeight ? m_previewHeight(index) : 0;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The model's horizontal alignment is kept while the vertical one becomes top, so wrapped
    // lines start at the top of a taller cell.
    if (m_autoHeight) {
        option->features |= QStyleOptionViewItem::WrapText;
        option->displayAlignment
            = (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    }
}

void GridDelegate::paint(QPainter *painter,
                         const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    const int preview = previewHeight(index);
    // The cell paints in the row less its preview strip, leaving the strip for
    // GridTreeView::drawRow.
    if (preview > 0)
        opt.rect.setHeight(std::max(0, opt.rect.height() - preview));
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize s;
    if (m_autoHeight) {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QTreeView *view = qobject_cast<const QTreeView *>(option.widget);
        // The column's width less 8 pixels of margin; 200 when the delegate is not in a tree view.
        const int width = view ? view->columnWidth(index.column()) - 8 : 200;
        const QRect r = opt.fontMetrics.boundingRect(
            QRect(0, 0, std::max(10, width), 100000), Qt::TextWordWrap | Qt::AlignLeft, opt.text);
        // At least one line of text plus 4 pixels, even for an empty cell.
        s = QSize(width, std::max(r.height(), opt.fontMetrics.height()) + 4);
    } else {
        s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
    }
    // Added in both branches so the row's height includes the preview strip.
    s.setHeight(s.height() + previewHeight(index));
    return s;
}

// --- GridTreeView ---------------------------------------------------------

// --- IndicatorColumn ------------------------------------------------------

IndicatorColumn::IndicatorColumn(GridTreeView *view)
    : QWidget(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("Indicator"));
}

QRect IndicatorColumn::rowRect(const QModelIndex &index) const
{
    const QRect r = m_view->visualRect(index);
    // Empty for an invalid index or a row outside the viewport.
    if (!index.isValid() || r.isEmpty())
        return QRect();
    // The row's top is mapped from the viewport to the view, then into this widget by subtracting
    // its own y.
    const int top = m_view->viewport()->mapTo(m_view, QPoint(0, r.top())).y() - y();
    const QRect cell(0, top, width(), r.height());
    const int rowsTop = m_view->viewport()->geometry().top() - y();
    // Clipped to the part below the header cell, so a row partly scrolled under the header never
    // paints over it.
    return cell.intersected(QRect(0, rowsTop, width(), height() - rowsTop));
}

void IndicatorColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Mid));
    // The cell beside the column header.
    const int rowsTop = m_view->viewport()->geometry().top() - y();
    p.drawRect(QRect(0, 0, width(), rowsTop).adjusted(0, 0, -1, -1));
    // A cell beside each row shown.
    QWidget *vp = m_view->viewport();
    // Walks down the viewport row by row: the row at x 1 of each y, then the y past its bottom,
    // stopping at the first y with no row.
    for (int vy = 0; vy < vp->height();) {
        const QModelIndex index = m_view->indexAt(QPoint(1, vy));
        const QRect cell = rowRect(index);
        if (cell.isEmpty())
            break;
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        vy = m_view->visualRect(index).bottom() + 1;
    }
    const QModelIndex current = m_view->currentIndex();
    const auto *rows = qobject_cast<const GridRowsModel *>(m_view->model());
    // No mark without a current index or on a group row.
    if (!current.isValid() || (rows && rows->isGroupRow(current)))
        return;
    // Column 0's cell, so the same cell is found whichever column is current.
    const QRect cell = rowRect(current.sibling(current.row(), 0));
    if (cell.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink = pal.color(QPalette::ButtonText);
    p.setPen(ink);
    p.setBrush(ink);
    const int cx = cell.center().x();
    // The mark is centred in the row's first line, not the whole row, which may include wrapped
    // text or a preview: font height 14 in a 60-pixel row gives top + 9.
    const int cy = cell.top() + std::min(cell.height(), m_view->fontMetrics().height() + 4) / 2;
    switch (m_view->rowMark()) {
    case RowMark::Browse: {
        QPolygon tri;
        tri << QPoint(cx - 2, cy - 4) << QPoint(cx + 2, cy) << QPoint(cx - 2, cy + 4);
        p.drawPolygon(tri);
        break;
    }
    case RowMark::Edit:
        // An I-beam: the record is being changed.
        p.drawLine(cx, cy - 4, cx, cy + 4);
        p.drawLine(cx - 2, cy - 4, cx + 2, cy - 4);
        p.drawLine(cx - 2, cy + 4, cx + 2, cy + 4);
        break;
    case RowMark::Insert:
        // A star: a new record.
        p.drawLine(cx, cy - 4, cx, cy + 4);
        p.drawLine(cx - 4, cy, cx + 4, cy);
        p.drawLine(cx - 3, cy - 3, cx + 3, cy + 3);
        p.drawLine(cx - 3, cy + 3, cx + 3, cy - 3);
        break;
    }
}

// --- GridTreeView ---------------------------------------------------------

GridTreeView::GridTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_header(new GridHeader(this))
    , m_delegate(new GridDelegate(this))
    , m_indicator(new IndicatorColumn(this))
{
    // Hidden until setIndicatorShown turns it on.
    m_indicator->hide();
    setHeader(m_header);
    setItemDelegate(m_delegate);
    // No decoration or indentation, so group rows and records start at the same left edge.
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(false);
    setExpandsOnDoubleClick(false);
    m_header->setStretchLastSection(false);
    m_header->setSortIndicatorShown(false);
    // A caption that wraps to more lines after its column was resized, its
    // caption changed or a sort mark took room makes the header taller.
    auto fitHeader = [this] {
        // Only a height change relays out, since updateGeometries sizes the header to its hint and
        // calling it on every resize would be wasted.
        if (m_header->sizeHint().height() != m_header->height())
            updateGeometries();
    };
    connect(m_header, &QHeaderView::sectionResized, this, fitHeader);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this, fitHeader);
    connect(m_header, &QHeaderView::sectionCountChanged, this, fitHeader);
    // The delegate reaches the view's previewHeight through this callback.
    m_delegate->setPreviewHeight([this](const QModelIndex &i) { return previewHeight(i); });
}

int GridTreeView::previewHeight(const QModelIndex &index) const
{
    if (!m_preview || !index.isValid())
        return 0;
    auto *rows = qobject_cast<const GridRowsModel *>(model());
    // Group rows never have a preview.
    if (rows && rows->isGroupRow(index))
        return 0;
    const QFontMetrics fm(m_previewFont);
    // A fixed number of lines: 2 lines at a 16-pixel spacing give 36.
    if (m_previewLines > 0)
        return fm.lineSpacing() * m_previewLines + 4;
    const QString text = index.sibling(index.row(), 0).data(PreviewRole).toString();
    // 24 pixels less than the viewport, matching drawRow's 20-pixel left and 4-pixel right insets;
    // at least 20.
    const int width = std::max(20, viewport()->width() - 24);
    const QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
    return std::max(fm.lineSpacing(), r.height()) + 4;
}

void GridTreeView::setPreview(bool on, int lines, const QFont &font)
{
    m_preview = on;
    m_previewLines = lines;
    m_previewFont = font;
    updateHeights();
}

void GridTreeView::setAutoHeight(bool on)
{
    m_autoHeight = on;
    m_delegate->setAutoHeight(on);
    updateHeights();
}

void GridTreeView::setGrouped(bool grouped)
{
    // An unchanged state returns early to avoid a needless relayout.
    if (m_grouped == grouped)
        return;
    m_grouped = grouped;
    updateHeights();
}

void GridTreeView::updateHeights()
{
    // Rows of one height only when every row is a record of fixed lines.
    setUniformRowHeights(!m_autoHeight && !m_grouped && !(m_preview && m_previewLines <= 0));
    setWordWrap(m_autoHeight);
    // Makes the view ask the delegate for size hints again.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void GridTreeView::drawRow(QPainter *painter,
                           const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    const int preview = previewHeight(index);
    if (preview <= 0)
        return;
    QRect strip = option.rect;
    // The strip is the bottom preview pixels of the row, across the whole viewport, not only the
    // cells.
    strip.setTop(option.rect.bottom() - preview + 1);
    strip.setLeft(0);
    strip.setRight(viewport()->width());
    const QVariant background = index.data(Qt::BackgroundRole);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    // A selected row's highlight wins; otherwise the model's background colour is used only when
    // it is a valid colour.
    if (selected)
        painter->fillRect(strip, palette().brush(QPalette::Highlight));
    else if (background.canConvert<QColor>() && background.value<QColor>().isValid())
        painter->fillRect(strip, background.value<QColor>());
    painter->setFont(m_previewFont);
    painter->setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString text = index.sibling(index.row(), 0).data(PreviewRole).toString();
    painter->drawText(
        strip.adjusted(20, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter->restore();
}

void GridTreeView::setIndicatorShown(bool on)
{
    if (m_indicatorShown == on)
        return;
    m_indicatorShown = on;
    m_indicator->setVisible(on);
    // updateGeometries reserves or frees the indicator's margin.
    updateGeometries();
}

void GridTreeView::setRowMark(RowMark mark)
{
    if (m_rowMark == mark)
        return;
    m_rowMark = mark;
    m_indicator->update();
}

void GridTreeView::updateGeometries()
{
    // setViewportMargins and moving the header inside placeIndicator can call updateGeometries
    // again; the flag stops that recursion.
    if (m_placing)
        return;
    m_placing = true;
    QTreeView::updateGeometries();
    placeIndicator();
    m_placing = false;
}

void GridTreeView::placeIndicator()
{
    // The tree view keeps the header's height above the rows; the indicator
    // takes its width at their left, beside the header and the rows.
    const int headerHeight = header()->isHidden() ? 0 : header()->height();
    const int left = m_indicatorShown ? IndicatorColumn::kWidth : 0;
    // The margin is set only when it differs, since each change relays out the view.
    if (viewportMargins().left() != left)
        setViewportMargins(left, viewportMargins().top(), 0, 0);
    const QRect vg = viewport()->geometry();
    if (left > 0) {
        // The header is moved right to sit over the rows, leaving the indicator's top cell beside
        // it.
        header()->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
        m_indicator->setGeometry(
            vg.left() - left, vg.top() - headerHeight, left, vg.height() + headerHeight);
        m_indicator->raise();
        // The tree view sized its horizontal scrolling for the rows without
        // the indicator: size it for the narrower rows.
        QScrollBar *bar = horizontalScrollBar();
        if (horizontalScrollMode() == QAbstractItemView::ScrollPerPixel) {
            bar->setPageStep(vg.width());
            // Per pixel: the range is the header's length less the rows' visible width.
            bar->setRange(0, std::max(header()->length() - vg.width(), 0));
        } else {
            // Per column: counts how many of the last columns fit from the right; widths 100, 80,
            // 60 in 150 pixels give 2, so the page step is 2 and the range 0 to 1.
            int shown = 0;
            for (int width = 0, c = header()->count() - 1; c >= 0; --c) {
                width += header()->sectionSize(header()->logicalIndex(c));
                if (width > vg.width())
                    break;
                ++shown;
            }
            // At least one column per page, even when the last column alone is wider than the
            // rows.
            shown = std::max(1, shown);
            bar->setPageStep(shown);
            bar->setRange(0, std::max(header()->count() - shown, 0));
        }
    }
    m_indicator->update();
}

bool GridTreeView::viewportEvent(QEvent *event)
{
    // The indicator follows every repaint of the rows (scrolling, the
    // current row, new rows).
    if (event->type() == QEvent::Paint && m_indicatorShown)
        m_indicator->update();
    return QTreeView::viewportEvent(event);
}

void GridTreeView::keyboardSearch(const QString &search)
{
    // Nothing happens when the search is off, no findRow is set, or the text is empty.
    if (!m_autoSearch || !findRow || search.isEmpty())
        return;
    const int interval = QApplication::keyboardInputInterval();
    // A pause longer than the platform's key interval starts a new search text.
    if (!m_lastKey.isValid() || m_lastKey.elapsed() > interval)
        m_search.clear();
    m_lastKey.start();
    const QString wanted = m_search + search;
    const QModelIndex from = currentIndex();
    const QModelIndex found = findRow(wanted, from);
    if (!found.isValid())
        return; // the text that finds nothing is not taken
    m_search = wanted;
    // Marks the current change as the search's own so currentChanged keeps the text.
    m_searching = true;
    setCurrentIndex(found);
    scrollTo(found);
    m_searching = false;
    emit searchChanged(m_search);
}

void GridTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    m_indicator->update();
    // Any other move to another row ends the search and signals an empty text; a change of column
    // within the row keeps it.
    if (!m_searching && current.row() != previous.row() && !m_search.isEmpty()) {
        m_search.clear();
        emit searchChanged(m_search);
    }
}

} // namespace grid
