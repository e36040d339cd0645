/*
 * Holds the fixed table of control classes that a stored form may name, and the lookups built on
 * it. buildClasses fills each ControlClass through a chained Builder: its kind, whether it holds
 * children or binds data, its construction values and its declared defaults. controlClass builds
 * the table and a lower-cased name index on its first call and answers every lookup from them.
 * effectiveProperty falls back from a component's stored value to its class's construction value,
 * and setStoredProperty drops values equal to a declared default. tabOrderPositions sorts a
 * container's controls by their effective TabOrder.
 */
#include "core/forms/controlclasses.h"

#include "core/dfm/classregistry.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace forms {

namespace {

using dfm::Value;

// Collects one ControlClass through chained calls that each return the builder; buildClasses
// copies the finished class out of c.
struct Builder
{
    ControlClass c;

    Builder(const char *name, ControlKind kind)
    {
        c.name = QLatin1String(name);
        c.kind = kind;
    }
    Builder &container()
    {
        c.container = true;
        return *this;
    }
    Builder &data()
    {
        c.dataAware = true;
        return *this;
    }
    // Width and Height go into the construction values only, never into declaredDefaults, so
    // setStoredProperty always keeps a stored size.
    Builder &size(int w, int h)
    {
        c.construction.set(QStringLiteral("Width"), Value::integer(w));
        c.construction.set(QStringLiteral("Height"), Value::integer(h));
        return *this;
    }
    Builder &set(const char *name, const Value &v)
    {
        c.construction.set(QLatin1String(name), v);
        return *this;
    }
    /// A declared default (also the construction value).
    Builder &def(const char *name, const Value &v)
    {
        set(name, v);
        // Putting the value in both lists makes it the new control's value and also the value that
        // setStoredProperty leaves out.
        c.declaredDefaults.set(QLatin1String(name), v);
        return *this;
    }
};

// Packs identifier names into one set value, the form that options such as Anchors and OptionsView
// take.
Value idents(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *n : names)
        list << QLatin1String(n);
    return Value::set(list);
}

