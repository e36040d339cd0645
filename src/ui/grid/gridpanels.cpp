/*
 * Three widgets sit around a QTreeView grid: a strip of band captions above its header, a row of
 * column summaries below it, and a group panel. The band strip and the footer store no column
 * geometry. On every paint they ask the view's header for section positions and sizes, then shift
 * those by the horizontal distance between the view's viewport and the widget. This keeps them
 * aligned with the columns through scrolling, resizing and moving, provided they are repainted.
 * The group panel draws one stepped button per grouping column. It emits groupRemoved when a press
 * that started on a button is released outside the panel.
 */
#include "ui/grid/gridpanels.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

namespace grid {

namespace {

/// The left edge of the header's sections in a widget placed over the same
/// grid as the view.
int headerOffset(const QTreeView *view, const QWidget *widget)
{
    // Both origins are mapped into the window's coordinates, so the difference holds even when the
    // widget and the view have different parents. For example, a viewport at window x 30 and a
    // widget at x 10 give 20, which is added to header viewport positions.
    return view->viewport()->mapTo(view->window(), QPoint(0, 0)).x()
           - widget->mapTo(view->window(), QPoint(0, 0)).x();
}

} // namespace

// --- BandHeader -----------------------------------------------------------

BandHeader::BandHeader(QTreeView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("Bands"));
}

void BandHeader::setSpans(const QList<BandSpan> &spans)
{
    m_spans = spans;
    // updateGeometry makes the layout ask for sizeHint again, and update repaints the new
    // captions.
    updateGeometry();
    update();
}

QSize BandHeader::sizeHint() const
{
    // The height is one text line plus 8 pixels of padding. The width of 100 is only a hint for
    // the layout.
    return QSize(100, fontMetrics().lineSpacing() + 8);
}

QRect BandHeader::spanRect(int span) const
{
    const QHeaderView *header = m_view->header();
    const BandSpan &s = m_spans.at(span);
    // These are sentinels. If no shown column updates them, left stays above right and an empty
    // rect is returned. That covers spans whose columns are all hidden or lie at or past
    // header->count().
    int left = INT_MAX;
    int right = INT_MIN;
    // A span names logical columns s.first to s.first+count-1. If columns were moved, the rect
    // runs from the leftmost to the rightmost of them. For example, sections at x 100 width 50 and
    // x 150 width 60, plus one hidden, give left 100 and right 210.
    for (int c = s.first; c < s.first + s.count && c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // The viewport position already includes horizontal scrolling, so a band scrolled out of
        // view gets a negative x.
        const int x = header->sectionViewportPosition(c);
        left = std::min(left, x);
        right = std::max(right, x + header->sectionSize(c));
    }
    if (left > right)
        return QRect();
    const int offset = headerOffset(m_view, this);
    return QRect(offset + left, 0, right - left, height());
}

void BandHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    for (int i = 0; i < m_spans.size(); ++i) {
        const QRect r = spanRect(i);
        if (r.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::Mid));
        // Shrinking by one keeps the one-pixel outline inside r on the right and bottom edges.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextWordWrap, m_spans[i].caption);
    }
}

// --- SummaryFooter --------------------------------------------------------

SummaryFooter::SummaryFooter(QTreeView *view, std::function<QString(int)> text, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("Footer"));
}

QSize SummaryFooter::sizeHint() const
{
    return QSize(100, fontMetrics().lineSpacing() + 8);
}

QRect SummaryFooter::cellRect(int column) const
{
    const QHeaderView *header = m_view->header();
    // A hidden or out-of-range column gets an empty rect, which textRect and paintEvent treat as
    // having no summary.
    if (column < 0 || column >= header->count() || header->isSectionHidden(column))
        return QRect();
    return QRect(headerOffset(m_view, this) + header->sectionViewportPosition(column),
                 0,
                 header->sectionSize(column),
                 height());
}

