/*
 * Builds the bitmap and picture buttons of a form from their stored properties and runs their
 * clicks. `FormBitButton::applyOwn` reads the caption, the default flag, the modal result and the
 * glyph. A click first calls the virtual `clickHandler`, and only when that returns true closes
 * the form with the modal result. `TOKButton` and `TSignButton` supply handlers that call into the
 * form's services. `TPicButton` looks up its `PicField` editor in `resolveReferences`; on a click
 * it loads a chosen picture into that editor, or into a picture of its own when no editor was
 * found.
 */
#include "ui/forms/formbuttons.h"

#include "core/sql/dataset.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"

#include <QPainter>
#include <QStyle>

namespace forms {

namespace {

/// The modal result of a stored `ModalResult` or `Kind`.
int modalResultOf(const QString &ident)
{
    // The `ModalResult` names and the `Kind` names map to the same numbers, so a `bkCancel` button
    // with no stored result still closes with 2. Kinds not listed here and unknown names give 0,
    // which closes nothing.
    static const std::pair<const char *, int> kResults[] = {
        {"mrNone", 0},
        {"mrOk", 1},
        {"mrCancel", 2},
        {"mrAbort", 3},
        {"mrRetry", 4},
        {"mrIgnore", 5},
        {"mrYes", 6},
        {"mrNo", 7},
        {"mrAll", 8},
        {"bkOK", 1},
        {"bkCancel", 2},
        {"bkAbort", 3},
        {"bkRetry", 4},
        {"bkIgnore", 5},
        {"bkYes", 6},
        {"bkNo", 7},
        {"bkAll", 8},
    };
    for (const auto &[name, result] : kResults) {
        // The match ignores case, so "mrok" gives 1 as well.
        if (ident.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return result;
    }
    return 0;
}

/// The two glyphs of "ЭЦП" (enabled and disabled): a pen signing on a line,
/// with a seal.
QIcon signGlyph()
{
    // Draws one 16x16 pixmap in the given ink and seal colours. It is called once per icon state,
    // so the disabled state gets its own grey drawing.
    auto draw = [](const QColor &ink, const QColor &seal) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The signature line and a stroke on it.
        p.setPen(QPen(ink, 1));
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(4, 10), QPointF(5, 12), QPointF(7, 10)}));
        // The pen, slanted, with its nib at the end of the stroke.
        p.setPen(QPen(ink, 1));
        p.setBrush(seal);
        p.drawPolygon(
            QPolygonF({QPointF(7.5, 11), QPointF(13.5, 3), QPointF(15, 4.5), QPointF(9, 12.5)}));
        // The seal.
        p.setBrush(seal);
        p.drawEllipse(QPointF(4.5, 4.5), 3.2, 3.2);
        return QPixmap::fromImage(image);
    };
    QIcon icon;
    icon.addPixmap(draw(QColor(0, 0, 128), QColor(192, 0, 0)), QIcon::Normal);
    icon.addPixmap(draw(QColor(128, 128, 128), QColor(192, 192, 192)), QIcon::Disabled);
    return icon;
}

} // namespace

FormBitButton::FormBitButton(dfm::Component &component,
                             TUForm *form,
                             FormControl *parent,
                             QWidget *parentWidget)
    : QPushButton(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    connect(this, &QPushButton::clicked, this, &FormBitButton::clicked);
}

