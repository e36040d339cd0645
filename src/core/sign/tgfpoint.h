#pragma once

#include "core/sign/ecparams.h"
#include "core/sign/tvlpoint.h"

#include <array>
#include <cstdint>
#include <optional>

/// An element of GF(2^255) = GF(2^15)[t] / (t^17 + t^c + 1): a polynomial of
/// degree below 17 with 15-bit coefficients, coefficient i of t^i at c[i].
struct TgfPoint
{
    static constexpr int kDegree = ecparams::kDegree;

    std::array<std::uint16_t, kDegree> c {};

    static TgfPoint zero() { return {}; }
    /// The subfield element s as a constant polynomial.
    static TgfPoint scalar(std::uint16_t s)
    {
        TgfPoint p;
        p.c[0] = s;
        return p;
    }
    static TgfPoint one() { return scalar(1); }

    bool isZero() const;
    /// Coefficient count: the degree plus one, 0 for zero.
    int count() const;
    friend bool operator==(const TgfPoint &a, const TgfPoint &b) { return a.c == b.c; }

    /// Σ c[i]·2^(15·i), coefficient 0 lowest (255 bits at most).
    TvlPoint pack() const;
    /// Takes 15-bit chunks from the low end; refused when the number has more
    /// than 255 bits (it would not be a reduced element).
    static std::optional<TgfPoint> unpack(const TvlPoint &packed);
};

/// Field arithmetic. Products run on the subfield's logarithm tables; the
/// Frobenius maps x ↦ x^(2^(15k)) are linear maps over GF(2) precomputed from
/// the trinomial, which makes inversion a handful of products (Itoh–Tsujii).
namespace gf {

inline TgfPoint add(const TgfPoint &a, const TgfPoint &b)
{
    TgfPoint r;
    for (std::size_t i = 0; i < r.c.size(); ++i)
        r.c[i] = static_cast<std::uint16_t>(a.c[i] ^ b.c[i]);
    return r;
}

TgfPoint mul(const TgfPoint &a, const TgfPoint &b);
TgfPoint sqr(const TgfPoint &a);
/// Every coefficient times the subfield scalar s.
TgfPoint mulScalar(const TgfPoint &a, std::uint16_t s);
/// Every coefficient divided by the subfield scalar s; nothing for s = 0.
std::optional<TgfPoint> divScalar(const TgfPoint &a, std::uint16_t s);
/// 1/a; nothing for 0.
std::optional<TgfPoint> inv(const TgfPoint &a);
/// a/b; nothing for b = 0.
std::optional<TgfPoint> div(const TgfPoint &a, const TgfPoint &b);
/// a^(2^(15k)) for k = 0..16 (the k-th power of the subfield Frobenius).
TgfPoint frobenius(const TgfPoint &a, int k);
/// The square root: 254 successive squarings.
TgfPoint sqrt(const TgfPoint &a);
/// The absolute trace Tr(a) ∈ {0, 1}. For these domain parameters it is the
/// lowest bit of the constant coefficient (traceByDefinition() checks that).
int trace(const TgfPoint &a);
/// Σ a^(2^i), i = 0..254, straight from the definition (slow; for checks).
TgfPoint traceByDefinition(const TgfPoint &a);
/// z = Σ a^(4^i), i = 0..127, which solves z² + z = a when Tr(a) = 0.
TgfPoint halfTrace(const TgfPoint &a);
/// Inversion by the extended Euclidean algorithm on polynomials over GF(2^15)
/// against the trinomial (the plain method; for checks).
std::optional<TgfPoint> invEuclid(const TgfPoint &a);

} // namespace gf
