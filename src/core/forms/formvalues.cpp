/*
 * Converts the values that forms store for visual properties to and from what the widgets use.
 * Colours go through one name table that serves both reading (any row, case-insensitive) and
 * writing (the first row with that value). Identifiers map to Qt alignments and anchor flags. Edit
 * masks become a masked-line-edit mask plus a per-position literal map that valueOf later uses.
 * alignItems and anchoredRect only compute rectangles. Pictures are read and written as BMP files,
 * wrapped in a 4-byte little-endian size by withSize and unwrapped by afterSize, and picture data
 * is also led by a length-prefixed class name.
 */
#include "core/forms/formvalues.h"

#include "core/common/datetimetext.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

#include <algorithm>

namespace forms {

namespace {

// One row of the name table: value is a plain 0x00BBGGRR colour, a system colour built by sys, or
// one of the two special constants.
struct NamedColor
{
    const char *name;
    FormColor value;
};

// Keeps the table rows short; because systemColor is constexpr, kNamedColors can stay constexpr
// too.
constexpr FormColor sys(SystemColor c)
{
    return systemColor(c);
}

// Plain colours are 0x00BBGGRR.
constexpr NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    // Aliases read but never written (the names above come first).
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clNone", kColorNone},
    {"clDefault", kColorDefault},
    {"clScrollBar", sys(SystemColor::ScrollBar)},
    {"clBackground", sys(SystemColor::Background)},
    {"clActiveCaption", sys(SystemColor::ActiveCaption)},
    {"clInactiveCaption", sys(SystemColor::InactiveCaption)},
    {"clMenu", sys(SystemColor::Menu)},
    {"clWindow", sys(SystemColor::Window)},
    {"clWindowFrame", sys(SystemColor::WindowFrame)},
    {"clMenuText", sys(SystemColor::MenuText)},
    {"clWindowText", sys(SystemColor::WindowText)},
    {"clCaptionText", sys(SystemColor::CaptionText)},
    {"clActiveBorder", sys(SystemColor::ActiveBorder)},
    {"clInactiveBorder", sys(SystemColor::InactiveBorder)},
    {"clAppWorkSpace", sys(SystemColor::AppWorkSpace)},
    {"clHighlight", sys(SystemColor::Highlight)},
    {"clHighlightText", sys(SystemColor::HighlightText)},
    {"clBtnFace", sys(SystemColor::BtnFace)},
    {"clBtnShadow", sys(SystemColor::BtnShadow)},
    {"clGrayText", sys(SystemColor::GrayText)},
    {"clBtnText", sys(SystemColor::BtnText)},
    {"clInactiveCaptionText", sys(SystemColor::InactiveCaptionText)},
    {"clBtnHighlight", sys(SystemColor::BtnHighlight)},
    {"cl3DDkShadow", sys(SystemColor::DkShadow3D)},
    {"cl3DLight", sys(SystemColor::Light3D)},
    {"clInfoText", sys(SystemColor::InfoText)},
    {"clInfoBk", sys(SystemColor::InfoBk)},
    {"clHotLight", sys(SystemColor::HotLight)},
    {"clGradientActiveCaption", sys(SystemColor::GradientActiveCaption)},
    {"clGradientInactiveCaption", sys(SystemColor::GradientInactiveCaption)},
    {"clMenuHighlight", sys(SystemColor::MenuHighlight)},
    {"clMenuBar", sys(SystemColor::MenuBar)},
};

} // namespace

bool isSystemColor(FormColor color)
{
    // Only the high byte is tested, so kColorNone and kColorDefault, whose high bytes differ, are
    // not system colours.
    const quint32 high = color & 0xFF000000u;
    return high == 0xFF000000u || high == 0x80000000u;
}

int systemColorIndex(FormColor color)
{
    // Takes the low byte, so either high-byte form gives the same index: 0xFF00000F and 0x8000000F
    // both give 15.
    return static_cast<int>(color & 0xFFu);
}

