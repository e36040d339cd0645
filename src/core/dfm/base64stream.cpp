/*
 * Converts between bytes and Base64 text on two devices, block by block, so memory stays bounded
 * whatever the stream's length. Encoding converts each block on its own, because a full block is a
 * whole number of three-byte groups. Decoding passes every block through one Decoder, which
 * carries the bits of an unfinished group into the next block and must be finished once after the
 * last. Characters outside the alphabet are skipped, and an optional Base64Report records their
 * count and the first one's place. The in-memory functions run the same stream code over buffers.
 */
#include "core/dfm/base64stream.h"

#include <QBuffer>
#include <QIODevice>

#include <array>

namespace {

// Must stay a multiple of three: each full block then encodes to 14592 characters with no "="
// padding, so the blocks' texts join into one valid text.
constexpr qint64 kEncodeBlock = 10944; // bytes: 3648 groups of three
// Need not be a multiple of four, since the Decoder carries a partial group across blocks.
constexpr qint64 kDecodeBlock = 10944; // characters

// Every byte maps to -1 except the 64 alphabet characters, which map to their six-bit values; feed
// relies on the sign to reject "=", blanks and foreign bytes alike.
constexpr std::array<qint8, 256> makeDecodeTable()
{
    std::array<qint8, 256> t {};
    for (auto &v : t)
        v = -1;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<qint8>(i);
    return t;
}

constexpr std::array<qint8, 256> kDecode = makeDecodeTable();

// Padding and line layout are skipped silently; any other non-alphabet byte counts as foreign.
bool isLayout(unsigned char c)
{
    return c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

Status appendTo(QIODevice &target, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    if (target.write(bytes) != bytes.size())
        return makeError(QStringLiteral(u"Ошибка записи в поток"), target.errorString());
    return {};
}

/// Decoding state carried from block to block.
class Decoder
{
public:
    explicit Decoder(Base64Report *report)
        : m_report(report)
    {}

    QByteArray feed(const QByteArray &block)
    {
        // Four characters give at most three bytes; the extra three leave room for a group
        // completed from characters pending from the previous block.
        QByteArray out(block.size() / 4 * 3 + 3, Qt::Uninitialized);
        char *dst = out.data();
        const auto *src = reinterpret_cast<const unsigned char *>(block.constData());
        const qsizetype n = block.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Whole groups of four alphabet characters, the common case, four
            // at a time; anything else goes one character at a time below.
            if (m_pending == 0) {
                while (i + 4 <= n) {
                    const qint8 a = kDecode[src[i]];
                    const qint8 b = kDecode[src[i + 1]];
                    const qint8 c = kDecode[src[i + 2]];
                    const qint8 d = kDecode[src[i + 3]];
                    // The OR is negative when any of the four is -1, so one test rejects the group
                    // and leaves i on it for the character-by-character path.
                    if ((a | b | c | d) < 0)
                        break;
                    const quint32 v
                        = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                    dst[0] = static_cast<char>(v >> 16);
                    dst[1] = static_cast<char>(v >> 8);
                    dst[2] = static_cast<char>(v);
                    dst += 3;
                    i += 4;
                }
                if (i >= n)
                    break;
            }
            const unsigned char c = src[i];
            const qint8 v = kDecode[c];
            if (v < 0) {
                skipped(c, i);
                continue;
            }
            // Up to 24 bits gather here; the fourth character releases three bytes.
            m_bits = (m_bits << 6) | static_cast<quint32>(v);
            if (++m_pending == 4) {
                dst[0] = static_cast<char>(m_bits >> 16);
                dst[1] = static_cast<char>(m_bits >> 8);
                dst[2] = static_cast<char>(m_bits);
                dst += 3;
                m_bits = 0;
                m_pending = 0;
            }
        }
        // Offsets of earlier blocks, so a reported position counts from the start of the stream.
        m_offset += n;
        out.truncate(dst - out.constData());
        return out;
    }

    QByteArray finish()
    {
        QByteArray out;
        // Leftover bits are those of an unpadded end: "QUI" gives 18 bits 66824, whose >>10 is 65
        // ("A") and >>2 ends in 0x42 ("B"); two characters give 12 bits and one byte.
        if (m_pending == 3) {
            out.append(static_cast<char>(m_bits >> 10));
            out.append(static_cast<char>(m_bits >> 2));
        } else if (m_pending == 2) {
            out.append(static_cast<char>(m_bits >> 4));
        } else if (m_pending == 1 && m_report) {
            m_report->droppedLoneCharacter = true;
        }
        return out;
    }

private:
    void skipped(unsigned char c, qsizetype at)
    {
        if (c == '\n') {
            ++m_line;
        } else if (m_report && !isLayout(c) && m_report->foreignCount++ == 0) {
            m_report->firstForeign = m_offset + at;
            m_report->firstForeignByte = c;
            m_report->firstForeignLine = m_line;
        }
    }

    Base64Report *m_report;
    quint32 m_bits = 0;
    int m_pending = 0;
    qint64 m_offset = 0;
    int m_line = 1;
};

} // namespace

QString Base64Report::describe() const
{
    QStringList parts;
    if (foreignCount > 0)
        parts << QStringLiteral(u"в тексте формы %1 посторонних символов, первый с кодом %2 "
                                u"(позиция %3, строка %4)")
                     .arg(foreignCount)
                     .arg(firstForeignByte)
                     .arg(firstForeign)
                     .arg(firstForeignLine);
    if (droppedLoneCharacter)
        parts << QStringLiteral(u"текст формы оборван: последний символ не дал байта");
    return parts.join(QStringLiteral("; "));
}

Status EncodeStream(QIODevice &source, QIODevice &target)
{
    // A random-access target is appended to after its existing contents rather than overwritten.
    if (!target.isSequential())
        target.seek(target.size());
    for (;;) {
        const QByteArray block = source.read(kEncodeBlock);
        if (block.isEmpty())
            break;
        // Full blocks are whole groups of three: no padding until the last one.
        if (Status st = appendTo(target, block.toBase64()); !st)
            return st;
        // A short block means the source is exhausted, so no further read is attempted.
        if (block.size() < kEncodeBlock)
            break;
    }
    return {};
}

Status DecodeStream(QIODevice &source, QIODevice &target, Base64Report *report)
{
    // The report describes only this run.
    if (report)
        *report = Base64Report();
    if (!target.isSequential())
        target.seek(target.size());
    Decoder decoder(report);
    for (;;) {
        const QByteArray block = source.read(kDecodeBlock);
        if (block.isEmpty())
            break;
        if (Status st = appendTo(target, decoder.feed(block)); !st)
            return st;
    }
    // The bytes of a trailing unfinished group come only after every block is fed.
    return appendTo(target, decoder.finish());
}

QByteArray encodeBase64(QByteArrayView data)
{
    QByteArray source = data.toByteArray();
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray text;
    QBuffer out(&text);
    out.open(QIODevice::WriteOnly);
    // Buffers in memory neither fail to read nor to write.
    ignoreResult(EncodeStream(in, out), "in-memory buffers cannot fail");
    return text;
}

QByteArray decodeBase64(QByteArrayView text, Base64Report *report)
{
    QByteArray source = text.toByteArray();
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // Damage in the text is told by the report; buffers in memory do not fail.
    ignoreResult(DecodeStream(in, out, report), "in-memory buffers cannot fail");
    return bytes;
}
