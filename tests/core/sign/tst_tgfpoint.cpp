/*
 * Checks the 15-bit subfield and the 17-coefficient extension field against slow reference
 * arithmetic defined in the test class. clmul15 is the reference for gf15, and slowMul, which uses
 * clmul15 for each coefficient product, is the reference for gf multiplication, squaring and
 * inversion. Random inputs come from QRandomGenerator with a fixed seed per slot, so each run sees
 * the same values. Frobenius, square root, trace, half trace and packing are then checked against
 * their algebraic definitions.
 */
#include "core/sign/ecparams.h"
#include "core/sign/subfield.h"
#include "core/sign/tgfpoint.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

// The subfield and the field against plain bit-by-bit arithmetic written here:
// carry-less products reduced by the primitive polynomial, and schoolbook
// polynomial products reduced by the trinomial.
class TestTgfPoint : public QObject
{
    Q_OBJECT

    static std::uint16_t clmul15(std::uint16_t a, std::uint16_t b)
    {
        // The carry-less product of two 15-bit values has at most 29 bits (0..28), so 32 bits hold
        // it.
        std::uint32_t r = 0;
        for (int i = 0; i < 15; ++i) {
            if ((b >> i) & 1)
                r ^= std::uint32_t {a} << i;
        }
        // Reduces from the top bit down, so that any higher bits set by an earlier XOR are handled
        // by a later step before the loop reaches bit 15.
        for (int bit = 28; bit >= 15; --bit) {
            if ((r >> bit) & 1)
                r ^= ecparams::kPrimitivePolynomial << (bit - 15);
        }
        return static_cast<std::uint16_t>(r);
    }

    static TgfPoint slowMul(const TgfPoint &a, const TgfPoint &b)
    {
        // 17 by 17 coefficients give degrees 0..32, which need 33 slots.
        std::array<std::uint16_t, 33> acc {};
        for (int i = 0; i < 17; ++i)
            for (int j = 0; j < 17; ++j)
                acc[static_cast<std::size_t>(i + j)]
                    ^= clmul15(a.c[static_cast<std::size_t>(i)], b.c[static_cast<std::size_t>(j)]);
        // Folds each degree i ≥ 17 back using t^17 = 1 + t^kTrinomialC in characteristic 2. For
        // example, i = 32 lands on 15 and 15 + kTrinomialC. Going downward means a fold that lands
        // at 17 or above is folded again later.
        for (int i = 32; i >= 17; --i) {
            const std::uint16_t v = acc[static_cast<std::size_t>(i)];
            acc[static_cast<std::size_t>(i - 17)] ^= v;
            acc[static_cast<std::size_t>(i - 17 + ecparams::kTrinomialC)] ^= v;
        }
        TgfPoint r;
        std::copy_n(acc.begin(), 17, r.c.begin());
        return r;
    }

    static TgfPoint randomElement(QRandomGenerator &rng)
    {
        TgfPoint p;
        // Each coefficient is uniform over all 15-bit values, including zero.
        for (auto &c : p.c)
            c = static_cast<std::uint16_t>(rng.bounded(32768));
        return p;
    }

    // After 15·k squarings this gives a^(2^(15k)), the value the Frobenius test expects for step
    // k.
    static TgfPoint power2(TgfPoint a, int squarings)
    {
        for (int i = 0; i < squarings; ++i)
            a = gf::sqr(a);
        return a;
    }

private slots:
    void subfieldTables()
    {
        const gf15::Tables &t = gf15::tables();
        // The antilog table has period 32767 = 2^15 − 1, so index 32767 wraps back to 1.
        QCOMPARE(gf15::antilog(0), std::uint16_t(1));
        QCOMPARE(gf15::antilog(32767), std::uint16_t(1));
        // The log of zero is stored as 32767, a value that no nonzero element's log takes.
        QCOMPARE(t.log[0], std::uint16_t(32767));
        QSet<std::uint16_t> seen;
        for (std::uint32_t i = 0; i < 32767; ++i) {
            const std::uint16_t v = gf15::antilog(i);
            QVERIFY(v != 0 && v < 32768);
            seen.insert(v);
            QCOMPARE(std::uint32_t {t.log[v]}, i);
            // Each entry is the previous one times the generator x.
            QCOMPARE(gf15::antilog(i + 1), clmul15(v, 2));
        }
        // Exactly 32767 distinct nonzero values means powers of x reach every nonzero element
        // once, so x generates the multiplicative group.
        QCOMPARE(seen.size(), 32767);
    }

