/*
 * Implements the fixed-capacity big number: words sit in a 24-entry array with a count that is
 * trimmed of leading zero words after every change, so compare can decide on the counts first.
 * Add, sub and the shifts are the steps that mod's shift-and-subtract and mulMod's double-and-add
 * are built from, and both keep their values below the modulus between steps. Hex and Base64 texts
 * list the words most significant first, and decoding refuses more than kMaxWords words. Byte
 * buffers used on the way are wiped when they go.
 */
#include "core/sign/tvlpoint.h"

#include "core/common/log.h"
#include "core/common/secure.h"
#include "core/sign/ecparams.h"

#include <vector>

namespace {

std::size_t ix(int i)
{
    return static_cast<std::size_t>(i);
}

// Only upper-case digits count; 'a' gives -1, so fromHex refuses lower-case text.
int hexValue(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reverse lookup built at compile time: every entry starts at -1, then each of the 64 alphabet
// characters maps to its position, so any other character reads as -1.
struct Base64Table
{
    std::array<std::int8_t, 128> value {};
    constexpr Base64Table()
    {
        for (auto &v : value)
            v = -1;
        for (int i = 0; i < 64; ++i)
            value[static_cast<std::size_t>(ecparams::kBase64Alphabet[i])]
                = static_cast<std::int8_t>(i);
    }
};
constexpr Base64Table kBase64;
// 64 symbols plus the string's terminating null.
static_assert(sizeof(ecparams::kBase64Alphabet) == 65);

int base64Value(QChar ch)
{
    const char16_t u = ch.unicode();
    // Codes of 128 and above lie outside the table and are refused.
    return u < 128 ? kBase64.value[u] : -1;
}

} // namespace

// All four 16-bit pieces are stored before trim drops high zero words; 0x10000 gives words {0, 1}
// and count 2.
TvlPoint::TvlPoint(std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        m_w[ix(i)] = static_cast<std::uint16_t>(value >> (16 * i));
    m_count = 4;
    trim();
}

std::optional<TvlPoint> TvlPoint::fromWords(std::span<const std::uint16_t> words)
{
    TvlPoint p;
    int n = static_cast<int>(words.size());
    // High zero words are dropped before the capacity check, so a longer span whose extra words
    // are zero still fits.
    while (n > 0 && words[ix(n - 1)] == 0)
        --n;
    if (n > kCapacity)
        return std::nullopt;
    for (int i = 0; i < n; ++i)
        p.m_w[ix(i)] = words[ix(i)];
    p.m_count = n;
    return p;
}

namespace {

/// Wipes a byte buffer that held the digits of a number when it goes.
struct WipeBytes
{
    // Held by reference, so the destructor wipes whatever the vector holds at that moment,
    // including on the decoders' early returns.
    std::vector<std::uint8_t> &bytes;
    ~WipeBytes() { secure::wipe(bytes.data(), bytes.size()); }
};

} // namespace

void TvlPoint::wipe()
{
    // The whole array is wiped, not only the counted words.
    secure::wipe(m_w.data(), sizeof(m_w));
    m_count = 0;
}

void TvlPoint::trim()
{
    // Keeps the invariant that the top counted word is nonzero, which bitLength and compare rely
    // on.
    while (m_count > 0 && m_w[ix(m_count - 1)] == 0)
        --m_count;
}

int TvlPoint::bitLength() const
{
    if (m_count == 0)
        return 0;
    const unsigned top = m_w[ix(m_count - 1)];
    // The top word is nonzero after trim, so clz is defined; words {0x0000, 0x0005} give 16 + (32
    // − 29) = 19.
    return 16 * (m_count - 1) + (32 - __builtin_clz(top));
}

bool TvlPoint::bit(int i) const
{
    if (i < 0 || i >= 16 * m_count)
        return false;
    return (m_w[ix(i / 16)] >> (i % 16)) & 1u;
}

std::uint64_t TvlPoint::low64() const
{
    std::uint64_t v = 0;
    // Numbers past 64 bits are cut to their low four words.
    for (int i = 0; i < 4 && i < m_count; ++i)
        v |= std::uint64_t {m_w[ix(i)]} << (16 * i);
    return v;
}

int TvlPoint::compare(const TvlPoint &a, const TvlPoint &b)
{
    // With trimmed counts, more words always means a larger number.
    if (a.m_count != b.m_count)
        return a.m_count < b.m_count ? -1 : 1;
    for (int i = a.m_count - 1; i >= 0; --i) {
        if (a.m_w[ix(i)] != b.m_w[ix(i)])
            return a.m_w[ix(i)] < b.m_w[ix(i)] ? -1 : 1;
    }
    return 0;
}

bool TvlPoint::add(const TvlPoint &b)
{
    // word() gives 0 past the count, so the shorter operand reads as zero-padded; the sum is built
    // in r so this stays unchanged when it is refused.
    const int n = std::max(m_count, b.m_count);
    std::array<std::uint16_t, kCapacity> r {};
    std::uint32_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = std::uint32_t {word(i)} + b.word(i) + carry;
        r[ix(i)] = static_cast<std::uint16_t>(s);
        carry = s >> 16;
    }
    int count = n;
    // A carry out of the top word needs one word more; when n already equals kCapacity there is
    // none.
    if (carry) {
        if (n >= kCapacity)
            return false;
        r[ix(n)] = 1;
        count = n + 1;
    }
    m_w = r;
    m_count = count;
    trim();
    return true;
}

