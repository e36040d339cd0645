#include "core/sign/tecpoint.h"

#include <memory>
#include <vector>

namespace {

constexpr int D = TgfPoint::kDegree;

std::size_t ix(int i)
{
    return static_cast<std::size_t>(i);
}

// A signed integer of 448 bits in two's complement (32-bit limbs), for writing
// scalars in base φ.
class Wide
{
public:
    static constexpr int kLimbs = 14;

    static Wide from(const TvlPoint &v)
    {
        Wide r;
        for (int i = 0; i < v.count(); ++i)
            r.m_l[ix(i / 2)] |= std::uint32_t {v.word(i)} << (16 * (i % 2));
        return r;
    }

    bool isZero() const
    {
        for (std::uint32_t l : m_l) {
            if (l)
                return false;
        }
        return true;
    }

    std::uint32_t low(int bits) const { return m_l[0] & ((std::uint32_t {1} << bits) - 1); }

    // this += v for a small signed v.
    void addSmall(std::int32_t v)
    {
        Wide s;
        const std::uint32_t ext = v < 0 ? ~std::uint32_t {0} : 0;
        s.m_l[0] = static_cast<std::uint32_t>(v);
        for (int i = 1; i < kLimbs; ++i)
            s.m_l[ix(i)] = ext;
        add(s);
    }

    void add(const Wide &b)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const std::uint64_t sum = std::uint64_t {m_l[ix(i)]} + b.m_l[ix(i)] + carry;
            m_l[ix(i)] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }

    void negate()
    {
        for (std::uint32_t &l : m_l)
            l = ~l;
        addSmall(1);
    }

    // Arithmetic shift right by 1..31 bits.
    void shiftRight(int bits)
    {
        const bool negative = (m_l[kLimbs - 1] >> 31) != 0;
        for (int i = 0; i < kLimbs; ++i) {
            const std::uint32_t hi
                = i + 1 < kLimbs ? m_l[ix(i + 1)] : (negative ? ~std::uint32_t {0} : 0);
            m_l[ix(i)] = (m_l[ix(i)] >> bits) | (hi << (32 - bits));
        }
    }

    // this *= m for a small positive m (modulo 2^448; the callers stay in range).
    void mulSmall(std::uint32_t m)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < kLimbs; ++i) {
            const std::uint64_t p = std::uint64_t {m_l[ix(i)]} * m + carry;
            m_l[ix(i)] = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
    }

private:
    std::array<std::uint32_t, kLimbs> m_l {};
};

// The 17 folded base-φ coefficients of k: k·P = Σ e_j·φ^j(P) for every point P
// of E(GF(2^255)).
//
// Division by φ: φ² = t·φ − q (q = 2^15, t = 33), so 1/φ = (t − φ)/q, and for
// A divisible by q, (A + b·φ)/φ = (b + t·A/q) − (A/q)·φ. Each step takes the
// digit c ≡ a (mod q) with |c| ≤ q/2 and divides by φ; the norm a² + t·a·b + q·b²
// shrinks by q each time, so the expansion ends (after about bits/7.5 digits).
// φ^17 is the identity on the points over GF(2^255), so digit i adds to e[i mod 17].
bool frobeniusCoefficients(const TvlPoint &k, std::array<std::int64_t, D> &e)
{
    constexpr int qBits = ecparams::kSubfieldBits;
    constexpr std::int32_t q = std::int32_t {1} << qBits;
    Wide a = Wide::from(k);
    Wide b;
    e.fill(0);
    for (int i = 0; !(a.isZero() && b.isZero()); ++i) {
        if (i > 8 * TvlPoint::kCapacity)
            return false; // cannot happen: the norm strictly falls
        const auto r = static_cast<std::int32_t>(a.low(qBits));
        const std::int32_t c = r > q / 2 ? r - q : r;
        a.addSmall(-c);
        a.shiftRight(qBits); // A/q
        Wide na = a;
        na.mulSmall(static_cast<std::uint32_t>(ecparams::kFrobeniusTrace));
        na.add(b);
        a.negate();
        b = a;
        a = na;
        e[ix(i % D)] += c;
    }
    return true;
}

// Width-w non-adjacent form, least significant digit first.
struct Naf
{
    std::array<std::int8_t, 72> d {};
    int len = 0;
};

