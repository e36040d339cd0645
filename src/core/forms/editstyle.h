#pragma once

#include "core/dfm/value.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace forms {

/// The look of the editors that name an edit style controller
/// (`TdxEditStyleController`): `BorderStyle` (xbsNone, xbsSingle, xbsThick,
/// xbsFlat, xbs3D), `BorderColor`, `ButtonStyle` (btsDefault, bts3D,
/// btsFlat, btsSimple, btsHotFlat), `HotTrack` and `Shadow`.
struct EditStyle
{
    enum class Border { None, Single, Thick, Flat, ThreeD };
    enum class Buttons { Default, ThreeD, Flat, Simple, HotFlat };
    Border border = Border::Single;
    QColor borderColor; ///< invalid: the frame colour of the platform
    Buttons buttons = Buttons::Default;
    bool hotTrack = false;
    bool shadow = false;
};

/// The style stored in a controller's properties; `borderColor` is the
/// stored `BorderColor` already resolved to a colour (invalid when none).
EditStyle editStyleFrom(const dfm::PropertyList &properties, const QColor &borderColor);

/// The widget style sheet that draws an editor of a Qt class ("QLineEdit",
/// "QComboBox", "QAbstractSpinBox", "QPlainTextEdit"...) in the style:
/// its border, the border of its buttons, the border colour while the mouse
/// is over it (hot tracking) and its background colour (`base`, so the
/// editor keeps the colour it was given).
QString editStyleSheet(const EditStyle &style,
                       const QString &widgetClass,
                       const QColor &base,
                       const QColor &highlight);

/// The most-recently-used list of an input history editor: `text` first,
/// then the earlier items without it (compared exactly), at most `max`
/// items (`max` below 1 keeps only the new text). An empty text changes nothing.
QStringList mruInsert(const QStringList &items, const QString &text, int max);

} // namespace forms