bool TvlPoint::sub(const TvlPoint &b)
{
    if (compare(*this, b) < 0)
        return false;
    // Since this ≥ b, no borrow is left after this's top word, and b.word() pads b with zeros;
    // 0x10000 − 1 turns word 0 into 0xFFFF with a borrow that clears word 1, leaving count 1.
    std::uint32_t borrow = 0;
    for (int i = 0; i < m_count; ++i) {
        const std::uint32_t d = std::uint32_t {m_w[ix(i)]} - b.word(i) - borrow;
        m_w[ix(i)] = static_cast<std::uint16_t>(d);
        // A word that went below zero wraps to a 32-bit value with bit 16 set; a non-negative
        // result is at most 0xFFFF.
        borrow = (d >> 16) & 1u;
    }
    trim();
    return true;
}

bool TvlPoint::shiftLeft(int bits)
{
    if (bits <= 0 || m_count == 0)
        return true;
    // Refused when the result would need more than 16·24 = 384 bits.
    if (bitLength() + bits > 16 * kCapacity)
        return false;
    const int words = bits / 16;
    const int rest = bits % 16;
    std::array<std::uint16_t, kCapacity> r {};
    // Each word moves up by whole words plus rest bits, its overflow going into the next word:
    // shifting {0x8001} by 20 gives words = 1, rest = 4, r[1] = 0x0010 and r[2] = 0x0008.
    for (int i = m_count - 1; i >= 0; --i) {
        const std::uint32_t v = std::uint32_t {m_w[ix(i)]} << rest;
        const int j = i + words;
        r[ix(j)] = static_cast<std::uint16_t>(r[ix(j)] | static_cast<std::uint16_t>(v));
        if (v >> 16)
            r[ix(j + 1)] = static_cast<std::uint16_t>(r[ix(j + 1)] | (v >> 16));
    }
    m_w = r;
    m_count = std::min(kCapacity, m_count + words + 1);
    trim();
    return true;
}

void TvlPoint::shiftRight(int bits)
{
    if (bits <= 0 || m_count == 0)
        return;
    const int words = bits / 16;
    const int rest = bits % 16;
    std::array<std::uint16_t, kCapacity> r {};
    // Each result word takes bits rest..rest+15 of the 32 bits formed by words i and i+1; when
    // words ≥ count the loop does nothing and the result is zero.
    for (int i = words; i < m_count; ++i) {
        std::uint32_t v = m_w[ix(i)];
        if (i + 1 < m_count)
            v |= std::uint32_t {m_w[ix(i + 1)]} << 16;
        r[ix(i - words)] = static_cast<std::uint16_t>(v >> rest);
    }
    m_w = r;
    m_count = std::max(0, m_count - words);
    trim();
}

