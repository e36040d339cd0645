#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

/// The two hash algorithms of `TSHA`.
enum class THashType {
    htSHA1 = 0, ///< standard SHA-1 (FIPS 180-1)
    htSHA = 1, ///< the first published SHA (SHA-0): no one-bit rotation in the message schedule
};

/// SHA-1 / SHA-0 digest of a byte stream (the component `TSHA`).
///
/// Feed bytes with addByte(), addBlock() or addText() (Windows-1251 bytes), then
/// finish(): it yields the 20-byte digest and its 40-digit upper-case hexadecimal
/// text and starts over with an empty message. The bit count is 64 bits wide, so
/// messages of any length are hashed. SHA-1 uses the processor's SHA extensions
/// where they exist.
class TSHA
{
public:
    using Digest = std::array<std::uint8_t, 20>;

    /// The working state at a block boundary: the five chaining words and the
    /// number of bytes hashed so far (a multiple of 64).
    struct Midstate
    {
        std::array<std::uint32_t, 5> h {};
        std::uint64_t bytes = 0;
    };

    explicit TSHA(THashType type = THashType::htSHA1);

    THashType hashType() const { return m_type; }
    /// Selects the algorithm and starts an empty message.
    void setHashType(THashType type);

    /// Starts an empty message (the digest of the last finish() is kept).
    void reset();
    void addByte(std::uint8_t byte);
    void addBlock(const void *data, std::size_t size);
    void addBlock(QByteArrayView bytes)
    {
        addBlock(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    /// Adds the Windows-1251 bytes of a text (characters outside the code page as '?').
    void addText(const QString &text);

    /// Pads, yields the digest and starts an empty message.
    Digest finish();
    /// The digest of the last finish() (zeros before the first).
    const Digest &digest() const { return m_digest; }
    /// The digest of the last finish() as 40 upper-case hexadecimal digits.
    QString digestText() const { return toHex(m_digest); }

    /// Number of message bytes added since the last reset.
    std::uint64_t byteCount() const { return m_count; }

    /// The state at a block boundary; false when the message is not at one.
    bool midstate(Midstate *out) const;
    /// Continues a message from a state taken by midstate(); false (and nothing
    /// changed) when the byte count is not a multiple of 64.
    bool setMidstate(const Midstate &state);

    /// One-shot helpers.
    static Digest hash(QByteArrayView bytes, THashType type = THashType::htSHA1);
    static QString hashText(QByteArrayView bytes, THashType type = THashType::htSHA1);
    /// SHA of the Windows-1251 bytes of a text as 40 upper-case hex digits
    /// (the form of `PERSONS.PWDHASH`).
    static QString textHash(const QString &text, THashType type = THashType::htSHA1);
    /// 40 upper-case hexadecimal digits, two per byte in digest order.
    static QString toHex(const Digest &digest);

    /// True when SHA-1 runs on the processor's SHA extensions.
    static bool hardwareActive();
    /// Allows or forbids the SHA extensions (for tests and benchmarks of the portable code).
    static void setHardwareAllowed(bool allowed);

private:
    void compress(const std::uint8_t *blocks, std::size_t count);

    THashType m_type;
    std::array<std::uint32_t, 5> m_h {};
    std::array<std::uint8_t, 64> m_buffer {};
    std::size_t m_buffered = 0;
    std::uint64_t m_count = 0;
    Digest m_digest {};
};
