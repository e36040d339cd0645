// Decimal <-> binary float conversion of component streams. Oracles: the
// bytes given in the format notes of the vectors, and glibc's strtold /
// strtod / strtof and printf("%.*Le"), which round correctly (on x86-64,
// long double is the same 80-bit extended format).
#include "core/dfm/decimalfloat.h"

#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dfm;

namespace {

// True when long double has a 64-bit mantissa and a maximum exponent of 16384, the x87 80-bit
// extended format; the tests that compare with strtold, or copy a long double into an Extended,
// are skipped otherwise.
constexpr bool kLongDoubleIsExtended = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;

// Copies ten bytes of the decoded hex in written order. memcpy always copies 10, so the hex must
// give at least ten bytes.
Extended fromHex(const char *hex)
{
    const QByteArray b = QByteArray::fromHex(hex);
    Extended e;
    memcpy(e.bytes.data(), b.constData(), 10);
    return e;
}

// Takes the first ten bytes of the long double, which on the extended format hold the whole value;
// any padding after them is ignored.
Extended fromLongDouble(long double v)
{
    Extended e;
    memcpy(e.bytes.data(), &v, 10);
    return e;
}

// nullopt on a syntax error from parseDecimal; otherwise whatever decimalToExtended returns, which
// outOfRange shows is nullopt on overflow.
std::optional<Extended> parse(const QByteArray &text)
{
    const auto d = parseDecimal(text);
    if (!d)
        return std::nullopt;
    return decimalToExtended(*d);
}

/// A random decimal literal: 1..25 digits, a point somewhere, an exponent
/// anywhere in (and a little beyond) the extended range.
QByteArray randomLiteral(QRandomGenerator &rng)
{
    QByteArray s;
    if (rng.bounded(2))
        s.append('-');
    const int digits = 1 + rng.bounded(25);
    for (int i = 0; i < digits; ++i)
        s.append(char('0' + rng.bounded(10)));
    if (rng.bounded(2))
        s.insert(1 + (s.startsWith('-') ? 1 : 0), '.');
    // Each of the four exponent ranges is picked with equal chance.
    const int range = rng.bounded(4);
    const int exp = range == 0   ? rng.bounded(-30, 30)
                    : range == 1 ? rng.bounded(-5000, 5000)
                    : range == 2 ? rng.bounded(-4960, -4920) // subnormals and underflow
                                 : rng.bounded(4920, 4940); // near overflow
    s.append('E');
    s.append(QByteArray::number(exp));
    return s;
}

} // namespace

