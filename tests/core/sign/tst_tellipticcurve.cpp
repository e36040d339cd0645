/*
 * Tests the signature engine TEllipticCurve through its text interface: keys from a pass phrase,
 * SignDigest and VerifyDigest on SHA digests, and which texts it accepts or refuses. The usual
 * order is: set the text mode, set the pass phrase, call MakeKeys, then sign or verify; keysOf
 * wraps the first three steps. Results are read from valid() and from the key and signature texts.
 * A refused input leaves every text empty (allEmpty), while a signature that does not match keeps
 * the texts and only makes valid() false. Numbers are cross-checked with mulReference and
 * messageRepresentative, outside the engine.
 */
#include "core/codec/tsha.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"
#include "core/sign/tprng.h"

#include <QTest>

#include <new>

using TMode = TEllipticCurve::TMode;

// Known answers: the key-derivation vectors of the checked domain parameters
// (pass phrases "тест" and the empty one). Signatures are also checked with the
// plain signed-binary arithmetic, independently of the engine's fast path.
class TestTEllipticCurve : public QObject
{
    Q_OBJECT

    static TSHA::Digest digestOf(const char *text) { return TSHA::hash(QByteArrayView(text)); }

    // Wraps the digest's bytes in a non-owning view, the form messageRepresentative takes here.
    static QByteArrayView view(const TSHA::Digest &d)
    {
        return QByteArrayView(d.data(), static_cast<qsizetype>(d.size()));
    }

    // True only when valid() is false and all five output texts are empty. Every refusal in these
    // tests must leave exactly this state.
    static bool allEmpty(const TEllipticCurve &e)
    {
        return !e.valid() && e.keyPublic().isEmpty() && e.keySecret().isEmpty()
               && e.signature().isEmpty() && e.keySession().isEmpty()
               && e.exchangedValue().isEmpty();
    }

    // The check equation with the plain arithmetic: r − pack(x(s·G + r·Q)) mod n = m.
    static bool checkByReference(const TvlPoint &packedQ,
                                 const TvlPoint &r,
                                 const TvlPoint &s,
                                 const TSHA::Digest &digest)
    {
        // A public key that does not unpack fails the check.
        const auto q = ec::unpackPoint(packedQ);
        if (!q)
            return false;
        // Computes s·G + r·Q with mulReference only, so the engine's fast multiplication plays no
        // part.
        const TecPoint p = ec::add(ec::mulReference(s, ec::basePoint()), ec::mulReference(r, *q));
        TvlPoint t = p.x.pack();
        t.mod(ec::order());
        TvlPoint w = r;
        // Computes w = r − t mod n without going below zero: when t exceeds r, n is added first.
        // For example, r = 5, t = 8 and n = 11 give 5 + 11 − 8 = 8.
        if (TvlPoint::compare(t, w) > 0)
            w.add(ec::order());
        w.sub(t);
        return w == TEllipticCurve::messageRepresentative(view(digest));
    }

