/*
 * Implements a form's panel, group box and scroll box. Each is a Qt widget that is also a
 * FormControl. applyOwn reads the component's stored properties, alignmentRect or clientSize tell
 * the shared placement how much room the children get, and every resize calls layoutChildren to
 * place them again. The panel paints its own outer bevel, border gap and inner bevel. The scroll
 * box puts its children on an inner host widget that is grown to cover all of them.
 */
#include "ui/forms/containers.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

namespace forms {

namespace {

/// Draws a one-pixel-per-step bevel inside `r`; returns the rectangle left inside it.
QRect drawBevel(QPainter &p, QRect r, const QString &kind, int width, const QPalette &pal)
{
    // An empty kind counts as bvNone: nothing is drawn and the rectangle comes back unchanged.
    if (kind.compare(QLatin1String("bvNone"), Qt::CaseInsensitive) == 0 || kind.isEmpty())
        return r;
    const bool raised = kind.compare(QLatin1String("bvRaised"), Qt::CaseInsensitive) == 0;
    const bool lowered = kind.compare(QLatin1String("bvLowered"), Qt::CaseInsensitive) == 0;
    // Each step shrinks the rectangle by one pixel per side. For example, width 2 makes it 4
    // pixels narrower and 4 pixels lower. A kind other than raised or lowered draws nothing but
    // still takes that room.
    for (int i = 0; i < width; ++i) {
        if (raised || lowered) {
            const QColor topLeft = pal.color(raised ? QPalette::Light : QPalette::Dark);
            const QColor bottomRight = pal.color(raised ? QPalette::Dark : QPalette::Light);
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

} // namespace

FormPanel::FormPanel(dfm::Component &component,
                     TUForm *form,
                     FormControl *parent,
                     QWidget *parentWidget)
    : QFrame(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormPanel::applyOwn()
{
    m_caption = stringProp(u"Caption");
    // Vertical centring is always added; the horizontal part defaults to centre.
    m_alignment = alignmentFromIdent(identProp(u"Alignment"), Qt::AlignHCenter) | Qt::AlignVCenter;
    m_outer = identProp(u"BevelOuter");
    m_inner = identProp(u"BevelInner");
    m_bevelWidth = clampInt(intProp(u"BevelWidth", 1), 0, 100);
    m_borderWidth = clampInt(intProp(u"BorderWidth", 0), 0, 100);
    update();
}

int FormPanel::inset() const
{
    // Matches paintEvent's geometry. For example, a raised outer bevel, no inner bevel, bevel
    // width 2 and border 3 give 2 + 0 + 3 = 5, so children are placed 5 pixels in from each side.
    auto bevel = [this](const QString &kind) {
        return kind.isEmpty() || kind.compare(QLatin1String("bvNone"), Qt::CaseInsensitive) == 0
                   ? 0
                   : m_bevelWidth;
    };
    return bevel(m_outer) + bevel(m_inner) + m_borderWidth;
}

QRect FormPanel::alignmentRect(QSize client) const
{
    const int i = inset();
    return QRect(QPoint(0, 0), client).adjusted(i, i, -i, -i);
}

void FormPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    QRect r = rect();
    r = drawBevel(p, r, m_outer, m_bevelWidth, palette());
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    r = drawBevel(p, r, m_inner, m_bevelWidth, palette());
    if (!m_caption.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        // The caption is drawn in what is left inside both bevels and the border.
        p.drawText(r, static_cast<int>(m_alignment), captionText(m_caption));
    }
}

void FormPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    layoutChildren();
}

FormGroupBox::FormGroupBox(dfm::Component &component,
                           TUForm *form,
                           FormControl *parent,
                           QWidget *parentWidget)
    : QGroupBox(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormGroupBox::applyOwn()
{
    setTitle(stringProp(u"Caption"));
}

// Children are placed 2 pixels in from the frame and below one line of the title font. For
// example, a font height of 16 gives a top edge of 18.
QRect FormGroupBox::alignmentRect(QSize client) const
{
    // Below the caption's line, inside the frame.
    return QRect(QPoint(0, 0), client).adjusted(2, fontMetrics().height() + 2, -2, -2);
}

void FormGroupBox::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    layoutChildren();
}

FormScrollBox::FormScrollBox(dfm::Component &component,
                             TUForm *form,
                             FormControl *parent,
                             QWidget *parentWidget)
    : QScrollArea(parentWidget)
    , FormControl(component, form, parent)
    , m_host(new QWidget)
{
    m_host->setObjectName(component.name() + QLatin1String("Client"));
    setWidget(m_host);
    // Not resizable, so the host keeps the size childrenPlaced gives it, and the area scrolls when
    // that size exceeds the viewport.
    setWidgetResizable(false);
    // The viewport changes size when the scroll bars appear or go, so its resizes also re-place
    // the children.
    viewport()->installEventFilter(this);
    initControl();
}

void FormScrollBox::applyOwn()
{
    const bool border = identProp(u"BorderStyle", QStringLiteral("bsSingle"))
                            .compare(QLatin1String("bsNone"), Qt::CaseInsensitive)
                        != 0;
    setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
}

QSize FormScrollBox::clientSize()
{
    // From the outer size, so that a box not shown yet places its children
    // as a shown one does.
    return clientSizeFor(size());
}

QSize FormScrollBox::clientSizeFor(QSize outer) const
{
    // frameWidth() is per side. For example, a frame of 1 turns a 200×100 outer size into 198×98.
    const int f = 2 * frameWidth();
    return QSize(qMax(0, outer.width() - f), qMax(0, outer.height() - f));
}

void FormScrollBox::childrenPlaced()
{
    // Starting from the client size keeps the host at least as large as the visible area. It then
    // grows to each shown child's bottom-right corner; a child at (10, 10) sized 300×50 extends it
    // to 310×60.
    QRect extent(QPoint(0, 0), clientSize());
    for (QObject *o : m_host->children()) {
        if (auto *w = qobject_cast<QWidget *>(o); w && !w->isHidden())
            extent = extent.united(QRect(QPoint(0, 0), w->geometry().bottomRight() + QPoint(1, 1)));
    }
    m_host->resize(extent.size());
}

bool FormScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    // Runs on viewport resizes only; every other event goes to QScrollArea.
    if (watched == viewport() && event->type() == QEvent::Resize)
        layoutChildren();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace forms