QRect SummaryFooter::textRect(int column) const
{
    QRect cell = cellRect(column);
    // The text callback is asked on every call. An empty string means the column has no summary.
    const QString text = m_text(column);
    if (cell.isEmpty() || text.isEmpty())
        return QRect();
    // A summary wider than its column takes the empty cells beside it,
    // to the left first (it is right-aligned), so it shows whole.
    const int need = fontMetrics().horizontalAdvance(text) + 8;
    const QHeaderView *header = m_view->header();
    // A neighbour is spare only when its own summary is empty. The first neighbour with a summary
    // stops the widening on that side.
    auto spare = [&](int c) { return c >= 0 && c < header->count() && m_text(c).isEmpty(); };
    // This walks visual positions outward and turns each into a logical index, since columns may
    // have been moved. Hidden spare neighbours add no width but do not stop the walk. For example,
    // a 60-pixel cell needing 130, with an empty 50-pixel cell to its left and an empty 80-pixel
    // cell to its right, grows to 110 and then to 190.
    for (int c = header->visualIndex(column) - 1; cell.width() < need && c >= 0; --c) {
        const int logical = header->logicalIndex(c);
        if (!spare(logical))
            break;
        if (const QRect r = cellRect(logical); !r.isEmpty())
            cell.setLeft(r.left());
    }
    // The right side is tried only when the left side did not give enough width.
    for (int c = header->visualIndex(column) + 1; cell.width() < need && c < header->count(); ++c) {
        const int logical = header->logicalIndex(c);
        if (!spare(logical))
            break;
        if (const QRect r = cellRect(logical); !r.isEmpty())
            cell.setRight(r.right());
    }
    return cell;
}

void SummaryFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QHeaderView *header = m_view->header();
    for (int i = 0; i < header->count(); ++i) {
        const QRect cell = textRect(i);
        if (cell.isEmpty())
            continue;
        p.setPen(palette().color(QPalette::Dark));
        // The box is inset by one pixel on each side, so boxes in adjacent cells show a gap
        // between them.
        p.drawRect(cell.adjusted(1, 1, -2, -2));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, m_text(i));
    }
}

// --- GroupPanel -----------------------------------------------------------

GroupPanel::GroupPanel(const QString &prompt, QWidget *parent)
    : QLabel(prompt, parent)
{
    setObjectName(QStringLiteral("GroupPanel"));
    setMargin(4);
    setWordWrap(false);
    // The background is filled from the palette, so it shows even when paintEvent draws only
    // buttons.
    setAutoFillBackground(true);
}

void GroupPanel::setGroups(const QList<std::pair<int, QString>> &groups)
{
    m_groups = groups;
    updateGeometry();
    update();
}

QRect GroupPanel::buttonRect(int position) const
{
    const QFontMetrics fm = fontMetrics();
    // Buttons start at (6, 6). Each is its text width plus 16 wide and one line plus 8 tall. Each
    // sits 8 pixels right of the previous one and half a button height lower, forming a staircase.
    // With h = 24, the second button's top is at y 18.
    int x = 6;
    const int h = fm.lineSpacing() + 8;
    for (int i = 0; i < m_groups.size(); ++i) {
        const int w = fm.horizontalAdvance(m_groups[i].second) + 16;
        const QRect r(x, 6 + i * (h / 2), w, h);
        if (i == position)
            return r;
        x += w + 8;
    }
    return QRect();
}

QSize GroupPanel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int h = fm.lineSpacing() + 8;
    if (m_groups.isEmpty())
        return QSize(fm.horizontalAdvance(text()) + 2 * margin() + 8, h + 2 * margin() + 4);
    // The width ends 8 pixels past the last button. The height is 6 above the first button, plus
    // one button, plus half a button per further step, plus 6 below.
    return QSize(buttonRect(static_cast<int>(m_groups.size()) - 1).right() + 8,
                 12 + h + static_cast<int>(m_groups.size() - 1) * (h / 2));
}

void GroupPanel::paintEvent(QPaintEvent *event)
{
    if (m_groups.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    for (int i = 0; i < m_groups.size(); ++i) {
        const QRect r = buttonRect(i);
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(palette().color(QPalette::Button));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter, m_groups[i].second);
        // This draws a connector from 6 pixels inside the previous button's left edge, down from
        // its bottom to this button's centre line, then right to this button's left edge.
        if (i > 0) {
            const QRect prev = buttonRect(i - 1);
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(prev.left() + 6, prev.bottom(), prev.left() + 6, r.center().y());
            p.drawLine(prev.left() + 6, r.center().y(), r.left(), r.center().y());
        }
    }
}

void GroupPanel::mousePressEvent(QMouseEvent *event)
{
    // The press records which button, if any, it landed on; -1 means none.
    m_pressed = -1;
    for (int i = 0; i < m_groups.size(); ++i) {
        if (buttonRect(i).contains(event->position().toPoint()))
            m_pressed = i;
    }
    QLabel::mousePressEvent(event);
}

void GroupPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is cleared first, so every release ends it. The bounds check covers setGroups
    // shrinking the list between press and release. Only a release outside the panel removes the
    // grouping. A release inside passes on to QLabel.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (pressed >= 0 && pressed < m_groups.size()
        && !rect().contains(event->position().toPoint())) {
        emit groupRemoved(m_groups[pressed].first);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace grid
