/*
 * Implements what every form control shares: the link between a control, its stored component, its
 * form and its parent control. A control calls `initControl` once its object exists; this names
 * the object, creates a field data link for data-aware classes and registers the control with its
 * form. `resolveReferences` and `applyProperties` then read the stored properties, bind the field,
 * show the data, and lay out the parent and the children by alignment and anchors. Designer moves
 * go through `setDesignedGeometry`, and `captureBaseline` followed by `storeProperties` writes
 * back only the position and size values that changed.
 */
#include "ui/forms/formcontrol.h"

#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

namespace forms {

namespace {

// Returned by `services()` when the control has no form, so callers always get a reference.
const FormServices &emptyServices()
{
    static const FormServices kNone;
    return kNone;
}

} // namespace

FormControl::FormControl(dfm::Component &component, TUForm *form, FormControl *parent)
    : m_component(&component)
    , m_class(forms::controlClass(component.className()))
    , m_form(form)
    , m_parent(parent)
{
    // The factory builds registered classes only.
    Q_ASSERT(m_class);
}

FormControl::~FormControl()
{
    // The form is itself a `FormControl` (`m_form == this`) and never registers with itself, so it
    // does not unregister either.
    if (m_form && m_form != this)
        m_form->unregisterControl(this);
}

const FormServices &FormControl::services() const
{
    return m_form ? m_form->formServices() : emptyServices();
}

QWidget *FormControl::widget()
{
    // `qobject_cast` yields null when the object is not a widget, which is why callers check
    // `widget()` before use.
    return qobject_cast<QWidget *>(object());
}

FormControl *FormControl::of(QObject *object)
{
    // `dynamic_cast` is needed because `FormControl` is not a `QObject`; it works on objects that
    // inherit from both.
    return dynamic_cast<FormControl *>(object);
}

FormControl *FormControl::containing(QWidget *widget)
{
    // The walk starts at the widget itself, so a control's own widget returns that control, and an
    // inner child returns the nearest enclosing one.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (FormControl *c = of(w))
            return c;
    }
    return nullptr;
}

void FormControl::initControl()
{
    QObject *obj = object();
    obj->setObjectName(m_component->name());
    // Only data-aware classes get a link: a record change redraws the value through `showData`,
    // and an update request writes it back through `commitData`. `obj` is the connection context,
    // so the connections end when the object is destroyed.
    if (m_class->dataAware) {
        m_link = new FieldDataLink(obj);
        QObject::connect(m_link, &FieldDataLink::recordChanged, obj, [this] { showData(); });
        QObject::connect(m_link, &FieldDataLink::updateRequested, obj, [this] { commitData(); });
    }
    if (m_form && m_form != this)
        m_form->registerControl(this);
}

const dfm::Value *FormControl::prop(QStringView name) const
{
    return effectiveProperty(*m_component, name);
}

qint64 FormControl::intProp(QStringView name, qint64 fallback) const
{
    const dfm::Value *v = prop(name);
    const auto i = v ? v->toInteger() : std::nullopt;
    return i ? *i : fallback;
}

bool FormControl::boolProp(QStringView name, bool fallback) const
{
    const dfm::Value *v = prop(name);
    const auto b = v ? v->toBool() : std::nullopt;
    return b ? *b : fallback;
}

QString FormControl::stringProp(QStringView name, const QString &fallback) const
{
    const dfm::Value *v = prop(name);
    // A value stored with another type yields the fallback; for example, an identifier stored as
    // `Caption` reads as the fallback text.
    return v && v->isString() ? v->toString() : fallback;
}

QString FormControl::identProp(QStringView name, const QString &fallback) const
{
    const dfm::Value *v = prop(name);
    return v && v->isIdent() ? v->identifier() : fallback;
}

QStringList FormControl::setProp(QStringView name) const
{
    const dfm::Value *v = prop(name);
    return v ? v->setElements() : QStringList();
}

QStringList FormControl::linesProp(QStringView name) const
{
    // List properties are stored under a `.Strings` suffix, so "Items" reads "Items.Strings". A
    // missing property gives an empty list.
    const dfm::Value *v = prop(name.toString() + QLatin1String(".Strings"));
    QStringList lines;
    if (v) {
        for (const dfm::Value &item : v->listItems())
            lines << item.toString();
    }
    return lines;
}

QString FormControl::dataField() const
{
    return m_link ? m_link->fieldName() : QString();
}

