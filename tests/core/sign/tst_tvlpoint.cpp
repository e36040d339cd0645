/*
 * Checks the multiword unsigned integer: hex and base64 text in both directions, word limits,
 * basic arithmetic and reduction modulo the curve order. Each number is a sequence of 16-bit
 * words. count() gives its significant words, and leading zero words are dropped. The hex form
 * writes each word as four upper-case digits. The base64 form encodes the bytes (two per word)
 * without '=' padding. Refusals return an empty optional, and a refused operation leaves the value
 * unchanged.
 */
#include "core/sign/ecparams.h"
#include "core/sign/tvlpoint.h"

#include <QRandomGenerator>
#include <QTest>

// Expected values of the arithmetic were computed with Python's integers.
class TestTvlPoint : public QObject
{
    Q_OBJECT

    static TvlPoint hex(const char *text)
    {
        // A malformed literal aborts the whole test run through qFatal instead of producing a
        // wrong value.
        const auto v = TvlPoint::fromHex(QString::fromLatin1(text));
        if (!v)
            qFatal("bad hex literal %s", text);
        return *v;
    }

    // value() throws if the stored order words are refused, which turns a bad constant into a
    // visible failure.
    static TvlPoint order() { return TvlPoint::fromWords(ecparams::kOrder).value(); }

    static TvlPoint randomNumber(QRandomGenerator &rng, int words)
    {
        // Only the first `words` entries are filled and passed on; leading random zero words may
        // make count() smaller than `words`.
        std::array<std::uint16_t, TvlPoint::kMaxWords> w {};
        for (int i = 0; i < words; ++i)
            w[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(rng.generate());
        return *TvlPoint::fromWords(std::span(w.data(), static_cast<std::size_t>(words)));
    }

private slots:
    void hexText()
    {
        // Zero has no significant words and so prints as empty text, while any nonzero word prints
        // as a full four-digit group.
        QCOMPARE(TvlPoint().toHex(), QString());
        QCOMPARE(TvlPoint(1).toHex(), QStringLiteral("0001"));
        QCOMPARE(TvlPoint(0x12345).toHex(), QStringLiteral("00012345"));
        QCOMPARE(
            order().toHex(),
            QStringLiteral("0001004010040100401004010040100400FD6B68CE9B8D254A2F86D65C253111"));
        QCOMPARE(order().count(), 16);
        QCOMPARE(order().bitLength(), 241);
        // Leading zero words are read and dropped from the count.
        const auto v = TvlPoint::fromHex(QStringLiteral("00000000ABCD"));
        QVERIFY(v);
        QCOMPARE(v->count(), 1);
        QCOMPARE(v->toHex(), QStringLiteral("ABCD"));
        // Empty text is accepted and reads as zero.
        QVERIFY(TvlPoint::fromHex(QString()));
        QVERIFY(TvlPoint::fromHex(QString())->isZero());
    }

    void hexRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << QStringLiteral("abcd");
        QTest::newRow("odd length") << QStringLiteral("ABC");
        QTest::newRow("partial group") << QStringLiteral("ABCD1");
        QTest::newRow("letter G") << QStringLiteral("00G0");
        QTest::newRow("blank") << QStringLiteral("00 0");
        QTest::newRow("cyrillic") << QStringLiteral(u"00А0");
        // 80 digits are 20 groups, one more than text may hold.
        QTest::newRow("20 words") << QString(80, QLatin1Char('1'));
        // Refused although the value has only 19 words: the limit applies to the number of groups
        // in the text, not to the value.
        QTest::newRow("20 words, zeros first")
            << (QStringLiteral("0000") + QString(76, QLatin1Char('F')));
    }
    void hexRefused()
    {
        QFETCH(QString, text);
        QVERIFY(!TvlPoint::fromHex(text));
    }

