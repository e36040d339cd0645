#pragma once

#include "core/dfm/value.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

/// How the values that forms store for their controls' visual properties
/// (colours, alignment, anchors, fonts, edit masks, pictures) read and
/// write. Windowless: the widgets apply what these functions decide.
namespace forms {

/// @name Colours
/// A stored colour is an integer 0x00BBGGRR, a system colour (high byte
/// 0xFF, or 0x80 in older forms, over a system colour index), clNone or
/// clDefault; named colours are stored as identifiers ("clBtnFace").
///@{
using FormColor = quint32;
inline constexpr FormColor kColorNone = 0x1FFFFFFF;
inline constexpr FormColor kColorDefault = 0x20000000;

/// System colour indexes of the colours the forms use by name.
enum class SystemColor : int {
    ScrollBar = 0,
    Background = 1,
    ActiveCaption = 2,
    InactiveCaption = 3,
    Menu = 4,
    Window = 5,
    WindowFrame = 6,
    MenuText = 7,
    WindowText = 8,
    CaptionText = 9,
    ActiveBorder = 10,
    InactiveBorder = 11,
    AppWorkSpace = 12,
    Highlight = 13,
    HighlightText = 14,
    BtnFace = 15,
    BtnShadow = 16,
    GrayText = 17,
    BtnText = 18,
    InactiveCaptionText = 19,
    BtnHighlight = 20,
    DkShadow3D = 21,
    Light3D = 22,
    InfoText = 23,
    InfoBk = 24,
    HotLight = 26,
    GradientActiveCaption = 27,
    GradientInactiveCaption = 28,
    MenuHighlight = 29,
    MenuBar = 30,
};

/// The stored colour of a system colour.
constexpr FormColor systemColor(SystemColor c)
{
    return 0xFF000000u | static_cast<quint32>(c);
}
/// True for a system colour (either high byte).
bool isSystemColor(FormColor color);
/// The index of a system colour.
int systemColorIndex(FormColor color);
/// The RGB of a plain colour.
QRgb colorRgb(FormColor color);
/// The plain colour of an RGB value.
FormColor formColorOf(QRgb rgb);
/// The classic value of a system colour, for a platform that has none.
QRgb systemColorFallback(int index);
/// A colour as stored (an identifier "clRed", "clBtnFace", or an integer);
/// nothing for an unknown name or another kind of value.
std::optional<FormColor> colorFromValue(const dfm::Value &value);
/// The stored value of a colour: its name when it has one, else the integer.
dfm::Value colorToValue(FormColor color);
///@}

/// A caption as shown: a single "&" marks the next character as the
/// accelerator and is not shown, "&&" shows one "&".
QString captionText(const QString &caption);

/// @name Placement
///@{
/// How a control is aligned in its parent (`Align`).
enum class Align { None, Top, Bottom, Left, Right, Client, Custom };
Align alignFromIdent(QStringView ident);

/// The sides a control keeps its distance to when its parent is resized (`Anchors`).
enum Anchor : int { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
/// Anchors of a stored set; left and top when the set is absent.
int anchorsFromValue(const dfm::Value *value);

/// The horizontal text alignment of `Alignment` (taLeftJustify, taRightJustify, taCenter).
Qt::Alignment alignmentFromIdent(QStringView ident, Qt::Alignment fallback = Qt::AlignLeft);
/// The vertical text alignment of a label's `Layout` (tlTop, tlCenter, tlBottom).
Qt::Alignment layoutFromIdent(QStringView ident);

/// One control as the aligner sees it.
struct LayoutItem
{
    QRect rect;
    Align align = Align::None;
    bool visible = true;
};

/// Places aligned controls inside a parent's client rectangle as the forms
/// expect: first the top-aligned ones (in the order of their tops), then the
/// bottom-aligned ones (lowest first), the left-aligned (leftmost first), the
/// right-aligned (rightmost first), and last the client-aligned, each taking
/// its strip off the space that remains. Hidden items and items without
/// alignment keep their rectangles.
void alignItems(const QRect &client, QList<LayoutItem> &items);

/// The rectangle of an unaligned control whose parent's client size changed
/// from `designedParent` (the size its rectangle was designed for) to
/// `parent`: a side anchored on both ends stretches, one anchored at the
/// right or bottom only moves with that edge, and one anchored at neither
/// keeps its centre at the same proportion.
QRect anchoredRect(const QRect &designed, int anchors, QSize designedParent, QSize parent);
///@}

/// @name Fonts
///@{
/// The font properties a control stores ("Font.Name", "Font.Height", ...);
/// each is set only where stored.
struct FontDesc
{
    std::optional<QString> name;
    std::optional<qint64> height; ///< negative: character height in pixels
    std::optional<qint64> size; ///< points
    std::optional<QStringList> style; ///< fsBold, fsItalic, fsUnderline, fsStrikeOut
    std::optional<FormColor> color;