Naf wnaf(std::int64_t e, int w)
{
    Naf n;
    const std::int64_t full = std::int64_t {1} << w;
    const std::int64_t half = full >> 1;
    while (e != 0 && n.len < static_cast<int>(n.d.size())) {
        std::int64_t digit = 0;
        if (e & 1) {
            digit = e & (full - 1);
            if (digit >= half)
                digit -= full;
            e -= digit;
        }
        n.d[ix(n.len++)] = static_cast<std::int8_t>(digit);
        e >>= 1;
    }
    return n;
}

// The odd multiples P, 3P, …, (2^(w−1) − 1)·P, and optionally their Frobenius images.
struct OddMultiples
{
    int width = 0;
    int count = 0;
    std::vector<TecPoint> odd; // odd[i] = (2i + 1)·P
    std::vector<TecPoint> images; // images[j·count + i] = φ^j(odd[i]), or empty

    OddMultiples(const TecPoint &p, int w, bool withImages)
        : width(w)
        , count(1 << (w - 2))
    {
        odd.reserve(ix(count));
        odd.push_back(p);
        const TecPoint twice = ec::dbl(p);
        for (int i = 1; i < count; ++i)
            odd.push_back(ec::add(odd.back(), twice));
        if (withImages) {
            images.reserve(ix(D * count));
            for (int j = 0; j < D; ++j) {
                for (int i = 0; i < count; ++i)
                    images.push_back(ec::frobenius(odd[ix(i)], j));
            }
        }
    }

    TecPoint image(int j, int digit) const
    {
        const int i = (digit - 1) / 2;
        if (!images.empty())
            return images[ix(j * count + i)];
        return ec::frobenius(odd[ix(i)], j);
    }
};

struct Term
{
    const OddMultiples *table;
    std::array<Naf, D> nafs;
};

bool prepare(Term &term, const TvlPoint &k, const OddMultiples &table)
{
    std::array<std::int64_t, D> e {};
    if (!frobeniusCoefficients(k, e))
        return false;
    term.table = &table;
    for (int j = 0; j < D; ++j)
        term.nafs[ix(j)] = wnaf(e[ix(j)], table.width);
    return true;
}

TecPoint sumOfTerms(const Term *terms, int n)
{
    int top = 0;
    for (int t = 0; t < n; ++t) {
        for (const Naf &naf : terms[t].nafs)
            top = std::max(top, naf.len);
    }
    TecPoint r = TecPoint::infinity();
    for (int pos = top - 1; pos >= 0; --pos) {
        r = ec::dbl(r);
        for (int t = 0; t < n; ++t) {
            for (int j = 0; j < D; ++j) {
                const Naf &naf = terms[t].nafs[ix(j)];
                if (pos >= naf.len)
                    continue;
                const int digit = naf.d[ix(pos)];
                if (digit > 0)
                    r = ec::add(r, terms[t].table->image(j, digit));
                else if (digit < 0)
                    r = ec::sub(r, terms[t].table->image(j, -digit));
            }
        }
    }
    return r;
}

constexpr int kBaseWidth = 7;
constexpr int kPointWidth = 5;

const OddMultiples &baseTable()
{
    static const std::unique_ptr<OddMultiples> table
        = std::make_unique<OddMultiples>(ec::basePoint(), kBaseWidth, true);
    return *table;
}

} // namespace