void FormControl::setDataField(const QString &field)
{
    if (m_link)
        m_link->setFieldName(field);
}

FormDataSource *FormControl::dataSource() const
{
    return m_link ? m_link->dataSource() : nullptr;
}

void FormControl::setDataSource(FormDataSource *source)
{
    if (m_link)
        m_link->setDataSource(source);
}

void FormControl::resolveReferences()
{
    const QString ref = identProp(u"DataSource");
    // A name that the form cannot resolve leaves the current data source unchanged.
    if (!ref.isEmpty() && m_form) {
        if (FormDataSource *source = m_form->resolveDataSource(ref))
            setDataSource(source);
    }
}

void FormControl::applyProperties()
{
    // The order matters: geometry, font and colour first, then the class's own properties. The
    // designed client size is taken after the size is known, the field is bound before `showData`,
    // and the parent's layout runs before this control's own children are laid out.
    applyCommon();
    applyOwn();
    // `m_designedClient` is the client size at the designed size. `anchoredRect` uses it as the
    // reference for anchored children.
    if (m_form != this && widget())
        m_designedClient = clientSizeFor(m_designedRect.size());
    if (m_link)
        m_link->setFieldName(stringProp(u"DataField"));
    showData();
    if (m_parent && widget())
        m_parent->layoutChildren();
    layoutChildren();
}

void FormControl::applyCommon()
{
    QWidget *w = widget();
    if (!w)
        return;
    // Positions are clamped to ±100000 and sizes to 0..100000, so a stored Width of -5 becomes 0.
    m_designedRect = QRect(clampInt(intProp(u"Left"), -100000, 100000),
                           clampInt(intProp(u"Top"), -100000, 100000),
                           clampInt(intProp(u"Width"), 0, 100000),
                           clampInt(intProp(u"Height"), 0, 100000));
    m_align = alignFromIdent(identProp(u"Align"));
    m_anchors = anchorsFromValue(prop(u"Anchors"));
    // The form's own geometry is not set here. Visibility is applied only outside design, so
    // controls stored as hidden stay visible in the designer.
    if (m_form != this) {
        w->setGeometry(m_designedRect);
        if (!services().designing)
            w->setVisible(boolProp(u"Visible", true));
    }
    // While designing, every control is enabled whatever `Enabled` says.
    w->setEnabled(boolProp(u"Enabled", true) || services().designing);
    const QString hint = stringProp(u"Hint");
    // Only the part of `Hint` before the first '|' becomes the tooltip: "Save|Saves the record"
    // shows "Save", and a hint without '|' is used whole.
    w->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    applyFont();
    applyColor();
}

void FormControl::applyFont()
{
    QWidget *w = widget();
    // `ParentFont` is read from the component's own properties, not through `prop`. When it is
    // true, the widget keeps the font it inherits.
    if (const dfm::Value *pf = m_component->property(u"ParentFont"); pf && pf->toBool() == true)
        return;
    dfm::PropertyList fontProps;
    for (const char *p : {"Font.Name", "Font.Height", "Font.Size", "Font.Style", "Font.Color"}) {
        const QString name = QString::fromLatin1(p);
        if (const dfm::Value *v = prop(name))
            fontProps.set(name, *v);
    }
    const FontDesc fontDef = fontDescFrom(fontProps);
    if (fontDef.isEmpty())
        return;
    // Only what is stored is set: the rest comes from the parent's font.
    QFont f;
    if (fontDef.name)
        f.setFamilies(screenFontFamilies(*fontDef.name));
    // A non-zero `Height` takes precedence over `Size` and its sign is ignored: -11 gives an
    // 11-pixel font. A `Height` of 0 falls back to a positive `Size` in points.
    if (fontDef.height && *fontDef.height != 0)
        f.setPixelSize(clampInt(qAbs(*fontDef.height), 1, 1000));
    else if (fontDef.size && *fontDef.size > 0)
        f.setPointSize(clampInt(*fontDef.size, 1, 1000));
    if (fontDef.style) {
        // Each style flag is found by a case-insensitive substring match within the stored set
        // text.
        auto has = [&](const char *s) {
            return fontDef.style->contains(QLatin1String(s), Qt::CaseInsensitive);
        };
        f.setBold(has("fsBold"));
        f.setItalic(has("fsItalic"));
        f.setUnderline(has("fsUnderline"));
        f.setStrikeOut(has("fsStrikeOut"));
    }
    w->setFont(f);
    if (fontDef.color) {
        const QColor c = resolveColor(*fontDef.color);
        if (c.isValid()) {
            QPalette pal = w->palette();
            // The font colour goes to all three text roles, so labels, editors and buttons all
            // show it.
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                pal.setColor(role, c);
            w->setPalette(pal);
        }
    }
}

