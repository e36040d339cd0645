/*
 * Holds the editing rules of the form designer: snapping, alignment and spreading of selected
 * rectangles, the tool list, naming and creating new controls, tab order and the clipboard forms
 * of copied components. Names must be unique across the whole component tree regardless of letter
 * case: collectNames gathers them and uniqueName picks the first free one. Both newControl and
 * makeNamesUnique build on uniqueName with nameBase. Copying writes either concatenated text
 * objects or one binary stream under a TDesignClipboard wrapper; readClipboard accepts both,
 * unwraps the wrapper and any copied form, and checks every class before handing components back.
 */
#include "core/formdesign/designrules.h"

#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/dfm/textstream.h"
#include "core/forms/controlclasses.h"

#include <QSet>

#include <cmath>
#include <functional>
#include <numeric>

namespace formdesign {

namespace {

using dfm::Component;
using dfm::Value;

bool isClass(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Every named component of the tree is stored in lower case so that lookups ignore letter case;
// unnamed components add nothing.
void collectNames(const Component &root, QSet<QString> &names)
{
    root.forEach([&](const Component &c, int) {
        if (!c.name().isEmpty())
            names.insert(c.name().toLower());
    });
}

/// The class of the wrapper around copied components in the binary form.
const QString kClipClass = QStringLiteral("TDesignClipboard");

} // namespace

int snapToGrid(int value)
{
    // std::lround rounds halves away from zero: 11 gives 8, 12 (1.5 steps) gives 16, and -12 gives
    // -16.
    return static_cast<int>(std::lround(static_cast<double>(value) / kGridStep)) * kGridStep;
}

QList<QRect> arrangeRects(const QList<QRect> &rects, Arrange how)
{
    QList<QRect> out = rects;
    if (rects.size() < 2)
        return out;
    // The reference is index 0, which the loop below never touches; spreading ignores it and works
    // on sorted positions instead.
    const QRect ref = rects.first();
    auto spread = [&](bool horizontal) {
        // With two controls there is nothing between the outermost ones to distribute, so they
        // stay as they are.
        if (rects.size() < 3)
            return;
        QList<int> order(rects.size());
        std::iota(order.begin(), order.end(), 0);
        // A stable sort keeps controls at equal positions in their list order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return horizontal ? rects[a].left() < rects[b].left() : rects[a].top() < rects[b].top();
        });
        const QRect first = rects[order.first()];
        const QRect last = rects[order.last()];
        long long total = 0;
        for (const QRect &r : rects)
            total += horizontal ? r.width() : r.height();
        // Span runs from the first control's leading edge to the last one's trailing edge. Gap =
        // (span - total size) / (n - 1). Example: lefts 0, 10, 100 with widths 20 give span 120,
        // total 60 and gap 30, so the lefts become 0, 50, 100. A negative gap makes the controls
        // overlap.
        const int span = horizontal ? last.left() + last.width() - first.left()
                                    : last.top() + last.height() - first.top();
        const double gap = double(span - total) / double(rects.size() - 1);
        // The running position stays a double and each position is rounded on its own, so rounding
        // does not accumulate; the last control lands back on its own leading edge.
        double at = horizontal ? first.left() : first.top();
        for (int i : order) {
            if (horizontal)
                out[i].moveLeft(int(std::lround(at)));
            else
                out[i].moveTop(int(std::lround(at)));
            at += (horizontal ? rects[i].width() : rects[i].height()) + gap;
        }
    };
    for (int i = 1; i < out.size(); ++i) {
        QRect &r = out[i];
        switch (how) {
        case Arrange::Lefts:
            r.moveLeft(ref.left());
            break;
        case Arrange::Rights:
            // The right edge is computed as left + width, so the controls' outer edges line up.
            // Example: reference left 10 width 100 and a control of width 40 give left 70.
            r.moveLeft(ref.left() + ref.width() - r.width());
            break;
        case Arrange::Tops:
            r.moveTop(ref.top());
            break;
        case Arrange::Bottoms:
            r.moveTop(ref.top() + ref.height() - r.height());
            break;
        case Arrange::HorizontalCentres:
            // Integer division truncates: reference left 0 width 100 and a control of width 41
            // give left 29.
            r.moveLeft(ref.left() + (ref.width() - r.width()) / 2);
            break;
        case Arrange::VerticalCentres:
            r.moveTop(ref.top() + (ref.height() - r.height()) / 2);
            break;
        case Arrange::SameWidth:
            r.setWidth(ref.width());
            break;
        case Arrange::SameHeight:
            r.setHeight(ref.height());
            break;
        // The spread arrangements fall through here and are handled after the loop.
        default:
            break;
        }
    }
    if (how == Arrange::SpreadHorizontally)
        spread(true);
    else if (how == Arrange::SpreadVertically)
        spread(false);
    return out;
}