QRgb colorRgb(FormColor color)
{
    // Red is the low byte of the stored value, so clRed 0x0000FF gives qRgb(255, 0, 0); the high
    // byte is ignored.
    return qRgb(static_cast<int>(color & 0xFF),
                static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

FormColor formColorOf(QRgb rgb)
{
    // Inverse of colorRgb: the alpha of rgb is dropped and the high byte stays zero, so the result
    // is a plain colour.
    return static_cast<FormColor>(qRed(rgb)) | (static_cast<FormColor>(qGreen(rgb)) << 8)
           | (static_cast<FormColor>(qBlue(rgb)) << 16);
}

QRgb systemColorFallback(int index)
{
    // The classic desktop scheme.
    static constexpr QRgb kClassic[] = {
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
    };
    // An index outside the table, such as one taken from a colour that is not a system colour,
    // gives black.
    if (index < 0 || index >= static_cast<int>(std::size(kClassic)))
        return qRgb(0, 0, 0);
    // The table entries carry no alpha; the opaque alpha byte is added here.
    return kClassic[index] | 0xFF000000u;
}

std::optional<FormColor> colorFromValue(const dfm::Value &value)
{
    if (value.isIdent()) {
        const QString name = value.identifier();
        // Every row is compared case-insensitively, aliases included, so both "CLRED" and
        // "clLtGray" read.
        for (const NamedColor &c : kNamedColors) {
            if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return c.value;
        }
        return std::nullopt;
    }
    // The integer is reinterpreted as unsigned, so a negative stored number keeps its bit pattern
    // and can read back as a system colour with high byte 0xFF.
    if (const auto i = value.toInteger())
        return static_cast<FormColor>(static_cast<quint32>(*i));
    return std::nullopt;
}

dfm::Value colorToValue(FormColor color)
{
    // The first match wins, so a value listed twice is written under its earlier name: 0xC0C0C0 as
    // clSilver, not clLtGray.
    for (const NamedColor &c : kNamedColors) {
        if (c.value == color)
            return dfm::Value::ident(QLatin1String(c.name));
    }
    // Cast to signed, so colours with the top bit set, such as system colours, are written as
    // negative integers, which colorFromValue reads back unchanged.
    return dfm::Value::integer(static_cast<qint32>(color));
}

QString captionText(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // "&&" appends the second "&" and skips past it; a lone "&", including a trailing one,
            // is dropped. Example: "&Save && Exit" gives "Save & Exit".
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

Align alignFromIdent(QStringView ident)
{
    static const std::pair<const char *, Align> kAligns[] = {
        {"alTop", Align::Top},
        {"alBottom", Align::Bottom},
        {"alLeft", Align::Left},
        {"alRight", Align::Right},
        {"alClient", Align::Client},
        {"alCustom", Align::Custom},
    };
    // Any identifier not in the list, alNone included, gives Align::None.
    for (const auto &[name, align] : kAligns) {
        if (ident.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return align;
    }
    return Align::None;
}

int anchorsFromValue(const dfm::Value *value)
{
    // Only a missing value or one that is not a set gets the left-and-top default; an empty set
    // yields 0 (no anchors), and unknown elements are ignored.
    if (!value || value->type() != dfm::ValueType::Set)
        return AnchorLeft | AnchorTop;
    int anchors = 0;
    for (const QString &e : value->setElements()) {
        if (e.compare(QLatin1String("akLeft"), Qt::CaseInsensitive) == 0)
            anchors |= AnchorLeft;
        else if (e.compare(QLatin1String("akTop"), Qt::CaseInsensitive) == 0)
            anchors |= AnchorTop;
        else if (e.compare(QLatin1String("akRight"), Qt::CaseInsensitive) == 0)
            anchors |= AnchorRight;
        else if (e.compare(QLatin1String("akBottom"), Qt::CaseInsensitive) == 0)
            anchors |= AnchorBottom;
    }
    return anchors;
}

Qt::Alignment alignmentFromIdent(QStringView ident, Qt::Alignment fallback)
{
    if (ident.compare(QLatin1String("taLeftJustify"), Qt::CaseInsensitive) == 0)
        return Qt::AlignLeft;
    if (ident.compare(QLatin1String("taRightJustify"), Qt::CaseInsensitive) == 0)
        return Qt::AlignRight;
    if (ident.compare(QLatin1String("taCenter"), Qt::CaseInsensitive) == 0)
        return Qt::AlignHCenter;
    // Any other identifier returns the caller's fallback; only horizontal flags come from the
    // three names.
    return fallback;
}

Qt::Alignment layoutFromIdent(QStringView ident)
{
    if (ident.compare(QLatin1String("tlCenter"), Qt::CaseInsensitive) == 0)
        return Qt::AlignVCenter;
    if (ident.compare(QLatin1String("tlBottom"), Qt::CaseInsensitive) == 0)
        return Qt::AlignBottom;
    // tlTop and any unknown identifier both give the top.
    return Qt::AlignTop;
}

void alignItems(const QRect &client, QList<LayoutItem> &items)
{
    // rest is the space not yet taken; each placed strip shrinks it, so the order of the place
    // calls below decides which side wins where strips meet.
    QRect rest = client;
    auto place = [&](Align align) {
        QList<int> order;
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].visible && items[i].align == align)
                order << i;
        }
        // Stable: items at the same place keep their creation order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const QRect &ra = items[a].rect;
            const QRect &rb = items[b].rect;
            switch (align) {
            case Align::Top:
                return ra.top() < rb.top();
            case Align::Bottom:
                // Bottom and right sort by far edge, descending, so the item nearest the parent's
                // bottom or right is placed first and sits outermost.
                return ra.top() + ra.height() > rb.top() + rb.height();
            case Align::Left:
                return ra.left() < rb.left();
            case Align::Right:
                return ra.left() + ra.width() > rb.left() + rb.width();
            default:
                return false;
            }
        });
        for (int i : std::as_const(order)) {
            QRect &r = items[i].rect;
            // Negative designed sizes count as zero. rest itself may go negative when strips
            // exceed the client, and the max(0, ...) in each rectangle absorbs that.
            const int w = std::max(0, r.width());
            const int h = std::max(0, r.height());
            switch (align) {
            case Align::Top:
                // Example: with client (0,0,200,100), a top item 20 high becomes (0,0,200,20) and
                // rest then starts at y=20.
                r = QRect(rest.left(), rest.top(), std::max(0, rest.width()), h);
                rest.setTop(rest.top() + h);
                break;
            case Align::Bottom:
                r = QRect(
                    rest.left(), rest.top() + rest.height() - h, std::max(0, rest.width()), h);
                // Continuing the example: a bottom item 10 high lands at y=90, and rest keeps y=20
                // with height 70, so left and right items get height 70.
                rest.setHeight(rest.height() - h);
                break;
            case Align::Left:
                r = QRect(rest.left(), rest.top(), w, std::max(0, rest.height()));
                rest.setLeft(rest.left() + w);
                break;
            case Align::Right:
                r = QRect(
                    rest.left() + rest.width() - w, rest.top(), w, std::max(0, rest.height()));
                rest.setWidth(rest.width() - w);
                break;
            // Every client-aligned item gets the same remainder and rest is not shrunk, so several
            // client items overlap.
            case Align::Client:
                r = QRect(rest.topLeft(),
                          QSize(std::max(0, rest.width()), std::max(0, rest.height())));
                break;
            default:
                break;
            }
        }
    };
    // Top and bottom come first, so their strips span the full width; left and right strips get
    // only the height left between them.
    place(Align::Top);
    place(Align::Bottom);
    place(Align::Left);
    place(Align::Right);
    place(Align::Client);
}

