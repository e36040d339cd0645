/*
 * Builds the designer inspector's rows for controls, forms and grid columns, and writes an edited
 * row back into property lists. Reading goes through forms::effectiveProperty and shows each value
 * as text. Enumerations show the entry of a comma-separated mapping string at the identifier's
 * position; booleans show kYes or kNo; colours show a table name, an identifier or a hex number.
 * writeRow turns a caption and text into a RowWrite with the target's whole new property list, and
 * for a form also the new properties of the component passed as sc. Values equal to a property's
 * unstored default are removed rather than stored. The last part serves the generic property list,
 * grouping property names and converting stored values to and from text.
 */
#include "core/formdesign/inspectorrows.h"

#include "core/forms/controlclasses.h"

#include <QHash>
#include <QRegularExpression>

namespace formdesign {

namespace {

using dfm::Component;
using dfm::Value;

// Builds a QStringList from Latin-1 literals; it is used for the identifier lists and the property
// group tables.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list)
        out << QLatin1String(n);
    return out;
}

const QString kYes = QStringLiteral(u"Да");
const QString kNo = QStringLiteral(u"Нет");

// Class names compare without letter case, so "tlabel" matches "TLabel".
bool is(const Component &c, std::initializer_list<const char *> names)
{
    for (const char *n : names) {
        if (c.className().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

/// An enumerated property: its mapping text, its identifiers by ordinal
/// and the identifier it has when not stored.
struct Enumeration
{
    // Points at one of the mapping strings defined below. An ordinal indexes both that string's
    // comma-separated texts and idents, so the two must list entries in the same order.
    const QString *mapping;
    QStringList idents;
    // Reading shows this identifier when the property is missing. Writing an equal identifier
    // removes the property through store().
    QString fallback;
};

const Enumeration &alignEnum()
{
    static const Enumeration e {
        &kAlignMapping,
        names({"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}),
        QStringLiteral("alNone")};
    return e;
}
// Both bevels share their texts and identifiers but differ in the default. A panel without
// BevelOuter shows the third mapping text (bvRaised); one without BevelInner shows the first
// (bvNone).
const Enumeration &panelBevelEnum(bool outer)
{
    static const Enumeration o {&kPanelBevelMapping,
                                names({"bvNone", "bvLowered", "bvRaised", "bvSpace"}),
                                QStringLiteral("bvRaised")};
    static const Enumeration i {&kPanelBevelMapping,
                                names({"bvNone", "bvLowered", "bvRaised", "bvSpace"}),
                                QStringLiteral("bvNone")};
    return outer ? o : i;
}
const Enumeration &shapeEnum()
{
    static const Enumeration e {&kBevelShapeMapping,
                                names({"bsBox",
                                       "bsFrame",
                                       "bsTopLine",
                                       "bsBottomLine",
                                       "bsLeftLine",
                                       "bsRightLine",
                                       "bsSpacer"}),
                                QStringLiteral("bsBox")};
    return e;
}
const Enumeration &borderStyleEnum()
{
    static const Enumeration e {&kBorderStyleMapping,
                                names({"xbsNone", "xbsSingle", "xbsThick", "xbsFlat", "xbs3D"}),
                                QStringLiteral("xbsSingle")};
    return e;
}
const Enumeration &buttonStyleEnum()
{
    static const Enumeration e {
        &kButtonStyleMapping,
        names({"btsDefault", "bts3D", "btsFlat", "btsSimple", "btsHotFlat"}),
        QStringLiteral("btsDefault")};
    return e;
}
const Enumeration &summaryEnum()
{
    static const Enumeration e {
        &kSummaryTypeMapping,
        names({"cstNone", "cstSum", "cstMin", "cstMax", "cstCount", "cstAvg"}),
        QStringLiteral("cstNone")};
    return e;
}

// A missing or non-identifier value falls back to e.fallback. The identifier is found with a
// case-sensitive indexOf, e.g. alLeft gives 3 and shows "Влево". An identifier not in the list
// gives -1, and mappedText then returns an empty string.
QString enumShown(const Component &c, const QString &prop, const Enumeration &e)
{
    const Value *v = forms::effectiveProperty(c, prop);
    const QString ident = v && v->isIdent() ? v->identifier() : e.fallback;
    return mappedText(*e.mapping, int(e.idents.indexOf(ident, 0)));
}

// Anything that does not convert to true, including a missing property, shows as kNo.
QString boolShown(const Component &c, const QString &prop)
{
    const Value *v = forms::effectiveProperty(c, prop);
    return v && v->toBool().value_or(false) ? kYes : kNo;
}

// Integers are printed as numbers, so a text row over an integer property still shows its value. A
// missing property shows empty.
QString textShown(const Component &c, const QString &prop)
{
    const Value *v = forms::effectiveProperty(c, prop);
    if (!v)
        return QString();
    if (v->isInteger())
        return QString::number(*v->toInteger());
    return v->toString();
}

// A stored value that is not an integer is ignored just like a missing one, and the fallback is
// shown.
QString intShown(const Component &c, const QString &prop, qint64 fallback)
{
    const Value *v = forms::effectiveProperty(c, prop);
    return QString::number(v && v->isInteger() ? *v->toInteger() : fallback);
}

// A value that forms::colorFromValue cannot read shows the fallback colour, the same as a missing
// property.
QString colorShown(const Component &c, const QString &prop, forms::FormColor fallback)
{
    const Value *v = forms::effectiveProperty(c, prop);
    const auto color = v ? forms::colorFromValue(*v) : std::nullopt;
    return ColorToStr(color ? *color : fallback);
}

// Reads the dotted sub-property, e.g. Font.Name or HeaderFont.Name. With no name stored it shows
// "MS Sans Serif".
QString fontShown(const Component &c, const QString &prefix)
{
    const QString name = textShown(c, prefix + QStringLiteral(".Name"));
    return name.isEmpty() ? QStringLiteral("MS Sans Serif") : name;
}

// These classes get the font, colour and "Поле БД" rows over DataField. TdxDBLookupEdit and
// TEQRefCombo are listed separately in controlRows with their own field lists.
bool isDataEditor(const Component &c)
{
    return is(c,
              {"TdxDBEdit",
               "TdxDBMemo",
               "TdxDBGraphicEdit",
               "TdxDBCheckEdit",
               "TdxDBPickEdit",
               "TdxDBCalcEdit",
               "TdxDBDateEdit",
               "TdxDBDateEditEx",
               "TdxDBTimeEdit",
               "TdxDBTimeEditEx",
               "TDBText"});
}

bool isGrid(const Component &c)
{
    return is(c, {"TdxDBGrid", "TUGrid"});
}

// Builds one row from a UTF-16 caption and a Latin-1 list name. Rows without a value list pass an
// empty name.
InspectorRow row(const char16_t *caption, RowEditor editor, const char *list, const QString &value)
{
    return InspectorRow {QString::fromUtf16(caption), editor, QLatin1String(list), value};
}

// Default backgrounds when Color is not stored: kBtnFace for labels, panels, group boxes, scroll
// boxes, TDBText and the form; kWindow for the other editors, grids and columns.
constexpr forms::FormColor kBtnFace = forms::systemColor(forms::SystemColor::BtnFace);
constexpr forms::FormColor kWindow = forms::systemColor(forms::SystemColor::Window);

// --- Writing back ---

/// Sets or removes a stored property: a value equal to the one a component
/// has when the property is not stored is not stored.
void store(dfm::PropertyList &props, const QString &name, const Value &value, const Value &fallback)
{
    // Equal means identical values, equal integers, identifiers equal ignoring case, or equal
    // strings. For example, writing BevelWidth 1 against a default of 1 removes BevelWidth.
    const auto a = value.toInteger();
    const auto b = fallback.toInteger();
    const bool same
        = value == fallback || (a && b && *a == *b)
          || (value.isIdent() && fallback.isIdent()
              && value.identifier().compare(fallback.identifier(), Qt::CaseInsensitive) == 0)
          || (value.isString() && fallback.isString() && value.toString() == fallback.toString());
    if (same)
        props.remove(name);
    else
        props.set(name, value);
}

// kYes stores true and kNo removes the property, so false is never stored. Any other text leaves
// the list unchanged and returns false, which several callers ignore.
bool writeBool(dfm::PropertyList &props, const QString &name, const QString &text)
{
    if (text == kYes)
        props.set(name, Value::boolean(true));
    else if (text == kNo)
        props.remove(name);
    else
        return false;
    return true;
}

bool writeEnum(dfm::PropertyList &props,
               const QString &name,
               const Enumeration &e,
               const QString &text)
{
    // The text is matched case-insensitively, e.g. "вверх" gives ordinal 1 and stores alTop. "Нет"
    // gives alNone, which equals the fallback, so Align is removed.
    const int ordinal = mappedOrdinal(*e.mapping, text);
    if (ordinal < 0 || ordinal >= e.idents.size())
        return false;
    store(props, name, Value::ident(e.idents.at(ordinal)), Value::ident(e.fallback));
    return true;
}

void writeText(dfm::PropertyList &props, const QString &name, const QString &text)
{
    // The fallback is an empty string, so an empty text removes the property instead of storing
    // "".
    store(props, name, Value::string(text), Value::string(QString()));
}

std::optional<qint64> integer(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are trimmed. Empty text, or any text toLongLong cannot read, gives no
    // value.
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// Each entry's position in these comma-separated strings is the ordinal used by mappedText,
// mappedOrdinal and the Enumeration identifier lists, so inserting or reordering entries changes
// what is stored.
const QString kAlignMapping = QStringLiteral(u"Нет,Вверх,Вниз,Влево,Вправо,Все свободное");
const QString kPanelBevelMapping = QStringLiteral(u"Нет,Вдавлена,Выступает,Нет");
const QString kBevelShapeMapping
    = QStringLiteral(u"Прямоугольник,Рамка,Линия сверху,Линия снизу,Линия слева,Линия справа,НЕТ");
const QString kBorderStyleMapping
    = QStringLiteral(u"Нет рамки,Тонкая линия,Толстая линия,Плоский,3D");
const QString kButtonStyleMapping = QStringLiteral(u"По умолчанию,3D,Плоский,Простой,СуперПлоский");
const QString kSummaryTypeMapping = QStringLiteral(u"Нет,Сумма,Min,Max,Количество,Среднее");
const QString kIncorrectValue = QStringLiteral(u"Некорректное значение свойства");
const QString kInvalidValue = QStringLiteral(u"Недопустимое значение свойства");

// Names of every value list a row may refer to; fixedValueList and fieldValueLists fill only some
// of them.
const QStringList &valueListNames()
{
    static const QStringList k = names({"Align",
                                        "Fields",
                                        "Boolean",
                                        "Bevel",
                                        "Shape",
                                        "Style",
                                        "DBImage",
                                        "Refs",
                                        "refFields",
                                        "NavButton",
                                        "EQFields",
                                        "SummaryType",
                                        "SummaryFields",
                                        "ColumnType",
                                        "BorderStyle",
                                        "ButtonStyle",
                                        "Columns",
                                        "SummaryGroups"});
    return k;
}

QStringList fixedValueList(const QString &name)
{
    // Some fixed lists are shorter than their mapping. Bevel offers three entries and Shape five;
    // Shape's kNo matches the mapping's "НЕТ" case-insensitively, which is ordinal 6 and bsSpacer.
    // An unknown name gives an empty list.
    static const QHash<QString, QStringList> k = {
        {QStringLiteral("Align"), kAlignMapping.split(QLatin1Char(','))},
        {QStringLiteral("Boolean"), {kYes, kNo}},
        {QStringLiteral("Bevel"), {kNo, QStringLiteral(u"Вдавлена"), QStringLiteral(u"Выступает")}},
        {QStringLiteral("Shape"),
         {QStringLiteral(u"Прямоугольник"),
          QStringLiteral(u"Рамка"),
          QStringLiteral(u"Линия слева"),
          QStringLiteral(u"Линия справа"),
          kNo}},
        {QStringLiteral("Style"), {QStringLiteral(u"Выпуклый"), QStringLiteral(u"Вогнутый")}},
        {QStringLiteral("NavButton"), {QStringLiteral(u"Черные"), QStringLiteral(u"Цветные")}},
        {QStringLiteral("SummaryType"), kSummaryTypeMapping.split(QLatin1Char(','))},
        {QStringLiteral("ColumnType"),
         {QStringLiteral(u"По умолчанию"),
          QStringLiteral(u"Дата"),
          QStringLiteral(u"Время"),
          QStringLiteral(u"Оборудование")}},
        {QStringLiteral("BorderStyle"), kBorderStyleMapping.split(QLatin1Char(','))},
        {QStringLiteral("ButtonStyle"), kButtonStyleMapping.split(QLatin1Char(','))},
    };
    return k.value(name);
}

// All four field lists are present even when empty. Every field goes into Fields, in record order.
// Names starting with S_ also go into refFields and those with E_ into EQFields, both
// case-sensitive; numeric or date fields also go into SummaryFields.
QHash<QString, QStringList> fieldValueLists(const QList<RecordFieldInfo> &fields)
{
    QHash<QString, QStringList> out;
    for (const char *n : {"Fields", "refFields", "EQFields", "SummaryFields"})
        out.insert(QLatin1String(n), {});
    for (const RecordFieldInfo &f : fields) {
        out[QStringLiteral("Fields")] << f.name;
        if (f.name.startsWith(QLatin1String("S_")))
            out[QStringLiteral("refFields")] << f.name;
        if (f.name.startsWith(QLatin1String("E_")))
            out[QStringLiteral("EQFields")] << f.name;
        if (f.numericOrDate)
            out[QStringLiteral("SummaryFields")] << f.name;
    }
    return out;
}

// Out-of-range ordinals, including -1, give an empty string.
QString mappedText(const QString &mapping, int ordinal)
{
    const QStringList items = mapping.split(QLatin1Char(','));
    return ordinal >= 0 && ordinal < items.size() ? items.at(ordinal) : QString();
}

// The first case-insensitive match wins, so a text that appears twice in a mapping always gives
// the lower ordinal. Text not in the mapping gives -1.
int mappedOrdinal(const QString &mapping, const QString &text)
{
    const QStringList items = mapping.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Sixteen fixed colour values with their names; ColorToStr checks these before anything else.
const QList<std::pair<forms::FormColor, QString>> &colorTable()
{
    static const QList<std::pair<forms::FormColor, QString>> k = {
        {0x000000, QStringLiteral(u"Черный")},
        {0x000080, QStringLiteral(u"Бордовый")},
        {0x008000, QStringLiteral(u"Зеленый")},
        {0x008080, QStringLiteral(u"Оливковый")},
        {0x800000, QStringLiteral(u"Темно-синий")},
        {0x800080, QStringLiteral(u"Фиолетовый")},
        {0x808000, QStringLiteral(u"Морская волна")},
        {0x808080, QStringLiteral(u"Темно-серый")},
        {0xC0C0C0, QStringLiteral(u"Серый")},
        {0x0000FF, QStringLiteral(u"Красный")},
        {0x00FF00, QStringLiteral(u"Зеленый")},
        {0x00FFFF, QStringLiteral(u"Желтый")},
        {0xFF0000, QStringLiteral(u"Синий")},
        {0xFF00FF, QStringLiteral(u"Малиновый")},
        {0xFFFF00, QStringLiteral(u"Голубой")},
        {0xFFFFFF, QStringLiteral(u"Белый")},
    };
    return k;
}

// A name from the table comes first, then the identifier colorToValue gives when it is one.
// Otherwise the result is $ and eight upper-case hex digits, e.g. 0x1234 becomes $00001234.
QString ColorToStr(forms::FormColor color)
{
    for (const auto &[c, name] : colorTable()) {
        if (c == color)
            return name;
    }
    const Value v = forms::colorToValue(color);
    if (v.isIdent())
        return v.identifier();
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Every control starts with the alignment row. The classes are then tested in order, and the first
// matching branch adds its rows. A class matching no branch gets only the alignment row.
QList<InspectorRow> controlRows(const Component &c)
{
    using E = RowEditor;
    QList<InspectorRow> r;
    r << row(u"Выравнивание", E::List, "Align", enumShown(c, QStringLiteral("Align"), alignEnum()));
    auto font = [&] { r << row(u"Шрифт", E::Button, "", fontShown(c, QStringLiteral("Font"))); };
    auto color = [&](forms::FormColor fallback) {
        r << row(u"Цвет фона", E::Button, "", colorShown(c, QStringLiteral("Color"), fallback));
    };
    if (isDataEditor(c)) {
        font();
        // TDBText is the one data editor whose default background is kBtnFace.
        color(is(c, {"TDBText"}) ? kBtnFace : kWindow);
        r << row(u"Поле БД", E::List, "Fields", textShown(c, QStringLiteral("DataField")));
        if (is(c, {"TdxDBPickEdit"}))
            r << row(u"Элементы списка", E::Button, "", QStringLiteral("(Items)"));
    } else if (is(c, {"TLabel", "TPanel", "TGroupBox"})) {
        font();
        color(kBtnFace);
        r << row(u"Надпись", E::Text, "", textShown(c, QStringLiteral("Caption")));
        if (is(c, {"TPanel"})) {
            r << row(u"Внешняя рамка",
                     E::List,
                     "Bevel",
                     enumShown(c, QStringLiteral("BevelOuter"), panelBevelEnum(true)));
            r << row(u"Внутренняя рамка",
                     E::List,
                     "Bevel",
                     enumShown(c, QStringLiteral("BevelInner"), panelBevelEnum(false)));
            // The defaults shown here, 1 and 0, are the same ones writeRow compares against when
            // it decides to remove these properties.
            r << row(u"Ширина рамок", E::Text, "", intShown(c, QStringLiteral("BevelWidth"), 1));
            r << row(u"Между рамками", E::Text, "", intShown(c, QStringLiteral("BorderWidth"), 0));
        }
    } else if (is(c, {"TScrollBox"})) {
        font();
        color(kBtnFace);
    } else if (is(c, {"TImage"})) {
        r << row(u"Рисунок", E::Button, "", QStringLiteral("(Picture)"));
        r << row(u"Растягивать", E::List, "Boolean", boolShown(c, QStringLiteral("Stretch")));
    } else if (is(c, {"TBevel"})) {
        r << row(u"Фигура", E::List, "Shape", enumShown(c, QStringLiteral("Shape"), shapeEnum()));
    } else if (isGrid(c)) {
        font();
        color(kWindow);
        r << row(u"Столбцы", E::Button, "", QStringLiteral("(Columns)"));
        r << row(u"Секции", E::Button, "", QStringLiteral("(Bands)"));
        r << row(u"Итоги", E::Button, "", QStringLiteral("(Summary)"));
        r << row(u"Шрифт шапки", E::Button, "", fontShown(c, QStringLiteral("HeaderFont")));
        r << row(u"АвтоФильтр", E::List, "Boolean", boolShown(c, QStringLiteral("Filter.Active")));
        r << row(
            u"Группировки", E::List, "Boolean", boolShown(c, QStringLiteral("ShowGroupPanel")));
        r << row(u"Цвет панели групп",
                 E::Button,
                 "",
                 colorShown(c,
                            QStringLiteral("GroupPanelColor"),
                            forms::systemColor(forms::SystemColor::BtnShadow)));
        r << row(u"Итоги", E::List, "Boolean", boolShown(c, QStringLiteral("ShowSummaryFooter")));
        r << row(
            u"Показывать секции", E::List, "Boolean", boolShown(c, QStringLiteral("ShowBands")));
        r << row(u"Кол-во строк заголовка",
                 E::Text,
                 "",
                 intShown(c, QStringLiteral("HeaderPanelRowCount"), 1));
        // OptionsView is a set; the preview row shows kYes when the set contains edgoPreview in
        // any letter case.
        const bool preview = forms::effectiveProperty(c, u"OptionsView")
                             && forms::effectiveProperty(c, u"OptionsView")
                                    ->setElements()
                                    .contains(QStringLiteral("edgoPreview"), Qt::CaseInsensitive);
        r << row(u"Область просмотра", E::List, "Boolean", preview ? kYes : kNo);
        r << row(u"Поле области просмотра",
                 E::List,
                 "Fields",
                 textShown(c, QStringLiteral("PreviewFieldName")));
        r << row(u"Строк в области просмотра",
                 E::Text,
                 "",
                 intShown(c, QStringLiteral("PreviewLines"), 0));
        r << row(
            u"Шрифт области просмотра", E::Button, "", fontShown(c, QStringLiteral("PreviewFont")));
    } else if (is(c, {"TPicButton"})) {
        font();
        r << row(u"Надпись", E::Text, "", QString());
        r << row(u"Плоский", E::List, "Boolean", boolShown(c, QStringLiteral("Flat")));
        r << row(u"Поле изображения", E::List, "DBImage", textShown(c, QStringLiteral("PicField")));
    } else if (is(c, {"TdxDBLookupEdit"})) {
        font();
        color(kWindow);
        // This caption has two spaces and uses the refFields list; writeRow accepts this spelling
        // too when it writes DataField.
        r << row(u"Поле  БД", E::List, "refFields", textShown(c, QStringLiteral("DataField")));
    } else if (is(c, {"TEQRefCombo"})) {
        font();
        color(kWindow);
        r << row(u"Поле БД", E::List, "EQFields", textShown(c, QStringLiteral("DataField")));
        r << row(u"С уровня", E::Text, "", intShown(c, QStringLiteral("EQFromLevel"), 0));
        // The upper level defaults to 99 and the lower to 0, matching the fallbacks that the
        // levels lambda in writeRow uses.
        r << row(u"До уровня", E::Text, "", intShown(c, QStringLiteral("EQToLevel"), 99));
    }
    return r;
}

// The caption and background rows read the form. The editor-style rows read sc, or a
// default-constructed empty component when sc is null, so they then show the defaults.
QList<InspectorRow> formRows(const Component &form, const Component *sc)
{
    using E = RowEditor;
    QList<InspectorRow> r;
    r << row(u"Надпись", E::Text, "", textShown(form, QStringLiteral("Caption")));
    r << row(u"Цвет фона", E::Button, "", colorShown(form, QStringLiteral("Color"), kBtnFace));
    const Component empty;
    // The empty component lives only for this call; the rows hold copies of the shown text, not
    // references into it.
    const Component &c = sc ? *sc : empty;
    r << row(u"Цвет рамок редакторов",
             E::Button,
             "",
             colorShown(c,
                        QStringLiteral("BorderColor"),
                        forms::systemColor(forms::SystemColor::WindowFrame)));
    r << row(u"Стиль редакторов",
             E::List,
             "BorderStyle",
             enumShown(c, QStringLiteral("BorderStyle"), borderStyleEnum()));
    r << row(u"Стиль кнопок редакторов",
             E::List,
             "ButtonStyle",
             enumShown(c, QStringLiteral("ButtonStyle"), buttonStyleEnum()));
    r << row(u"Подсветка активных", E::List, "Boolean", boolShown(c, QStringLiteral("HotTrack")));
    r << row(u"Тень", E::List, "Boolean", boolShown(c, QStringLiteral("Shadow")));
    return r;
}

// Every column gets the same rows; only TdxEQColumn adds the two level rows.
QList<InspectorRow> columnRows(const Component &c)
{
    using E = RowEditor;
    QList<InspectorRow> r;
    r << row(u"Поле БД", E::List, "Fields", textShown(c, QStringLiteral("FieldName")));
    r << row(u"Ширина столбца", E::Text, "", intShown(c, QStringLiteral("Width"), 0));
    r << row(u"Шрифт столбца", E::Button, "", fontShown(c, QStringLiteral("Font")));
    r << row(u"Цвет столбца", E::Button, "", colorShown(c, QStringLiteral("Color"), kWindow));
    r << row(u"Шапка", E::Text, "", textShown(c, QStringLiteral("Caption")));
    // The column type is shown from the class name alone, not from a property. Classes not listed
    // show the first entry of the ColumnType list.
    QString type = QStringLiteral(u"По умолчанию");
    if (is(c, {"TdxDateColumnEx"}))
        type = QStringLiteral(u"Дата");
    else if (is(c, {"TdxTimeColumnEx"}))
        type = QStringLiteral(u"Время");
    else if (is(c, {"TdxEQColumn"}))
        type = QStringLiteral(u"Оборудование");
    r << row(u"Тип столбца", E::List, "ColumnType", type);
    r << row(
        u"Запретить фильтр", E::List, "Boolean", boolShown(c, QStringLiteral("DisableFilter")));
    r << row(u"Номер секции", E::Text, "", intShown(c, QStringLiteral("BandIndex"), 0));
    r << row(u"Номер строки секции", E::Text, "", intShown(c, QStringLiteral("RowIndex"), 0));
    r << row(u"Итоговое поле",
             E::List,
             "SummaryFields",
             textShown(c, QStringLiteral("SummaryFooterField")));
    r << row(u"Тип итогов",
             E::List,
             "SummaryType",
             enumShown(c, QStringLiteral("SummaryFooterType"), summaryEnum()));
    r << row(u"Формат итогов", E::Text, "", textShown(c, QStringLiteral("SummaryFooterFormat")));
    r << row(u"Группа итогов",
             E::List,
             "SummaryGroups",
             textShown(c, QStringLiteral("SummaryGroupName")));
    if (is(c, {"TdxEQColumn"})) {
        r << row(u"С уровня", E::Text, "", intShown(c, QStringLiteral("EQFromLevel"), 0));
        r << row(u"До уровня", E::Text, "", intShown(c, QStringLiteral("EQToLevel"), 99));
    }
    return r;
}

// Starts from a copy of the target's properties, which the branches change and return. shownValue
// echoes the text unless a branch normalises it. A caption the class does not have returns the
// copy unchanged rather than an error.
Result<RowWrite>
writeRow(const Component &target, const Component *sc, const QString &caption, const QString &text)
{
    RowWrite w;
    w.properties = target.properties();
    w.shownValue = text;
    dfm::PropertyList &p = w.properties;
    // Captions must match exactly, including letter case and spacing.
    auto cap = [&](const char16_t *s) { return caption == QString::fromUtf16(s); };
    const forms::ControlClass *cls = forms::controlClass(target.className());
    const bool column = cls && cls->kind == forms::ControlKind::GridColumn;
    const bool form = is(target, {"TUForm"});

    // Shared by TdxEQColumn columns and TEQRefCombo. Empty text counts as 0, and the text shown
    // back is normalised, e.g. " 07" shows "7". A value equal to the default (0 for "С уровня", 99
    // for "До уровня") removes the property.
    auto levels = [&]() -> Status {
        QString t = text.trimmed().isEmpty() ? QStringLiteral("0") : text;
        const auto n = integer(t);
        if (!n)
            return makeError(kInvalidValue);
        w.shownValue = QString::number(*n);
        const QString name
            = cap(u"С уровня") ? QStringLiteral("EQFromLevel") : QStringLiteral("EQToLevel");
        const qint64 fallback = cap(u"С уровня") ? 0 : 99;
        store(p, name, Value::integer(*n), Value::integer(fallback));
        return {};
    };

    // Grid columns return from inside this block, so they never reach the control rows below.
    if (column) {
        if (cap(u"Поле БД")) {
            writeText(p, QStringLiteral("FieldName"), text);
        } else if (cap(u"Ширина столбца")) {
            const auto n = integer(text);
            // Width is always stored, negative values included, since no default is compared.
            if (!n)
                return makeError(kIncorrectValue);
            p.set(QStringLiteral("Width"), Value::integer(*n));
        } else if (cap(u"Шапка")) {
            writeText(p, QStringLiteral("Caption"), text);
        } else if (cap(u"Запретить фильтр")) {
            writeBool(p, QStringLiteral("DisableFilter"), text);
        } else if (cap(u"Номер секции") || cap(u"Номер строки секции")) {
            const auto n = integer(text);
            // Band and row numbers must not be negative; 0 is stored rather than removed.
            if (!n || *n < 0)
                return makeError(kInvalidValue);
            p.set(cap(u"Номер секции") ? QStringLiteral("BandIndex") : QStringLiteral("RowIndex"),
                  Value::integer(*n));
        } else if (cap(u"Итоговое поле")) {
            writeText(p, QStringLiteral("SummaryFooterField"), text);
        } else if (cap(u"Тип итогов")) {
            if (!writeEnum(p, QStringLiteral("SummaryFooterType"), summaryEnum(), text))
                return makeError(kInvalidValue);
        } else if (cap(u"Формат итогов")) {
            writeText(p, QStringLiteral("SummaryFooterFormat"), text);
        } else if (cap(u"Группа итогов")) {
            writeText(p, QStringLiteral("SummaryGroupName"), text);
        } else if ((cap(u"С уровня") || cap(u"До уровня")) && is(target, {"TdxEQColumn"})) {
            if (Status st = levels(); !st)
                return st.error();
        }
        return w;
    }

    // For a form, the caption goes into the form's own properties; the other rows change the copy
    // of sc's properties in controllerProperties.
    if (form) {
        if (cap(u"Надпись")) {
            writeText(p, QStringLiteral("Caption"), text);
            return w;
        }
        // Without sc, only the caption can change. Any other row returns the form's properties as
        // they are, with controllerProperties left unfilled.
        if (!sc)
            return w;
        w.controllerProperties = sc->properties();
        dfm::PropertyList &q = w.controllerProperties;
        bool changed = true;
        if (cap(u"Стиль редакторов"))
            changed = writeEnum(q, QStringLiteral("BorderStyle"), borderStyleEnum(), text);
        else if (cap(u"Стиль кнопок редакторов"))
            changed = writeEnum(q, QStringLiteral("ButtonStyle"), buttonStyleEnum(), text);
        else if (cap(u"Подсветка активных"))
            changed = writeBool(q, QStringLiteral("HotTrack"), text);
        else if (cap(u"Тень"))
            changed = writeBool(q, QStringLiteral("Shadow"), text);
        else
            changed = false;
        // Set only when a writer accepted the text and the result differs from sc's current list,
        // e.g. choosing the border style it already has leaves it false.
        w.controllerChanged = changed && q != sc->properties();
        return w;
    }

    // Panel and grid rows do not return here, and continue to the shared rows below. Their
    // captions differ from the shared ones, so at most one branch writes for a caption.
    if (is(target, {"TPanel"})) {
        if (cap(u"Внешняя рамка"))
            writeEnum(p, QStringLiteral("BevelOuter"), panelBevelEnum(true), text);
        else if (cap(u"Внутренняя рамка"))
            writeEnum(p, QStringLiteral("BevelInner"), panelBevelEnum(false), text);
        else if (cap(u"Ширина рамок") || cap(u"Между рамками")) {
            // Values go through store(), so 1 for "Ширина рамок" or 0 for "Между рамками" removes
            // the property.
            const auto n = integer(text);
            if (!n)
                return makeError(kIncorrectValue);
            if (cap(u"Ширина рамок"))
                store(p, QStringLiteral("BevelWidth"), Value::integer(*n), Value::integer(1));
            else
                store(p, QStringLiteral("BorderWidth"), Value::integer(*n), Value::integer(0));
        }
    }
    if (isGrid(target)) {
        if (cap(u"АвтоФильтр"))
            writeBool(p, QStringLiteral("Filter.Active"), text);
        else if (cap(u"Группировки"))
            writeBool(p, QStringLiteral("ShowGroupPanel"), text);
        else if (cap(u"Итоги"))
            writeBool(p, QStringLiteral("ShowSummaryFooter"), text);
        else if (cap(u"Показывать секции"))
            writeBool(p, QStringLiteral("ShowBands"), text);
        else if (cap(u"Кол-во строк заголовка") || cap(u"Строк в области просмотра")) {
            // Both counts must be non-negative and are stored even when they equal the default
            // shown in controlRows.
            const auto n = integer(text);
            if (!n || *n < 0)
                return makeError(kInvalidValue);
            p.set(cap(u"Кол-во строк заголовка") ? QStringLiteral("HeaderPanelRowCount")
                                                 : QStringLiteral("PreviewLines"),
                  Value::integer(*n));
        } else if (cap(u"Область просмотра")) {
            // Rebuilds OptionsView from its effective value: each edgoPreview, in any letter case,
            // is removed, then one is added when the text is kYes. The other elements keep their
            // order, and the set is always stored, even when it ends up empty.
            const Value *v = forms::effectiveProperty(target, u"OptionsView");
            QStringList set = v ? v->setElements() : QStringList();
            set.removeIf([](const QString &e) {
                return e.compare(QLatin1String("edgoPreview"), Qt::CaseInsensitive) == 0;
            });
            if (text == kYes)
                set << QStringLiteral("edgoPreview");
            p.set(QStringLiteral("OptionsView"), Value::set(set));
        } else if (cap(u"Поле области просмотра")) {
            writeText(p, QStringLiteral("PreviewFieldName"), text);
        }
    }
    // The rows every control may have.
    if (cap(u"Надпись") && is(target, {"TLabel", "TPanel", "TGroupBox"}))
        writeText(p, QStringLiteral("Caption"), text);
    else if (cap(u"Выравнивание"))
        writeEnum(p, QStringLiteral("Align"), alignEnum(), text);
    else if (cap(u"Фигура") && is(target, {"TBevel"}))
        writeEnum(p, QStringLiteral("Shape"), shapeEnum(), text);
    else if (cap(u"Плоский") && is(target, {"TPicButton"})) {
        // The button is flat when built, so flat or not is always stored.
        if (text == kYes || text == kNo)
            p.set(QStringLiteral("Flat"), Value::boolean(text == kYes));
    } else if (cap(u"Растягивать"))
        writeBool(p, QStringLiteral("Stretch"), text);
    else if ((cap(u"Поле БД") || cap(u"Поле  БД")) && cls && cls->dataAware)
        writeText(p, QStringLiteral("DataField"), text);
    else if ((cap(u"С уровня") || cap(u"До уровня")) && is(target, {"TEQRefCombo"})) {
        // levels() parses the text before it stores anything, so an error here leaves nothing
        // half-written.
        if (Status st = levels(); !st)
            return st.error();
    }
    return w;
}

// extendedGroupOf returns the first group that lists a name, so the order of the groups matters
// only if a name is listed twice.
const QList<std::pair<QString, QStringList>> &extendedGroups()
{
    static const QList<std::pair<QString, QStringList>> k {
        {QStringLiteral("[Appearance]"),
         names({"Color",
                "Caption",
                "Cursor",
                "Alignment",
                "ParentColor",
                "Transparent",
                "WordWrap",
                "Flat",
                "Glyph",
                "Ctl3d"})},
        {QStringLiteral("[Behavior]"),
         names({"OnEditButtonClick",
                "OnEnter",
                "OnExit",
                "TabOrder",
                "TabStop",
                "DragCursor",
                "DragMode",
                "Cancel",
                "Default",
                "Enabled",
                "Visible",
                "GroupIndex",
                "ImeMode",
                "ImeName"})},
        {QStringLiteral("[List]"), names({"IntegralHeight", "ItemHeight", "Items", "MultiSelect"})},
        {QStringLiteral("[Font]"), names({"Font", "ParentFont"})},
        {QStringLiteral("[Misc]"),
         names({"Name", "PopupMenu", "HelpContext", "Tag", "FocusControl"})},
        {QStringLiteral("[Hint]"), names({"ParentShowHint", "ShowHint", "Hint"})},
        {QStringLiteral("[Position]"),
         names({"Height", "Top", "Left", "Width", "Autosize", "Align"})},
        {QStringLiteral("[Data]"), names({"DataSource", "DataSet", "DataField"})},
        {QStringLiteral("[Keyboard]"), names({"OnKeyDown", "OnKeyPress", "OnKeyUp"})},
        {QStringLiteral("[Mouse]"),
         names({"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"})},
        {QStringLiteral("[DragDrop]"),
         names({"OnDragDrop", "OnDragOver", "OnEndDrag", "OnStartDrag"})},
    };
    return k;
}

QString extendedGroupOf(const QString &property)
{
    // A dotted name also matches through its first part, e.g. Font.Name falls into [Font].
    // Matching ignores case, and names found in no group go to [Other].
    const QString base = property.section(QLatin1Char('.'), 0, 0);
    for (const auto &[group, properties] : extendedGroups()) {
        for (const QString &p : properties) {
            if (p.compare(property, Qt::CaseInsensitive) == 0
                || p.compare(base, Qt::CaseInsensitive) == 0)
                return group;
        }
    }
    return QStringLiteral("[Other]");
}

// Returns nullopt for any value type not handled below, so the caller can show propertyOpaqueText
// for it instead.
std::optional<QString> propertyValueText(const dfm::Value &v)
{
    using T = dfm::ValueType;
    if (v.isInteger())
        return QString::number(*v.toInteger());
    if (v.isString() || v.isIdent())
        return v.toString().isEmpty() && v.isIdent() ? v.identifier()
               : v.isIdent()                         ? v.identifier()
                                                     : v.toString();
    if (v.isBoolean())
        return v.identifier();
    if (v.type() == T::Set)
        return QStringLiteral("[%1]").arg(v.setElements().join(QStringLiteral(", ")));
    if (v.isFloat()) {
        const auto d = v.toDouble();
        return d ? QString::number(*d, 'g', 15) : QString();
    }
    return std::nullopt;
}

// These texts only describe the value's size and are never parsed back.
QString propertyOpaqueText(const dfm::Value &v)
{
    using T = dfm::ValueType;
    switch (v.type()) {
    case T::Binary:
        return QStringLiteral("(%1 байт)").arg(v.bytes().size());
    case T::List:
        return QStringLiteral("(строк: %1)").arg(v.listItems().size());
    case T::Collection:
        return QStringLiteral("(элементов: %1)").arg(v.collectionItems().size());
    default:
        return v.identifier();
    }
}

// The new value takes the old value's type. Text that does not fit that type, or any type not
// handled below, gives nullopt, and the caller keeps the old value.
std::optional<dfm::Value> parsePropertyValue(const dfm::Value &old, const QString &text)
{
    using T = dfm::ValueType;
    if (old.isInteger()) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        return ok ? std::optional(dfm::Value::integer(n)) : std::nullopt;
    }
    if (old.isString())
        return dfm::Value::string(text);
    if (old.isIdent()) {
        const QString t = text.trimmed();
        // The text must start with a letter or underscore and may contain dots, e.g. alTop or
        // Font.Style pass and 12abc does not.
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
        return ident.match(t).hasMatch() ? std::optional(dfm::Value::ident(t)) : std::nullopt;
    }
    if (old.isBoolean()) {
        // Only True or False in any letter case are accepted, after trimming.
        if (text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return dfm::Value::boolean(true);
        if (text.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return dfm::Value::boolean(false);
        return std::nullopt;
    }
    if (old.type() == T::Set) {
        QString t = text.trimmed();
        if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
            return std::nullopt;
        QStringList items;
        // Brackets are required. The inside is split on commas and each element trimmed, with
        // empty pieces dropped, e.g. "[a,,b]" gives a and b, and "[]" gives an empty set.
        for (const QString &s : t.mid(1, t.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            items << s.trimmed();
        return dfm::Value::set(items);
    }
    if (old.isFloat()) {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Single and date values keep their own type; any other float becomes a plain number.
        if (old.type() == T::Single)
            return dfm::Value::single(float(d));
        if (old.type() == T::Date)
            return dfm::Value::date(d);
        return dfm::Value::number(d);
    }
    return std::nullopt;
}

} // namespace formdesign