// Values shared by several classes are built once, before the list, and copied into each class
// that uses them.
QList<ControlClass> buildClasses()
{
    using K = ControlKind;
    // The check boxes' checked and unchecked values are the strings "True" and "False", not
    // booleans.
    const Value checked = Value::string(QStringLiteral("True"));
    const Value unchecked = Value::string(QStringLiteral("False"));
    const Value gridBehavior = idents({"edgoDragScroll",
                                       "edgoEditing",
                                       "edgoEnterShowEditor",
                                       "edgoImmediateEditor",
                                       "edgoTabThrough",
                                       "edgoVertThrough"});
    const Value gridDB = idents({"edgoCancelOnExit",
                                 "edgoCanDelete",
                                 "edgoCanInsert",
                                 "edgoCanNavigation",
                                 "edgoConfirmDelete",
                                 "edgoUseBookmarks"});
    const Value gridView = idents({"edgoBandHeaderWidth", "edgoUseBitmap"});
    const Value bottomRight = idents({"akRight", "akBottom"});

    QList<Builder> b;
    // Form and containers
    b << Builder("TUForm", K::Form)
             .container()
             .set("Caption", Value::string(QStringLiteral("UForm")))
             .set("ClientWidth", Value::integer(502))
             .set("ClientHeight", Value::integer(294))
             .set("AutoScroll", Value::boolean(false))
             .set("Color", Value::ident(QStringLiteral("clBtnFace")))
             .set("Font.Charset", Value::ident(QStringLiteral("RUSSIAN_CHARSET")))
             .set("Font.Height", Value::integer(-11))
             .set("Font.Name", Value::string(QStringLiteral("MS Sans Serif")))
             .set("FormStyle", Value::ident(QStringLiteral("fsStayOnTop")))
             .set("Position", Value::ident(QStringLiteral("poScreenCenter")));
    b << Builder("TPanel", K::Panel)
             .container()
             .size(185, 41)
             .set("BevelOuter", Value::ident(QStringLiteral("bvRaised")))
             .set("BevelInner", Value::ident(QStringLiteral("bvNone")))
             .set("BevelWidth", Value::integer(1))
             .set("Alignment", Value::ident(QStringLiteral("taCenter")));
    b << Builder("TScrollBox", K::ScrollBox).container().size(185, 41);
    b << Builder("TLabel", K::Label).size(32, 13);
    b << Builder("TGroupBox", K::GroupBox).container().size(185, 105);
    b << Builder("TImage", K::Image).size(105, 105);
    b << Builder("TBevel", K::Bevel)
             .size(50, 50)
             .set("Shape", Value::ident(QStringLiteral("bsBox")))
             .set("Style", Value::ident(QStringLiteral("bsLowered")));
    b << Builder("TTreeNode", K::NonVisual);
    b << Builder("TDataSource", K::DataSource).set("AutoEdit", Value::boolean(true));
    // Standard data-aware controls and own buttons
    b << Builder("TDBEdit", K::Edit).data().size(121, 21);
    b << Builder("TDBCheckBox", K::CheckBox)
             .data()
             .size(97, 17)
             .set("ValueChecked", checked)
             .set("ValueUnchecked", unchecked);
    b << Builder("TDBNavigator", K::Navigator).size(240, 25);
    b << Builder("TDBMemo", K::Memo).data().size(185, 89);
    b << Builder("TDBGrid", K::ListGrid).size(320, 120);
    b << Builder("TRxDBCalcEdit", K::NumberEdit).data().size(121, 21);
    b << Builder("TDBDateEdit", K::DateEdit).data().size(121, 21);
    b << Builder("TDBLookupComboBox", K::LookupCombo).data().size(145, 21);
    b << Builder("TDBComboBox", K::ComboBox).data().size(145, 21);
    b << Builder("TDBImage", K::Picture).data().size(105, 105);
    b << Builder("TPicButton", K::PicButton).size(23, 22).set("Flat", Value::boolean(true));
    b << Builder("TOpenPictureDialog", K::NonVisual);
    // The OK and Cancel buttons are anchored right and bottom and take tab positions 0 and 1
    // unless the form stores others.
    b << Builder("TOKButton", K::BitButton)
             .size(80, 25)
             .set("Anchors", bottomRight)
             .set("TabOrder", Value::integer(0))
             .set("Caption", Value::string(QStringLiteral(u"Запись")))
             .set("Kind", Value::ident(QStringLiteral("bkOK")))
             .set("Default", Value::boolean(false));
    b << Builder("TCancelButton", K::BitButton)
             .size(80, 25)
             .set("Anchors", bottomRight)
             .set("TabOrder", Value::integer(1))
             .set("Caption", Value::string(QStringLiteral(u"Отмена")))
             .set("Kind", Value::ident(QStringLiteral("bkCancel")))
             .set("Default", Value::boolean(false));
    // TSignButton gets no Anchors and no TabOrder, so tabOrderPositions places it after every
    // control that has a TabOrder, unless the form stores one for it.
    b << Builder("TSignButton", K::BitButton)
             .set("Left", Value::integer(4))
             .set("Top", Value::integer(8))
             .size(80, 25)
             .set("Caption", Value::string(QStringLiteral(u"ЭЦП")))
             .set("NumGlyphs", Value::integer(2));
    b << Builder("TUGrid", K::Grid)
             .size(320, 120)
             .set("OptionsBehavior", idents({"edgoAutoSort", "edgoDragScroll", "edgoTabThrough"}))
             .set("OptionsDB", idents({"edgoCanNavigation", "edgoLoadAllRecords"}))
             .set("OptionsView", idents({"edgoBandHeaderWidth", "edgoRowSelect", "edgoUseBitmap"}))
             .set("ZebraColors", Value::boolean(false));
    // EQFromLevel 0 and EQToLevel 99 are declared defaults: a combo showing levels 0 to 99 stores
    // neither property.
    b << Builder("TEQRefCombo", K::EquipmentCombo)
             .data()
             .size(121, 21)
             .def("EQFromLevel", Value::integer(0))
             .def("EQToLevel", Value::integer(99));
    b << Builder("TDBText", K::DBText).data().size(65, 17);
    // Styled editors, grid and columns
    b << Builder("TdxEditStyleController", K::NonVisual);
    b << Builder("TdxDBEdit", K::Edit).data().size(121, 21);
    b << Builder("TdxDBMRUEdit", K::ComboBox).data().size(121, 21);
    b << Builder("TdxDBMaskEdit", K::Edit).data().size(121, 21);
    b << Builder("TdxDBMemo", K::Memo).data().size(185, 89);
    b << Builder("TdxDBDateEditEx", K::DateEdit).data().size(121, 21);
    b << Builder("TdxDBCheckEdit", K::CheckBox)
             .data()
             .size(121, 21)
             .set("ValueChecked", checked)
             .set("ValueUnchecked", unchecked);
    b << Builder("TdxDBImageEdit", K::ImageCombo).data().size(121, 21);
    b << Builder("TdxDBSpinEdit", K::SpinEdit).data().size(121, 21);
    b << Builder("TdxDBPickEdit", K::ComboBox).data().size(121, 21);
    b << Builder("TdxDBCalcEdit", K::NumberEdit).data().size(121, 21);
    b << Builder("TdxDateColumnEx", K::GridColumn);
    b << Builder("TdxTimeColumnEx", K::GridColumn);
    b << Builder("TdxDBTimeEditEx", K::TimeEdit).data().size(121, 21);
    b << Builder("TdxDBGraphicEdit", K::Picture).data().size(140, 100);
    b << Builder("TdxDBPopupEdit", K::PopupEdit).data().size(121, 21);
    b << Builder("TdxDBLookupEdit", K::LookupCombo).data().size(121, 21);
    b << Builder("TdxDBGrid", K::Grid)
             .size(320, 120)
             .set("OptionsBehavior", gridBehavior)
             .set("OptionsDB", gridDB)
             .set("OptionsView", gridView);
    b << Builder("TdxDBTreeListColumn", K::GridColumn);
    // The equipment column shares the combo's level defaults, so the same values are left out when
    // stored.
    b << Builder("TdxEQColumn", K::GridColumn)
             .def("EQFromLevel", Value::integer(0))
             .def("EQToLevel", Value::integer(99));
    // Registered by the grid set itself
    b << Builder("TdxDBGridColumn", K::GridColumn);
    b << Builder("TdxDBGridMaskColumn", K::GridColumn);

    QList<ControlClass> classes;
    // std::as_const keeps the Qt list from detaching while it is iterated.
    for (const Builder &x : std::as_const(b))
        classes << x.c;
    return classes;
}

} // namespace