void FormControl::applyColor()
{
    QWidget *w = widget();
    // Reset first, so that reapplying without a colour also clears the colour `showWritable` uses.
    m_ownColor = QColor();
    if (const dfm::Value *pc = m_component->property(u"ParentColor"); pc && pc->toBool() == true)
        return;
    const dfm::Value *v = prop(u"Color");
    const auto color = v ? colorFromValue(*v) : std::nullopt;
    if (!color)
        return;
    const QColor c = resolveColor(*color);
    if (!c.isValid())
        return;
    QPalette pal = w->palette();
    // A container's colour is its face: the editors placed on it keep the
    // window colour of their own, as the journal client draws them.
    const bool container = m_class->container;
    // A container sets Window and Button but leaves Base. Any other control also sets Base, and
    // only then is the colour recorded as its own.
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        if (!container || role != QPalette::Base)
            pal.setColor(role, c);
    }
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    if (!container)
        m_ownColor = c;
}

void FormControl::setDesignedSize(QSize size, bool keepRight)
{
    const QRect r = m_designedRect;
    // With `keepRight`, the right edge stays fixed: x=100 and width 50 give a right edge of 150,
    // so a new width of 80 moves x to 70.
    const int x = keepRight ? r.x() + r.width() - size.width() : r.x();
    m_designedRect = QRect(QPoint(x, r.y()), size);
    if (QWidget *w = widget(); w && m_form != this)
        w->setGeometry(m_designedRect);
}

void FormControl::showWritable(bool writable)
{
    QWidget *w = widget();
    if (!w)
        return;
    const QPalette app = QApplication::palette();
    // A writable control shows its own colour, or the application's Base colour; a read-only one
    // shows the Button colour. An identical palette is not set again.
    QColor base = m_ownColor.isValid() ? m_ownColor : app.color(QPalette::Base);
    if (!writable)
        base = app.color(QPalette::Button);
    QPalette pal = w->palette();
    if (pal.color(QPalette::Active, QPalette::Base) == base
        && pal.color(QPalette::Inactive, QPalette::Base) == base)
        return;
    pal.setColor(QPalette::Active, QPalette::Base, base);
    pal.setColor(QPalette::Inactive, QPalette::Base, base);
    w->setPalette(pal);
}

QColor FormControl::resolveColor(FormColor color)
{
    // "None" and "default" give an invalid `QColor`, which callers take as "set nothing".
    if (color == kColorNone || color == kColorDefault)
        return QColor();
    if (!isSystemColor(color))
        return QColor(colorRgb(color));
    const int index = systemColorIndex(color);
    const QPalette app = QApplication::palette();
    // Each system colour maps to the matching role of the application palette or the tooltip
    // palette. Indexes not listed get `systemColorFallback`.
    switch (static_cast<SystemColor>(index)) {
    case SystemColor::Window:
        return app.color(QPalette::Base);
    case SystemColor::WindowText:
        return app.color(QPalette::Text);
    case SystemColor::BtnFace:
    case SystemColor::Menu:
    case SystemColor::MenuBar:
        return app.color(QPalette::Button);
    case SystemColor::BtnText:
    case SystemColor::MenuText:
        return app.color(QPalette::ButtonText);
    case SystemColor::Highlight:
    case SystemColor::MenuHighlight:
        return app.color(QPalette::Highlight);
    case SystemColor::HighlightText:
        return app.color(QPalette::HighlightedText);
    case SystemColor::InfoBk:
        return QToolTip::palette().color(QPalette::ToolTipBase);
    case SystemColor::InfoText:
        return QToolTip::palette().color(QPalette::ToolTipText);
    case SystemColor::GrayText:
        return app.color(QPalette::Disabled, QPalette::Text);
    case SystemColor::BtnShadow:
        return app.color(QPalette::Dark);
    case SystemColor::BtnHighlight:
        return app.color(QPalette::Light);
    case SystemColor::DkShadow3D:
        return app.color(QPalette::Shadow);
    case SystemColor::Light3D:
        return app.color(QPalette::Midlight);
    case SystemColor::HotLight:
        return app.color(QPalette::Link);
    default:
        return QColor(systemColorFallback(index));
    }
}

