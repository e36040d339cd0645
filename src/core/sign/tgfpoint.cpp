#include "core/sign/tgfpoint.h"

#include "core/sign/subfield.h"

#include <memory>

namespace {

constexpr int D = TgfPoint::kDegree;
constexpr int C = ecparams::kTrinomialC;
constexpr int kProduct = 2 * D - 1; // coefficients of an unreduced product
constexpr int kLanes = 24; // D rounded up to whole vector registers

static_assert(C > 0 && C < D && D - C >= 2, "reduction assumes a trinomial with a low middle term");

std::size_t ix(int i)
{
    return static_cast<std::size_t>(i);
}

// t^17 = t^c + 1: fold every coefficient of degree 17 and more down, from the
// top so that folded terms landing at 17 or more are folded again.
TgfPoint reduce(std::uint32_t (&acc)[kProduct])
{
    for (int i = kProduct - 1; i >= D; --i) {
        acc[i - D] ^= acc[i];
        acc[i - D + C] ^= acc[i];
    }
    TgfPoint r;
    for (int i = 0; i < D; ++i)
        r.c[ix(i)] = static_cast<std::uint16_t>(acc[i]);
    return r;
}

// The Frobenius powers as GF(2)-linear maps: row i of map k is t^(i·2^(15k))
// mod the trinomial, its bits spread to all-ones or all-zeros lanes so that
// applying the map is a run of AND and XOR over whole coefficients.
struct FrobeniusMaps
{
    std::array<std::array<std::array<std::uint16_t, kLanes>, D>, D> lanes {};
};

TgfPoint applyMap(const std::array<std::array<std::uint16_t, kLanes>, D> &m, const TgfPoint &a)
{
    alignas(32) std::uint16_t r[kLanes] = {};
    for (int i = 0; i < D; ++i) {
        const std::uint16_t ai = a.c[ix(i)];
        const std::uint16_t *row = m[ix(i)].data();
        for (int j = 0; j < kLanes; ++j)
            r[j] = static_cast<std::uint16_t>(r[j] ^ (ai & row[j]));
    }
    TgfPoint out;
    for (int j = 0; j < D; ++j)
        out.c[ix(j)] = r[j];
    return out;
}

std::unique_ptr<FrobeniusMaps> buildMaps()
{
    auto maps = std::make_unique<FrobeniusMaps>();
    for (int i = 0; i < D; ++i)
        maps->lanes[0][ix(i)][ix(i)] = 0xFFFF;
    // Map 1 from its definition: t^i raised to 2^15 by squaring; the images
    // have coefficients 0 and 1 only.
    for (int i = 0; i < D; ++i) {
        TgfPoint x;
        x.c[ix(i)] = 1;
        for (int s = 0; s < ecparams::kSubfieldBits; ++s)
            x = gf::sqr(x);
        for (int j = 0; j < D; ++j)
            maps->lanes[1][ix(i)][ix(j)] = x.c[ix(j)] ? 0xFFFF : 0;
    }
    for (int k = 2; k < D; ++k) {
        for (int i = 0; i < D; ++i) {
            TgfPoint x;
            for (int j = 0; j < D; ++j)
                x.c[ix(j)] = maps->lanes[ix(k - 1)][ix(i)][ix(j)] & 1u;
            x = applyMap(maps->lanes[1], x);
            for (int j = 0; j < D; ++j)
                maps->lanes[ix(k)][ix(i)][ix(j)] = x.c[ix(j)] ? 0xFFFF : 0;
        }
    }
    return maps;
}

const FrobeniusMaps &frobeniusMaps()
{
    static const std::unique_ptr<FrobeniusMaps> maps = buildMaps();
    return *maps;
}

// Polynomials over GF(2^15) of any degree up to 2·17, for the Euclidean inversion.
struct Poly
{
    std::array<std::uint16_t, 35> c {};
    int degree() const
    {
        for (int i = 34; i >= 0; --i) {
            if (c[ix(i)])
                return i;
        }
        return -1;
    }
};

} // namespace

bool TgfPoint::isZero() const
{
    for (std::uint16_t v : c) {
        if (v)
            return false;
    }
    return true;
}

int TgfPoint::count() const
{
    for (int i = kDegree - 1; i >= 0; --i) {
        if (c[ix(i)])
            return i + 1;
    }
    return 0;
}

TvlPoint TgfPoint::pack() const
{
    std::array<std::uint16_t, 16> words {};
    for (int i = 0; i < kDegree; ++i) {
        const int bit = 15 * i;
        const std::uint32_t v = std::uint32_t {c[ix(i)]} << (bit % 16);
        words[ix(bit / 16)]
            = static_cast<std::uint16_t>(words[ix(bit / 16)] | static_cast<std::uint16_t>(v));
        if ((v >> 16) && bit / 16 + 1 < 16)
            words[ix(bit / 16 + 1)]
                = static_cast<std::uint16_t>(words[ix(bit / 16 + 1)] | (v >> 16));
    }
    return *TvlPoint::fromWords(words);
}

std::optional<TgfPoint> TgfPoint::unpack(const TvlPoint &packed)
{
    if (packed.bitLength() > 15 * kDegree)
        return std::nullopt;
    TgfPoint p;
    for (int i = 0; i < kDegree; ++i) {
        std::uint32_t v = 0;
        for (int b = 0; b < 15; ++b)
            v |= std::uint32_t {packed.bit(15 * i + b)} << b;
        p.c[ix(i)] = static_cast<std::uint16_t>(v);
    }
    return p;
}