bool TvlPoint::mulSmall(std::uint16_t m)
{
    // Below 20 words the single carry word always fits in the 24-word array.
    if (m_count >= 20) {
        qCWarning(lcJadmin, "ERROR: not enough room for multiplication");
        return false;
    }
    std::uint32_t carry = 0;
    for (int i = 0; i < m_count; ++i) {
        // p is at most 0xFFFF·0xFFFF + 0xFFFF, under 2^32, so the carry fits one word.
        const std::uint32_t p = std::uint32_t {m_w[ix(i)]} * m + carry;
        m_w[ix(i)] = static_cast<std::uint16_t>(p);
        carry = p >> 16;
    }
    if (carry) {
        m_w[ix(m_count)] = static_cast<std::uint16_t>(carry);
        ++m_count;
    }
    trim();
    return true;
}

void TvlPoint::mod(const TvlPoint &n)
{
    if (n.isZero() || compare(*this, n) < 0)
        return;
    // Lines n's top bit up with this one's: with 19 and 5 bits the shift is 14, and the loop tries
    // n·2^14 down to n·2^0.
    const int shift = bitLength() - n.bitLength();
    TvlPoint m = n;
    m.shiftLeft(shift); // fits: no longer than this
    for (int i = shift; i >= 0; --i) {
        // One subtraction per step is enough, since the previous step left this below twice m.
        if (compare(*this, m) >= 0)
            sub(m);
        m.shiftRight(1);
    }
}

TvlPoint TvlPoint::mulMod(const TvlPoint &a, const TvlPoint &b, const TvlPoint &n)
{
    // acc starts at zero; run holds b·2^i mod n while bit i of a is looked at.
    TvlPoint acc;
    TvlPoint run = b;
    run.mod(n);
    const int bits = a.bitLength();
    for (int i = 0; i < bits; ++i) {
        if (a.bit(i)) {
            acc.add(run);
            // acc and run are each below n, so a single subtraction brings their sum back under n.
            if (compare(acc, n) >= 0)
                acc.sub(n);
        }
        // No doubling is needed after the last bit.
        if (i + 1 < bits) {
            run.shiftLeft(1);
            if (compare(run, n) >= 0)
                run.sub(n);
        }
    }
    return acc;
}

QString TvlPoint::toHex() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Four digits per word keep the length a multiple of four, as fromHex needs; 0x1ABCD gives
    // "0001ABCD".
    QString out(4 * m_count, Qt::Uninitialized);
    QChar *dst = out.data();
    for (int i = m_count - 1; i >= 0; --i) {
        const std::uint16_t w = m_w[ix(i)];
        for (int k = 3; k >= 0; --k)
            *dst++ = QLatin1Char(kDigits[(w >> (4 * k)) & 15]);
    }
    return out;
}

std::optional<TvlPoint> TvlPoint::fromHex(QStringView text)
{
    // An empty text passes and reads as zero.
    if (text.size() % 4 != 0 || text.size() > 4 * kMaxWords)
        return std::nullopt;
    const int words = static_cast<int>(text.size() / 4);
    TvlPoint p;
    for (int i = 0; i < words; ++i) {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = hexValue(text[4 * i + k]);
            if (v < 0)
                return std::nullopt;
            w = (w << 4) | static_cast<std::uint32_t>(v);
        }
        // The first four digits form the most significant word; trim then drops leading zero
        // words, so "00000001" reads as 1.
        p.m_w[ix(words - 1 - i)] = static_cast<std::uint16_t>(w);
    }
    p.m_count = words;
    p.trim();
    return p;
}