QRect anchoredRect(const QRect &designed, int anchors, QSize designedParent, QSize parent)
{
    // Solves one axis: near and far are that axis's two anchor flags, and delta is how much the
    // parent grew (negative when it shrank).
    auto axis = [](int pos, int size, bool near, bool far, int oldExtent, int newExtent) {
        const int delta = newExtent - oldExtent;
        if (near && far)
            return std::pair(pos, std::max(0, size + delta));
        if (far)
            return std::pair(pos + delta, size);
        if (!near && oldExtent > 0) {
            // Neither side: the centre keeps its proportion.
            const qint64 centre = 2 * qint64(pos) + size;
            // Works on doubled coordinates to keep the half pixel of the centre. Example: pos 10,
            // size 20, oldExtent 100, newExtent 200 give centre 40, moved 80 and position
            // (80-20)/2 = 30, so the centre moves from 20 to 40. The 64-bit product cannot
            // overflow.
            const qint64 moved = centre * newExtent / oldExtent;
            return std::pair(static_cast<int>((moved - size) / 2), size);
        }
        // Anchored at the near side only, or a designed extent of zero (which the division above
        // would hit): position and size stay unchanged.
        return std::pair(pos, size);
    };
    const auto [x, w] = axis(designed.left(),
                             designed.width(),
                             anchors & AnchorLeft,
                             anchors & AnchorRight,
                             designedParent.width(),
                             parent.width());
    const auto [y, h] = axis(designed.top(),
                             designed.height(),
                             anchors & AnchorTop,
                             anchors & AnchorBottom,
                             designedParent.height(),
                             parent.height());
    return QRect(x, y, w, h);
}

