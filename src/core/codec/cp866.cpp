/*
 * Converts text between QString and cp866 bytes, one QChar per byte. ASCII passes through, the
 * Cyrillic letters sit in two offset ranges, and the 0xB0..0xDF block and the last sixteen bytes
 * come from tables that are searched linearly when encoding. toAnsi carries decoded cp866 text
 * over to the characters cp1251 can hold.
 */
#include "core/codec/cp866.h"

#include "core/codec/cp1251.h"

#include <array>

namespace {

// 0xB0..0xDF: block and box-drawing signs.
constexpr std::array<char16_t, 48> kBox866 = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};

// 0xF0..0xFF.
constexpr std::array<char16_t, 16> kTail866 = {0x0401,
                                               0x0451,
                                               0x0404,
                                               0x0454,
                                               0x0407,
                                               0x0457,
                                               0x040E,
                                               0x045E,
                                               0x00B0,
                                               0x2219,
                                               0x00B7,
                                               0x221A,
                                               0x2116,
                                               0x00A4,
                                               0x25A0,
                                               0x00A0};

// Splits the high half into four ranges. For example, 0x85 gives U+0415, 0xB3 gives box entry 3,
// 0xE5 gives U+0445, and 0xF1 gives tail entry 1.
char16_t toUnicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b < 0xB0) // А..Я, а..п
        return static_cast<char16_t>(0x0410 + (b - 0x80));
    if (b < 0xE0)
        return kBox866[static_cast<size_t>(b - 0xB0)];
    if (b < 0xF0) // р..я
        return static_cast<char16_t>(0x0440 + (b - 0xE0));
    return kTail866[static_cast<size_t>(b - 0xF0)];
}

int toByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return u;
    // Inverse of the two letter ranges, e.g. U+0415 gives 0x85 and U+0445 gives 0xE5. Other
    // characters fall through to the table searches, and a result of -1 makes encode write '?'.
    if (u >= 0x0410 && u <= 0x043F)
        return 0x80 + (u - 0x0410);
    if (u >= 0x0440 && u <= 0x044F)
        return 0xE0 + (u - 0x0440);
    for (size_t i = 0; i < kBox866.size(); ++i) {
        if (kBox866[i] == u)
            return static_cast<int>(0xB0 + i);
    }
    for (size_t i = 0; i < kTail866.size(); ++i) {
        if (kTail866[i] == u)
            return static_cast<int>(0xF0 + i);
    }
    return -1;
}

} // namespace

namespace cp866 {

QString decode(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    // Only reserves space, since a surrogate pair yields one byte for two QChars. The pair's low
    // half is then looked up, finds no byte, and appends '?'.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int b = toByte(text[i]);
        out.append(static_cast<char>(b < 0 ? '?' : b));
    }
    return out;
}

bool canEncode(const QString &text)
{
    // Tests single QChars, so any surrogate half makes the result false.
    for (const QChar ch : text) {
        if (toByte(ch) < 0)
            return false;
    }
    return true;
}

QString toAnsi(const QByteArray &bytes)
{
    // Decodes cp866, encodes to cp1251 with '?' for every character cp1251 lacks, and decodes
    // again. The result therefore holds only characters that survive a cp1251 round trip.
    return cp1251::decode(cp1251::encode(decode(bytes)));
}

} // namespace cp866
