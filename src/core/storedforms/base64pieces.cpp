#include "core/storedforms/base64pieces.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The two characters of every 12-bit value: one lookup gives half a group.
constexpr std::array<char, 8192> makePairs()
{
    std::array<char, 8192> t {};
    for (int v = 0; v < 4096; ++v) {
        t[2 * v] = kAlphabet[v >> 6];
        t[2 * v + 1] = kAlphabet[v & 63];
    }
    return t;
}

constexpr std::array<char, 8192> kPairs = makePairs();

/// The four characters of group g (the three bytes from 3g on; the last
/// group of a size that is not a multiple of three is padded).
void encodeGroup(const unsigned char *data, qsizetype size, qsizetype g, char *out)
{
    const qsizetype at = 3 * g;
    const qsizetype n = qMin<qsizetype>(3, size - at);
    const quint32 v = (quint32(data[at]) << 16) | (n > 1 ? quint32(data[at + 1]) << 8 : 0u)
                      | (n > 2 ? quint32(data[at + 2]) : 0u);
    std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[2 * (v & 0xfff)], 2);
    if (n < 3)
        out[3] = '=';
    if (n < 2)
        out[2] = '=';
}

} // namespace

void encodeBase64Range(QByteArrayView data, qsizetype from, qsizetype to, char *out)
{
    const auto *src = reinterpret_cast<const unsigned char *>(data.data());
    const qsizetype size = data.size();
    to = qMin(to, base64Length(size));
    if (from >= to)
        return;
    qsizetype g = from / 4;
    char group[4];
    // A range that starts inside a group takes the tail of that group.
    if (const qsizetype skip = from % 4; skip != 0) {
        encodeGroup(src, size, g, group);
        const qsizetype n = qMin<qsizetype>(4 - skip, to - from);
        std::memcpy(out, group + skip, static_cast<size_t>(n));
        out += n;
        from += n;
        ++g;
    }
    // Whole groups of three bytes, the bulk of the text.
    const qsizetype whole = qMin(to / 4, size / 3);
    for (; g < whole; ++g) {
        const unsigned char *p = src + 3 * g;
        const quint32 v = (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | quint32(p[2]);
        std::memcpy(out, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(out + 2, &kPairs[2 * (v & 0xfff)], 2);
        out += 4;
    }
    from = qMax(from, 4 * g);
    // The padded last group, or the head of a group the range ends inside.
    if (from < to) {
        encodeGroup(src, size, g, group);
        std::memcpy(out, group, static_cast<size_t>(to - from));
    }
}

QByteArray base64Text(QByteArrayView data)
{
    QByteArray text(base64Length(data.size()), Qt::Uninitialized);
    encodeBase64Range(data, 0, text.size(), text.data());
    return text;
}