    void base64RoundTripsEveryLength()
    {
        QRandomGenerator rng(1);
        for (int words = 0; words <= TvlPoint::kMaxWords; ++words) {
            for (int round = 0; round < 20; ++round) {
                TvlPoint v = randomNumber(rng, words);
                const QString text = v.toBase64();
                // Bytes 2·words: full groups, then 2 symbols for one byte or 4 for two.
                const int bytes = 2 * v.count();
                // Worked example: two words give 4 bytes, one full group of 4 symbols and 1
                // leftover byte giving 2 more, for 6 in all, as in "/////w". One word gives 2
                // bytes, which gives 4 symbols, as in "AAEA". The expected length uses v.count()
                // rather than `words`, because leading zero words are not encoded.
                const int expected = bytes / 3 * 4 + (bytes % 3 == 1 ? 2 : bytes % 3 == 2 ? 4 : 0);
                QCOMPARE(text.size(), expected);
                const auto back = TvlPoint::fromBase64(text);
                QVERIFY2(back, qPrintable(text));
                QCOMPARE(*back, v);
                // Hex is checked in the same loop, so both text forms round-trip every length.
                QCOMPARE(TvlPoint::fromHex(v.toHex()).value(), v);
            }
        }
    }

    void base64KnownTexts()
    {
        // 0x0001 → bytes 00 01 → "AAE" + the symbol of the zero byte.
        QCOMPARE(TvlPoint(1).toBase64(), QStringLiteral("AAEA"));
        QCOMPARE(TvlPoint(0xFFFFFFFFULL).toBase64(), QStringLiteral("/////w"));
        // Six bytes make two full groups, so no zero byte is added.
        QCOMPARE(TvlPoint(0x000102030405ULL).toBase64(), QStringLiteral("AAECAwQF"));
        QCOMPARE(TvlPoint().toBase64(), QString());
    }