    bool isEmpty() const { return !name && !height && !size && !style && !color; }
};
/// The font properties under a prefix ("Font." or "Style.Font.").
FontDesc fontDescFrom(const dfm::PropertyList &properties, QStringView prefix = u"Font.");
/// The families a stored font name is drawn with, best first: the classic
/// Windows fonts the forms name ("MS Sans Serif", "Arial", "Tahoma", "Times
/// New Roman", "Courier New", ...) map to the installed fonts of the same
/// metrics (Liberation Sans, Serif and Mono), followed by the stored name;
/// any other name stands alone.
QStringList screenFontFamilies(const QString &storedName);
///@}

/// @name Edit masks
///@{
/// An edit mask of a masked editor in the terms of a masked line edit.
struct EditMaskParts
{
    QString inputMask; ///< with the blank character after ";"
    bool saveLiterals = true; ///< whether the value keeps the mask's literal characters
    QChar blank = QLatin1Char('_'); ///< shown in positions not typed yet
    /// Per position of the displayed text: whether it is a literal character.
    QList<bool> literals;

    /// The value of a displayed text: the text without blanks, and without
    /// the literal characters when the mask does not keep them.
    QString valueOf(const QString &displayed) const;
};
/// Converts an edit mask ("!99/99/0000;1;_": mask, keep literals, blank);
/// an empty mask gives an empty input mask.
EditMaskParts convertEditMask(const QString &editMask);
///@}

/// @name Date and time editors
///@{
/// The format a date editor shows: "dd.MM.yyyy", as the journal client
/// does, whatever the locale.
QString dateEditFormat();
/// The format a time editor shows for its `TimeEditFormat`: "HH:mm" for
/// tfHourMin, "HH" for tfHour, else "HH:mm:ss".
QString timeEditFormat(QStringView timeEditFormatIdent);
///@}

/// @name Pictures
///@{
/// The image of a stored picture (`Picture.Data`: the graphic's class name
/// as a short string, then its data; a bitmap's data begins with its size).
/// A null image for data that holds no readable picture.
QImage pictureFromData(const QByteArray &data);
/// The image of a stored button glyph (`Glyph.Data`: a size, then a bitmap
/// file), the first of `glyphCount` images side by side, with the colour of
/// its bottom-left pixel made transparent.
QImage glyphFromData(const QByteArray &data, int glyphCount = 1);
/// The stored picture (`Picture.Data`) of a bitmap of `image`: the class
/// name "TBitmap", the bitmap's size, then the bitmap file. Empty for a
/// null image.
QByteArray pictureDataFromImage(const QImage &image);
/// The stored glyph (`Glyph.Data`) of a bitmap of `image`: its size, then
/// the bitmap file, without an alpha channel (transparent parts take the
/// key colour fuchsia; the button draws the colour of the bottom-left
/// pixel transparent).
/// Empty for a null image.
QByteArray glyphDataFromImage(const QImage &image);
/// The image of a picture held by a record field (an image file's bytes).
QImage pictureFromBlob(const QByteArray &bytes);
/// The bytes a picture field holds for an image (a bitmap file).
QByteArray blobFromPicture(const QImage &image);
/// Where the picture dialog's preview draws a picture of `picture` size in a
/// box of `box` size: nothing for an empty picture; one that fits is drawn
/// at its own size, centred (the offsets are the differences halved,
/// rounded toward zero); a larger one is scaled to the box keeping its
/// proportions, anchored at the top-left corner: to the box width when it
/// is wider than tall, otherwise to the box height.
QRect picturePreviewRect(QSize picture, QSize box);
///@}

} // namespace forms
