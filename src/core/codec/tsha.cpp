/*
 * Computes SHA-1 and SHA-0 digests incrementally for TSHA. Bytes gather in a 64-byte buffer, and
 * each full block, or a run of whole blocks taken straight from the caller's memory, goes to
 * compress(). compress() picks the portable round function or, for SHA-1 only, the processor's SHA
 * instructions. finish() appends the padding and the 64-bit bit count, writes the five chaining
 * words big-endian into the digest, wipes the buffered bytes and starts an empty message. A
 * process-wide flag can turn the hardware path off, and the processor check runs only once.
 */
#include "core/codec/tsha.h"

#include "core/codec/cp1251.h"
#include "core/common/secure.h"

#include <atomic>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define JADMIN_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr std::array<std::uint32_t, 5> kInit
    = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

// Defined only for n from 1 to 31, because n of 0 would shift by 32, which is undefined; the
// rounds use 1, 5 and 30.
inline std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t loadBE(const std::uint8_t *p)
{
    return (std::uint32_t {p[0]} << 24) | (std::uint32_t {p[1]} << 16) | (std::uint32_t {p[2]} << 8)
           | std::uint32_t {p[3]};
}

// Round T of the portable compression function: e += rotl(a, 5) + f(b, c, d) +
// K + W[T]; b = rotl(b, 30). The callers rotate the roles of the five
// variables instead of moving them. Rotate = true is SHA-1, false the
// original SHA without the one-bit rotation in the message schedule.
template<int T, bool Rotate>
inline void shaRound(std::uint32_t a,
                     std::uint32_t &b,
                     std::uint32_t c,
                     std::uint32_t d,
                     std::uint32_t &e,
                     std::uint32_t *w)
{
    std::uint32_t wt;
    if constexpr (T < 16) {
        wt = w[T];
    } else {
        // The schedule keeps only 16 words in a ring: W[T] = W[T-3]^W[T-8]^W[T-14]^W[T-16], with
        // each index taken mod 16. For T = 16 this reads w[13], w[8], w[2] and w[0], and the
        // result overwrites w[0], the oldest word, which no later round reads.
        const std::uint32_t x = w[(T + 13) & 15] ^ w[(T + 8) & 15] ^ w[(T + 2) & 15] ^ w[T & 15];
        wt = Rotate ? rotl(x, 1) : x;
        w[T & 15] = wt;
    }
    std::uint32_t f, k;
    if constexpr (T < 20) {
        f = d ^ (b & (c ^ d));
        k = 0x5A827999u;
    } else if constexpr (T < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
    } else if constexpr (T < 60) {
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDCu;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
    }
    e += rotl(a, 5) + f + k + wt;
    b = rotl(b, 30);
}

template<bool Rotate, int... G>
inline void shaRounds(std::integer_sequence<int, G...>, std::uint32_t (&v)[5], std::uint32_t *w)
{
    // Five rounds per group, the roles of a..e shifting by one each round.
    ((shaRound<5 * G, Rotate>(v[0], v[1], v[2], v[3], v[4], w),
      shaRound<5 * G + 1, Rotate>(v[4], v[0], v[1], v[2], v[3], w),
      shaRound<5 * G + 2, Rotate>(v[3], v[4], v[0], v[1], v[2], w),
      shaRound<5 * G + 3, Rotate>(v[2], v[3], v[4], v[0], v[1], w),
      shaRound<5 * G + 4, Rotate>(v[1], v[2], v[3], v[4], v[0], w)),
     ...);
}

template<bool Rotate>
void compressPortable(std::uint32_t *state, const std::uint8_t *data, std::size_t blocks)
{
    std::uint32_t w[16];
    for (; blocks > 0; --blocks, data += 64) {
        for (int i = 0; i < 16; ++i)
            w[i] = loadBE(data + 4 * i);
        // The rounds work on a copy that is then added to the state (the feed-forward), so the
        // state changes only after all 80 rounds of a block.
        std::uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
        // 16 groups of five rounds give the 80 rounds. After five rounds the roles are back where
        // they started, so every group has the same shape.
        shaRounds<Rotate>(std::make_integer_sequence<int, 16> {}, v, w);
        for (int i = 0; i < 5; ++i)
            state[i] += v[i];
    }
}

#ifdef JADMIN_SHA_X86

