#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

/// An unsigned big number of 16-bit words, least significant first, with a word
/// count that never includes leading zero words (zero has count 0).
///
/// Key and signature texts hold at most kMaxWords words; the arithmetic has a
/// little more room (kCapacity) for the sums and shifted moduli it makes on the
/// way. No operation reads or writes past the capacity.
class TvlPoint
{
public:
    /// The most words a key or signature text may stand for.
    static constexpr int kMaxWords = 19;
    /// Room for intermediate results.
    static constexpr int kCapacity = 24;

    TvlPoint() = default;
    explicit TvlPoint(std::uint64_t value);
    /// From words, least significant first; false when they do not fit.
    static std::optional<TvlPoint> fromWords(std::span<const std::uint16_t> words);

    /// Overwrites every word with zeros in a way the optimiser keeps, and
    /// makes the number zero (for keys and nonces once they are used).
    void wipe();

    int count() const { return m_count; }
    std::uint16_t word(int i) const
    {
        return i >= 0 && i < m_count ? m_w[static_cast<std::size_t>(i)] : std::uint16_t {0};
    }
    bool isZero() const { return m_count == 0; }
    /// Number of significant bits (0 for zero).
    int bitLength() const;
    /// Bit i (0 = least significant); bits past the end are 0.
    bool bit(int i) const;
    /// The low 64 bits.
    std::uint64_t low64() const;

    /// Compares: negative, 0 or positive.
    static int compare(const TvlPoint &a, const TvlPoint &b);
    friend bool operator==(const TvlPoint &a, const TvlPoint &b) { return compare(a, b) == 0; }
    friend bool operator<(const TvlPoint &a, const TvlPoint &b) { return compare(a, b) < 0; }

    /// this += b; false (and unchanged) when the sum would not fit.
    bool add(const TvlPoint &b);
    /// this −= b; false (and unchanged) when b is larger than this.
    bool sub(const TvlPoint &b);
    /// Shifts left; false (and unchanged) when bits would be lost.
    bool shiftLeft(int bits);
    void shiftRight(int bits);
    /// this *= m for a small factor; refused (false, unchanged, and the message
    /// "ERROR: not enough room for multiplication" on the debugging output) when
    /// this already has 20 words or more.
    bool mulSmall(std::uint16_t m);
    /// this = this mod n (shift and subtract); n must not be zero.
    void mod(const TvlPoint &n);
    /// a·b mod n by scanning the bits of a, doubling b's running multiple.
    static TvlPoint mulMod(const TvlPoint &a, const TvlPoint &b, const TvlPoint &n);

    /// Hex text: the words from the most significant down, four upper-case
    /// hexadecimal digits each; zero gives the empty text.
    QString toHex() const;
    /// Reads a hex text: four digits (0-9, A-F) per word, at most kMaxWords
    /// words. A length that is not a multiple of four, another character or
    /// more words are refused.
    static std::optional<TvlPoint> fromHex(QStringView text);
    /// Base64 text: the bytes of the hex text, three to four symbols of the
    /// shared alphabet; a final byte gives two symbols, two final bytes four
    /// (the last one standing for 0); no padding symbol.
    QString toBase64() const;
    /// Reads a Base64 text; refuses a character outside the alphabet, a length
    /// no writer makes, set bits that the final group does not carry and texts
    /// of more than kMaxWords words.
    static std::optional<TvlPoint> fromBase64(QStringView text);

private:
    void trim();

    std::array<std::uint16_t, kCapacity> m_w {};
    int m_count = 0;
};