const QList<DesignTool> &designTools()
{
    // The list is built once, on the first call, and returned by reference afterwards; its order
    // is the order of the add calls.
    static const QList<DesignTool> kTools = [] {
        QList<DesignTool> t;
        auto add = [&](const char *button, const char16_t *hint, const char *cls, bool standard) {
            t << DesignTool {
                QLatin1String(button), QString::fromUtf16(hint), QLatin1String(cls), standard};
        };
        add("BLabel", u"Текст", "TLabel", true);
        add("BGroupBox", u"Группировка", "TGroupBox", true);
        add("BPanel", u"Панель", "TPanel", true);
        add("BBevel", u"Линии", "TBevel", true);
        add("BImage", u"Картинка", "TImage", true);
        add("BDBEdit", u"Поле", "TdxDBEdit", false);
        add("BDBMemo", u"Поле МЕМО", "TdxDBMemo", false);
        add("BDBImage", u"Поле изображения", "TdxDBGraphicEdit", false);
        add("BDBLookupComboBox", u"Поле со справочником", "TdxDBLookupEdit", false);
        add("BDBComboBox", u"Поле со списком", "TdxDBPickEdit", false);
        add("BDBCalcEdit", u"Поле с калькулятором", "TdxDBCalcEdit", false);
        add("BDBDateEdit", u"Поле с календарем", "TdxDBDateEditEx", false);
        add("BDBCheckBox", u"Логическое поле", "TdxDBCheckEdit", false);
        add("BGrid", u"Таблица", "TdxDBGrid", false);
        add("BTimeEdit", u"Поле время", "TdxDBTimeEditEx", false);
        add("BDBText", u"Поле-метка", "TDBText", false);
        add("EQRef", u"Поле со справочником оборудования", "TEQRefCombo", false);
        return t;
    }();
    return kTools;
}

QString
uniqueName(const Component &root, const QString &base, bool tryBare, const QStringList &taken)
{
    QSet<QString> names;
    collectNames(root, names);
    for (const QString &n : taken)
        names.insert(n.toLower());
    // Example: with "Label1" taken, base "Label" gives "Label2". With tryBare a free base is
    // returned as is ("UGrid"). The loop ends because the set of taken names is finite.
    if (tryBare && !names.contains(base.toLower()))
        return base;
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!names.contains(name.toLower()))
            return name;
    }
}

QString nameBase(const QString &className)
{
    // Only a leading "T" or "t" with something after it is dropped: "TLabel" gives "Label", while
    // "T" and "Label" stay unchanged.
    if (className.size() > 1
        && (className.at(0) == QLatin1Char('T') || className.at(0) == QLatin1Char('t')))
        return className.mid(1);
    return className;
}

bool isStyledEditor(const QString &className)
{
    // The grid is excluded here although its class name starts with "TdxDB".
    if (isClass(className, "TdxDBGrid") || isClass(className, "TdxEditStyleController"))
        return false;
    const forms::ControlClass *cls = forms::controlClass(className);
    // Only registered visual classes qualify; an unknown class name is never a styled editor.
    if (!cls || !cls->isVisual())
        return false;
    return className.startsWith(QLatin1String("TdxDB"), Qt::CaseInsensitive)
           || isClass(className, "TEQRefCombo");
}