class TestDfmFloat : public QObject
{
    Q_OBJECT
private slots:
    // An empty hex cell means the bytes are not checked for that row, only the text and the
    // read-back.
    void knownEncodings_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("text");
        // From the format notes and floats.bin.
        QTest::newRow("1.5") << QByteArray("1.5") << QByteArray("00000000000000C0FF3F")
                             << QByteArray("1.5");
        QTest::newRow("-1.5") << QByteArray("-1.5") << QByteArray("00000000000000C0FFBF")
                              << QByteArray("-1.5");
        QTest::newRow("0.1") << QByteArray("0.1") << QByteArray("CDCCCCCCCCCCCCCCFB3F")
                             << QByteArray("0.1");
        QTest::newRow("pi 15") << QByteArray("3.14159265358979")
                               << QByteArray("DE876821A2DA0FC90040")
                               << QByteArray("3.14159265358979");
        QTest::newRow("-2.25E20") << QByteArray("-2.25E20") << QByteArray("0040EE613E0928C342C0")
                                  << QByteArray("-2.25E20");
        QTest::newRow("0") << QByteArray("0") << QByteArray("00000000000000000000")
                           << QByteArray("0");
        // Negative zero keeps its sign bit in the bytes but is written as "0".
        QTest::newRow("-0.0") << QByteArray("-0.0") << QByteArray("00000000000000000080")
                              << QByteArray("0");
        QTest::newRow("0.000025") << QByteArray("0.000025") << QByteArray()
                                  << QByteArray("0.000025");
        QTest::newRow("1E-10") << QByteArray("1e-10") << QByteArray() << QByteArray("1E-10");
        // These rows pin where formatting switches: 1E-5 is written in fixed notation but 9.9E-6
        // in scientific, and 999999999999999 is fixed while 1E15 is scientific.
        QTest::newRow("1E-5 fixed") << QByteArray("1E-5") << QByteArray() << QByteArray("0.00001");
        QTest::newRow("9.9E-6 sci")
            << QByteArray("0.0000099") << QByteArray() << QByteArray("9.9E-6");
        QTest::newRow("1E15 sci") << QByteArray("1000000000000000.0") << QByteArray()
                                  << QByteArray("1E15");
        QTest::newRow("below 1E15 fixed")
            << QByteArray("999999999999999.0") << QByteArray() << QByteArray("999999999999999");
        QTest::newRow("1.5E300") << QByteArray("1.5E300") << QByteArray() << QByteArray("1.5E300");
        // Near 1.2E19 the 64-bit mantissa steps by 1, so .5 is an exact tie and rounds to the even
        // 12345678901234567890. Its text drops the trailing zero and keeps 19 digits.
        QTest::newRow("tie to even") << QByteArray("12345678901234567890.5") << QByteArray()
                                     << QByteArray("1.234567890123456789E19");
        QTest::newRow("max") << QByteArray("1.18973149535723176502E4932")
                             << QByteArray("FFFFFFFFFFFFFFFFFE7F")
                             << QByteArray("1.189731495357231765E4932");
        // Fifteen digits are enough to read back the smallest subnormal, so the text is shorter
        // than the literal.
        QTest::newRow("min subnormal")
            << QByteArray("3.6451995318824746025E-4951") << QByteArray("01000000000000000000")
            << QByteArray("3.64519953188247E-4951");
    }
    void knownEncodings()
    {
        QFETCH(QByteArray, literal);
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, text);
        // Each row is parsed, compared with the expected bytes, formatted, and the text is parsed
        // again to the same bytes.
        const auto e = parse(literal);
        QVERIFY(e);
        if (!hex.isEmpty())
            QCOMPARE(*e, fromHex(hex.constData()));
        QCOMPARE(formatExtended(*e), text);
        if (text != "0") // -0 is written as 0, as the classic writer does
            QCOMPARE(*parse(text), *e);
    }

    // The rows show a digit must come before the point, digits after it are optional, an exponent
    // needs digits and may be signed, and a leading plus or trailing characters are refused.
    void syntax_data()
    {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<bool>("ok");
        QTest::newRow("5.") << QByteArray("5.") << true;
        QTest::newRow("1.5e+3") << QByteArray("1.5e+3") << true;
        QTest::newRow("7.25E-0") << QByteArray("7.25E-0") << true;
        QTest::newRow(".5") << QByteArray(".5") << false;
        QTest::newRow("1E") << QByteArray("1E") << false;
        QTest::newRow("1E+") << QByteArray("1E+") << false;
        QTest::newRow("+1") << QByteArray("+1") << false;
        QTest::newRow("1.5x") << QByteArray("1.5x") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void syntax()
    {
        QFETCH(QByteArray, literal);
        QFETCH(bool, ok);
        QCOMPARE(parseDecimal(literal).has_value(), ok);
    }

    // Overflow gives nullopt and underflow gives positive zero, even for exponents beyond any
    // integer width. Integers round half to even: 2.5 gives 2 and 3.5 gives 4. Past the int64
    // maximum, .4 rounds down to it and .5 rounds up out of range.
    void outOfRange()
    {
        QVERIFY(!parse("1.2E4932"));
        QVERIFY(!parse("1E999999999999999999999"));
        QCOMPARE(*parse("1E-999999999999999999999"), fromHex("00000000000000000000"));
        QCOMPARE(*parse("1E-4952"), fromHex("00000000000000000000"));
        QVERIFY(!decimalToDoubleBits(*parseDecimal("1.8E308")));
        QVERIFY(!decimalToSingleBits(*parseDecimal("3.5E38")));
        QCOMPARE(decimalToInteger(*parseDecimal("9223372036854775807.4")),
                 std::optional<qint64>(9223372036854775807LL));
        QVERIFY(!decimalToInteger(*parseDecimal("9223372036854775807.5")));
        QCOMPARE(decimalToInteger(*parseDecimal("-9223372036854775808")),
                 std::optional<qint64>(std::numeric_limits<qint64>::min()));
        QCOMPARE(decimalToInteger(*parseDecimal("2.5")), std::optional<qint64>(2));
        QCOMPARE(decimalToInteger(*parseDecimal("3.5")), std::optional<qint64>(4));
        QCOMPARE(decimalToInteger(*parseDecimal("0.05")), std::optional<qint64>(0));
        // An empty result is how formatExtended reports a value with no decimal text.
        QVERIFY(formatExtended(fromHex("0000000000000080FF7F")).isEmpty()); // infinity
    }

    // A literal of more digits than any halfway point between two extended
    // values has decimal digits still rounds correctly.
    void veryLongLiteral()
    {
        if (!kLongDoubleIsExtended)
            QSKIP("long double is not the 80-bit extended format here");
        // The final 1 sits more than 20000 digits past the point, so every digit must be taken
        // into account to match strtold.
        QByteArray s = "0.1" + QByteArray(20000, '0') + "1";
        QCOMPARE(*parse(s), fromLongDouble(strtold(s.constData(), nullptr)));
        s = "1." + QByteArray(15000, '9');
        QCOMPARE(*parse(s), fromLongDouble(strtold(s.constData(), nullptr)));
        // 1 + 2^-64 lies halfway between 1 and the next extended: ties to even
        // give 1; a non-zero digit far beyond the kept digits tips it up.
        const QByteArray half
            = "1.0000000000000000000542101086242752217003726400434970855712890625";
        QCOMPARE(*parse(half), fromHex("0000000000000080FF3F"));
        s = half + QByteArray(20000, '0') + "1";
        QCOMPARE(*parse(s), fromHex("0100000000000080FF3F"));
        QCOMPARE(*parse(s), fromLongDouble(strtold(s.constData(), nullptr)));
    }

    void randomLiteralsAgainstStrtold()
    {
        if (!kLongDoubleIsExtended)
            QSKIP("long double is not the 80-bit extended format here");
        // A fixed seed makes any failing literal come back on every run; it is printed on failure.
        QRandomGenerator rng(1251);
        for (int i = 0; i < 4000; ++i) {
            const QByteArray s = randomLiteral(rng);
            const long double expected = strtold(s.constData(), nullptr);
            const auto e = parse(s);
            // A literal that strtold takes to infinity must be refused rather than saturated.
            if (std::isinf(expected)) {
                QVERIFY2(!e, s.constData());
                continue;
            }
            QVERIFY2(e, s.constData());
            QVERIFY2(*e == fromLongDouble(expected), s.constData());
            // The same literal must also give the double and single bits that strtod and strtof
            // give, unless those overflow.
            const auto d = decimalToDoubleBits(*parseDecimal(s));
            const double dv = strtod(s.constData(), nullptr);
            if (!std::isinf(dv)) {
                quint64 bits;
                memcpy(&bits, &dv, 8);
                QVERIFY2(d && *d == bits, s.constData());
            }
            const auto f = decimalToSingleBits(*parseDecimal(s));
            const float fv = strtof(s.constData(), nullptr);
            if (!std::isinf(fv)) {
                quint32 bits;
                memcpy(&bits, &fv, 4);
                QVERIFY2(f && *f == bits, s.constData());
            }
        }
    }

    // Text of random bit patterns: always reads back to the same bytes, and
    // uses 15 digits (as glibc rounds them) whenever those suffice.
    void randomValuesFormatAndReadBack()
    {
        if (!kLongDoubleIsExtended)
            QSKIP("long double is not the 80-bit extended format here");
        QRandomGenerator rng(866);
        for (int i = 0; i < 3000; ++i) {
            // A third of the exponents fall anywhere in 0 to 0x7FFE, zero included; the rest lie
            // within 200 of the bias 16383, giving values near 1.
            const int exponent
                = i % 3 == 0 ? rng.bounded(0, 0x7FFF) : rng.bounded(16383 - 200, 16383 + 200);
            quint64 mantissa = rng.generate64();
            // Normal exponents need the explicit integer bit set; with exponent 0 the random
            // mantissa stays as is, giving a subnormal or zero.
            if (exponent != 0)
                mantissa |= quint64(1) << 63;
            const Extended e = Extended::fromParts(rng.bounded(2), exponent, mantissa);
            const QByteArray text = formatExtended(e);
            // Whatever the bits, the text must parse back to exactly the same bytes.
            QVERIFY2(parse(text) == e, text.constData());

            long double v;
            memcpy(&v, e.bytes.data(), 10);
            char buf[64];
            // "%.14Le" prints 15 significant digits, one before the point and 14 after.
            snprintf(buf, sizeof buf, "%.14Le", v);
            const auto fifteen = parse(buf);
            // Only when glibc's 15 digits already read back to the same value must the text use
            // the same digits and exponent.
            if (fifteen && *fifteen == e) {
                // Same digits as glibc's 15, only laid out differently.
                const auto ours = parseDecimal(text);
                const auto theirs = parseDecimal(buf);
                QVERIFY2(ours && theirs && ours->digits == theirs->digits
                             && ours->exponent == theirs->exponent,
                         (text + " / " + buf).constData());
            }
        }
    }

    void extendedToDoubleRounds()
    {
        if (!kLongDoubleIsExtended)
            QSKIP("long double is not the 80-bit extended format here");
        QRandomGenerator rng(52);
        for (int i = 0; i < 3000; ++i) {
            // Exponents within 1100 of the bias reach past both ends of the double range, so
            // results that overflow and subnormal results are both checked.
            const int exponent = rng.bounded(16383 - 1100, 16383 + 1100);
            const Extended e = Extended::fromParts(
                rng.bounded(2), exponent, rng.generate64() | (quint64(1) << 63));
            long double v;
            memcpy(&v, e.bytes.data(), 10);
            // The compiler's long double to double conversion rounds to nearest and serves as the
            // reference.
            const double expected = static_cast<double>(v);
            QCOMPARE(e.toDouble(), expected);
        }
    }

    // Encodings x87 never produces itself: written by value, read back canonical.
    void unnormalEncodings()
    {
        const Extended unnormal = Extended::fromParts(false, 0x3FFF, quint64(1) << 62); // 0.5
        QCOMPARE(formatExtended(unnormal), QByteArray("0.5"));
        // An exponent of 0 with the integer bit set must read back as exponent 1 with the same
        // mantissa, the same value in its usual form.
        const Extended pseudoDenormal = Extended::fromParts(true, 0, quint64(1) << 63);
        const QByteArray text = formatExtended(pseudoDenormal);
        QCOMPARE(*parse(text), Extended::fromParts(true, 1, quint64(1) << 63));
        // Exponent 0x4000 with an all-zero mantissa has the value zero and is written as "0".
        QCOMPARE(formatExtended(Extended::fromParts(false, 0x4000, 0)), QByteArray("0"));
    }

    void otherFormats()
    {
        QCOMPARE(formatSingleBits(0x3FC00000u), QByteArray("1.5"));
        // A single is written with 15 digits, so the binary error in single 0.1 shows in the text.
        QCOMPARE(formatSingleBits(0x3DCCCCCDu), QByteArray("0.100000001490116")); // single 0.1
        QCOMPARE(formatDoubleBits(0x40E1D5D000000000ull), QByteArray("36526.5"));
        // 1/3 as a double needs 16 digits to come back as the same double.
        quint64 bits;
        const double tenth = 0.1;
        memcpy(&bits, &tenth, 8);
        // Doubles use as few digits as give the same double back: one digit for 0.1.
        QCOMPARE(formatDoubleBits(bits), QByteArray("0.1"));
        const double third = 1.0 / 3;
        memcpy(&bits, &third, 8);
        QCOMPARE(formatDoubleBits(bits), QByteArray("0.3333333333333333"));
        // Integers below 1E15 are written plainly, while -1E16 and the int64 minimum use
        // scientific notation, the latter with all 19 digits.
        QCOMPARE(formatIntegerGeneral(123400), QByteArray("123400"));
        QCOMPARE(formatIntegerGeneral(-10000000000000000), QByteArray("-1E16"));
        QCOMPARE(formatIntegerGeneral(std::numeric_limits<qint64>::min()),
                 QByteArray("-9.223372036854775808E18"));
    }
};

QTEST_GUILESS_MAIN(TestDfmFloat)
#include "tst_dfmfloat.moc"
