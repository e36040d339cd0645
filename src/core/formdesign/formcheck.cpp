/*
 * Walks every component under the root once, in the order root.forEach visits them, and collects
 * findings in that order. It reports names used twice, ignoring letter case. When a field list is
 * given, it reports data-aware controls and grid columns bound to a field that list lacks. For
 * visual, non-form, unaligned controls inside a container, it reports a rectangle that leaves the
 * parent's client area, and an intersection with any later unaligned visual sibling.
 */
#include "core/formdesign/formcheck.h"

#include "core/forms/controlclasses.h"

#include <QHash>
#include <QRect>

namespace formdesign {

namespace {

using dfm::Component;

const forms::ControlClass *classOf(const Component &c)
{
    // May return null for a class name it does not know; every caller in this file checks before
    // using the result.
    return forms::controlClass(c.className());
}

bool aligned(const Component &c)
{
    // Aligned only when Align is an identifier other than alNone in any letter case. A missing or
    // non-identifier Align counts as unaligned, so such controls still go through the bounds and
    // overlap checks.
    const dfm::Value *v = forms::effectiveProperty(c, u"Align");
    return v && v->isIdent()
           && v->identifier().compare(QLatin1String("alNone"), Qt::CaseInsensitive) != 0;
}

QRect rectOf(const Component &c)
{
    auto get = [&](const char16_t *n) {
        const dfm::Value *v = forms::effectiveProperty(c, n);
        // A missing or non-integer value reads as 0, so a control without a stored Width gets a
        // zero-width rectangle.
        return int(v ? v->toInteger().value_or(0) : 0);
    };
    return QRect(get(u"Left"), get(u"Top"), get(u"Width"), get(u"Height"));
}

/// The client size a container gives its children (the form's client area).
QSize clientOf(const Component &c)
{
    auto get = [&](const char16_t *n, int fallback) {
        const dfm::Value *v = c.property(n);
        return v ? int(v->toInteger().value_or(fallback)) : fallback;
    };
    if (classOf(c) && classOf(c)->kind == forms::ControlKind::Form) {
        // Reads the form's own stored properties directly, not through effectiveProperty. A stored
        // ClientWidth or ClientHeight wins; otherwise 8 is taken from Width and 27 from Height,
        // e.g. Width 400 and Height 300 give 392 x 273.
        const int w = c.hasProperty(u"ClientWidth") ? get(u"ClientWidth", 0) : get(u"Width", 0) - 8;
        const int h
            = c.hasProperty(u"ClientHeight") ? get(u"ClientHeight", 0) : get(u"Height", 0) - 27;
        return QSize(w, h);
    }
    return rectOf(c).size();
}

bool visual(const Component &c)
{
    const forms::ControlClass *cls = classOf(c);
    return cls && cls->isVisual() && cls->kind != forms::ControlKind::Form;
}

} // namespace

QList<FormFinding> checkForm(const Component &root, const QStringList &recordFields)
{
    QList<FormFinding> out;
    QHash<QString, const Component *> names;
    root.forEach([&](const Component &c, int) {
        // Keys are lower-cased and only the first holder is kept, so a second and a third "Edit1"
        // are both reported against the first one's class.
        if (!c.name().isEmpty()) {
            const QString key = c.name().toLower();
            if (const Component *first = names.value(key))
                out << FormFinding {
                    &c, QStringLiteral(u"Имя %1 уже есть у %2").arg(c.name(), first->className())};
            else
                names.insert(key, &c);
        }
        const forms::ControlClass *cls = classOf(c);
        // Grid columns are checked through FieldName and other classes through DataField. Only
        // data-aware classes and columns are reported; an empty binding is never a finding.
        if (!recordFields.isEmpty() && cls) {
            const QString field = c.properties().string(cls->kind == forms::ControlKind::GridColumn
                                                            ? QStringLiteral("FieldName")
                                                            : QStringLiteral("DataField"));
            if (!field.isEmpty() && (cls->dataAware || cls->kind == forms::ControlKind::GridColumn)
                && !recordFields.contains(field, Qt::CaseInsensitive))
                out << FormFinding {
                    &c, QStringLiteral(u"%1: поля %2 нет в записях журнала").arg(c.name(), field)};
        }
        // Forms, non-visual classes, the root and aligned controls skip the layout checks.
        if (!visual(c) || !c.parent() || aligned(c))
            return;
        const forms::ControlClass *parentClass = classOf(*c.parent());
        if (!parentClass || !parentClass->container)
            return;
        const QRect r = rectOf(c);
        const QSize client = clientOf(*c.parent());
        // An invalid or empty client size, e.g. a form whose Width is below 8, skips the bounds
        // check for its children instead of reporting each of them.
        if (client.isValid() && !client.isEmpty() && !QRect(QPoint(0, 0), client).contains(r))
            out << FormFinding {
                &c, QStringLiteral(u"%1 выходит за пределы %2").arg(c.name(), c.parent()->name())};
        // Overlaps with a later sibling.
        const Component *p = c.parent();
        // Only siblings after this one are compared, so an overlapping pair is reported once, on
        // the earlier child, with the later one's name in the text.
        for (int i = p->indexOf(&c) + 1; i < p->childCount(); ++i) {
            const Component &o = *p->childAt(i);
            if (!visual(o) || aligned(o))
                continue;
            if (r.intersects(rectOf(o)))
                out << FormFinding {
                    &c, QStringLiteral(u"%1 перекрывается с %2").arg(c.name(), o.name())};
        }
    });
    return out;
}

} // namespace formdesign
