#pragma once

#include <array>
#include <cstdint>

/// The domain parameters every writer and reader of signature keys and
/// signatures shares. Checked with two independent implementations: the
/// polynomial is primitive, the trinomial irreducible over GF(2^15), G lies on
/// the curve, n is prime and n·G is the point at infinity (see also the tests).
namespace ecparams {

/// Primitive polynomial of the subfield GF(2^15): x^15 + x + 1 (the x^15 bit included).
inline constexpr std::uint32_t kPrimitivePolynomial = 0x8003;
/// Bits of a subfield element.
inline constexpr int kSubfieldBits = 15;
/// Coefficients of a field element: GF(2^255) = GF(2^15)[t] / (t^17 + t^c + 1).
inline constexpr int kDegree = 17;
/// The middle exponent c of the trinomial t^17 + t^c + 1.
inline constexpr int kTrinomialC = 3;
/// The curve y^2 + x·y = x^3 + b, b in the subfield.
inline constexpr std::uint16_t kB = 0x000E;

/// The base point G, coefficient 0 first.
inline constexpr std::array<std::uint16_t, kDegree> kGx = {0x0808,
                                                           0x03E3,
                                                           0x7BF2,
                                                           0x32D6,
                                                           0x6291,
                                                           0x3195,
                                                           0x15F6,
                                                           0x1C91,
                                                           0x24E4,
                                                           0x3D88,
                                                           0x1E3E,
                                                           0x515D,
                                                           0x0912,
                                                           0x0BC6,
                                                           0x6124,
                                                           0x3570,
                                                           0x73C4};
inline constexpr std::array<std::uint16_t, kDegree> kGy = {0x0688,
                                                           0x2BA1,
                                                           0x6547,
                                                           0x39EC,
                                                           0x3C2A,
                                                           0x2DB2,
                                                           0x0422,
                                                           0x6C8F,
                                                           0x4845,
                                                           0x1D98,
                                                           0x5BDF,
                                                           0x25A7,
                                                           0x30D5,
                                                           0x2A03,
                                                           0x2C14,
                                                           0x7F8B,
                                                           0x75EA};

/// n, the prime order of G (241 bits), as 16-bit words, least significant first.
inline constexpr std::array<std::uint16_t, 16> kOrder = {0x3111,
                                                         0x5C25,
                                                         0x86D6,
                                                         0x4A2F,
                                                         0x8D25,
                                                         0xCE9B,
                                                         0x6B68,
                                                         0x00FD,
                                                         0x1004,
                                                         0x0040,
                                                         0x0401,
                                                         0x4010,
                                                         0x0100,
                                                         0x1004,
                                                         0x0040,
                                                         0x0001};

/// #E(GF(2^15)); #E(GF(2^255)) = kCofactor · n.
inline constexpr std::uint32_t kCofactor = 32736;
/// Trace of the subfield Frobenius: #E(GF(2^15)) = 2^15 + 1 − kFrobeniusTrace,
/// so the map φ(x, y) = (x^(2^15), y^(2^15)) satisfies φ² − 33·φ + 2^15 = 0.
inline constexpr std::int64_t kFrobeniusTrace = 33;

/// Message representative m of a digest D: m = D[0] + kReprOffset, m0 = m, then
/// m = m · (kReprU · D[i] + kReprV) + m0 for i = 1..19. The factors are odd and
/// at least 3, so m is never 0; for all bytes 0xFF m stays below 2^181 < n.
inline constexpr std::uint16_t kReprOffset = 1;
inline constexpr std::uint16_t kReprU = 2;
inline constexpr std::uint16_t kReprV = 3;

/// The 64 symbols of the Base64 text form of keys and signatures, value 0 first
/// (the RFC 4648 order; this text form has no padding symbol).
inline constexpr char kBase64Alphabet[]
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace ecparams
