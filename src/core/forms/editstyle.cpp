/*
 * Turns an edit style controller's stored properties into an EditStyle, and that style into a Qt
 * style sheet; it also builds the recent-items list of history editors. editStyleFrom only reads
 * properties and editStyleSheet only reads the EditStyle, so they run in that order without
 * sharing state.
 */
#include "core/forms/editstyle.h"

#include <algorithm>

namespace forms {

EditStyle editStyleFrom(const dfm::PropertyList &properties, const QColor &borderColor)
{
    EditStyle s;
    auto ident = [&](QStringView name) { return properties.identifier(name); };
    static const std::pair<const char *, EditStyle::Border> borders[]
        = {{"xbsNone", EditStyle::Border::None},
           {"xbsSingle", EditStyle::Border::Single},
           {"xbsThick", EditStyle::Border::Thick},
           {"xbsFlat", EditStyle::Border::Flat},
           {"xbs3D", EditStyle::Border::ThreeD}};
    const QString border = ident(u"BorderStyle");
    // Names match in any case; an unknown or missing BorderStyle keeps the default Single border,
    // just as an unknown ButtonStyle below keeps Default.
    for (const auto &[name, value] : borders) {
        if (border.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            s.border = value;
    }
    static const std::pair<const char *, EditStyle::Buttons> buttons[]
        = {{"btsDefault", EditStyle::Buttons::Default},
           {"bts3D", EditStyle::Buttons::ThreeD},
           {"btsFlat", EditStyle::Buttons::Flat},
           {"btsSimple", EditStyle::Buttons::Simple},
           {"btsHotFlat", EditStyle::Buttons::HotFlat}};
    const QString button = ident(u"ButtonStyle");
    for (const auto &[name, value] : buttons) {
        if (button.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            s.buttons = value;
    }
    s.borderColor = borderColor;
    const dfm::Value *hot = properties.value(u"HotTrack");
    // A missing property, or one that does not read as a Boolean, counts as false.
    s.hotTrack = hot && hot->toBool().value_or(false);
    const dfm::Value *shadow = properties.value(u"Shadow");
    s.shadow = shadow && shadow->toBool().value_or(false);
    return s;
}

QString editStyleSheet(const EditStyle &style,
                       const QString &widgetClass,
                       const QColor &base,
                       const QColor &highlight)
{
    // Without a valid border colour every border uses a fixed grey, e.g. Thick gives "2px solid
    // #646464".
    const QString frame
        = style.borderColor.isValid() ? style.borderColor.name() : QStringLiteral("#646464");
    QString border;
    switch (style.border) {
    case EditStyle::Border::None:
        border = QStringLiteral("none");
        break;
    case EditStyle::Border::Single:
    // Flat draws the same one-pixel line as Single.
    case EditStyle::Border::Flat:
        border = QStringLiteral("1px solid ") + frame;
        break;
    case EditStyle::Border::Thick:
        border = QStringLiteral("2px solid ") + frame;
        break;
    case EditStyle::Border::ThreeD:
        border = QStringLiteral("2px inset ") + frame;
        break;
    }
    QString css
        = QStringLiteral("%1 { border: %2; background-color: %3; }")
              .arg(widgetClass, border, base.isValid() ? base.name() : QStringLiteral("white"));
    if (style.hotTrack && highlight.isValid())
        css += QStringLiteral(" %1:hover, %1:focus { border-color: %2; }")
                   .arg(widgetClass, highlight.name());
    QString button;
    switch (style.buttons) {
    // Default leaves button empty, so no button rule is added below.
    case EditStyle::Buttons::Default:
        break;
    case EditStyle::Buttons::ThreeD:
        button = QStringLiteral("2px outset ") + frame;
        break;
    case EditStyle::Buttons::Flat:
    case EditStyle::Buttons::Simple:
        button = QStringLiteral("1px solid ") + frame;
        break;
    case EditStyle::Buttons::HotFlat:
        button = QStringLiteral("none");
        break;
    }
    if (!button.isEmpty()) {
        // Only combo boxes, classes ending in "SpinBox", QDateTimeEdit and QToolButton get a
        // button rule. A tool button is itself the button, so its whole sheet is replaced,
        // dropping the background and hover rules.
        if (widgetClass == QLatin1String("QComboBox"))
            css += QStringLiteral(" QComboBox::drop-down { border-left: %1; }").arg(button);
        else if (widgetClass.endsWith(QLatin1String("SpinBox"))
                 || widgetClass == QLatin1String("QDateTimeEdit"))
            css += QStringLiteral(" %1::up-button, %1::down-button { border: %2; }")
                       .arg(widgetClass, button);
        else if (widgetClass == QLatin1String("QToolButton"))
            css = QStringLiteral("QToolButton { border: %1; }").arg(button);
    }
    return css;
}

QStringList mruInsert(const QStringList &items, const QString &text, int max)
{
    if (text.isEmpty())
        return items;
    QStringList out {text};
    for (const QString &item : items) {
        // The limit is checked before each item, and max below 1 counts as 1. Example: items a, b,
        // c with text "b" and max 2 give b, a.
        if (out.size() >= std::max(1, max))
            break;
        // Only copies of text are dropped; other duplicates in items stay.
        if (item != text)
            out << item;
    }
    return out;
}

} // namespace forms
