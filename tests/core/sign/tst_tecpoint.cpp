/*
 * Checks the curve point arithmetic in several ways: known base-point values, the group law on
 * random points, the Frobenius relation, and the agreement of mul, mulBase and mulBaseAdd with the
 * plain mulReference. It also checks packing points to and from one number. Each test seeds its
 * own QRandomGenerator with a fixed value, so every run draws the same points and scalars.
 * randomPoint supplies points that may lie outside the subgroup of G, randomScalar supplies
 * scalars of a chosen word length, and groupOrder supplies h·n, which must send any point to
 * infinity.
 */
#include "core/sign/ecparams.h"
#include "core/sign/tecpoint.h"

#include <QRandomGenerator>
#include <QTest>

// Known answers: the checked domain parameters (packed G, 2G, the order n and
// the group order h·n of E(GF(2^255))). The fast scalar multiplication is held
// against the plain signed-binary method on points inside and outside the
// subgroup of G.
class TestTecPoint : public QObject
{
    Q_OBJECT

    static TvlPoint randomScalar(QRandomGenerator &rng, int words)
    {
        // Fills only the first `words` entries with random 16-bit values and passes exactly that
        // many to fromWords. The result is dereferenced without a check, so `words` must stay
        // between 1 and kMaxWords.
        std::array<std::uint16_t, TvlPoint::kMaxWords> w {};
        for (int i = 0; i < words; ++i)
            w[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(rng.generate());
        return *TvlPoint::fromWords(std::span(w.data(), static_cast<std::size_t>(words)));
    }

    // A point of E(GF(2^255)) with a random x: in general not in the subgroup of G.
    static TecPoint randomPoint(QRandomGenerator &rng)
    {
        // Draws new coefficients, each below 32768, until pointFromX accepts x. Its second
        // argument is 0 or 1 at random, so both choices appear.
        for (;;) {
            TgfPoint x;
            for (auto &c : x.c)
                c = static_cast<std::uint16_t>(rng.bounded(32768));
            if (const auto p = ec::pointFromX(x, static_cast<int>(rng.bounded(2))))
                return *p;
        }
    }

    // Builds h·n by shift and add over the low 16 bits of kCofactor. Each set bit adds n shifted
    // left by that bit's position, so a cofactor of 6 would give (n<<1) + (n<<2). Bits above 15
    // are never looked at.
    static TvlPoint groupOrder()
    {
        TvlPoint hn = ec::order();
        TvlPoint sum;
        for (std::uint32_t bit = 0; bit < 16; ++bit) {
            if ((ecparams::kCofactor >> bit) & 1u) {
                TvlPoint t = hn;
                t.shiftLeft(static_cast<int>(bit));
                sum.add(t);
            }
        }
        return sum;
    }

private slots:
    void baseAndKnownMultiples()
    {
        const TecPoint &g = ec::basePoint();
        QVERIFY(ec::onCurve(g));
        QCOMPARE(ec::ybit(g), 0);
        QCOMPARE(
            ec::packPoint(g).toHex(),
            QStringLiteral("E788D5C30920BC612254574F1F3D8849C87244AFB3195C522CB5BDF903E31010"));
        const TecPoint g2 = ec::dbl(g);
        QVERIFY(ec::onCurve(g2));
        QCOMPARE(
            g2.x.pack().toHex(),
            QStringLiteral("0260C76FF8A3C7BEB3AC3E75E346F6C26DBF436828A02FD5757F04EBCA4BC730"));
        // 2G is reached four ways (dbl, add of G to itself, mul and mulReference), and all four
        // must agree.
        QCOMPARE(ec::add(g, g), g2);
        QCOMPARE(ec::mul(TvlPoint(2), g), g2);
        QCOMPARE(ec::mulReference(TvlPoint(2), g), g2);
        QCOMPARE(ec::mulBase(TvlPoint(1)), g);
        // A zero scalar gives the point at infinity.
        QVERIFY(ec::mulBase(TvlPoint()).isInfinity());
        // Comparing h·n with a fixed value pins both kCofactor and the order n.
        QCOMPARE(
            groupOrder().toHex(),
            QStringLiteral("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE9606FA33F321006E7D7A534713E25DE0"));
    }

    // n·G is the point at infinity, by every method.
    void orderOfG()
    {
        const TvlPoint &n = ec::order();
        QVERIFY(ec::mulReference(n, ec::basePoint()).isInfinity());
        QVERIFY(ec::mul(n, ec::basePoint()).isInfinity());
        QVERIFY(ec::mulBase(n).isInfinity());
        // (n − 1)·G must equal −G, because adding G to it gives n·G, which is infinity.
        TvlPoint n1 = n;
        n1.sub(TvlPoint(1));
        QCOMPARE(ec::mulBase(n1), ec::neg(ec::basePoint()));
        QCOMPARE(ec::mulReference(n1, ec::basePoint()), ec::neg(ec::basePoint()));
    }

    void groupLaw()
    {
        // The fixed seed makes every run draw the same points, so a failure can be repeated.
        QRandomGenerator rng(11);
        for (int round = 0; round < 20; ++round) {
            const TecPoint p = randomPoint(rng);
            const TecPoint q = randomPoint(rng);
            const TecPoint r = randomPoint(rng);
            QVERIFY(ec::onCurve(p));
            QVERIFY(ec::onCurve(ec::add(p, q)));
            QVERIFY(ec::onCurve(ec::dbl(p)));
            QCOMPARE(ec::add(p, q), ec::add(q, p));
            QCOMPARE(ec::add(ec::add(p, q), r), ec::add(p, ec::add(q, r)));
            // A point plus its negative is infinity, and sub undoes add.
            QVERIFY(ec::add(p, ec::neg(p)).isInfinity());
            QCOMPARE(ec::sub(ec::add(p, q), q), p);
            QCOMPARE(ec::add(p, TecPoint::infinity()), p);
            QCOMPARE(ec::add(TecPoint::infinity(), p), p);
        }
        // The point with x = 0 has order 2.
        const auto two = ec::pointFromX(TgfPoint(), 0);
        QVERIFY(two && ec::onCurve(*two));
        // Doubling it, whether by dbl or by add, lands on infinity.
        QVERIFY(ec::dbl(*two).isInfinity());
        QVERIFY(ec::add(*two, *two).isInfinity());
    }

    // φ² − 33·φ + 2^15 = 0 on the curve, φ^17 = 1 over GF(2^255), and every
    // point has an order dividing h·n.
    void frobeniusAndGroupOrder()
    {
        QRandomGenerator rng(12);
        const TvlPoint hn = groupOrder();
        for (int round = 0; round < 4; ++round) {
            const TecPoint p = randomPoint(rng);
            const TecPoint f1 = ec::frobenius(p, 1);
            const TecPoint f2 = ec::frobenius(p, 2);
            QVERIFY(ec::onCurve(f1));
            // lhs is φ²(P) + 2^15·P, and it must equal the trace times φ(P). The relation is
            // checked as an equality of points, so no subtraction is needed.
            const TecPoint lhs = ec::add(f2, ec::mulReference(TvlPoint(32768), p));
            QCOMPARE(lhs, ec::mulReference(TvlPoint(ecparams::kFrobeniusTrace), f1));
            QCOMPARE(ec::frobenius(p, 17), p);
            // Random points need not lie in G's subgroup, so only h·n, not n, is sure to send them
            // to infinity.
            QVERIFY(ec::mulReference(hn, p).isInfinity());
            QVERIFY(ec::mul(hn, p).isInfinity());
        }
    }

    void fastMultiplicationAgreesWithThePlainMethod()
    {
        QRandomGenerator rng(13);
        for (int round = 0; round < 40; ++round) {
            // The scalar length runs from 1 word up to kMaxWords.
            const int words = 1 + static_cast<int>(rng.bounded(TvlPoint::kMaxWords));
            const TvlPoint k = randomScalar(rng, words);
            // Even rounds use G, so mulBase can be checked against the same expected value. Odd
            // rounds use points outside the subgroup.
            const TecPoint p = round % 2 ? randomPoint(rng) : ec::basePoint();
            const TecPoint expected = ec::mulReference(k, p);
            QCOMPARE(ec::mul(k, p), expected);
            if (round % 2 == 0)
                QCOMPARE(ec::mulBase(k), expected);
        }
        // These fixed scalars sit on either side of 2^14 and 2^15, together with 0 to 3 and 2^32 −
        // 1.
        for (std::uint64_t k : {0ULL,
                                1ULL,
                                2ULL,
                                3ULL,
                                16383ULL,
                                16384ULL,
                                16385ULL,
                                32767ULL,
                                32768ULL,
                                0xFFFFFFFFULL}) {
            const TecPoint p = randomPoint(rng);
            QCOMPARE(ec::mul(TvlPoint(k), p), ec::mulReference(TvlPoint(k), p));
        }
    }

    void jointMultiplication()
    {
        QRandomGenerator rng(14);
        for (int round = 0; round < 10; ++round) {
            // s has 17 words and r between 1 and 19 words, so the two scalars often differ in
            // length.
            const TvlPoint s = randomScalar(rng, 17);
            const TvlPoint r = randomScalar(rng, 1 + static_cast<int>(rng.bounded(19)));
            // Even rounds take q inside G's subgroup, as a multiple of G, and odd rounds take a
            // random point.
            const TecPoint q = round % 2 ? randomPoint(rng) : ec::mulBase(randomScalar(rng, 15));
            QCOMPARE(ec::mulBaseAdd(s, r, q),
                     ec::add(ec::mulReference(s, ec::basePoint()), ec::mulReference(r, q)));
        }
        // Terms that cancel.
        const TvlPoint k(12345);
        // n·G is infinity, so k·G + n·G must reduce to k·G.
        QVERIFY(ec::mulBaseAdd(k, ec::order(), ec::basePoint()) == ec::mulBase(k));
    }

    void packingRoundTrip()
    {
        QRandomGenerator rng(15);
        for (int round = 0; round < 30; ++round) {
            const TecPoint p = round % 3 ? randomPoint(rng) : ec::mulBase(randomScalar(rng, 15));
            const TvlPoint packed = ec::packPoint(p);
            QVERIFY(packed.bitLength() <= 256);
            const auto back = ec::unpackPoint(packed);
            QVERIFY(back);
            QCOMPARE(*back, p);
            // The other y-bit gives the negative point.
            TvlPoint flipped = packed;
            // Adding or subtracting 1 flips only bit 0, so unpacking the result must give −P.
            if (packed.bit(0))
                flipped.sub(TvlPoint(1));
            else
                flipped.add(TvlPoint(1));
            QCOMPARE(ec::unpackPoint(flipped).value(), ec::neg(p));
        }
        // The point at infinity packs to 0, and 0 unpacks back to it. The number 1 unpacks to a
        // point with zero x, which packs back to 1.
        QCOMPARE(ec::packPoint(TecPoint::infinity()), TvlPoint());
        QVERIFY(ec::unpackPoint(TvlPoint())->isInfinity());
        const auto order2 = ec::unpackPoint(TvlPoint(1));
        QVERIFY(order2 && order2->x.isZero() && ec::onCurve(*order2));
        QCOMPARE(ec::packPoint(*order2), TvlPoint(1));
    }

    void xWithoutPoint()
    {
        // Half of all x have no point; find one and check that unpacking refuses it.
        QRandomGenerator rng(16);
        int refused = 0;
        for (int round = 0; round < 40; ++round) {
            TgfPoint x;
            for (auto &c : x.c)
                c = static_cast<std::uint16_t>(rng.bounded(32768));
            // beta = x + curveB()/x². The test requires unpackPoint to accept x exactly when the
            // trace of beta is 0.
            const TgfPoint beta = gf::add(x, gf::mul(ec::curveB(), *gf::inv(gf::sqr(x))));
            const bool hasPoint = gf::trace(beta) == 0;
            // Shifting x.pack() left by one leaves bit 0 clear, as a packed point with bit 0 equal
            // to 0.
            TvlPoint packed = x.pack();
            packed.shiftLeft(1);
            QCOMPARE(ec::unpackPoint(packed).has_value(), hasPoint);
            if (!hasPoint)
                ++refused;
        }
        // Guards that the 40 draws hit at least one refused x, so the refusal path really runs.
        QVERIFY(refused > 0);
        // 1 shifted left 257 times has 258 bits, more than the 256 bits a packed point may use.
        TvlPoint tooLong(1);
        tooLong.shiftLeft(257);
        QVERIFY(!ec::unpackPoint(tooLong));
    }
};

QTEST_GUILESS_MAIN(TestTecPoint)
#include "tst_tecpoint.moc"