namespace ec {

const TecPoint &basePoint()
{
    static const TecPoint g {TgfPoint {ecparams::kGx}, TgfPoint {ecparams::kGy}};
    return g;
}

const TvlPoint &order()
{
    static const TvlPoint n = *TvlPoint::fromWords(ecparams::kOrder);
    return n;
}

TgfPoint curveB()
{
    return TgfPoint::scalar(ecparams::kB);
}

bool onCurve(const TecPoint &p)
{
    if (p.isInfinity())
        return true;
    const TgfPoint lhs = gf::add(gf::sqr(p.y), gf::mul(p.x, p.y));
    const TgfPoint rhs = gf::add(gf::mul(gf::sqr(p.x), p.x), curveB());
    return lhs == rhs;
}

TecPoint dbl(const TecPoint &p)
{
    if (p.isInfinity() || p.x.isZero())
        return TecPoint::infinity(); // (0, √b) has order 2
    const TgfPoint lambda = gf::add(p.x, gf::mul(p.y, *gf::inv(p.x)));
    TecPoint r;
    r.x = gf::add(gf::sqr(lambda), lambda);
    r.y = gf::add(gf::sqr(p.x), gf::mul(gf::add(lambda, TgfPoint::one()), r.x));
    return r;
}

TecPoint add(const TecPoint &p, const TecPoint &q)
{
    if (q.isInfinity())
        return p;
    if (p.isInfinity())
        return q;
    if (p.x == q.x)
        return p.y == q.y ? dbl(p) : TecPoint::infinity();
    const TgfPoint sx = gf::add(p.x, q.x);
    const TgfPoint lambda = gf::mul(gf::add(p.y, q.y), *gf::inv(sx));
    TecPoint r;
    r.x = gf::add(gf::add(gf::sqr(lambda), lambda), sx);
    r.y = gf::add(gf::add(gf::mul(lambda, gf::add(p.x, r.x)), r.x), p.y);
    return r;
}

TecPoint neg(const TecPoint &p)
{
    if (p.isInfinity())
        return p;
    return {p.x, gf::add(p.x, p.y)};
}

TecPoint sub(const TecPoint &p, const TecPoint &q)
{
    return add(p, neg(q));
}

TecPoint frobenius(const TecPoint &p, int k)
{
    return {gf::frobenius(p.x, k), gf::frobenius(p.y, k)};
}

TecPoint mulReference(const TvlPoint &k, const TecPoint &p)
{
    TvlPoint h = k;
    if (!h.add(k) || !h.add(k))
        return TecPoint::infinity(); // beyond any scalar this program reads
    TecPoint result = TecPoint::infinity();
    TecPoint r = p;
    const int bits = h.bitLength();
    for (int i = 1; i < bits; ++i) {
        const bool hb = h.bit(i);
        const bool kb = k.bit(i);
        if (hb && !kb)
            result = add(result, r);
        else if (!hb && kb)
            result = sub(result, r);
        if (i + 1 < bits)
            r = dbl(r);
    }
    return result;
}

TecPoint mul(const TvlPoint &k, const TecPoint &p)
{
    const OddMultiples table(p, kPointWidth, false);
    Term term;
    if (!prepare(term, k, table))
        return mulReference(k, p);
    return sumOfTerms(&term, 1);
}

TecPoint mulBase(const TvlPoint &k)
{
    Term term;
    if (!prepare(term, k, baseTable()))
        return mulReference(k, basePoint());
    return sumOfTerms(&term, 1);
}

TecPoint mulBaseAdd(const TvlPoint &s, const TvlPoint &r, const TecPoint &q)
{
    const OddMultiples table(q, kPointWidth, false);
    Term terms[2];
    if (!prepare(terms[0], s, baseTable()) || !prepare(terms[1], r, table))
        return add(mulReference(s, basePoint()), mulReference(r, q));
    return sumOfTerms(terms, 2);
}

int ybit(const TecPoint &p)
{
    if (p.x.isZero())
        return 0;
    return gf::mul(p.y, *gf::inv(p.x)).c[0] & 1;
}

TvlPoint packPoint(const TecPoint &p)
{
    if (p.isInfinity())
        return TvlPoint();
    if (p.x.isZero())
        return TvlPoint(1);
    TvlPoint v = p.x.pack();
    v.shiftLeft(1);
    if (ybit(p))
        v.add(TvlPoint(1));
    return v;
}

std::optional<TecPoint> pointFromX(const TgfPoint &x, int ybit)
{
    if (x.isZero())
        return TecPoint {x, gf::sqrt(curveB())};
    // y = x·z with z² + z = β = x + b/x²; z and z + 1 are the two roots, told
    // apart by the lowest bit of the constant coefficient.
    const TgfPoint beta = gf::add(x, gf::mul(curveB(), *gf::inv(gf::sqr(x))));
    if (gf::trace(beta) != 0)
        return std::nullopt;
    TgfPoint z = gf::halfTrace(beta);
    if ((z.c[0] & 1) != (ybit & 1))
        z.c[0] ^= 1;
    return TecPoint {x, gf::mul(x, z)};
}

std::optional<TecPoint> unpackPoint(const TvlPoint &packed)
{
    const int yb = packed.bit(0) ? 1 : 0;
    TvlPoint rest = packed;
    rest.shiftRight(1);
    const auto x = TgfPoint::unpack(rest);
    if (!x)
        return std::nullopt;
    if (x->isZero() && yb == 0)
        return TecPoint::infinity();
    return pointFromX(*x, yb);
}

} // namespace ec