FontDesc fontDescFrom(const dfm::PropertyList &properties, QStringView prefix)
{
    FontDesc parsed;
    auto value = [&](const char *name) {
        // Keys are built by plain concatenation, so prefix must include its trailing dot: "Font."
        // + "Name".
        return properties.value(prefix.toString() + QLatin1String(name));
    };
    // Name is taken only from a string value; other kinds leave it unset.
    if (const dfm::Value *v = value("Name"); v && v->isString())
        parsed.name = v->toString();
    // toInteger can be empty for a non-integer value, so a stored but unreadable Height leaves the
    // field unset, like an absent one.
    if (const dfm::Value *v = value("Height"))
        parsed.height = v->toInteger();
    if (const dfm::Value *v = value("Size"))
        parsed.size = v->toInteger();
    if (const dfm::Value *v = value("Style"); v && v->type() == dfm::ValueType::Set)
        parsed.style = v->setElements();
    if (const dfm::Value *v = value("Color"))
        parsed.color = colorFromValue(*v);
    return parsed;
}

EditMaskParts convertEditMask(const QString &editMask)
{
    EditMaskParts parsed;
    if (editMask.isEmpty())
        return parsed;
    // The fields after the mask: ";" + keep-literals flag + ";" + blank
    // character, found from the end (an escaped ";" belongs to the mask).
    QString mask = editMask;
    QChar blank = QLatin1Char('_');
    auto unescapedSemicolon = [](const QString &s) {
        for (qsizetype i = s.size() - 1; i >= 0; --i) {
            if (s[i] == QLatin1Char(';') && (i == 0 || s[i - 1] != QLatin1Char('\\')))
                return i;
        }
        return qsizetype(-1);
    };
    // Example "!99/99/0000;1;_": the last unescaped ";" splits off "_", the one before it splits
    // off "1", leaving mask "!99/99/0000" with saveLiterals true and blank '_'.
    qsizetype cut = unescapedSemicolon(mask);
    if (cut >= 0) {
        const QString tail = mask.mid(cut + 1);
        QString head = mask.left(cut);
        const qsizetype cut2 = unescapedSemicolon(head);
        // With only one field after the mask, that field is the keep-literals flag and the blank
        // stays '_'; an empty blank field also keeps '_'.
        if (cut2 >= 0) {
            if (!tail.isEmpty())
                blank = tail[0];
            // Any flag other than exactly "0" keeps literals.
            parsed.saveLiterals = head.mid(cut2 + 1) != QLatin1String("0");
            mask = head.left(cut2);
        } else {
            parsed.saveLiterals = tail != QLatin1String("0");
            mask = head;
        }
    }
    // Characters that have a meaning in the target mask syntax; a literal that is one of them gets
    // a backslash so it shows as itself.
    static const QString kQtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><![]{}\\;");
    QString out;
    auto literal = [&](QChar c) {
        if (kQtSpecial.contains(c))
            out += QLatin1Char('\\');
        out += c;
        // literals grows only for displayed positions, so it lines up with the text valueOf
        // receives; case switches and dropped characters add nothing.
        parsed.literals << true;
    };
    auto input = [&](char c) {
        out += QLatin1Char(c);
        parsed.literals << false;
    };
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < mask.size())
                literal(mask[++i]);
            break;
        // '!' has no counterpart in the output and is dropped.
        case '!':
            break;
        case '<':
            // The pair "<>" becomes '!', which switches case conversion off in the Qt input-mask
            // syntax.
            if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '>':
            out += QLatin1Char('>');
            break;
        // Input classes are renamed to the output letters; for instance '0' becomes '9', which
        // requires a digit in the output syntax, and '9' becomes '0', which only permits one.
        case 'L':
            input('A');
            break;
        case 'l':
            input('a');
            break;
        case 'A':
            input('N');
            break;
        case 'a':
            input('n');
            break;
        case 'C':
            input('X');
            break;
        case 'c':
            input('x');
            break;
        case '0':
            input('9');
            break;
        case '9':
            input('0');
            break;
        case '#':
            input('#');
            break;
        // '_' shows as a literal space.
        case '_':
            literal(QLatin1Char(' '));
            break;
        default:
            literal(c);
            break;
        }
    }
    // The traced example gives "00/00/9999;_", with literals false, false, true, false, false,
    // true, then four falses.
    parsed.inputMask = out + QLatin1Char(';') + blank;
    parsed.blank = blank;
    return parsed;
}