QString TvlPoint::toBase64() const
{
    const char *abc = ecparams::kBase64Alphabet;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(ix(2 * m_count));
    const WipeBytes wipeBytes {bytes};
    // High byte of each word first, in the same order as the hex digits.
    for (int i = m_count - 1; i >= 0; --i) {
        bytes.push_back(static_cast<std::uint8_t>(m_w[ix(i)] >> 8));
        bytes.push_back(static_cast<std::uint8_t>(m_w[ix(i)]));
    }
    QString out;
    out.reserve(static_cast<qsizetype>((bytes.size() + 2) / 3 * 4));
    std::size_t i = 0;
    // Each full group of three bytes makes four 6-bit symbols, most significant first.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t g
            = (std::uint32_t {bytes[i]} << 16) | (std::uint32_t {bytes[i + 1]} << 8) | bytes[i + 2];
        for (int k = 3; k >= 0; --k)
            out += QLatin1Char(abc[(g >> (6 * k)) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    // 2·count bytes leave one over when count is 2 more than a multiple of 3 and two over when it
    // is 1 more; a single word 0x0102 gives bytes 01 02 and four symbols.
    if (rest == 1) {
        const std::uint32_t g = std::uint32_t {bytes[i]} << 16;
        out += QLatin1Char(abc[(g >> 18) & 63]);
        out += QLatin1Char(abc[(g >> 12) & 63]);
    } else if (rest == 2) {
        // Two bytes and a zero byte: four symbols, the last one standing for 0.
        const std::uint32_t g
            = (std::uint32_t {bytes[i]} << 16) | (std::uint32_t {bytes[i + 1]} << 8);
        for (int k = 3; k >= 0; --k)
            out += QLatin1Char(abc[(g >> (6 * k)) & 63]);
    }
    return out;
}

std::optional<TvlPoint> TvlPoint::fromBase64(QStringView text)
{
    const qsizetype len = text.size();
    // Lengths 1 and 3 above a multiple of four are never written; 2 above comes from a single
    // leftover byte.
    if (len % 4 == 1 || len % 4 == 3)
        return std::nullopt;
    // 2·19 word bytes and the zero byte of a padded final group.
    if ((len / 4) * 3 + (len % 4 == 2 ? 1 : 0) > 2 * kMaxWords + 1)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(len));
    const WipeBytes wipeBytes {bytes};
    qsizetype i = 0;
    // Each group of four symbols gives three bytes.
    for (; i + 4 <= len; i += 4) {
        std::uint32_t g = 0;
        for (int k = 0; k < 4; ++k) {
            const int v = base64Value(text[i + k]);
            if (v < 0)
                return std::nullopt;
            g = (g << 6) | static_cast<std::uint32_t>(v);
        }
        bytes.push_back(static_cast<std::uint8_t>(g >> 16));
        bytes.push_back(static_cast<std::uint8_t>(g >> 8));
        bytes.push_back(static_cast<std::uint8_t>(g));
    }
    if (i < len) {
        const int a = base64Value(text[i]);
        const int b = base64Value(text[i + 1]);
        // The writer fills only the top 2 bits of the second symbol, so set low bits are refused
        // and each number has a single text.
        if (a < 0 || b < 0 || (b & 15) != 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    }
    if (bytes.size() % 2 == 1) {
        // Only a final group of two bytes padded with a zero byte makes an odd count.
        if (len % 4 != 0 || bytes.back() != 0)
            return std::nullopt;
        // Drops the zero byte so that the rest pair into words.
        bytes.pop_back();
    }
    const int words = static_cast<int>(bytes.size() / 2);
    // The length check let 39 bytes through; here the word count itself is bounded.
    if (words > kMaxWords)
        return std::nullopt;
    TvlPoint p;
    for (int w = 0; w < words; ++w) {
        // Bytes run most significant first, so with 2 words word 0 comes from bytes 2 and 3.
        const std::size_t at = 2 * ix(words - 1 - w);
        p.m_w[ix(w)] = static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
    }
    p.m_count = words;
    // Leading zero bytes in the text become zero words, which trim removes.
    p.trim();
    return p;
}
