/*
 * Converts between decimal literals and the binary floats of component streams using exact
 * big-integer arithmetic. Parsing yields a DecimalNumber. decimalToBinary scales its digits by a
 * power of ten into a numerator and denominator, roundQuotient divides them into a mantissa and
 * binary exponent for a Format, and packIeee or packExtended turns the result into bits.
 * Formatting runs the other way: the bits are unpacked into a Binary, expanded exactly to decimal
 * digits by exactDecimal, and rounded by roundDigits to 15 or more digits. Each candidate is
 * parsed back through the matching decimalTo* function until one reproduces the input, and
 * layoutGeneral then spells it out.
 */
#include "core/dfm/decimalfloat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dfm {
namespace {

// ------------------------------------------------------------------ BigUInt
// An unsigned integer of any size, 32-bit limbs, least significant first,
// no leading zero limbs. Only what exact float conversion needs.
class BigUInt
{
public:
    BigUInt() = default;
    // Splits the value into 32-bit limbs from the low end; zero gives no limbs, which keeps the
    // no-leading-zero rule.
    explicit BigUInt(quint64 v)
    {
        while (v) {
            m_limbs.push_back(static_cast<quint32>(v));
            v >>= 32;
        }
    }

    bool isZero() const { return m_limbs.empty(); }

    // Index of the highest set bit plus one: limbs {0, 5} give 32 + 3 = 35; zero gives 0.
    int bitLength() const
    {
        if (m_limbs.empty())
            return 0;
        quint32 top = m_limbs.back();
        int bits = 0;
        while (top) {
            ++bits;
            top >>= 1;
        }
        return static_cast<int>((m_limbs.size() - 1) * 32) + bits;
    }

    // Multiplies in place with a 64-bit running product so each limb's carry fits; a factor of 0
    // leaves zero limbs that trim removes.
    void mulSmall(quint32 factor)
    {
        quint64 carry = 0;
        for (quint32 &limb : m_limbs) {
            const quint64 p = quint64(limb) * factor + carry;
            limb = static_cast<quint32>(p);
            carry = p >> 32;
        }
        if (carry)
            m_limbs.push_back(static_cast<quint32>(carry));
        trim();
    }

    // Adds into the lowest limb and ripples the carry up only as far as needed; a carry past the
    // top becomes a new limb.
    void addSmall(quint32 addend)
    {
        quint64 carry = addend;
        for (size_t i = 0; carry && i < m_limbs.size(); ++i) {
            const quint64 s = quint64(m_limbs[i]) + carry;
            m_limbs[i] = static_cast<quint32>(s);
            carry = s >> 32;
        }
        if (carry)
            m_limbs.push_back(static_cast<quint32>(carry));
    }

    // 10^n = 5^n × 2^n, so the odd factor is multiplied in and the power of two becomes a shift.
    void mulPow10(qint64 n)
    {
        mulPow5(n);
        shiftLeft(n);
    }

    void mulPow5(qint64 n)
    {
        constexpr quint32 k5pow13 = 1220703125u; // 5^13
        // 5^13 is the largest power of five below 2^32, so thirteen factors are taken per
        // multiplication; the remainder, at most 5^12, also fits one limb.
        for (; n >= 13; n -= 13)
            mulSmall(k5pow13);
        quint32 rest = 1;
        for (; n > 0; --n)
            rest *= 5;
        if (rest != 1)
            mulSmall(rest);
    }

    void shiftLeft(qint64 bits)
    {
        if (isZero() || bits <= 0)
            return;
        const auto limbs = static_cast<size_t>(bits / 32);
        const int rest = static_cast<int>(bits % 32);
        // A shift by a whole number of limbs skips the bit loop, since shifting a 32-bit limb by
        // 32 would be undefined.
        if (rest) {
            quint32 carry = 0;
            for (quint32 &limb : m_limbs) {
                const quint32 next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry)
                m_limbs.push_back(carry);
        }
        // Whole-limb shifts insert zero limbs at the low end, which keeps the top limb non-zero.
        m_limbs.insert(m_limbs.begin(), limbs, 0u);
    }