QString EditMaskParts::valueOf(const QString &displayed) const
{
    // Without a literal map, the displayed text is the value.
    if (literals.isEmpty())
        return displayed;
    QString value;
    for (qsizetype i = 0; i < displayed.size(); ++i) {
        // Positions past the end of the literal map count as input positions.
        const bool isLiteral = i < literals.size() && literals[i];
        // Literals are kept only when saveLiterals is set; input positions are kept unless they
        // still show the blank. Example: "12/__/____" with saveLiterals false gives "12".
        if (isLiteral ? saveLiterals : displayed[i] != blank)
            value += displayed[i];
    }
    return value;
}

QStringList screenFontFamilies(const QString &storedName)
{
    static const std::pair<const char *, const char *> kMap[] = {
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Arial Cyr", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Tahoma", "Liberation Sans"},
        {"Small Fonts", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times New Roman Cyr", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier New Cyr", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"Lucida Console", "Liberation Mono"},
        {"Fixedsys", "Liberation Mono"},
        {"Terminal", "Liberation Mono"},
    };
    // The name is trimmed before matching, and the trimmed name follows the mapped family in the
    // list as a second choice.
    const QString name = storedName.trimmed();
    for (const auto &[classic, installed] : kMap) {
        if (name.compare(QLatin1String(classic), Qt::CaseInsensitive) == 0)
            return {QLatin1String(installed), name};
    }
    // A name with no mapping comes back alone, trimmed.
    return {name};
}

QString dateEditFormat()
{
    return datetimetext::shortDate();
}

