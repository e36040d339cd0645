/*
 * Converts text between QString and the single-byte cp1251 and cp1252view encodings, one QChar per
 * byte. ASCII maps to itself, cp1251's top 64 bytes are computed from an offset, and the other
 * high bytes come from lookup tables that toByte searches linearly for the reverse direction.
 * decode, encode and canEncode are all built on toChar and toByte.
 */
#include "core/codec/cp1251.h"

#include <array>

namespace {

// Upper half (0x80..0xFF) of Windows-1251; 0x98 is unassigned and kept as U+0098.
constexpr std::array<char16_t, 64> kHigh1251
    = {0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
       0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
       0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
       0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
       0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// 0x80..0x9F of Windows-1252; the unassigned bytes pass through as C1 controls.
constexpr std::array<char16_t, 32> kHigh1252
    = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0xC0..0xFF are the 64 consecutive code points from U+0410; for example, 0xC5 gives 0x0410
// + 5 = U+0415. Bytes 0x80..0xBF index the table; for example, 0x98 is entry 24. The caller must
// pass a byte of at least 0x80.
char16_t high1251(unsigned char b)
{
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return kHigh1251[static_cast<size_t>(b - 0x80)];
}

} // namespace

namespace cp1251 {

QChar toChar(unsigned char byte)
{
    if (byte < 0x80)
        return QChar(static_cast<char16_t>(byte));
    return QChar(high1251(byte));
}

int toByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return u;
    // Inverse of the offset rule, e.g. U+0415 gives 0xC0 + 5 = 0xC5. Only characters outside this
    // range reach the table search.
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    for (size_t i = 0; i < kHigh1251.size(); ++i) {
        if (kHigh1251[i] == u)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

QString decode(const QByteArray &bytes)
{
    QString out;
    // The output is as long as the input, since every byte yields exactly one QChar.
    out.resize(bytes.size());
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = toChar(static_cast<unsigned char>(bytes[i]));
    return out;
}

QByteArray encode(const QString &text)
{
    QByteArray out;
    // Sized for one byte per QChar. A surrogate pair consumes two QChars for one byte, so the
    // result is truncated to the bytes written. For example, "a" followed by a pair gives the two
    // bytes "a?", because the low half finds no byte.
    out.resize(text.size());
    char *dst = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is one character: one '?'.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        const int b = toByte(text[i]);
        dst[n++] = static_cast<char>(b < 0 ? '?' : b);
    }
    out.truncate(n);
    return out;
}

bool canEncode(const QString &text)
{
    // Tests single QChars, so each half of a surrogate pair is looked up on its own and rejected.
    for (QChar ch : text) {
        if (toByte(ch) < 0)
            return false;
    }
    return true;
}

} // namespace cp1251

namespace cp1252view {

QChar toChar(unsigned char byte)
{
    // Only 0x80..0x9F come from the table. Every other byte is its own code point, e.g. 0xE9 gives
    // U+00E9.
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHigh1252[static_cast<size_t>(byte - 0x80)]);
    return QChar(static_cast<char16_t>(byte));
}

int toByte(QChar ch)
{
    const char16_t u = ch.unicode();
    // Reverses the identity ranges; the 32 table entries cover the rest.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (size_t i = 0; i < kHigh1252.size(); ++i) {
        if (kHigh1252[i] == u)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace cp1252view