    void shiftRight1()
    {
        // Each limb takes the lowest bit of the next higher limb as its top bit; the top limb may
        // become zero, hence the trim.
        for (size_t i = 0; i < m_limbs.size(); ++i) {
            m_limbs[i] >>= 1;
            if (i + 1 < m_limbs.size())
                m_limbs[i] |= m_limbs[i + 1] << 31;
        }
        trim();
    }

    static int compare(const BigUInt &a, const BigUInt &b)
    {
        // Relies on the no-leading-zero rule: more limbs means a larger value, so limbs are
        // compared from the top only when the counts match.
        if (a.m_limbs.size() != b.m_limbs.size())
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        for (size_t i = a.m_limbs.size(); i-- > 0;) {
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
        }
        return 0;
    }

    /// this -= other; requires this >= other.
    void subtract(const BigUInt &other)
    {
        // Borrow is 0 or 1; a negative difference is brought back into range by adding 2^32.
        qint64 borrow = 0;
        for (size_t i = 0; i < m_limbs.size(); ++i) {
            qint64 d = qint64(m_limbs[i]) - borrow
                       - (i < other.m_limbs.size() ? qint64(other.m_limbs[i]) : 0);
            borrow = d < 0 ? 1 : 0;
            if (d < 0)
                d += qint64(1) << 32;
            m_limbs[i] = static_cast<quint32>(d);
        }
        trim();
    }

    /// Decimal digits (no leading zeros; "0" for zero).
    QByteArray toDecimal() const
    {
        if (isZero())
            return QByteArrayLiteral("0");
        // Divides a copy by 10^9 repeatedly, top limb first, collecting the remainders as
        // base-10^9 chunks: 1234567890123 gives chunks 567890123 and 1234.
        std::vector<quint32> work = m_limbs;
        std::vector<quint32> chunks; // base 10^9, least significant first
        while (!work.empty()) {
            quint64 rem = 0;
            for (size_t i = work.size(); i-- > 0;) {
                const quint64 cur = (rem << 32) | work[i];
                work[i] = static_cast<quint32>(cur / 1000000000u);
                rem = cur % 1000000000u;
            }
            chunks.push_back(static_cast<quint32>(rem));
            while (!work.empty() && work.back() == 0)
                work.pop_back();
        }
        // The top chunk is written without padding and every lower chunk as exactly nine digits,
        // so inner zeros survive.
        QByteArray out = QByteArray::number(chunks.back());
        for (size_t i = chunks.size() - 1; i-- > 0;) {
            char buf[10];
            quint32 c = chunks[i];
            for (int d = 8; d >= 0; --d) {
                buf[d] = static_cast<char>('0' + c % 10);
                c /= 10;
            }
            out.append(buf, 9);
        }
        return out;
    }

    static BigUInt fromDecimal(QByteArrayView digits)
    {
        BigUInt r;
        qsizetype i = 0;
        const qsizetype n = digits.size();
        // The first group takes the n mod 9 leading digits (nine when n divides evenly) so that
        // later groups are full: 13 digits split as 4 + 9.
        qsizetype first = n % 9 == 0 ? 9 : n % 9;
        while (i < n) {
            quint32 chunk = 0;
            quint32 scale = 1;
            for (qsizetype k = 0; k < first; ++k) {
                chunk = chunk * 10 + static_cast<quint32>(digits[i + k] - '0');
                scale *= 10;
            }
            // Computes r = r × 10^k + chunk; the digits must be ASCII 0-9, as parseDecimal
            // produces them.
            r.mulSmall(scale);
            r.addSmall(chunk);
            i += first;
            first = 9;
        }
        return r;
    }

private:
    void trim()
    {
        while (!m_limbs.empty() && m_limbs.back() == 0)
            m_limbs.pop_back();
    }