void FormBitButton::applyOwn()
{
    setText(stringProp(u"Caption"));
    // With auto-default off, only a stored `Default` makes this button the one Enter presses.
    setAutoDefault(false);
    setDefault(boolProp(u"Default"));
    const QString kind = identProp(u"Kind");
    const dfm::Value *result = prop(u"ModalResult");
    // An identifier wins over a number. A number is clamped to 0..1000, so 5000 becomes 1000, and
    // a stored 0 is kept. If there is no `ModalResult`, or it has another type, the `Kind`
    // decides.
    if (result && result->isIdent())
        m_modalResult = modalResultOf(result->identifier());
    else if (result && result->toInteger())
        m_modalResult = clampInt(*result->toInteger(), 0, 1000);
    else
        m_modalResult = modalResultOf(kind);
    QIcon icon;
    // A stored glyph takes precedence over the sign glyph and the OK/Cancel style icons, and
    // `NumGlyphs` is clamped to 1..4. If the stored data does not decode, the button gets no icon
    // rather than the icon of its kind.
    if (const dfm::Value *glyph = prop(u"Glyph.Data")) {
        const QImage image
            = glyphFromData(glyph->bytes(), clampInt(intProp(u"NumGlyphs", 1), 1, 4));
        if (!image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
    } else if (dynamic_cast<TSignButton *>(this)) {
        icon = signGlyph();
    } else if (kind.compare(QLatin1String("bkOK"), Qt::CaseInsensitive) == 0) {
        icon = style()->standardIcon(QStyle::SP_DialogOkButton);
    } else if (kind.compare(QLatin1String("bkCancel"), Qt::CaseInsensitive) == 0) {
        icon = style()->standardIcon(QStyle::SP_DialogCancelButton);
    }
    // Setting an empty icon also clears the icon from an earlier application of the properties.
    setIcon(icon);
}

void FormBitButton::clicked()
{
    // While designing, a click neither runs the handler nor closes the form.
    if (services().designing)
        return;
    if (!clickHandler())
        return;
    // Result 1 maps to `QDialog::Accepted` and 2 to `QDialog::Rejected`. Any other value is passed
    // through as the dialog's result code, e.g. `mrYes` gives `done(6)`.
    if (m_modalResult != 0 && form()) {
        if (m_modalResult == 1)
            form()->done(QDialog::Accepted);
        else if (m_modalResult == 2)
            form()->done(QDialog::Rejected);
        else
            form()->done(m_modalResult);
    }
}

bool TOKButton::clickHandler()
{
    // The form's pending edits are committed before the save. Without a `saveRecord` service, the
    // button only closes the form with its result.
    if (form())
        form()->commitEdits();
    if (!services().saveRecord)
        return true;
    // A failed save shows its error and returns false, so the form stays open.
    if (Status st = services().saveRecord(); !st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

bool TSignButton::clickHandler()
{
    Dataset *records = services().records;
    // Signs only when the service exists and the record dataset is open, passing the current
    // record's `RECID` value and the user id. The handler returns true either way, so the modal
    // result still applies.
    if (services().signRecord && records && records->isOpen())
        services().signRecord(records->value(QStringLiteral("RECID")), services().uid);
    return true;
}

TPicButton::TPicButton(dfm::Component &component,
                       TUForm *form,
                       FormControl *parent,
                       QWidget *parentWidget)
    : QToolButton(parentWidget)
    , FormControl(component, form, parent)
{
    initControl();
    connect(this, &QToolButton::clicked, this, &TPicButton::clicked);
}

void TPicButton::applyOwn()
{
    setText(captionText(stringProp(u"Caption")));
    setAutoRaise(boolProp(u"Flat"));
    if (const dfm::Value *glyph = prop(u"Glyph.Data")) {
        const QImage image
            = glyphFromData(glyph->bytes(), clampInt(intProp(u"NumGlyphs", 1), 1, 4));
        if (!image.isNull()) {
            setIcon(QIcon(QPixmap::fromImage(image)));
            // The icon is shown alone when the caption is empty, and beside the text otherwise.
            setToolButtonStyle(text().isEmpty() ? Qt::ToolButtonIconOnly
                                                : Qt::ToolButtonTextBesideIcon);
        }
    }
}

void TPicButton::resolveReferences()
{
    const QString ref = identProp(u"PicField");
    // Reset first, so a name that no longer finds a control leaves null. The `dynamic_cast` also
    // gives null when the named control is not a `DBPictureEdit`, and the button's own picture is
    // then used.
    m_picField = nullptr;
    if (!ref.isEmpty() && form())
        m_picField = dynamic_cast<DBPictureEdit *>(form()->control(ref));
}

void TPicButton::clicked()
{
    Dataset *records = services().records;
    if (services().designing || !records || !records->isOpen())
        return;
    // The dataset enters edit state before the picture dialog opens. A failed edit shows its error
    // and stops the click.
    if (Status st = records->edit(); !st) {
        msg::error(st.error().text());
        return;
    }
    if (!services().choosePicture)
        return;
    const std::optional<QImage> picture = services().choosePicture();
    if (!picture)
        return;
    // `m_picField` is a `QPointer`, so an editor destroyed since the lookup reads as null and the
    // picture goes to `m_ownPicture`.
    if (m_picField)
        m_picField->assignPicture(*picture);
    else
        m_ownPicture = *picture;
}

} // namespace forms