namespace gf {

TgfPoint mul(const TgfPoint &a, const TgfPoint &b)
{
    const gf15::Tables &t = gf15::tables();
    const std::uint16_t *exp = t.fastExp.data();
    std::uint32_t lb[D];
    for (int j = 0; j < D; ++j)
        lb[j] = t.fastLog[b.c[ix(j)]];
    std::uint32_t acc[kProduct] = {};
    for (int i = 0; i < D; ++i) {
        // exp + log(a_i) + log(b_j): a zero on either side lands in the zero part.
        const std::uint16_t *e = exp + t.fastLog[a.c[ix(i)]];
        for (int j = 0; j < D; ++j)
            acc[i + j] ^= e[lb[j]];
    }
    return reduce(acc);
}

TgfPoint sqr(const TgfPoint &a)
{
    const gf15::Tables &t = gf15::tables();
    std::uint32_t acc[kProduct] = {};
    for (int i = 0; i < D; ++i)
        acc[2 * i] = t.square[a.c[ix(i)]];
    return reduce(acc);
}

TgfPoint mulScalar(const TgfPoint &a, std::uint16_t s)
{
    const gf15::Tables &t = gf15::tables();
    const std::uint16_t *e = t.fastExp.data() + t.fastLog[s];
    TgfPoint r;
    for (int i = 0; i < D; ++i)
        r.c[ix(i)] = e[t.fastLog[a.c[ix(i)]]];
    return r;
}

std::optional<TgfPoint> divScalar(const TgfPoint &a, std::uint16_t s)
{
    if (s == 0)
        return std::nullopt;
    return mulScalar(a, gf15::inv(s));
}

TgfPoint frobenius(const TgfPoint &a, int k)
{
    k %= D;
    if (k < 0)
        k += D;
    if (k == 0)
        return a;
    return applyMap(frobeniusMaps().lanes[ix(k)], a);
}

std::optional<TgfPoint> inv(const TgfPoint &a)
{
    if (a.isZero())
        return std::nullopt;
    // a^(r−1) with r = 1 + q + … + q^16 (q = 2^15) is the product of the
    // conjugates φ(a) … φ^16(a); a·a^(r−1) is the norm, a subfield element.
    TgfPoint b = frobenius(a, 1); // a^q
    b = mul(b, frobenius(b, 1)); // a^(q + q^2)
    b = mul(b, frobenius(b, 2)); // … q^4
    b = mul(b, frobenius(b, 4)); // … q^8
    b = mul(b, frobenius(b, 8)); // … q^16
    const TgfPoint norm = mul(a, b);
    return mulScalar(b, gf15::inv(norm.c[0]));
}

std::optional<TgfPoint> div(const TgfPoint &a, const TgfPoint &b)
{
    const auto ib = inv(b);
    if (!ib)
        return std::nullopt;
    return mul(a, *ib);
}

TgfPoint sqrt(const TgfPoint &a)
{
    TgfPoint x = a;
    for (int i = 0; i < 15 * D - 1; ++i)
        x = sqr(x);
    return x;
}

int trace(const TgfPoint &a)
{
    return a.c[0] & 1;
}

TgfPoint traceByDefinition(const TgfPoint &a)
{
    TgfPoint sum;
    TgfPoint x = a;
    for (int i = 0; i < 15 * D; ++i) {
        sum = add(sum, x);
        x = sqr(x);
    }
    return sum;
}

TgfPoint halfTrace(const TgfPoint &a)
{
    TgfPoint z = a;
    for (int i = 0; i < (15 * D - 1) / 2; ++i)
        z = add(sqr(sqr(z)), a);
    return z;
}

std::optional<TgfPoint> invEuclid(const TgfPoint &a)
{
    if (a.isZero())
        return std::nullopt;
    Poly r0; // the trinomial
    r0.c[ix(D)] = 1;
    r0.c[ix(C)] = 1;
    r0.c[0] = 1;
    Poly r1;
    for (int i = 0; i < D; ++i)
        r1.c[ix(i)] = a.c[ix(i)];
    Poly s0;
    Poly s1;
    s1.c[0] = 1;
    // Invariant: s_i·a ≡ r_i (mod the trinomial).
    while (r1.degree() > 0) {
        const int d1 = r1.degree();
        const std::uint16_t lead = r1.c[ix(d1)];
        for (int d0 = r0.degree(); d0 >= d1; d0 = r0.degree()) {
            const int shift = d0 - d1;
            const std::uint16_t f = gf15::div(r0.c[ix(d0)], lead);
            for (int i = 0; i + shift < 35; ++i) {
                r0.c[ix(i + shift)] ^= gf15::mul(f, r1.c[ix(i)]);
                s0.c[ix(i + shift)] ^= gf15::mul(f, s1.c[ix(i)]);
            }
        }
        std::swap(r0, r1);
        std::swap(s0, s1);
    }
    // r1 is a non-zero constant (the trinomial is irreducible).
    const std::uint16_t k = gf15::inv(r1.c[0]);
    TgfPoint out;
    for (int i = 0; i < D; ++i)
        out.c[ix(i)] = gf15::mul(s1.c[ix(i)], k);
    for (int i = D; i < 35; ++i) {
        if (s1.c[ix(i)])
            return std::nullopt; // cannot happen for an irreducible trinomial
    }
    return out;
}

} // namespace gf
