#pragma once

#include <array>
#include <cstdint>

/// The subfield GF(2^15): 15-bit values, multiplied and divided through the
/// logarithm and antilogarithm tables of a generator.
namespace gf15 {

/// Size of the multiplicative group; also the logarithm's marker for 0.
inline constexpr std::uint32_t kGroupOrder = 32767;
/// Fast-path logarithm of 0: any sum with it lands in the zero part of fastExp.
inline constexpr std::uint32_t kZeroLog = 2 * kGroupOrder;

/// The tables, built once on first use and read-only afterwards.
struct Tables
{
    /// log[a] for a ≠ 0; log[0] = kGroupOrder (the marker).
    std::array<std::uint16_t, 32768> log {};
    /// fastLog[a] = log[a] for a ≠ 0, kZeroLog for 0.
    std::array<std::uint16_t, 32768> fastLog {};
    /// The antilogarithm over every sum of two fast logarithms: g^(i mod 32767)
    /// below kZeroLog, 0 from there on. Its first 32768 entries are the
    /// antilogarithm table (entry 0 is 1, entry 32767 again 1).
    std::array<std::uint16_t, 2 * kZeroLog + 1> fastExp {};
    /// square[a] = a².
    std::array<std::uint16_t, 32768> square {};
};

/// The tables (thread-safe lazy construction).
const Tables &tables();

/// The antilogarithm table: g^i for i = 0..32767.
inline std::uint16_t antilog(std::uint32_t i)
{
    return tables().fastExp[i];
}

/// a·b.
inline std::uint16_t mul(std::uint16_t a, std::uint16_t b)
{
    const Tables &t = tables();
    return t.fastExp[std::uint32_t {t.fastLog[a]} + t.fastLog[b]];
}

/// 1/a; 0 for 0.
inline std::uint16_t inv(std::uint16_t a)
{
    const Tables &t = tables();
    if (a == 0)
        return 0;
    return t.fastExp[kGroupOrder - t.log[a]];
}

/// a/b; 0 when a or b is 0.
inline std::uint16_t div(std::uint16_t a, std::uint16_t b)
{
    if (b == 0)
        return 0;
    return mul(a, inv(b));
}

/// a².
inline std::uint16_t sqr(std::uint16_t a)
{
    return tables().square[a];
}

/// The square root (a^(2^14)).
std::uint16_t sqrt(std::uint16_t a);

} // namespace gf15