std::unique_ptr<Component>
newControl(const Component &root, const QString &className, const QRect &rect, int tabOrder)
{
    const forms::ControlClass *cls = forms::controlClass(className);
    const bool grid = isClass(className, "TdxDBGrid");
    // Only the grid tries its bare base name first; other controls are always numbered, so the
    // first label is "Label1".
    const QString name = grid ? uniqueName(root, QStringLiteral("UGrid"), true)
                              : uniqueName(root, nameBase(className));
    // A registered class is stored in its registered spelling, and any other class name as passed.
    auto c = std::make_unique<Component>(cls ? cls->name : className, name);
    const Value *w = cls ? cls->construction.value(u"Width") : nullptr;
    const Value *h = cls ? cls->construction.value(u"Height") : nullptr;
    // A size of zero or less, as from a click without dragging, takes the class's construction
    // Width and Height, or 100 × 20 when these are absent or not integers.
    const int width = rect.width() > 0 ? rect.width() : int(w ? w->toInteger().value_or(100) : 100);
    const int height
        = rect.height() > 0 ? rect.height() : int(h ? h->toInteger().value_or(20) : 20);
    c->setProperty(QStringLiteral("Left"), Value::integer(rect.x()));
    c->setProperty(QStringLiteral("Top"), Value::integer(rect.y()));
    c->setProperty(QStringLiteral("Width"), Value::integer(width));
    c->setProperty(QStringLiteral("Height"), Value::integer(height));
    // These controls start captioned with their own name, for example "Label1".
    if (isClass(className, "TLabel") || isClass(className, "TPanel")
        || isClass(className, "TGroupBox"))
        c->setProperty(QStringLiteral("Caption"), Value::string(name));
    if (isClass(className, "TLabel"))
        c->setProperty(QStringLiteral("Transparent"), Value::boolean(true));
    // Only focusable classes get a TabOrder, clamped so that it is never negative.
    if (isWindowedClass(className))
        c->setProperty(QStringLiteral("TabOrder"), Value::integer(qMax(0, tabOrder)));
    if (grid) {
        // The grid starts with one default band.
        dfm::CollectionItem band;
        c->setProperty(QStringLiteral("Bands"), Value::collection({band}));
        c->setProperty(QStringLiteral("KeyField"), Value::string(QStringLiteral("DATECREATE")));
        c->setProperty(QStringLiteral("ShowGroupPanel"), Value::boolean(true));
        c->setProperty(QStringLiteral("LookAndFeel"), Value::ident(QStringLiteral("lfFlat")));
        // Starts from the class's construction set and adds the option only if it is missing
        // (letter case ignored), so the stored set keeps the class's other defaults.
        auto withOption = [&](const char *prop, const char *option) {
            QStringList set = cls->construction.elements(QString::fromLatin1(prop));
            if (!set.contains(QLatin1String(option), Qt::CaseInsensitive))
                set << QLatin1String(option);
            c->setProperty(QLatin1String(prop), Value::set(set));
        };
        withOption("OptionsBehavior", "edgoAutoSort");
        withOption("OptionsDB", "edgoLoadAllRecords");
    }
    if (isClass(className, "TdxDBLookupEdit")) {
        c->setProperty(QStringLiteral("KeyField"), Value::string(QStringLiteral("aCode")));
        c->setProperty(QStringLiteral("ListField"), Value::string(QStringLiteral("aValue")));
    }
    // The style controller is linked only when the root finds a component named
    // "aStyleController".
    if (isStyledEditor(className) && root.findChild(u"aStyleController"))
        c->setProperty(QStringLiteral("StyleController"),
                       Value::ident(QStringLiteral("aStyleController")));
    return c;
}

QStringList makeNamesUnique(const Component &root, Component &subtree, QStringList taken)
{
    QStringList given;
    QList<Component *> all;
    // Collects the subtree in pre-order, parents before their children, which is the order in
    // which names are kept or replaced.
    std::function<void(Component &)> walk = [&](Component &c) {
        all << &c;
        for (int i = 0; i < c.childCount(); ++i)
            walk(*c.childAt(i));
    };
    walk(subtree);
    QSet<QString> inForm;
    // The form's names are collected once; names given within the subtree are avoided through
    // taken, which grows as each component is visited.
    collectNames(root, inForm);
    for (Component *c : std::as_const(all)) {
        if (c->name().isEmpty())
            continue;
        const bool clash = inForm.contains(c->name().toLower())
                           || taken.contains(c->name(), Qt::CaseInsensitive);
        // Example: a subtree with two "Label1" in a form without one keeps the first, and the
        // second becomes "Label2" because "Label1" is by then in taken.
        if (clash)
            c->setName(uniqueName(root, nameBase(c->className()), false, taken));
        // Kept names are also recorded, so later duplicates in the subtree are renamed.
        taken << c->name();
        given << c->name();
    }
    return given;
}

QString clipboardMimeType()
{
    return QStringLiteral("application/x-jadmin-form-components");
}

Result<QByteArray> clipboardText(const QList<const Component *> &components)
{
    QByteArray out;
    // The components' texts are concatenated in order; the first one that cannot be written aborts
    // with its error.
    for (const Component *c : components) {
        Result<QByteArray> text = dfm::writeText(*c);
        if (!text)
            return text.error();
        out += *text;
    }
    return out;
}

