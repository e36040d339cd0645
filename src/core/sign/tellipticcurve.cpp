/*
 * Implements the signature engine's operations on the curve arithmetic of tecpoint.h. Each public
 * upper-case method runs its private lower-case step through noThrow, so a false result or any
 * exception ends in ClearKeys. makeKeys turns the pass phrase into d and stores text(d) and
 * text(packed d·G). signDigest reads KeySecret, draws a nonce from the system generator and writes
 * "r:s". verifyDigest rebuilds r from s·G + r·Q and compares the recovered m. Number texts follow
 * m_mode both ways, and the locals holding secrets are wiped on every exit.
 */
#include "core/sign/tellipticcurve.h"

#include "core/common/secure.h"
#include "core/sign/ecparams.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tprng.h"

#include <cerrno>
#include <cstdio>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <QRandomGenerator>
#endif

namespace {

// Signing and verifying refuse digests of any other length, and messageRepresentative returns 0
// for them.
constexpr qsizetype kDigestSize = 20;
// Words of the nonce k (272 bits; k is not reduced modulo n).
constexpr int kNonceWords = 17;
// Words of the private number (240 bits).
constexpr int kSecretWords = 15;

// Fills the buffer from the operating system's cryptographic generator.
bool systemRandom(void *buffer, std::size_t size)
{
    auto *p = static_cast<unsigned char *>(buffer);
#if defined(__linux__)
    // getrandom may return fewer bytes than asked, so the loop keeps filling from where it
    // stopped; EINTR retries and any other error breaks out to the fallback.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = getrandom(p + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done == size)
        return true;
    // The fallback refills the whole buffer from its start and succeeds only when every byte was
    // read.
    if (FILE *f = std::fopen("/dev/urandom", "rb")) {
        const std::size_t got = std::fread(p, 1, size, f);
        std::fclose(f);
        return got == size;
    }
    return false;
#else
    // The system generator of Qt reads the platform's cryptographic source.
    auto *words = static_cast<quint32 *>(buffer);
    QRandomGenerator::system()->fillRange(words, size / sizeof(quint32));
    return size % sizeof(quint32) == 0;
#endif
}

// Runs one step of an operation; an exception counts as a failure.
template<typename Step>
bool noThrow(Step &&step) noexcept
{
    try {
        // The step's own bool passes through unchanged; any throw becomes false, so the noexcept
        // wrapper never propagates an exception.
        return step();
    } catch (...) {
        return false;
    }
}

} // namespace

QString TEllipticCurve::numberText(const TvlPoint &value) const
{
    return m_mode == TMode::Hex ? value.toHex() : value.toBase64();
}

std::optional<TvlPoint> TEllipticCurve::readNumber(const QString &text) const
{
    const QString t = text.trimmed();
    return m_mode == TMode::Hex ? TvlPoint::fromHex(t) : TvlPoint::fromBase64(t);
}

TvlPoint TEllipticCurve::messageRepresentative(QByteArrayView digest)
{
    if (digest.size() != kDigestSize)
        return TvlPoint();
    const auto byte = [&digest](qsizetype i) { return static_cast<std::uint8_t>(digest[i]); };
    // m0 = byte0 + offset; each later byte gives m = m·(U·byte + V) + m0, so after byte 1, m =
    // m0·(U·b1 + V + 1). The factor is cast to 16 bits before multiplying.
    TvlPoint m(std::uint64_t {byte(0)} + ecparams::kReprOffset);
    const TvlPoint m0 = m;
    for (qsizetype i = 1; i < kDigestSize; ++i) {
        m.mulSmall(static_cast<std::uint16_t>(ecparams::kReprU * byte(i) + ecparams::kReprV));
        m.add(m0);
    }
    return m;
}

TvlPoint TEllipticCurve::secretFromPassPhrase(const QString &passPhrase)
{
    TPRNG prng(passPhrase);
    std::array<std::uint16_t, kSecretWords> words {};
    for (auto &w : words)
        w = prng.next();
    const TvlPoint d = *TvlPoint::fromWords(words);
    // The raw generator output is wiped once it has been copied into d.
    secure::wipe(words.data(), sizeof(words));
    return d;
}

TEllipticCurve::~TEllipticCurve()
{
    secure::wipe(m_passPhrase);
    ClearKeys();
}

void TEllipticCurve::ClearKeys()
{
    m_valid = false;
    secure::wipe(m_keySecret);
    secure::wipe(m_keyPublic);
    secure::wipe(m_exchangedValue);
    secure::wipe(m_keySession);
    secure::wipe(m_signature);
}

void TEllipticCurve::MakeKeys()
{
    const bool made = noThrow([this] { return makeKeys(); });
    // The pass phrase is wiped after makeKeys has read it, whether or not keys were made.
    secure::wipe(m_passPhrase);
    if (!made)
        ClearKeys();
}

void TEllipticCurve::SignDigest(QByteArrayView digest)
{
    if (!noThrow([this, digest] { return signDigest(digest); }))
        ClearKeys();
}

