#include "core/sign/subfield.h"

#include "core/sign/ecparams.h"

#include <memory>

namespace gf15 {

namespace {

std::unique_ptr<Tables> build()
{
    auto t = std::make_unique<Tables>();
    // Antilogarithms: start at 1, multiply by the generator x each step (shift
    // left; reduce by the primitive polynomial when the x^15 bit appears).
    std::uint32_t v = 1;
    for (std::uint32_t i = 0; i < kGroupOrder; ++i) {
        t->fastExp[i] = static_cast<std::uint16_t>(v);
        t->log[v] = static_cast<std::uint16_t>(i);
        v <<= 1;
        if (v & 0x8000u)
            v ^= ecparams::kPrimitivePolynomial;
    }
    t->log[0] = static_cast<std::uint16_t>(kGroupOrder);
    for (std::uint32_t i = kGroupOrder; i < kZeroLog; ++i)
        t->fastExp[i] = t->fastExp[i - kGroupOrder];
    // fastExp[kZeroLog..] stays 0.
    for (std::uint32_t a = 0; a < 32768; ++a)
        t->fastLog[a] = a == 0 ? static_cast<std::uint16_t>(kZeroLog) : t->log[a];
    for (std::uint32_t a = 0; a < 32768; ++a)
        t->square[a] = t->fastExp[std::uint32_t {t->fastLog[a]} * 2];
    return t;
}

} // namespace

const Tables &tables()
{
    static const std::unique_ptr<Tables> t = build();
    return *t;
}

std::uint16_t sqrt(std::uint16_t a)
{
    if (a == 0)
        return 0;
    // The inverse of 2 modulo the group order is 16384.
    const std::uint32_t l = tables().log[a];
    return tables().fastExp[(l * 16384u) % kGroupOrder];
}

} // namespace gf15