    std::vector<quint32> m_limbs;
};

// ------------------------------------------------------------------ formats

struct Format
{
    int precision; // significand bits, integer bit included
    int minExp2; // exponent of the last bit of the smallest subnormal
    int maxExp2; // largest exponent of the last significand bit
    int maxDigits; // significant decimal digits that always round-trip
    int overflowDecimal; // 10^(m-1) >= 10^this is beyond the format
    int underflowDecimal; // values below 10^this round to zero
};

constexpr Format kExtended {64, -16445, 16320, 21, 4933, -4952};
constexpr Format kDouble {53, -1074, 971, 17, 309, -325};
constexpr Format kSingle {24, -149, 104, 9, 39, -46};

/// A finite binary value: mantissa × 2^exp2 (mantissa < 2^precision).
struct Binary
{
    bool negative = false;
    quint64 mantissa = 0;
    int exp2 = 0;
    bool overflow = false;
};

/// Rounds num / den (both > 0) to the format, to nearest with ties to even.
Binary roundQuotient(const BigUInt &num, const BigUInt &den, const Format &f)
{
    // The quotient lies in [2^(L-1), 2^(L+1)), so scaling by 2^s with s = precision - L - 1 puts
    // it in [2^(precision-2), 2^precision); at most one more step is needed.
    const int L = num.bitLength() - den.bitLength();
    qint64 s = f.precision - L - 1;

    quint64 q = 0;
    bool half = false;
    bool aboveHalf = false;
    auto divide = [&](qint64 shift) {
        BigUInt a = num;
        BigUInt b = den;
        if (shift >= 0)
            a.shiftLeft(shift);
        else
            b.shiftLeft(-shift);
        // q < 2^64 by the choice of the shift: long division bit by bit.
        BigUInt bs = b;
        // The divisor starts at b × 2^63 and halves each step, producing the 64 quotient bits from
        // the top; this needs a < b × 2^64, which the shift guarantees.
        bs.shiftLeft(63);
        q = 0;
        for (int i = 63; i >= 0; --i) {
            if (BigUInt::compare(a, bs) >= 0) {
                a.subtract(bs);
                q |= quint64(1) << i;
            }
            bs.shiftRight1();
        }
        // a is the remainder; compare 2a with b.
        a.shiftLeft(1);
        // Twice the remainder equal to b marks an exact tie; greater means the dropped part is
        // above one half.
        const int c = BigUInt::compare(a, b);
        half = c == 0;
        aboveHalf = c > 0;
    };

    // For 1/10 as a double: L = 1 - 4 = -3, and s = 55 gives q = 3602879701896396, which is below
    // 2^52. So s = 56 gives 7205759403792793 with remainder 6, and 12 > 10 rounds up to
    // 7205759403792794 × 2^-56.
    divide(s);
    const quint64 low = quint64(1) << (f.precision - 1);
    // One bit short of full precision: raising the shift once more yields a quotient in
    // [2^(precision-1), 2^precision).
    if (q < low) {
        ++s;
        divide(s);
    }
    // An exponent below the smallest subnormal's is pinned there, which gives a shorter subnormal
    // mantissa (possibly zero) rounded at that fixed last bit.
    if (-s < f.minExp2) {
        s = -f.minExp2;
        divide(s);
    }
    Binary r;
    r.mantissa = q;
    r.exp2 = static_cast<int>(-s);
    if (aboveHalf || (half && (q & 1))) {
        ++r.mantissa;
        // Rounding up can carry out of the mantissa: it becomes 2^precision, or wraps to 0 when
        // precision is 64; either way the value is 2^(precision-1) with the exponent one higher.
        if (f.precision < 64 ? r.mantissa == (quint64(1) << f.precision) : r.mantissa == 0) {
            r.mantissa = low;
            ++r.exp2;
        }
    }
    // Checked after rounding, so a value that rounds up past the largest finite one also
    // overflows.
    if (r.exp2 > f.maxExp2)
        r.overflow = true;
    return r;
}

Binary decimalToBinary(const DecimalNumber &d, const Format &f)
{
    Binary r;
    r.negative = d.negative;
    // Zero returns a zero Binary that keeps the sign, as does the underflow case below.
    if (d.digits.isEmpty())
        return r;
    // With no leading zero digit, the value lies in [10^(magnitude-1), 10^magnitude), so far-out
    // values are settled before any big arithmetic: for a double, 10^309 and above overflows and
    // anything below 10^-325 is zero.
    const qint64 magnitude = d.digits.size() + d.exponent; // value < 10^magnitude
    if (magnitude - 1 >= f.overflowDecimal) {
        r.overflow = true;
        return r;
    }
    if (magnitude <= f.underflowDecimal)
        return r;
    BigUInt num = BigUInt::fromDecimal(d.digits);
    BigUInt den(1);
    // A positive exponent scales the numerator and a negative one the denominator, so the ratio
    // stays exact.
    if (d.exponent >= 0)
        num.mulPow10(d.exponent);
    else
        den.mulPow10(-d.exponent);
    const Binary q = roundQuotient(num, den, f);
    r.mantissa = q.mantissa;
    r.exp2 = q.exp2;
    r.overflow = q.overflow;
    return r;
}

quint64 packIeee(const Binary &b, int fractionBits, int exponentBits)
{
    // A normal mantissa carries the hidden bit and gets the biased exponent exp2 + bias +
    // fractionBits: 1.0 as a double is 2^52 × 2^-52, giving -52 + 1023 + 52 = 1023.
    const int bias = (1 << (exponentBits - 1)) - 1;
    const quint64 hidden = quint64(1) << fractionBits;
    quint64 bits;
    // Below the hidden bit the exponent field stays 0, which matches a minExp2 of 1 - bias -
    // fractionBits.
    if (b.mantissa >= hidden)
        bits
            = (quint64(b.exp2 + bias + fractionBits) << fractionBits) | (b.mantissa & (hidden - 1));
    else
        bits = b.mantissa; // subnormal or zero
    if (b.negative)
        bits |= quint64(1) << (fractionBits + exponentBits);
    return bits;
}

Extended packExtended(const Binary &b)
{
    // The extended format stores the integer bit explicitly, so the whole mantissa is kept; a
    // mantissa below 2^63 is written with exponent field 0.
    if (b.mantissa >= (quint64(1) << 63))
        return Extended::fromParts(b.negative, b.exp2 + 16383 + 63, b.mantissa);
    return Extended::fromParts(b.negative, 0, b.mantissa);
}

// Unpacks finite values; false for infinities and NaNs.
bool unpackExtended(const Extended &e, Binary *out)
{
    const int E = e.biasedExponent();
    // Field 0x7FFF holds infinities and NaNs; field 0 shares the exponent of field 1 (1 - 16383 -
    // 63), and the mantissa is taken as stored, so a missing integer bit still yields the actual
    // value.
    if (E == 0x7FFF)
        return false;
    out->negative = e.isNegative();
    out->mantissa = e.mantissa();
    out->exp2 = E == 0 ? -16445 : E - 16446;
    return true;
}

bool unpackIeee(quint64 bits, int fractionBits, int exponentBits, Binary *out)
{
    // maxE is the all-ones field that marks infinities and NaNs; the sign is the bit just above
    // the exponent field.
    const int maxE = (1 << exponentBits) - 1;
    const int bias = (1 << (exponentBits - 1)) - 1;
    const int E = static_cast<int>((bits >> fractionBits) & static_cast<quint64>(maxE));
    if (E == maxE)
        return false;
    const quint64 fraction = bits & ((quint64(1) << fractionBits) - 1);
    out->negative = ((bits >> (fractionBits + exponentBits)) & 1) != 0;
    // Subnormals share the exponent of field value 1 and have no hidden bit.
    if (E == 0) {
        out->mantissa = fraction;
        out->exp2 = 1 - bias - fractionBits;
    } else {
        out->mantissa = fraction | (quint64(1) << fractionBits);
        out->exp2 = E - bias - fractionBits;
    }
    return true;
}

// ------------------------------------------------------------------ decimal text

/// The exact decimal expansion of mantissa × 2^exp2: digits × 10^exponent.
DecimalNumber exactDecimal(const Binary &b)
{
    DecimalNumber d;
    d.negative = b.negative;
    // A zero mantissa gives empty digits, the zero of DecimalNumber, with the sign kept.
    if (b.mantissa == 0)
        return d;
    BigUInt n(b.mantissa);
    if (b.exp2 >= 0) {
        // Non-negative exponents give an integer whose digits may end in zeros; roundDigits strips
        // them.
        n.shiftLeft(b.exp2);
        d.exponent = 0;
    } else {
        // m × 2^-k equals m × 5^k × 10^-k, so the expansion is exact: 1 × 2^-1 gives 5 × 10^-1.
        n.mulPow5(-b.exp2);
        d.exponent = b.exp2;
    }
    d.digits = n.toDecimal();
    return d;
}

/// Rounds a decimal to at most `count` significant digits (ties to even) and
/// drops trailing zeros.
DecimalNumber roundDigits(const DecimalNumber &d, int count)
{
    DecimalNumber r = d;
    // With count 4, 12345 keeps 1234 because a tie goes to the even last digit, while 12355 rounds
    // up to 1236; each dropped digit raises the exponent.
    if (r.digits.size() > count) {
        const qsizetype dropped = r.digits.size() - count;
        const char next = r.digits[count];
        bool restNonZero = false;
        for (qsizetype i = count + 1; i < r.digits.size(); ++i) {
            if (r.digits[i] != '0') {
                restNonZero = true;
                break;
            }
        }
        QByteArray kept = r.digits.left(count);
        bool up = next > '5' || (next == '5' && (restNonZero || ((kept.back() - '0') & 1)));
        r.exponent += dropped;
        if (up) {
            qsizetype i = kept.size() - 1;
            while (i >= 0 && kept[i] == '9') {
                kept[i] = '0';
                --i;
            }
            // All nines carried out: 999 rounds to 1000, stored as digits 100 with the exponent
            // one higher, so the digit count stays the same.
            if (i < 0) {
                kept.prepend('1');
                kept.chop(1);
                ++r.exponent;
            } else {
                ++kept[i];
            }
        }
        r.digits = kept;
    }
    // Trailing zeros move into the exponent, so the layout never prints them after a decimal
    // point.
    while (!r.digits.isEmpty() && r.digits.back() == '0') {
        r.digits.chop(1);
        ++r.exponent;
    }
    return r;
}

/// The general layout of digits × 10^exponent (digits without trailing zeros).
QByteArray layoutGeneral(const DecimalNumber &d)
{
    // Zero prints as "0" without a sign, so negative zero loses its minus.
    if (d.digits.isEmpty())
        return QByteArrayLiteral("0");
    QByteArray out;
    if (d.negative)
        out.append('-');
    const qint64 n = d.digits.size();
    const qint64 x = n - 1 + d.exponent; // scientific exponent
    // Fixed notation covers scientific exponents -5 to 14: digits 25 with exponent -6 give x = -5
    // and "0.000025"; digits 1 with exponent 2 give "100".
    if (x >= -5 && x < 15) {
        if (x >= 0) {
            if (n <= x + 1) {
                out.append(d.digits);
                out.append(QByteArray(static_cast<qsizetype>(x + 1 - n), '0'));
            } else {
                out.append(d.digits.left(x + 1));
                out.append('.');
                out.append(d.digits.mid(x + 1));
            }
        } else {
            out.append("0.");
            out.append(QByteArray(static_cast<qsizetype>(-x - 1), '0'));
            out.append(d.digits);
        }
        return out;
    }
    // Otherwise the text is one digit, the rest after a point, then E and the signed exponent: 225
    // × 10^18 gives "2.25E20".
    out.append(d.digits[0]);
    if (n > 1) {
        out.append('.');
        out.append(d.digits.mid(1));
    }
    out.append('E');
    out.append(QByteArray::number(x));
    return out;
}

/// The shortest text of at least 15 digits that converts back to `b`.
template<typename Back>
QByteArray formatBinary(const Binary &b, const Format &f, Back back)
{
    // Zero of either sign prints as "0" before any round trip.
    if (b.mantissa == 0)
        return QByteArrayLiteral("0");
    const DecimalNumber exact = exactDecimal(b);
    // Candidates grow one digit at a time from 15 and stop at the first that converts back;
    // maxDigits itself is used without a check, since that count round-trips by the Format field's
    // rule.
    for (int digits = 15; digits < f.maxDigits; ++digits) {
        const DecimalNumber r = roundDigits(exact, digits);
        if (back(r))
            return layoutGeneral(r);
    }
    return layoutGeneral(roundDigits(exact, std::max(15, f.maxDigits)));
}

} // namespace