    void subfieldArithmetic()
    {
        QRandomGenerator rng(3);
        for (int round = 0; round < 20000; ++round) {
            const auto a = static_cast<std::uint16_t>(rng.bounded(32768));
            const auto b = static_cast<std::uint16_t>(rng.bounded(32768));
            QCOMPARE(gf15::mul(a, b), clmul15(a, b));
            QCOMPARE(gf15::sqr(a), clmul15(a, a));
            if (b != 0) {
                QCOMPARE(gf15::mul(gf15::div(a, b), b), a);
                QCOMPARE(gf15::mul(gf15::inv(b), b), std::uint16_t(1));
            }
            // Every element has a square root here, because squaring is a bijection in
            // characteristic 2.
            QCOMPARE(gf15::sqr(gf15::sqrt(a)), a);
        }
        QCOMPARE(gf15::mul(0, 1234), std::uint16_t(0));
        QCOMPARE(gf15::mul(1234, 0), std::uint16_t(0));
        QCOMPARE(gf15::mul(0, 0), std::uint16_t(0));
        // Inverting or dividing by zero yields 0 rather than failing.
        QCOMPARE(gf15::inv(0), std::uint16_t(0));
        QCOMPARE(gf15::div(5, 0), std::uint16_t(0));
    }

    void fieldProductsAgainstSchoolbook()
    {
        QRandomGenerator rng(4);
        for (int round = 0; round < 300; ++round) {
            TgfPoint a = randomElement(rng);
            TgfPoint b = randomElement(rng);
            // Every seventh round forces a zero coefficient, and every eleventh round turns b into
            // a constant, so that sparse operands are covered too.
            if (round % 7 == 0)
                a.c[static_cast<std::size_t>(rng.bounded(17))] = 0; // zero coefficients
            if (round % 11 == 0)
                b = TgfPoint::scalar(static_cast<std::uint16_t>(rng.bounded(32768)));
            QCOMPARE(gf::mul(a, b), slowMul(a, b));
            QCOMPARE(gf::sqr(a), slowMul(a, a));
            const std::uint16_t s = static_cast<std::uint16_t>(rng.bounded(32768));
            // mulScalar must agree with a full product by the constant element.
            QCOMPARE(gf::mulScalar(a, s), slowMul(a, TgfPoint::scalar(s)));
        }
        QVERIFY(gf::mul(TgfPoint::zero(), TgfPoint::one()).isZero());
    }

    void inversion()
    {
        QRandomGenerator rng(5);
        for (int round = 0; round < 200; ++round) {
            TgfPoint a = randomElement(rng);
            // The first three rounds fix edge cases: one, a pure constant and the single top power
            // t^16.
            if (round == 0)
                a = TgfPoint::one();
            if (round == 1)
                a = TgfPoint::scalar(0x1234);
            if (round == 2) {
                a = TgfPoint();
                a.c[16] = 1; // t^16
            }
            const auto fast = gf::inv(a);
            const auto euclid = gf::invEuclid(a);
            // Both inversion methods must succeed on nonzero input and agree exactly.
            QVERIFY(fast && euclid);
            QCOMPARE(*fast, *euclid);
            QCOMPARE(slowMul(a, *fast), TgfPoint::one());
            const TgfPoint b = randomElement(rng);
            QCOMPARE(slowMul(*gf::div(b, a), a), b);
        }
        // Zero has no inverse, so each inverse and division returns an empty result.
        QVERIFY(!gf::inv(TgfPoint::zero()));
        QVERIFY(!gf::invEuclid(TgfPoint::zero()));
        QVERIFY(!gf::div(TgfPoint::one(), TgfPoint::zero()));
        QVERIFY(!gf::divScalar(TgfPoint::one(), 0));
    }