    // The mode is set before MakeKeys, so the key texts of the returned copy come out in that
    // mode.
    static TEllipticCurve keysOf(const QString &passPhrase, TMode mode)
    {
        TEllipticCurve e;
        e.setIOMode(mode);
        e.setPassPhrase(passPhrase);
        e.MakeKeys();
        return e;
    }

private slots:
    void keyDerivationVectors_data()
    {
        QTest::addColumn<QString>("passPhrase");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("publicKey");
        QTest::newRow("тест") << QStringLiteral(u"тест")
                              << "2C967CA0191323973E8D9ED008D2376B39B6499E827FB4E928052F42AEE8"
                              << "9111A593632A78831C7DEE6D0070A5996E5FD62E97A663C32BAFB1766D5076BC";
        QTest::newRow("empty")
            << QString() << "A8DFD25D983FF08521174FC91B7BE9627239B5B72B0F3FA0A7908C6046BD"
            << "FE17A9124248AE779C46C5CF9FC6FB5C8BEFAEDA4BA4356502788EB0C9C62098";
    }
    void keyDerivationVectors()
    {
        QFETCH(QString, passPhrase);
        QFETCH(QString, secret);
        QFETCH(QString, publicKey);
        const TEllipticCurve hex = keysOf(passPhrase, TMode::Hex);
        QVERIFY(hex.valid());
        QCOMPARE(hex.keySecret(), secret);
        QCOMPARE(hex.keyPublic(), publicKey);
        // Hex key texts hold whole 16-bit words, four hex digits each.
        QCOMPARE(hex.keySecret().size() % 4, 0);
        QCOMPARE(hex.keyPublic().size() % 4, 0);
        // The static derivation must give the same secret as MakeKeys.
        QCOMPARE(TEllipticCurve::secretFromPassPhrase(passPhrase).toHex(), secret);
        // The plain arithmetic gives the same public point.
        const TvlPoint d = TvlPoint::fromHex(secret).value();
        QCOMPARE(ec::packPoint(ec::mulReference(d, ec::basePoint())).toHex(), publicKey);

        // Base64 mode: the same numbers in the other text form.
        const TEllipticCurve b64 = keysOf(passPhrase, TMode::Base64);
        QVERIFY(b64.valid());
        // The Base64 texts read back to the same numbers as the hex vectors.
        QCOMPARE(TvlPoint::fromBase64(b64.keySecret()).value().toHex(), secret);
        QCOMPARE(TvlPoint::fromBase64(b64.keyPublic()).value().toHex(), publicKey);
        // Private keys fit the 48 bytes of the key token with a line break.
        QVERIFY(b64.keySecret().size() + 2 < 48);
    }

    void samePassPhraseSameKeys()
    {
        const TEllipticCurve a = keysOf(QStringLiteral(u"Ключевая фраза"), TMode::Base64);
        const TEllipticCurve b = keysOf(QStringLiteral(u"Ключевая фраза"), TMode::Base64);
        // This phrase differs from a and b only in the case of its first letter. That must change
        // both keys, while the identical phrase must give identical keys.
        const TEllipticCurve c = keysOf(QStringLiteral(u"ключевая фраза"), TMode::Base64);
        QCOMPARE(a.keySecret(), b.keySecret());
        QCOMPARE(a.keyPublic(), b.keyPublic());
        QVERIFY(a.keySecret() != c.keySecret());
        QVERIFY(a.keyPublic() != c.keyPublic());
    }