bool cpuHasShaExtensions()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    // Needs SHA (leaf 7), and also SSSE3 and SSE4.1 (leaf 1) for the byte shuffle and the lane
    // extract in compressShaNi. A processor that cannot report leaf 7 gives false.
    const bool sha = (ebx >> 29) & 1u;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool ssse3 = (ecx >> 9) & 1u;
    const bool sse41 = (ecx >> 19) & 1u;
    return sha && ssse3 && sse41;
}

// Four rounds of group G (rounds 4G..4G+3) with the message-schedule steps
// interleaved as in Intel's description of the SHA extensions.
template<int G>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
shaGroup(__m128i &abcd, __m128i (&e)[2], __m128i (&m)[4])
{
    // Two E registers alternate. This group's E sits in e[cur], while e[oth] takes the current
    // ABCD so that the next group can derive its E from it with sha1nexte.
    constexpr int cur = G & 1;
    constexpr int oth = cur ^ 1;
    // Groups 0-4 are rounds 0-19, groups 5-9 are rounds 20-39 and so on, so G / 5 selects the
    // round function and constant.
    constexpr int fn = G / 5;
    // Group 0 has the raw E of the block, so it is added to the message words directly; every
    // later group derives E from the previous ABCD.
    if constexpr (G == 0)
        e[cur] = _mm_add_epi32(e[cur], m[0]);
    else
        e[cur] = _mm_sha1nexte_epu32(e[cur], m[G & 3]);
    e[oth] = abcd;
    // Each schedule step runs only in the range of groups where it still prepares words that a
    // later group reads.
    if constexpr (G >= 3 && G <= 18)
        m[(G + 1) & 3] = _mm_sha1msg2_epu32(m[(G + 1) & 3], m[G & 3]);
    abcd = _mm_sha1rnds4_epu32(abcd, e[cur], fn);
    if constexpr (G >= 1 && G <= 16)
        m[(G + 3) & 3] = _mm_sha1msg1_epu32(m[(G + 3) & 3], m[G & 3]);
    if constexpr (G >= 2 && G <= 17)
        m[(G + 2) & 3] = _mm_xor_si128(m[(G + 2) & 3], m[G & 3]);
}

template<int... G>
__attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline void
shaGroups(std::integer_sequence<int, G...>, __m128i &abcd, __m128i (&e)[2], __m128i (&m)[4])
{
    (shaGroup<G>(abcd, e, m), ...);
}

__attribute__((target("sha,sse4.1,ssse3"))) void
compressShaNi(std::uint32_t *state, const std::uint8_t *data, std::size_t blocks)
{
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    // Rearranges the state words into the lane order the SHA instructions use; the same shuffle
    // restores them after the last block.
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blocks > 0; --blocks, data += 64) {
        // Saved for the feed-forward: ABCD is added back after the groups, and E is folded in by
        // the sha1nexte that follows them.
        const __m128i abcdSave = abcd;
        const __m128i eSave = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), mask);
        __m128i e[2] = {e0, _mm_setzero_si128()};
        shaGroups(std::make_integer_sequence<int, 20> {}, abcd, e, m);
        // Group 19 leaves its E in e[1]; the next E is derived from e[0], which
        // holds the A of round 76.
        e0 = _mm_sha1nexte_epu32(e[0], eSave);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    abcd = _mm_shuffle_epi32(abcd, 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), abcd);
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

#endif

// Process-wide and shared by every TSHA. Relaxed order is enough because no other data is
// published through this flag.
std::atomic<bool> g_hardwareAllowed {true};

bool hardwareAvailable()
{
#ifdef JADMIN_SHA_X86
    static const bool has = cpuHasShaExtensions();
    return has;
#else
    return false;
#endif
}

} // namespace

TSHA::TSHA(THashType type)
    : m_type(type)
{
    reset();
}

void TSHA::setHashType(THashType type)
{
    m_type = type;
    reset();
}

void TSHA::reset()
{
    m_h = kInit;
    m_buffered = 0;
    m_count = 0;
}

bool TSHA::hardwareActive()
{
    return hardwareAvailable() && g_hardwareAllowed.load(std::memory_order_relaxed);
}

void TSHA::setHardwareAllowed(bool allowed)
{
    g_hardwareAllowed.store(allowed, std::memory_order_relaxed);
}

void TSHA::compress(const std::uint8_t *blocks, std::size_t count)
{
    // SHA-0 always takes the portable path, because the hardware instructions compute only the
    // SHA-1 schedule with its rotation.
    if (m_type == THashType::htSHA) {
        compressPortable<false>(m_h.data(), blocks, count);
        return;
    }
#ifdef JADMIN_SHA_X86
    if (hardwareActive()) {
        compressShaNi(m_h.data(), blocks, count);
        return;
    }
#endif
    compressPortable<true>(m_h.data(), blocks, count);
}