// ------------------------------------------------------------------ public

std::optional<DecimalNumber> parseDecimal(QByteArrayView text)
{
    // Literals longer than the longest exact expansion of a halfway point
    // between two extended values (about 11 500 digits) need no more digits
    // for a correct rounding: the rest only tells whether it is above.
    constexpr qsizetype kMaxDigits = 12000;
    qsizetype i = 0;
    const qsizetype n = text.size();
    DecimalNumber d;
    // Only a minus sign is accepted; a leading '+' fails at the digit check.
    if (i < n && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    // At least one digit must come before any point, which rejects ".5" and "-".
    if (!isDigit(i))
        return std::nullopt;
    qint64 exponent = 0;
    bool sticky = false;
    // Leading zeros are never stored; in the fraction they still lower the exponent, so 0.05
    // becomes digits 5 with exponent -2.
    auto take = [&](char c, bool fraction) {
        if (d.digits.isEmpty() && c == '0') {
            if (fraction)
                --exponent;
            return;
        }
        // Past kMaxDigits a digit is dropped: an integer digit still raises the exponent to keep
        // its place value, and any non-zero dropped digit sets sticky.
        if (d.digits.size() < kMaxDigits) {
            d.digits.append(c);
            if (fraction)
                --exponent;
        } else {
            if (c != '0')
                sticky = true;
            if (!fraction)
                ++exponent;
        }
    };
    while (isDigit(i))
        take(text[i++], false);
    if (i < n && text[i] == '.') {
        ++i;
        while (isDigit(i))
            take(text[i++], true);
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExp = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExp = text[i] == '-';
            ++i;
        }
        if (!isDigit(i))
            return std::nullopt;
        qint64 e = 0;
        // Exponent digits beyond 10^9 are read but not accumulated, which keeps the sums well
        // inside qint64 while staying beyond every format's range.
        while (isDigit(i)) {
            if (e < 1000000000)
                e = e * 10 + (text[i] - '0');
            ++i;
        }
        exponent += negativeExp ? -e : e;
    }
    // Any character left over, spaces included, rejects the text.
    if (i != n)
        return std::nullopt;
    // A non-zero dropped digit becomes a 1 one place below the kept digits, so a value just past a
    // halfway point still rounds up.
    if (sticky) {
        d.digits.append('1');
        --exponent;
    }
    // Trailing zeros carry no value.
    while (!d.digits.isEmpty() && d.digits.back() == '0') {
        d.digits.chop(1);
        ++exponent;
    }
    // Every spelling of zero yields empty digits with exponent 0.
    d.exponent = d.digits.isEmpty() ? 0 : exponent;
    return d;
}