    void base64Refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one symbol") << QStringLiteral("A");
        // Three symbols would be two bytes, but a two-byte end must be written with four symbols
        // including the zero byte.
        QTest::newRow("three symbols") << QStringLiteral("AAE");
        QTest::newRow("five symbols") << QStringLiteral("AAEAA");
        QTest::newRow("symbol outside") << QStringLiteral("AA*A");
        QTest::newRow("colon") << QStringLiteral("AA:A");
        QTest::newRow("cyrillic") << QStringLiteral(u"AAЕA");
        QTest::newRow("loose bits in a two-symbol end") << QStringLiteral("/////x");
        QTest::newRow("padding byte not zero") << QStringLiteral("AAEB");
        // Two symbols make one byte, which is not a whole 16-bit word.
        QTest::newRow("single byte") << QStringLiteral("AA");
        // 56 symbols are 42 bytes, which is 21 words.
        QTest::newRow("21 words") << QString(56, QLatin1Char('B'));
    }
    void base64Refused()
    {
        QFETCH(QString, text);
        QVERIFY(!TvlPoint::fromBase64(text));
    }

    void base64NineteenWordsIsTheLimit()
    {
        std::array<std::uint16_t, 20> w {};
        w.fill(0xFFFF);
        const QString nineteen = TvlPoint::fromWords(std::span(w.data(), 19))->toBase64();
        QVERIFY(TvlPoint::fromBase64(nineteen));
        // fromWords accepts 20 words, and toBase64 and toHex produce text for them, but neither
        // parser reads that text back.
        const QString twenty = TvlPoint::fromWords(w)->toBase64();
        QVERIFY(!TvlPoint::fromBase64(twenty));
        QVERIFY(!TvlPoint::fromHex(TvlPoint::fromWords(w)->toHex()));
    }

    void arithmetic()
    {
        TvlPoint a = hex("FFFF");
        // FFFF + 1 carries into a new word.
        QVERIFY(a.add(TvlPoint(1)));
        QCOMPARE(a.toHex(), QStringLiteral("00010000"));
        QVERIFY(a.sub(TvlPoint(1)));
        QCOMPARE(a.toHex(), QStringLiteral("FFFF"));
        // A subtraction that would go below zero is refused and leaves the value as it was.
        QVERIFY(!a.sub(TvlPoint(0x10000)));
        QCOMPARE(a.toHex(), QStringLiteral("FFFF"));
        // Shifting by 17 moves the value one whole word plus one bit: FFFF becomes 1FFFE0000.
        QVERIFY(a.shiftLeft(17));
        QCOMPARE(a.toHex(), QStringLiteral("0001FFFE0000"));
        a.shiftRight(17);
        QCOMPARE(a.toHex(), QStringLiteral("FFFF"));
        // Shifting right past every set bit leaves zero with no words.
        a.shiftRight(16);
        QVERIFY(a.isZero());
        QCOMPARE(a.count(), 0);
        QVERIFY(TvlPoint(5) < TvlPoint(0x10000));
        QCOMPARE(TvlPoint::compare(TvlPoint(7), TvlPoint(7)), 0);

        TvlPoint m = hex("1234");
        // Multiplying by 0x100 equals a shift of 8 bits, so 1234 becomes 123400.
        QVERIFY(m.mulSmall(0x100));
        QCOMPARE(m.toHex(), QStringLiteral("00123400"));
    }

    void mulSmallRefusesTwentyWords()
    {
        std::array<std::uint16_t, 20> w {};
        w.fill(1);
        TvlPoint big = TvlPoint::fromWords(w).value();
        const TvlPoint before = big;
        // The warning must be registered before the call, and the test fails if it is not emitted.
        QTest::ignoreMessage(QtWarningMsg, "ERROR: not enough room for multiplication");
        QVERIFY(!big.mulSmall(3));
        QCOMPARE(big, before);
        TvlPoint nineteen = *TvlPoint::fromWords(std::span(w.data(), 19));
        // 19 words times 3 fit by gaining at most one word.
        QVERIFY(nineteen.mulSmall(3));
    }

    void moduloOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("aModN");
        QTest::addColumn<QString>("bModN");
        QTest::addColumn<QString>("abModN");
        // Each row gives two inputs, each input reduced modulo the order, and their product modulo
        // the order.
        QTest::newRow("304 bits")
            << "A6EBBD69FE29D76D4330F1446BEAB0C11FDECB91CE375BC8FBBCBDE5C0994164D8399F767C45"
            << "08D4A62332553FC1EA36F17FD374C6A5387777330BDBD7210DFF076CE2EF87B0B125EC1D7DA0"
            << "67FA2390FF0F79F5447B8AB5B56B4AA4664FD704184E217FB90144B918DE"
            << "F9FAE27C12848A964DAF7197D38DE7E9A7CAAD4F5A1866E028A743158B1F"
            << "C3996F201DC29E4E503E8C21679E2A40BF9B0FD255EFADC90696C34330CC";
        QTest::newRow("241 bits")
            << "0001C2F23F1F65A8DE5271007814E8A25F2DD97F1CFB10F62827688DE6A16A3B"
            << "0AE9478C281D687C966C377B9AA2BB2EDB20035B73993FD4235992EDCF451A1AFE878B33E968"
            << "C2B22F1B64A89E426CFF77D4D89E5E306E164E5F83D0DDF7E1B78A7C392A"
            << "7764758B1E83B36D097F0A68AB201F9FE0482ACDC3B0593B854EFD68F426"
            << "8C5F303893FAC80A719EA16436682FCC5B05CFC28100B025D0FCD3A035F0";
        // In this row a is already below the order, so reducing it leaves it unchanged.
        QTest::newRow("100 bits")
            << "000EC4069545DE11CC9DEA959C21"
            << "0A1D206F5C6671E0C07E9E115E4B9E30691C238642EA126A1E48CC11D357C30D8B7628DBD25E"
            << "000EC4069545DE11CC9DEA959C21"
            << "4860968F7DD3802903D57E00A957433E152281A8BA41E595A3373D9DF1DA"
            << "384B39DDE0CB2B8476E899E9C17D3221998C883E39C03DED3A11A47D9B38";
    }
    void moduloOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, aModN);
        QFETCH(QString, bModN);
        QFETCH(QString, abModN);
        const TvlPoint n = order();
        const TvlPoint va = TvlPoint::fromHex(a).value();
        const TvlPoint vb = TvlPoint::fromHex(b).value();
        TvlPoint r = va;
        r.mod(n);
        QCOMPARE(r, TvlPoint::fromHex(aModN).value());
        r = vb;
        r.mod(n);
        QCOMPARE(r, TvlPoint::fromHex(bModN).value());
        QCOMPARE(TvlPoint::mulMod(va, vb, n), TvlPoint::fromHex(abModN).value());
        // Both orders of the operands must give the same product.
        QCOMPARE(TvlPoint::mulMod(vb, va, n), TvlPoint::fromHex(abModN).value());
        // Reducing the order by itself gives zero, the case where the remainder reaches exactly n.
        TvlPoint nn = n;
        nn.mod(n);
        QVERIFY(nn.isZero());
    }
};

QTEST_GUILESS_MAIN(TestTvlPoint)
#include "tst_tvlpoint.moc"
