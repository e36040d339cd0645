#pragma once

#include "core/codec/tsha.h"
#include "core/sign/tvlpoint.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

/// The signature engine: key pairs from a pass phrase, signatures of 20-byte
/// digests (Nyberg–Rueppel kind over the curve of ecparams.h) and their check,
/// driven through text properties like the component it stands for.
///
/// - `MakeKeys`: d from the pass-phrase generator (TPRNG, 15 values of 16 bits),
///   Q = d·G; `KeySecret` = text(d), `KeyPublic` = text(packed Q), `Valid` = true.
/// - `SignDigest`: k from the operating system's cryptographic generator (17
///   words); r = (pack(x of k·G) + m) mod n, s = k − d·r (plus n when needed,
///   k is not reduced), then s is written reduced modulo n: the canonical form,
///   so that a signature has exactly one text (s and s + n both verify, as
///   n·G is the point at infinity); `Signature` = text(r) + ":" + text(s).
/// - `VerifyDigest`: w = r − pack(x of s·G + r·Q) mod n (plus n when needed);
///   `Valid` = (w = m). It accepts every signature this check accepts, s
///   beyond n included, because signatures already stored by the journal
///   client were written with an unreduced s.
///
/// The pass phrase, the private number, the nonce and the pass-phrase
/// generator's state are wiped (secure::wipe) as soon as they are used.
///
/// Nothing is ever thrown: every failure (a missing or unreadable text, a key
/// with no curve point, a digest of another size) ends in `ClearKeys`, which
/// empties the key texts and clears `Valid`. Texts are read after trimming
/// surrounding blanks and line breaks (the key token stores lines ending in
/// CR LF); any other character outside the text form, or a text standing for
/// more than 19 words, is refused.
class TEllipticCurve
{
public:
    /// `TMode`: the text form of keys and signatures.
    enum class TMode {
        Base64 = 0,
        Hex = 1,
    };

    TEllipticCurve() = default;
    /// Wipes the pass phrase and every key and signature text it still holds.
    ~TEllipticCurve();
    TEllipticCurve(const TEllipticCurve &) = default;
    TEllipticCurve(TEllipticCurve &&) = default;
    TEllipticCurve &operator=(const TEllipticCurve &) = default;
    TEllipticCurve &operator=(TEllipticCurve &&) = default;

    /// `IOMode` (Base64 by default).
    TMode ioMode() const { return m_mode; }
    void setIOMode(TMode mode) { m_mode = mode; }
    /// `PassPhrase`: input of MakeKeys.
    QString passPhrase() const { return m_passPhrase; }
    void setPassPhrase(const QString &text) { m_passPhrase = text; }
    /// `KeyPublic`: the packed public point in the text form.
    QString keyPublic() const { return m_keyPublic; }
    void setKeyPublic(const QString &text) { m_keyPublic = text; }
    /// `KeySecret`: the private number in the text form.
    QString keySecret() const { return m_keySecret; }
    void setKeySecret(const QString &text) { m_keySecret = text; }
    /// `KeySession`: emptied by ClearKeys, not used otherwise.
    QString keySession() const { return m_keySession; }
    void setKeySession(const QString &text) { m_keySession = text; }
    /// `ExchangedValue`: emptied by ClearKeys, not used otherwise.
    QString exchangedValue() const { return m_exchangedValue; }
    void setExchangedValue(const QString &text) { m_exchangedValue = text; }
    /// `Signature`: r and s in the text form joined by ":".
    QString signature() const { return m_signature; }
    void setSignature(const QString &text) { m_signature = text; }
    /// `Valid`: true after a successful MakeKeys or a successful check.
    bool valid() const { return m_valid; }

    /// Makes the key pair of `PassPhrase`; the same pass phrase always gives
    /// the same pair. The pass phrase is wiped once used, whatever the outcome.
    void MakeKeys();
    /// Signs a 20-byte digest with `KeySecret` into `Signature`.
    void SignDigest(QByteArrayView digest);
    void SignDigest(const TSHA::Digest &digest);
    /// Checks `Signature` of a 20-byte digest against `KeyPublic`; sets `Valid`.
    void VerifyDigest(QByteArrayView digest);
    void VerifyDigest(const TSHA::Digest &digest);
    /// `Valid` = false; `KeySecret`, `KeyPublic`, `ExchangedValue`, `KeySession`
    /// and `Signature` wiped and emptied. A text still shared with a caller's
    /// copy is left to that copy's holder (see secure::wipe).
    void ClearKeys();

    /// The text of a number in the current mode.
    QString numberText(const TvlPoint &value) const;
    /// Reads a number in the current mode; nothing when the text is refused.
    std::optional<TvlPoint> readNumber(const QString &text) const;

    /// The message representative of a 20-byte digest (never 0, below n).
    static TvlPoint messageRepresentative(QByteArrayView digest);
    /// The private number of a pass phrase.
    static TvlPoint secretFromPassPhrase(const QString &passPhrase);

private:
    bool makeKeys();
    bool signDigest(QByteArrayView digest);
    bool verifyDigest(QByteArrayView digest);

    TMode m_mode = TMode::Base64;
    QString m_passPhrase;
    QString m_keyPublic;
    QString m_keySecret;
    QString m_keySession;
    QString m_exchangedValue;
    QString m_signature;
    bool m_valid = false;
};