void TSHA::addByte(std::uint8_t byte)
{
    m_buffer[m_buffered++] = byte;
    ++m_count;
    if (m_buffered == 64) {
        compress(m_buffer.data(), 1);
        m_buffered = 0;
    }
}

void TSHA::addBlock(const void *data, std::size_t size)
{
    if (size == 0)
        return;
    auto p = static_cast<const std::uint8_t *>(data);
    m_count += size;
    if (m_buffered > 0) {
        // First completes a partly filled buffer. Example: with 60 bytes buffered and 200 added, 4
        // bytes complete the buffer, 192 go as three blocks straight from the caller's memory, and
        // 4 are buffered.
        const std::size_t take = std::min(size, 64 - m_buffered);
        std::memcpy(m_buffer.data() + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        if (m_buffered < 64)
            return;
        compress(m_buffer.data(), 1);
        m_buffered = 0;
    }
    if (size >= 64) {
        const std::size_t blocks = size / 64;
        compress(p, blocks);
        p += blocks * 64;
        size -= blocks * 64;
    }
    if (size > 0) {
        std::memcpy(m_buffer.data(), p, size);
        m_buffered = size;
    }
}

void TSHA::addText(const QString &text)
{
    addBlock(cp1251::encode(text));
}

TSHA::Digest TSHA::finish()
{
    const std::uint64_t bits = m_count * 8u;
    std::array<std::uint8_t, 128> pad {};
    std::memcpy(pad.data(), m_buffer.data(), m_buffered);
    pad[m_buffered] = 0x80;
    // The 0x80 byte and the eight-byte length must fit after the data. 55 buffered bytes fit in
    // one block (55 + 9 = 64), while 56 need a second block.
    const std::size_t total = m_buffered + 1 + 8 <= 64 ? 64 : 128;
    // The bit count goes big-endian into the last eight bytes: i = 0 puts its lowest byte last.
    for (int i = 0; i < 8; ++i)
        pad[total - 1 - static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(pad.data(), total / 64);
    for (std::size_t i = 0; i < 5; ++i) {
        m_digest[4 * i] = static_cast<std::uint8_t>(m_h[i] >> 24);
        m_digest[4 * i + 1] = static_cast<std::uint8_t>(m_h[i] >> 16);
        m_digest[4 * i + 2] = static_cast<std::uint8_t>(m_h[i] >> 8);
        m_digest[4 * i + 3] = static_cast<std::uint8_t>(m_h[i]);
    }
    // The last bytes of the message (a password, a pass phrase) leave no copy.
    secure::wipe(pad.data(), pad.size());
    secure::wipe(m_buffer.data(), m_buffer.size());
    reset();
    return m_digest;
}

bool TSHA::midstate(Midstate *out) const
{
    // Buffered bytes are not yet part of the chaining words, so a state can be taken only at a
    // block boundary.
    if (m_buffered != 0 || out == nullptr)
        return false;
    out->h = m_h;
    out->bytes = m_count;
    return true;
}

bool TSHA::setMidstate(const Midstate &state)
{
    if (state.bytes % 64 != 0)
        return false;
    // The hash type is not part of the state and stays as it was set; any buffered bytes are
    // dropped.
    m_h = state.h;
    m_count = state.bytes;
    m_buffered = 0;
    return true;
}

TSHA::Digest TSHA::hash(QByteArrayView bytes, THashType type)
{
    TSHA sha(type);
    sha.addBlock(bytes);
    return sha.finish();
}

QString TSHA::hashText(QByteArrayView bytes, THashType type)
{
    return toHex(hash(bytes, type));
}

QString TSHA::textHash(const QString &text, THashType type)
{
    return toHex(hash(cp1251::encode(text), type));
}

QString TSHA::toHex(const Digest &digest)
{
    // Upper-case digits with the high nibble first, so a byte 0xAB gives "AB" and 20 bytes give 40
    // characters.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString out(40, Qt::Uninitialized);
    QChar *dst = out.data();
    for (std::size_t i = 0; i < digest.size(); ++i) {
        dst[2 * i] = QLatin1Char(kDigits[digest[i] >> 4]);
        dst[2 * i + 1] = QLatin1Char(kDigits[digest[i] & 15]);
    }
    return out;
}
