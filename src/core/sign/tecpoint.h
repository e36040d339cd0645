#pragma once

#include "core/sign/tgfpoint.h"
#include "core/sign/tvlpoint.h"

#include <optional>

/// A point of the curve y² + x·y = x³ + b over GF(2^255) in affine
/// coordinates; (0, 0), which is not on the curve, stands for the point at infinity.
struct TecPoint
{
    TgfPoint x;
    TgfPoint y;

    static TecPoint infinity() { return {}; }
    bool isInfinity() const { return x.isZero() && y.isZero(); }
    friend bool operator==(const TecPoint &a, const TecPoint &b)
    {
        return a.x == b.x && a.y == b.y;
    }
};

/// The curve: point arithmetic, scalar multiples, packing.
namespace ec {

/// The base point G.
const TecPoint &basePoint();
/// n, the prime order of G.
const TvlPoint &order();
/// b as a field element.
TgfPoint curveB();

/// True for the point at infinity and for points satisfying the curve equation.
bool onCurve(const TecPoint &p);

TecPoint add(const TecPoint &p, const TecPoint &q);
TecPoint dbl(const TecPoint &p);
/// −P = (x, x + y).
TecPoint neg(const TecPoint &p);
TecPoint sub(const TecPoint &p, const TecPoint &q);
/// φ^k(P) = (x^(2^(15k)), y^(2^(15k))), the k-th power of the subfield Frobenius.
TecPoint frobenius(const TecPoint &p, int k);

/// k·P by signed binary digits (h = 3k: where bits of h and k differ, add or
/// subtract the running double of P). The plain method, kept for checks.
TecPoint mulReference(const TvlPoint &k, const TecPoint &p);
/// k·P: k is written in base φ (φ² = 33·φ − 2^15) and folded with φ^17 = 1,
/// which leaves 17 coefficients of about 16 bits; their windowed signed digits
/// are added up over 17 doublings. Valid for every point of E(GF(2^255)).
TecPoint mul(const TvlPoint &k, const TecPoint &p);
/// k·G with precomputed multiples of G.
TecPoint mulBase(const TvlPoint &k);
/// s·G + r·Q in one pass.
TecPoint mulBaseAdd(const TvlPoint &s, const TvlPoint &r, const TecPoint &q);

/// The y-bit: the lowest bit of the constant coefficient of y/x (0 when x = 0).
int ybit(const TecPoint &p);
/// The packed point: 2·pack(x) + ybit when x ≠ 0; 1 when x = 0 and y ≠ 0; 0 for infinity.
TvlPoint packPoint(const TecPoint &p);
/// The point with this x and y-bit: for x = 0, y = √b; otherwise from the
/// half-trace of x + b/x². Nothing when no point has this x.
std::optional<TecPoint> pointFromX(const TgfPoint &x, int ybit);
/// Reverses packPoint(); nothing when the number is no packed point.
std::optional<TecPoint> unpackPoint(const TvlPoint &packed);

} // namespace ec
