/*
 * Widgets for a form's static components: a caption label that resizes to its text, a label
 * showing a field's text, a picture, and a bevel drawn as lines or boxes.
 */
#include "ui/forms/staticcontrols.h"

#include <QEvent>
#include <QPainter>

namespace forms {

namespace {

// Plain text with no margin or indent, so the text starts at the control's edge and the measured
// size is the drawn size.
void applyLabelLook(QLabel &label, Qt::Alignment h, Qt::Alignment v, bool wrap)
{
    label.setTextFormat(Qt::PlainText);
    label.setAlignment(h | v);
    label.setWordWrap(wrap);
    label.setMargin(0);
    label.setIndent(0);
}

} // namespace

FormLabel::FormLabel(dfm::Component &component,
                     TUForm *form,
                     FormControl *parent,
                     QWidget *parentWidget)
    : QLabel(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormLabel::applyOwn()
{
    // m_applied stays false while the properties are read, so a font change during that time does
    // not fit the label to a caption not yet set.
    m_applied = false;
    applyLabelLook(*this,
                   alignmentFromIdent(identProp(u"Alignment")),
                   layoutFromIdent(identProp(u"Layout")),
                   boolProp(u"WordWrap"));
    const QString caption = stringProp(u"Caption");
    // ShowAccelChar defaults to true, and then the caption goes through captionText; otherwise it
    // is shown as stored.
    setText(boolProp(u"ShowAccelChar", true) ? captionText(caption) : caption);
    if (boolProp(u"Transparent"))
        setAutoFillBackground(false);
    m_applied = true;
    // Fitting comes last, after the caption, wrapping and font are in place.
    fitToText();
}

QSize FormLabel::textExtent(int width) const
{
    // An empty caption measures as one blank, as the journal client does.
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    const int flags = Qt::TextExpandTabs | (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect bounds = fontMetrics().boundingRect(
        QRect(0, 0, wordWrap() ? qMax(width, 1) : 1000000, 1000000), flags, shown);
    return bounds.size();
}

void FormLabel::fitToText()
{
    // m_fitting stops a nested call, such as one caused by setDesignedSize, from starting a second
    // fit.
    if (m_fitting)
        return;
    m_fitting = true;
    const QRect designed = designedRect();
    const QSize needed = textExtent(designed.width());
    const bool keepRight = alignment().testFlag(Qt::AlignRight);
    // An unaligned AutoSize label (the default) takes exactly the text's size, shrinking as well
    // as growing. Otherwise the label only grows, and only along sides its alignment leaves free.
    // Example: designed 50×13, text needs 80×13; with Align::Left the width grows to 80, and with
    // Align::Top it stays 50, so nothing changes.
    if (boolProp(u"AutoSize", true) && align() == Align::None) {
        if (needed != designed.size())
            setDesignedSize(needed, keepRight);
    } else if (needed.width() > designed.width() || needed.height() > designed.height()) {
        const bool growsAcross
            = align() == Align::None || align() == Align::Left || align() == Align::Right;
        const bool growsDown
            = align() == Align::None || align() == Align::Top || align() == Align::Bottom;
        QSize grown = designed.size();
        if (growsAcross)
            grown.setWidth(qMax(designed.width(), needed.width()));
        if (growsDown)
            grown.setHeight(qMax(designed.height(), needed.height()));
        if (grown != designed.size())
            setDesignedSize(grown, keepRight);
    }
    m_fitting = false;
}

void FormLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A font set while the properties are read waits for the caption.
    if (event->type() == QEvent::FontChange && m_applied)
        fitToText();
}

DBTextLabel::DBTextLabel(dfm::Component &component,
                         TUForm *form,
                         FormControl *parent,
                         QWidget *parentWidget)
    : QLabel(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void DBTextLabel::applyOwn()
{
    // Vertical placement is always top.
    applyLabelLook(
        *this, alignmentFromIdent(identProp(u"Alignment")), Qt::AlignTop, boolProp(u"WordWrap"));
}

void DBTextLabel::showData()
{
    // The text is read from the link each time the data is shown.
    setText(link()->displayText());
}

QRect PictureFit::place(QSize size, const QRect &area) const
{
    // An empty picture size gives a null rectangle.
    if (size.isEmpty())
        return QRect();
    QSize drawn = size;
    // Stretch fills the area, or scales with the aspect ratio kept when proportional. Without
    // stretch, a proportional picture is only scaled down, never up. Example: 200×100 in a 100×100
    // area, proportional, gives 100×50; with center it moves to top 25, otherwise it stays at the
    // top-left.
    if (stretch) {
        drawn = proportional ? size.scaled(area.size(), Qt::KeepAspectRatio) : area.size();
    } else if (proportional && (size.width() > area.width() || size.height() > area.height())) {
        drawn = size.scaled(area.size(), Qt::KeepAspectRatio);
    }
    QRect r(area.topLeft(), drawn);
    if (center)
        r.moveCenter(area.center());
    return r;
}

FormImage::FormImage(dfm::Component &component,
                     TUForm *form,
                     FormControl *parent,
                     QWidget *parentWidget)
    : QWidget(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormImage::applyOwn()
{
    const dfm::Value *stored = prop(u"Picture.Data");
    // Without stored picture data the image is null and paintEvent draws nothing.
    m_picture = stored ? pictureFromData(stored->bytes()) : QImage();
    m_fit.stretch = boolProp(u"Stretch");
    m_fit.proportional = boolProp(u"Proportional");
    m_fit.center = boolProp(u"Center");
    update();
}

void FormImage::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawImage(m_fit.place(m_picture.size(), rect()), m_picture);
}

FormBevel::FormBevel(dfm::Component &component,
                     TUForm *form,
                     FormControl *parent,
                     QWidget *parentWidget)
    : QWidget(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
}

void FormBevel::applyOwn()
{
    // Shape defaults to bsBox. Any Style other than bsRaised uses the lowered colours.
    m_shape = identProp(u"Shape", QStringLiteral("bsBox"));
    m_raised = identProp(u"Style").compare(QLatin1String("bsRaised"), Qt::CaseInsensitive) == 0;
    update();
}

void FormBevel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Raised draws light then dark; lowered swaps the two.
    const QColor first = palette().color(m_raised ? QPalette::Light : QPalette::Dark);
    const QColor second = palette().color(m_raised ? QPalette::Dark : QPalette::Light);
    // Shrinking by one keeps the right and bottom lines inside the widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Each edge is a two-tone pair: the first colour, then the second one pixel further along
    // `offset`.
    auto line = [&](QPoint a, QPoint b, QPoint offset) {
        p.setPen(first);
        p.drawLine(a, b);
        p.setPen(second);
        p.drawLine(a + offset, b + offset);
    };
    auto is = [this](const char *shape) {
        return m_shape.compare(QLatin1String(shape), Qt::CaseInsensitive) == 0;
    };
    if (is("bsTopLine")) {
        line(r.topLeft(), r.topRight(), QPoint(0, 1));
    } else if (is("bsBottomLine")) {
        // Drawn one row above the bottom so that the offset second line lands on the last row.
        line(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), QPoint(0, 1));
    } else if (is("bsLeftLine")) {
        line(r.topLeft(), r.bottomLeft(), QPoint(1, 0));
    } else if (is("bsRightLine")) {
        line(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), QPoint(1, 0));
    } else if (is("bsFrame")) {
        p.setPen(first);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(second);
        p.drawRect(r.adjusted(1, 1, 0, 0));
    } else if (!is("bsSpacer")) {
        p.setPen(first);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(second);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

} // namespace forms