const ControlClass *controlClass(QStringView className)
{
    // Function-local statics build the table and its index once, on the first lookup. The list is
    // const after that, so returned pointers into it stay valid.
    static const QList<ControlClass> kClasses = buildClasses();
    static const QHash<QString, int> kIndex = [] {
        QHash<QString, int> index;
        for (int i = 0; i < kClasses.size(); ++i)
            index.insert(kClasses[i].name.toLower(), i);
        return index;
    }();
    // Only ASCII letters fold, as the registry compares.
    QString key = className.toString();
    // Only A to Z are folded, so "tdbedit" and "TDBEDIT" both find TDBEdit, while other characters
    // must match exactly.
    for (QChar &ch : key) {
        if (ch.unicode() >= 'A' && ch.unicode() <= 'Z')
            ch = QChar(ch.unicode() + ('a' - 'A'));
    }
    const auto it = kIndex.constFind(key);
    return it == kIndex.constEnd() ? nullptr : &kClasses[*it];
}

const dfm::Value *effectiveProperty(const dfm::Component &component, QStringView name)
{
    // A stored value wins even when it equals the construction value; an unknown class, or a class
    // without the property, gives null.
    if (const dfm::Value *v = component.property(name))
        return v;
    const ControlClass *c = controlClass(component.className());
    return c ? c->construction.value(name) : nullptr;
}

void setStoredProperty(dfm::Component &component, const QString &name, const dfm::Value &value)
{
    const ControlClass *c = controlClass(component.className());
    // Unknown classes, and properties without a declared default, always store the value.
    const dfm::Value *declared = c ? c->declaredDefaults.value(name) : nullptr;
    if (declared) {
        // The writer compares values, not encodings: 99 is 99 at any width.
        const auto a = declared->toInteger();
        const auto b = value.toInteger();
        // When the value equals the default, any stored copy is removed, so setting EQToLevel to
        // 99 leaves no EQToLevel property.
        if ((a && b && *a == *b) || *declared == value) {
            component.removeProperty(name);
            return;
        }
    }
    component.setProperty(name, value);
}

QList<qsizetype> tabOrderPositions(const QList<const dfm::Component *> &controls)
{
    // Pairs each control's effective TabOrder with its position, so that after sorting the
    // positions can be read off in order.
    QList<std::pair<qint64, qsizetype>> keyed;
    keyed.reserve(controls.size());
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const dfm::Value *v = effectiveProperty(*controls.at(i), u"TabOrder");
        const std::optional<qint64> n = v ? v->toInteger() : std::nullopt;
        // A missing TabOrder, or one that does not read as an integer, sorts as the largest
        // qint64, after every numbered control.
        keyed.append({n ? *n : std::numeric_limits<qint64>::max(), i});
    }
    // stable_sort keeps equal keys in their given order: TabOrders 1, 0, 1 at positions 0, 1, 2
    // give the positions 1, 0, 2.
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qsizetype> out;
    out.reserve(keyed.size());
    for (const auto &[order, i] : keyed)
        out.append(i);
    return out;
}

} // namespace forms