    void frobeniusIsRepeatedSquaring()
    {
        QRandomGenerator rng(6);
        const TgfPoint a = randomElement(rng);
        TgfPoint x = a;
        // At step k, x has been through 15·k squarings; the loop runs 18 steps in all.
        for (int k = 0; k <= 17; ++k) {
            QCOMPARE(gf::frobenius(a, k), x);
            x = power2(x, 15);
        }
        QCOMPARE(x, gf::frobenius(a, 1)); // a^(2^(15·18)) = a^(2^15)
        // 17 steps are 255 squarings, which is the identity on the whole field.
        QCOMPARE(gf::frobenius(a, 17), a);
    }

    void squareRoot()
    {
        QRandomGenerator rng(7);
        for (int round = 0; round < 10; ++round) {
            const TgfPoint a = randomElement(rng);
            QCOMPARE(gf::sqr(gf::sqrt(a)), a);
        }
    }

    // Tr(a) = Σ a^(2^i), i = 0..254, is linear over GF(2): checking it on all
    // 255 basis elements x^j·t^i proves the shortcut (the lowest bit of the
    // constant coefficient) for every element.
    void traceFromItsDefinition()
    {
        for (int i = 0; i < 17; ++i) {
            for (int j = 0; j < 15; ++j) {
                TgfPoint e;
                e.c[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(1u << j);
                const TgfPoint tr = gf::traceByDefinition(e);
                // The trace lies in GF(2), so the full sum must collapse to zero or one.
                QVERIFY(tr.isZero() || tr == TgfPoint::one());
                QCOMPARE(tr.isZero() ? 0 : 1, (i == 0 && j == 0) ? 1 : 0);
                QCOMPARE(gf::trace(e), tr.isZero() ? 0 : 1);
            }
        }
        QRandomGenerator rng(8);
        // Random elements cross-check the fast trace on mixed inputs.
        for (int round = 0; round < 5; ++round) {
            const TgfPoint a = randomElement(rng);
            QCOMPARE(gf::trace(a), gf::traceByDefinition(a).isZero() ? 0 : 1);
        }
    }

    void halfTraceSolvesTheQuadratic()
    {
        QRandomGenerator rng(9);
        for (int round = 0; round < 20; ++round) {
            TgfPoint beta = randomElement(rng);
            // Adding 1 flips the trace, because Tr(1) = 1 and the trace is linear. This makes z² +
            // z = beta solvable.
            if (gf::trace(beta) != 0)
                beta.c[0] ^= 1;
            QCOMPARE(gf::trace(beta), 0);
            const TgfPoint z = gf::halfTrace(beta);
            QCOMPARE(gf::add(gf::sqr(z), z), beta);
        }
    }

    void packing()
    {
        QRandomGenerator rng(10);
        for (int round = 0; round < 50; ++round) {
            const TgfPoint a = randomElement(rng);
            const TvlPoint p = a.pack();
            // 17 coefficients of 15 bits fill exactly bits 0..254.
            QVERIFY(p.bitLength() <= 255);
            for (int i = 0; i < 17; ++i)
                for (int b = 0; b < 15; ++b)
                    QCOMPARE(p.bit(15 * i + b), ((a.c[static_cast<std::size_t>(i)] >> b) & 1) != 0);
            QCOMPARE(TgfPoint::unpack(p).value(), a);
        }
        // The packed kGx value is compared with a fixed hex text.
        const TgfPoint gx {ecparams::kGx};
        QCOMPARE(
            gx.pack().toHex(),
            QStringLiteral("73C46AE184905E30912A2BA78F9EC424E4392257D98CAE29165ADEFC81F18808"));
        QCOMPARE(gx.count(), 17);
        QCOMPARE(TgfPoint().count(), 0);
        QCOMPARE(TgfPoint::one().count(), 1);
        // A value with bit 255 set needs more than 255 bits, so unpack refuses it.
        TvlPoint tooLong(1);
        tooLong.shiftLeft(255);
        QVERIFY(!TgfPoint::unpack(tooLong));
    }
};

QTEST_GUILESS_MAIN(TestTgfPoint)
#include "tst_tgfpoint.moc"