QSize FormControl::clientSize()
{
    QWidget *host = childHost();
    return host ? host->size() : QSize();
}

void FormControl::layoutChildren()
{
    QWidget *host = childHost();
    // Layout is skipped while the form is building.
    if (!host || (m_form && m_form->isBuilding()))
        return;
    const QSize client = clientSize();
    QList<FormControl *> kids;
    QList<LayoutItem> items;
    for (QObject *o : host->children()) {
        FormControl *c = of(o);
        QWidget *w = c ? c->widget() : nullptr;
        // Only the host's direct child widgets that belong to controls take part, and never the
        // control itself.
        if (!w || w->parentWidget() != host || c == this)
            continue;
        LayoutItem item;
        item.align = c->m_align;
        item.visible = !w->isHidden();
        // Unaligned and custom-aligned children are anchored by comparing the designed client size
        // with the current one. Aligned children start from their designed rect, and `alignItems`
        // then places them.
        item.rect = c->m_align == Align::None || c->m_align == Align::Custom
                        ? anchoredRect(c->m_designedRect, c->m_anchors, m_designedClient, client)
                        : c->m_designedRect;
        kids << c;
        items << item;
    }
    alignItems(alignmentRect(client), items);
    for (int i = 0; i < kids.size(); ++i) {
        // Hidden aligned children keep their geometry and take no space; hidden unaligned ones are
        // placed anyway.
        if (!items[i].visible && items[i].align != Align::None)
            continue;
        QWidget *w = kids[i]->widget();
        const QSize before = w->size();
        w->setGeometry(items[i].rect);
        // A hidden widget gets its resize event only when shown: place the
        // children of a resized container now.
        if (kids[i]->childHost() && w->size() != before)
            kids[i]->layoutChildren();
    }
    // Called after every child has its geometry.
    childrenPlaced();
}

void FormControl::setDesignedGeometry(const QRect &rect)
{
    if (!widget())
        return;
    // Freezing the siblings' current geometry and the parent's client size means the parent's
    // relayout below moves only this control.
    if (m_parent && m_parent->childHost()) {
        // The siblings' present places become their designed ones, so that
        // this move leaves them where they are.
        for (QObject *o : m_parent->childHost()->children()) {
            if (FormControl *c = of(o); c && c->widget() && c != m_parent)
                c->m_designedRect = c->widget()->geometry();
        }
        m_parent->m_designedClient = m_parent->clientSize();
    }
    m_designedRect = rect;
    widget()->setGeometry(rect);
    if (m_parent)
        m_parent->layoutChildren();
    // A container records its new client size, so its anchored children resize from this geometry
    // onward.
    if (childHost())
        m_designedClient = clientSizeFor(rect.size());
    layoutChildren();
}

void FormControl::captureBaseline()
{
    if (QWidget *w = widget())
        m_baseline = w->geometry();
}

bool FormControl::storeProperties()
{
    QWidget *w = widget();
    if (!w)
        return false;
    const QRect g = w->geometry();
    bool written = false;
    // Only changed values are written: a move of 10 px to the right writes `Left` alone. The
    // baseline then becomes the current geometry, so the next store compares against it.
    auto store = [&](const char *name, int now, int before) {
        if (now == before)
            return;
        setStoredProperty(*m_component, QLatin1String(name), dfm::Value::integer(now));
        written = true;
    };
    store("Left", g.x(), m_baseline.x());
    store("Top", g.y(), m_baseline.y());
    store("Width", g.width(), m_baseline.width());
    store("Height", g.height(), m_baseline.height());
    m_baseline = g;
    return written;
}

bool FormControl::writeValue(const QVariant &value)
{
    if (!m_link)
        return false;
    // A rejected value shows its error, and `showData` puts the field's value back into the
    // editor; the call then returns false. A control without a link always returns false.
    if (Status st = m_link->setValue(value); !st) {
        msg::error(st.error().text());
        showData();
        return false;
    }
    return true;
}

bool FormControl::writeText(const QString &text)
{
    if (!m_link)
        return false;
    if (Status st = m_link->setText(text); !st) {
        msg::error(st.error().text());
        showData();
        return false;
    }
    return true;
}

} // namespace forms