std::optional<Extended> decimalToExtended(const DecimalNumber &number)
{
    const Binary b = decimalToBinary(number, kExtended);
    // Overflow gives nothing rather than an infinity.
    if (b.overflow)
        return std::nullopt;
    return packExtended(b);
}

std::optional<quint64> decimalToDoubleBits(const DecimalNumber &number)
{
    const Binary b = decimalToBinary(number, kDouble);
    if (b.overflow)
        return std::nullopt;
    return packIeee(b, 52, 11);
}

std::optional<quint32> decimalToSingleBits(const DecimalNumber &number)
{
    const Binary b = decimalToBinary(number, kSingle);
    if (b.overflow)
        return std::nullopt;
    return static_cast<quint32>(packIeee(b, 23, 8));
}

std::optional<qint64> decimalToInteger(const DecimalNumber &number)
{
    // Zero of either sign is 0.
    if (number.digits.isEmpty())
        return 0;
    const qint64 n = number.digits.size();
    const qint64 intDigits = n + number.exponent;
    // qint64 magnitudes have at most 19 integer digits, so a longer integer part can never fit.
    if (intDigits > 19)
        return std::nullopt;
    quint64 value = 0;
    // Positions past the stored digits read as 0, which supplies the zeros a positive exponent
    // implies.
    auto digitAt = [&](qint64 k) -> int { // k-th digit of the integer part and beyond
        return k >= 0 && k < n ? number.digits[static_cast<qsizetype>(k)] - '0' : 0;
    };
    for (qint64 k = 0; k < intDigits; ++k) {
        const int dgt = digitAt(k);
        // Stops before value × 10 + digit would pass 2^64 - 1; the qint64 limit is applied after
        // rounding.
        if (value > (~quint64(0) - static_cast<quint64>(dgt)) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<quint64>(dgt);
    }
    // Rounding on the fraction: first dropped digit and whether any other is non-zero.
    const int first = intDigits >= 0 ? digitAt(intDigits) : 0;
    bool restNonZero = false;
    for (qint64 k = std::max<qint64>(intDigits + 1, 0); k < n; ++k) {
        if (digitAt(k)) {
            restNonZero = true;
            break;
        }
    }
    if (intDigits < 0)
        restNonZero = true; // every digit lies below the first fraction place
    if (first > 5 || (first == 5 && (restNonZero || (value & 1))))
        ++value;
    // The negative side may reach 2^63, which the unsigned negation turns into the qint64 minimum.
    const quint64 limit = number.negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (value > limit)
        return std::nullopt;
    return number.negative ? static_cast<qint64>(0 - value) : static_cast<qint64>(value);
}

double extendedToDouble(const Extended &value)
{
    Binary b;
    if (!unpackExtended(value, &b)) {
        // Shifting out the explicit integer bit leaves the fraction: zero means infinity, anything
        // else a NaN.
        const bool nan = (value.mantissa() << 1) != 0;
        quint64 bits = (quint64(0x7FF) << 52) | (value.isNegative() ? quint64(1) << 63 : 0);
        // A NaN keeps the top 52 fraction bits below the integer bit and is made quiet by setting
        // the double's top fraction bit.
        if (nan)
            bits |= ((value.mantissa() >> 11) & ((quint64(1) << 52) - 1)) | (quint64(1) << 51);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    quint64 bits = 0;
    // Finite values go through the same exact rounding as text, with the power of two placed in
    // the numerator or the denominator; values below the double range round to subnormals or zero.
    if (b.mantissa != 0) {
        BigUInt num(b.mantissa);
        BigUInt den(1);
        if (b.exp2 >= 0)
            num.shiftLeft(b.exp2);
        else
            den.shiftLeft(-b.exp2);
        Binary r = roundQuotient(num, den, kDouble);
        r.negative = b.negative;
        // Overflow becomes an infinity of the same sign.
        if (r.overflow)
            bits = quint64(0x7FF) << 52 | (b.negative ? quint64(1) << 63 : 0);
        else
            bits = packIeee(r, 52, 11);
    } else if (b.negative) {
        // A zero mantissa becomes a zero of the same sign.
        bits = quint64(1) << 63;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QByteArray formatExtended(const Extended &value)
{
    Binary b;
    if (!unpackExtended(value, &b))
        return QByteArray();
    // Unnormal and pseudo-denormal encodings have a value but no text that
    // reads back to their bytes: they are written by value, and the reader
    // gives the canonical encoding of it.
    Binary canonical = b;
    // Shifts the integer bit into place while the exponent allows, which yields the encoding
    // decimalToExtended gives for the same value.
    while (canonical.mantissa && !(canonical.mantissa >> 63)
           && canonical.exp2 > kExtended.minExp2) {
        canonical.mantissa <<= 1;
        --canonical.exp2;
    }
    // A zero mantissa never reaches the round-trip check, since formatBinary prints "0" first.
    const Extended target = b.mantissa ? packExtended(canonical) : value;
    return formatBinary(b, kExtended, [&](const DecimalNumber &d) {
        const auto back = decimalToExtended(d);
        return back && *back == target;
    });
}

QByteArray formatDoubleBits(quint64 bits)
{
    Binary b;
    if (!unpackIeee(bits, 52, 11, &b))
        return QByteArray();
    // The round trip compares raw bits, so the chosen text must reproduce the exact encoding.
    return formatBinary(b, kDouble, [&](const DecimalNumber &d) {
        const auto back = decimalToDoubleBits(d);
        return back && *back == bits;
    });
}

QByteArray formatSingleBits(quint32 bits)
{
    Binary b;
    if (!unpackIeee(bits, 23, 8, &b))
        return QByteArray();
    return formatBinary(b, kSingle, [&](const DecimalNumber &d) {
        const auto back = decimalToSingleBits(d);
        return back && *back == bits;
    });
}

QByteArray formatIntegerGeneral(qint64 value)
{
    DecimalNumber d;
    d.negative = value < 0;
    // Negating as unsigned keeps the qint64 minimum representable.
    const quint64 magnitude
        = d.negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    if (magnitude)
        d.digits = QByteArray::number(magnitude);
    // A qint64 has at most 19 digits, so rounding to 20 only moves trailing zeros into the
    // exponent: 10^16 becomes digit 1 with exponent 16 and prints as "1E16".
    return layoutGeneral(roundDigits(d, 20));
}

} // namespace dfm