Result<QByteArray> clipboardBinary(const QList<const Component *> &components)
{
    // The unnamed wrapper's class is what readClipboard uses to recognise a multi-component stream
    // and unwrap it.
    Component wrapper(kClipClass);
    for (const Component *c : components)
        wrapper.addChild(c->clone());
    return dfm::writeBinary(wrapper);
}

Result<std::vector<std::unique_ptr<Component>>> readClipboard(const QByteArray &data)
{
    std::unique_ptr<Component> root;
    // The binary signature alone decides between the two forms.
    if (dfm::hasBinarySignature(data)) {
        Result<std::unique_ptr<Component>> r = dfm::readBinary(data);
        if (!r)
            return r.error();
        root = std::move(*r);
    } else {
        const QByteArray trimmed = data.trimmed();
        // The keywords are matched as written: "Object", for example, is refused.
        if (!trimmed.startsWith("object") && !trimmed.startsWith("inherited")
            && !trimmed.startsWith("inline") && !trimmed.startsWith("OBJECT"))
            return makeError(QStringLiteral(u"В буфере обмена нет компонентов формы"));
        // The text is wrapped in one object of the clipboard class, so that several top-level
        // objects parse as the children of a single root.
        const QByteArray wrapped = "object " + kClipClass.toLatin1().mid(1) + ": "
                                   + kClipClass.toLatin1() + "\r\n" + trimmed + "\r\nend\r\n";
        Result<std::unique_ptr<Component>> r = dfm::readText(wrapped);
        if (!r)
            return r.error();
        root = std::move(*r);
    }
    std::vector<std::unique_ptr<Component>> out;
    // A binary stream whose root is not the wrapper is taken as a single component; otherwise the
    // wrapper's children are taken in order.
    if (root->className() != kClipClass) {
        out.push_back(std::move(root));
    } else {
        while (root->childCount() > 0)
            out.push_back(root->takeChild(root->childAt(0)));
    }
    // A copied form gives its components.
    std::vector<std::unique_ptr<Component>> flat;
    for (auto &c : out) {
        // Only a form's direct children are lifted out, one level deep.
        if (isClass(c->className(), "TUForm")) {
            while (c->childCount() > 0)
                flat.push_back(c->takeChild(c->childAt(0)));
        } else {
            flat.push_back(std::move(c));
        }
    }
    // Any component with an unregistered class rejects the whole clipboard, and nothing is
    // returned.
    for (const auto &c : flat) {
        if (Status st = dfm::checkRegisteredClasses(*c); !st)
            return st.error();
    }
    // An empty wrapper or an empty form counts as no components.
    if (flat.empty())
        return makeError(QStringLiteral(u"В буфере обмена нет компонентов формы"));
    return Result<std::vector<std::unique_ptr<Component>>>(std::move(flat));
}

bool isWindowedClass(const QString &className)
{
    const forms::ControlClass *cls = forms::controlClass(className);
    // A registered visual class is focusable unless it is of one of the listed display-only kinds.
    return cls && cls->isVisual() && cls->kind != forms::ControlKind::Label
           && cls->kind != forms::ControlKind::Image && cls->kind != forms::ControlKind::Bevel
           && cls->kind != forms::ControlKind::DBText
           && cls->kind != forms::ControlKind::GridColumn;
}

QList<Component *> tabOrder(const Component &container)
{
    QList<Component *> windowed;
    // Only direct children are considered; nested containers keep their own tab order.
    for (int i = 0; i < container.childCount(); ++i) {
        if (isWindowedClass(container.childAt(i)->className()))
            windowed << container.childAt(i);
    }
    QList<Component *> out;
    // tabOrderPositions yields indices into windowed in focus order.
    for (qsizetype i : forms::tabOrderPositions({windowed.begin(), windowed.end()}))
        out << windowed.at(i);
    return out;
}

QList<std::pair<Component *, dfm::PropertyList>> tabOrderChanges(const QList<Component *> &ordered)
{
    QList<std::pair<Component *, dfm::PropertyList>> out;
    for (int i = 0; i < ordered.size(); ++i) {
        const Value *v = ordered[i]->properties().value(u"TabOrder");
        // A missing or non-integer TabOrder never equals i, so such components always get a
        // change.
        if (v && v->toInteger() == i)
            continue;
        // Each change carries the component's full property list with only TabOrder replaced.
        dfm::PropertyList p = ordered[i]->properties();
        p.set(QStringLiteral("TabOrder"), Value::integer(i));
        out.append({ordered[i], p});
    }
    return out;
}

} // namespace formdesign