    void signAndVerify_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Base64") << int(TMode::Base64);
        QTest::newRow("Hex") << int(TMode::Hex);
    }
    void signAndVerify()
    {
        QFETCH(int, mode);
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), static_cast<TMode>(mode));
        const TSHA::Digest digest = digestOf("journal record");
        e.SignDigest(digest);
        const QString sig = e.signature();
        QCOMPARE(sig.count(QLatin1Char(':')), 1);
        // Each half reads back to a number and prints back to the same text, which shows the
        // signature is already in its one canonical text form.
        const auto r = e.readNumber(sig.section(QLatin1Char(':'), 0, 0));
        const auto s = e.readNumber(sig.section(QLatin1Char(':'), 1, 1));
        QVERIFY(r && s);
        QCOMPARE(e.numberText(*r) + QLatin1Char(':') + e.numberText(*s), sig);
        // Canonical: both numbers below n, each with one text only.
        QVERIFY(*r < ec::order());
        QVERIFY2(*s < ec::order(), qPrintable(sig));
        // The engine's signature must also pass the independent check that uses plain arithmetic.
        QVERIFY(checkByReference(*e.readNumber(e.keyPublic()), *r, *s, digest));

        e.VerifyDigest(digest);
        QVERIFY(e.valid());

        // Every changed digest byte fails, and such a check is an outcome, not
        // a failure: the texts stay.
        for (std::size_t i = 0; i < digest.size(); ++i) {
            // Flips the low bit of one byte per round. The signature text that survives shows that
            // a failed check differs from a refusal, which would empty everything.
            TSHA::Digest other = digest;
            other[i] ^= 0x01;
            e.VerifyDigest(other);
            QVERIFY2(!e.valid(), qPrintable(QStringLiteral("byte %1").arg(i)));
            QCOMPARE(e.signature(), sig);
        }
        // The original digest still verifies after those failures, so they left no state behind.
        e.VerifyDigest(digest);
        QVERIFY(e.valid());

        // Another pass phrase's public key.
        const TEllipticCurve other = keysOf(QStringLiteral(u"другая"), static_cast<TMode>(mode));
        // Only the public key is swapped; the signature and the digest stay the same, and the
        // check must fail.
        e.setKeyPublic(other.keyPublic());
        e.VerifyDigest(digest);
        QVERIFY(!e.valid());
    }

    // New signatures are canonical every time (k is not reduced, so without
    // the final reduction most of them had s beyond n).
    void signaturesAreCanonical()
    {
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Hex);
        const TSHA::Digest digest = digestOf("canonical");
        // Each signing draws a new nonce, so 40 rounds sample many s values. None of them may
        // reach n or start with a zero word.
        for (int i = 0; i < 40; ++i) {
            e.SignDigest(digest);
            const QString sig = e.signature();
            const auto s = e.readNumber(sig.section(QLatin1Char(':'), 1, 1));
            QVERIFY(s);
            QVERIFY2(*s < ec::order(), qPrintable(sig));
            QVERIFY(!sig.section(QLatin1Char(':'), 1, 1).startsWith(QLatin1String("0000")));
        }
    }

    // The check accepts every form the journal client may have stored: s plus
    // any multiple of n (its k is not reduced), and hex words of zero in
    // front; it still refuses a changed s.
    void checkAcceptsEveryStoredForm_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("valid");
        QTest::newRow("canonical") << 0 << true;
        QTest::newRow("s + n") << 1 << true;
        QTest::newRow("s + 2147418112·n (272 bits)") << 2 << true;
        QTest::newRow("leading zero words") << 3 << true;
        QTest::newRow("s + 1") << 4 << false;
        QTest::newRow("s + n + 1") << 5 << false;
    }
    void checkAcceptsEveryStoredForm()
    {
        QFETCH(int, form);
        QFETCH(bool, valid);
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Hex);
        const TSHA::Digest digest = digestOf("stored by the client");
        e.SignDigest(digest);
        const QString sig = e.signature();
        const QString rText = sig.section(QLatin1Char(':'), 0, 0);
        TvlPoint s = *e.readNumber(sig.section(QLatin1Char(':'), 1, 1));
        const TvlPoint &n = ec::order();
        QString sText;
        // Builds the s text for the row: forms 1 and 5 share the addition of n, and form 5 then
        // adds 1 more.
        switch (form) {
        case 0:
            sText = s.toHex();
            break;
        case 1:
        case 5:
            QVERIFY(s.add(n));
            if (form == 5)
                QVERIFY(s.add(TvlPoint(1)));
            sText = s.toHex();
            break;
        case 2: {
            // Scales n by two small factors before adding it, so s stays the same mod n but grows
            // beyond 256 bits, which the check below confirms.
            TvlPoint multiple = n;
            QVERIFY(multiple.mulSmall(65535));
            QVERIFY(multiple.mulSmall(32767));
            QVERIFY(s.add(multiple));
            QVERIFY(s.bitLength() > 256);
            sText = s.toHex();
            break;
        }
        case 3:
            // Eight zeros are two zero words in front of the same number.
            sText = QStringLiteral("00000000") + s.toHex();
            break;
        case 4:
            // s + 1 is a different value mod n, so the check must fail.
            QVERIFY(s.add(TvlPoint(1)));
            sText = s.toHex();
            break;
        }
        // Only the s half is replaced; r stays as it was signed.
        e.setSignature(rText + QLatin1Char(':') + sText);
        e.VerifyDigest(digest);
        QCOMPARE(e.valid(), valid);
    }

    // The pass phrase goes once the keys are made; the key texts go with
    // ClearKeys; the pass-phrase generator leaves no state behind (its
    // storage is checked after its destructor ran, where an optimiser is
    // free to drop a plain memset).
    void secretsAreWiped()
    {
        TEllipticCurve e;
        e.setPassPhrase(QStringLiteral(u"ключевая фраза"));
        e.MakeKeys();
        QVERIFY(e.valid());
        // MakeKeys clears the pass phrase as soon as it has been used.
        QVERIFY(e.passPhrase().isEmpty());
        QVERIFY(!e.keySecret().isEmpty());
        // ClearKeys empties every text and the valid flag.
        e.ClearKeys();
        QVERIFY(allEmpty(e));

        // Builds the generator with placement new in a local buffer, so its bytes can still be
        // read after the explicit destructor call.
        alignas(TPRNG) unsigned char storage[sizeof(TPRNG)];
        auto *prng = new (storage) TPRNG(QStringLiteral(u"ключевая фраза"));
        // At least one of two outputs is nonzero, which shows the generator held live state before
        // it was destroyed.
        QVERIFY(prng->next() != 0 || prng->next() != 0);
        prng->~TPRNG();
        // Reads through a volatile pointer must all be performed, so this count cannot be
        // optimised away.
        const volatile unsigned char *bytes = storage;
        int nonZero = 0;
        for (std::size_t i = 0; i < sizeof(storage); ++i)
            nonZero += bytes[i] != 0;
        QCOMPARE(nonZero, 0);
    }

    void signatureOfAnotherKeyFails()
    {
        TEllipticCurve mine = keysOf(QStringLiteral(u"моя"), TMode::Base64);
        TEllipticCurve theirs = keysOf(QStringLiteral(u"чужая"), TMode::Base64);
        const TSHA::Digest digest = digestOf("x");
        // The digest matches and the signature is well formed; only the key pair differs.
        theirs.SignDigest(digest);
        mine.setSignature(theirs.signature());
        mine.VerifyDigest(digest);
        QVERIFY(!mine.valid());
    }

    void freshNonceEachTime()
    {
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        const TSHA::Digest digest = digestOf("same digest");
        e.SignDigest(digest);
        const QString first = e.signature();
        e.SignDigest(digest);
        const QString second = e.signature();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Same key, same digest, different texts: each signing uses its own nonce, and both
        // signatures must still verify.
        QVERIFY(first != second);
        for (const QString &sig : {first, second}) {
            e.setSignature(sig);
            e.VerifyDigest(digest);
            QVERIFY(e.valid());
        }
    }

    // A signature made here with a chosen k by the plain arithmetic is accepted.
    void acceptsSignatureMadeByHand()
    {
        const TEllipticCurve keys = keysOf(QStringLiteral(u"тест"), TMode::Hex);
        const TvlPoint d = TvlPoint::fromHex(keys.keySecret()).value();
        const TvlPoint &n = ec::order();
        const TSHA::Digest digest = digestOf("by hand");
        const TvlPoint m = TEllipticCurve::messageRepresentative(view(digest));
        // k is chosen freely, with a leading zero byte, and is not reduced mod n.
        const TvlPoint k
            = TvlPoint::fromHex(
                  QStringLiteral(
                      "00ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789AB"))
                  .value();
        // r adds m to the value packed from k·G and is then reduced mod n.
        TvlPoint r = ec::mulReference(k, ec::basePoint()).x.pack();
        r.add(m);
        r.mod(n);
        // t = d·r mod n and s = k − t, with n added first when t exceeds k. Since Q = d·G, s·G +
        // r·Q = (k − d·r)·G + r·d·G = k·G, so the check gets back m.
        const TvlPoint t = TvlPoint::mulMod(d, r, n);
        TvlPoint s = k;
        if (TvlPoint::compare(t, k) > 0)
            s.add(n);
        s.sub(t);
        // The fresh engine gets only the public key and the signature, and no secret, before
        // verifying.
        TEllipticCurve e;
        e.setIOMode(TMode::Hex);
        e.setKeyPublic(keys.keyPublic());
        e.setSignature(r.toHex() + QLatin1Char(':') + s.toHex());
        e.VerifyDigest(digest);
        QVERIFY(e.valid());
    }

    void emptyInputsEmptyEverything()
    {
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        const TSHA::Digest digest = digestOf("d");
        e.SignDigest(digest);
        e.setKeySession(QStringLiteral("session"));
        e.setExchangedValue(QStringLiteral("value"));
        const QString pub = e.keyPublic();
        const QString sig = e.signature();

        // An empty secret makes SignDigest clear everything, including the public key and the
        // session and exchanged texts set above.
        e.setKeySecret(QString());
        e.SignDigest(digest);
        QVERIFY(allEmpty(e)); // also the public key

        e.setKeyPublic(pub);
        // An empty signature or an empty public key also makes VerifyDigest empty everything.
        e.setSignature(QString());
        e.VerifyDigest(digest);
        QVERIFY(allEmpty(e));

        e.setKeyPublic(QString());
        e.setSignature(sig);
        e.VerifyDigest(digest);
        QVERIFY(allEmpty(e));

        // An engine with nothing set stays empty when asked to verify.
        TEllipticCurve fresh;
        fresh.VerifyDigest(digest);
        QVERIFY(allEmpty(fresh));
    }

    void refusedTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("publicKey");
        QTest::addColumn<QString>("signature");

        const TEllipticCurve hex = keysOf(QStringLiteral(u"тест"), TMode::Hex);
        TEllipticCurve h = hex;
        h.SignDigest(digestOf("refused"));
        const QString pub = h.keyPublic();
        const QString sig = h.signature();
        const QString r = sig.section(QLatin1Char(':'), 0, 0);
        const QString s = sig.section(QLatin1Char(':'), 1, 1);
        const int H = int(TMode::Hex);
        // Each hex row breaks one rule of the text form and keeps the rest valid: one colon, upper
        // case, even length, only hex digits, and fewer than 20 words.
        QTest::newRow("no colon") << H << pub << r + s;
        QTest::newRow("two colons") << H << pub << sig + QStringLiteral(":0001");
        QTest::newRow("lower case") << H << pub << r.toLower() + QLatin1Char(':') + s;
        QTest::newRow("odd length r") << H << pub << r.mid(1) + QLatin1Char(':') + s;
        QTest::newRow("odd length key") << H << pub.mid(1) << sig;
        QTest::newRow("letter outside hex")
            << H << QString(pub).replace(0, 1, QLatin1Char('G')) << sig;
        QTest::newRow("20-word s")
            << H << pub << r + QLatin1Char(':') + QString(80, QLatin1Char('1'));
        QTest::newRow("20-word key")
            << H << QStringLiteral("0000") + QString(76, QLatin1Char('1')) << sig;
        TvlPoint noPoint;
        // Walks x = 1, 2, … until pointFromX finds no point, then packs that x with bit 0 clear.
        // The loop ends as soon as noPoint is no longer zero.
        for (std::uint16_t v = 1; noPoint.isZero(); ++v) {
            const TgfPoint x = TgfPoint::scalar(v);
            if (!ec::pointFromX(x, 0)) {
                noPoint = x.pack();
                noPoint.shiftLeft(1);
            }
        }
        QTest::newRow("key of no point") << H << noPoint.toHex() << sig;
        // "0000" is what the point at infinity packs to, yet it is refused as a key.
        QTest::newRow("key of the point at infinity") << H << QStringLiteral("0000") << sig;
        // A nonzero word in front makes the key longer than any packed point.
        QTest::newRow("key longer than a point") << H << QStringLiteral("0003") + pub << sig;

        const TEllipticCurve b64 = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        TEllipticCurve b = b64;
        b.SignDigest(digestOf("refused"));
        const int B = int(TMode::Base64);
        QTest::newRow("symbol outside the alphabet")
            << B << b.keyPublic().replace(2, 1, QLatin1Char('*')) << b.signature();
        QTest::newRow("one symbol too many")
            << B << b.keyPublic() + QLatin1Char('A') << b.signature();
        // The hex public key of the same pass phrase must not pass as Base64.
        QTest::newRow("hex key in Base64 mode") << B << pub << b.signature();
        // Cyrillic letters put in front of a valid signature are refused.
        QTest::newRow("cyrillic") << B << b.keyPublic() << QStringLiteral(u"АБВГ:") + b.signature();
    }
    void refusedTexts()
    {
        QFETCH(int, mode);
        QFETCH(QString, publicKey);
        QFETCH(QString, signature);
        TEllipticCurve e;
        e.setIOMode(static_cast<TMode>(mode));
        // A secret is also set, so allEmpty shows that a refused check wipes it too.
        e.setKeySecret(QStringLiteral("0001"));
        e.setKeyPublic(publicKey);
        e.setSignature(signature);
        e.VerifyDigest(digestOf("refused"));
        QVERIFY(allEmpty(e));
    }

    void refusedSecrets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("secret");
        QTest::newRow("hex odd length") << int(TMode::Hex) << QStringLiteral("ABC");
        QTest::newRow("hex lower case") << int(TMode::Hex) << QStringLiteral("abcd");
        // A zero secret is well formed but still refused.
        QTest::newRow("hex zero") << int(TMode::Hex) << QStringLiteral("0000");
        QTest::newRow("hex 20 words") << int(TMode::Hex) << QString(80, QLatin1Char('7'));
        QTest::newRow("base64 bad symbol") << int(TMode::Base64) << QStringLiteral("AB-D");
        // Five Base64 symbols are refused for their length.
        QTest::newRow("base64 length") << int(TMode::Base64) << QStringLiteral("ABCDE");
    }
    void refusedSecrets()
    {
        QFETCH(int, mode);
        QFETCH(QString, secret);
        // Starts from valid keys, so only the replaced secret can cause the refusal.
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), static_cast<TMode>(mode));
        e.setKeySecret(secret);
        e.SignDigest(digestOf("x"));
        QVERIFY(allEmpty(e));
    }

    void digestOfWrongSize()
    {
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        // Five bytes are not a digest, so signing refuses and empties everything.
        e.SignDigest(QByteArrayView("short"));
        QVERIFY(allEmpty(e));
        // Fresh keys are needed because the refusal above emptied e.
        e = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        e.SignDigest(digestOf("ok"));
        // 21 bytes, one more than a digest, are refused by VerifyDigest as well.
        e.VerifyDigest(QByteArray(21, 'x'));
        QVERIFY(allEmpty(e));
    }

    // Key texts from the token end with CR LF; the first line of a stored key
    // may carry blanks.
    void surroundingLineBreaksAreIgnored()
    {
        TEllipticCurve e = keysOf(QStringLiteral(u"тест"), TMode::Base64);
        const TSHA::Digest digest = digestOf("token");
        // A CR LF after the secret must not stop signing.
        e.setKeySecret(e.keySecret() + QStringLiteral("\r\n"));
        e.SignDigest(digest);
        QVERIFY(!e.signature().isEmpty());
        // A CR LF in front of the public key and a blank after it must not stop verifying.
        e.setKeyPublic(QStringLiteral("\r\n") + e.keyPublic() + QStringLiteral(" "));
        e.VerifyDigest(digest);
        QVERIFY(e.valid());
    }

    void messageRepresentativeRange()
    {
        const QByteArray ones(20, '\xFF');
        // Twenty 0xFF bytes give a 180-bit value that is still below n.
        const TvlPoint high = TEllipticCurve::messageRepresentative(ones);
        QVERIFY(high < ec::order());
        QCOMPARE(high.bitLength(), 180);
        const TvlPoint low = TEllipticCurve::messageRepresentative(QByteArray(20, '\0'));
        QVERIFY(!low.isZero());
        // m = 1, then m·3 + 1 nineteen times: (3^20 − 1)/2.
        QCOMPARE(low, TvlPoint((3486784401ULL - 1) / 2));
        // A 19-byte input gives zero instead of a representative.
        QVERIFY(TEllipticCurve::messageRepresentative(QByteArray(19, '\0')).isZero());
    }
};

QTEST_GUILESS_MAIN(TestTEllipticCurve)
#include "tst_tellipticcurve.moc"