void TEllipticCurve::SignDigest(const TSHA::Digest &digest)
{
    SignDigest(QByteArrayView(digest.data(), static_cast<qsizetype>(digest.size())));
}

void TEllipticCurve::VerifyDigest(QByteArrayView digest)
{
    if (!noThrow([this, digest] { return verifyDigest(digest); }))
        ClearKeys();
}

void TEllipticCurve::VerifyDigest(const TSHA::Digest &digest)
{
    VerifyDigest(QByteArrayView(digest.data(), static_cast<qsizetype>(digest.size())));
}

bool TEllipticCurve::makeKeys()
{
    TvlPoint d = secretFromPassPhrase(m_passPhrase);
    const TecPoint q = ec::mulBase(d);
    secure::wipe(m_keySecret);
    m_keySecret = numberText(d);
    d.wipe();
    m_keyPublic = numberText(ec::packPoint(q));
    m_valid = true;
    // Valid is already true here; a false return makes MakeKeys call ClearKeys, which clears it
    // again.
    return !m_keySecret.isEmpty() && !m_keyPublic.isEmpty();
}

bool TEllipticCurve::signDigest(QByteArrayView digest)
{
    if (m_keySecret.trimmed().isEmpty() || digest.size() != kDigestSize)
        return false;
    auto d = readNumber(m_keySecret);
    if (!d)
        return false;
    // The private number and the nonce leave no copy, on every way out.
    struct Secrets
    {
        // The destructor wipes the caller's d through this reference together with every nonce
        // value, covering each return below.
        explicit Secrets(TvlPoint &key)
            : d(key)
        {}
        Secrets(const Secrets &) = delete;
        Secrets &operator=(const Secrets &) = delete;
        TvlPoint &d;
        std::array<std::uint16_t, kNonceWords> words {};
        TvlPoint k, kn, t, s;
        ~Secrets()
        {
            d.wipe();
            secure::wipe(words.data(), sizeof(words));
            k.wipe();
            kn.wipe();
            t.wipe();
            s.wipe();
        }
    } x(*d);
    const TvlPoint &n = ec::order();
    // A stored key at or above n is reduced first, so a key that is a multiple of n is refused.
    x.d.mod(n);
    if (x.d.isZero())
        return false; // a zero key signs nothing
    const TvlPoint m = messageRepresentative(digest);

    // A fresh k until r ≠ 0 (a zero r would make a signature that never checks).
    for (int attempt = 0; attempt < 8; ++attempt) {
        // 17 words give a 272-bit k, above n; k itself feeds k·G and s, while kn only rejects k ≡
        // 0 mod n.
        if (!systemRandom(x.words.data(), sizeof(x.words)))
            return false;
        x.k = *TvlPoint::fromWords(x.words);
        x.kn = x.k;
        x.kn.mod(n);
        if (x.kn.isZero())
            continue;
        TvlPoint r = ec::mulBase(x.k).x.pack();
        r.add(m);
        r.mod(n);
        if (r.isZero())
            continue;
        // t = d·r mod n. When t > k, n is added first so the unsigned subtraction stays
        // non-negative: k = 5, t = 9, n = 11 gives 5 + 11 − 9 = 7 ≡ −4.
        x.t = TvlPoint::mulMod(x.d, r, n);
        x.s = x.k;
        if (TvlPoint::compare(x.t, x.k) > 0)
            x.s.add(n);
        x.s.sub(x.t);
        // Canonical form: s below n (k itself is not reduced, so k − d·r can
        // exceed n; s and s mod n give the same point s·G).
        x.s.mod(n);
        if (x.s.isZero())
            continue; // its text would be empty
        secure::wipe(m_signature);
        m_signature = numberText(r) + QLatin1Char(':') + numberText(x.s);
        return true;
    }
    // After eight draws that all gave a zero value, signing fails.
    return false;
}

bool TEllipticCurve::verifyDigest(QByteArrayView digest)
{
    if (m_keyPublic.trimmed().isEmpty() || m_signature.trimmed().isEmpty()
        || digest.size() != kDigestSize)
        return false;
    const QString sig = m_signature.trimmed();
    // The first colon splits r from s.
    const qsizetype colon = sig.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const auto r = readNumber(sig.left(colon));
    const auto s = readNumber(sig.mid(colon + 1));
    const auto packed = readNumber(m_keyPublic);
    if (!r || !s || !packed)
        return false;
    const auto q = ec::unpackPoint(*packed);
    if (!q || q->isInfinity())
        return false;
    const TvlPoint m = messageRepresentative(digest);

    // With Q = d·G and s ≡ k − d·r, this equals k·G, so its packed x reduced modulo n equals r −
    // m.
    const TecPoint p = ec::mulBaseAdd(*s, *r, *q);
    TvlPoint t = p.x.pack();
    const TvlPoint &n = ec::order();
    t.mod(n);
    TvlPoint w = *r;
    if (TvlPoint::compare(t, w) > 0)
        w.add(n);
    w.sub(t);
    m_valid = (w == m);
    // True means the check ran; the verdict itself is only in Valid, which is false on a mismatch.
    return true;
}