QString timeEditFormat(QStringView ident)
{
    if (ident.compare(QLatin1String("tfHourMin"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("HH:mm");
    if (ident.compare(QLatin1String("tfHour"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("HH");
    // Any other identifier shows seconds as well.
    return QStringLiteral("HH:mm:ss");
}

QImage pictureFromBlob(const QByteArray &bytes)
{
    QImage image;
    // Empty bytes give a null image without a decode attempt; loadFromData detects the format from
    // the bytes, and a failed decode also leaves the image null.
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    return image;
}

QByteArray blobFromPicture(const QImage &image)
{
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Always written as BMP, whatever format the image came from.
    image.save(&buffer, "BMP");
    return bytes;
}

namespace {

/// The bytes after a leading 4-byte size that counts exactly the rest; the
/// bytes themselves when there is no such size.
QByteArray afterSize(const QByteArray &data)
{
    // Example: 10 bytes whose first four hold the little-endian number 6 lose those four; any
    // other leading number leaves the data whole, so unprefixed bitmap files pass through.
    if (data.size() >= 4) {
        const quint32 size = qFromLittleEndian<quint32>(data.constData());
        if (size == static_cast<quint32>(data.size() - 4))
            return data.mid(4);
    }
    return data;
}

} // namespace

namespace {

QByteArray withSize(const QByteArray &bytes)
{
    // The count excludes the four prefix bytes, which is exactly what afterSize checks.
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

} // namespace

QByteArray pictureDataFromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    // A length byte 7 followed by the seven characters of "TBitmap", the length-prefixed name that
    // pictureFromData skips.
    data.append(char(7)).append("TBitmap");
    return data + withSize(blobFromPicture(image));
}

QByteArray glyphDataFromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage flat = image;
    // Glyph data is written without alpha: an image with an alpha channel is flattened onto
    // fuchsia, and any other image is only converted to RGB32.
    if (image.hasAlphaChannel()) {
        // Drawn over fuchsia, the usual key colour of glyphs: a picture
        // transparent in its bottom-left corner stays transparent there.
        flat = QImage(image.size(), QImage::Format_RGB32);
        flat.fill(QColor(255, 0, 255));
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    } else if (image.format() != QImage::Format_RGB32) {
        flat = image.convertToFormat(QImage::Format_RGB32);
    }
    return withSize(blobFromPicture(flat));
}

QImage pictureFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return QImage();
    // The first byte is the class name's length, and the name is skipped whatever it is; with
    // "\x07TBitmap" reading starts at offset 8.
    const int nameLength = static_cast<quint8>(data[0]);
    // A length that runs past the end means the data holds no readable picture.
    if (1 + nameLength > data.size())
        return QImage();
    return pictureFromBlob(afterSize(data.mid(1 + nameLength)));
}

QImage glyphFromData(const QByteArray &data, int glyphCount)
{
    QImage image = pictureFromBlob(afterSize(data));
    if (image.isNull())
        return image;
    // Glyphs sit side by side and only the first is kept: 64 wide with glyphCount 4 keeps the left
    // 16 columns. A count larger than the width keeps the whole strip.
    if (glyphCount > 1 && image.width() >= glyphCount)
        image = image.copy(0, 0, image.width() / glyphCount, image.height());
    // ARGB32 lets each pixel be compared and set as a 32-bit QRgb and hold transparency.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The key is read after the conversion, so it carries opaque alpha and matches exactly the
    // pixels of that colour.
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    return image;
}

QRect picturePreviewRect(QSize picture, QSize box)
{
    // An empty or negative picture size gives a null rectangle.
    if (picture.width() <= 0 || picture.height() <= 0)
        return QRect();
    // A picture that fits is centred: 50x30 in a 100x100 box starts at (25,35).
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return QRect(
            QPoint((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2),
            picture);
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    // Scaling follows the longer side only: 400x200 in 100x100 gives 100x50, and a square picture
    // takes the height branch. The 64-bit products cannot overflow before the division.
    if (w > h)
        return QRect(0, 0, box.width(), static_cast<int>(h * box.width() / w));
    return QRect(0, 0, static_cast<int>(w * box.height() / h), box.height());
}

} // namespace forms
