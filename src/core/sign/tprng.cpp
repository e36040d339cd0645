/*
 * Turns a pass phrase into a six-word state and each call to next() into one 16-bit value by
 * hashing that state. Every buffer that held bytes derived from the phrase, the state included, is
 * wiped before it goes.
 */
#include "core/sign/tprng.h"

#include "core/codec/cp1251.h"
#include "core/codec/tsha.h"
#include "core/common/secure.h"

namespace {

// Word i is digest bytes 4i to 4i+3, the first one most significant; the constructor reads words 0
// to 4.
std::uint32_t digestWord(const TSHA::Digest &d, std::size_t i)
{
    return (std::uint32_t {d[4 * i]} << 24) | (std::uint32_t {d[4 * i + 1]} << 16)
           | (std::uint32_t {d[4 * i + 2]} << 8) | std::uint32_t {d[4 * i + 3]};
}

} // namespace

TPRNG::TPRNG(const QString &passPhrase)
{
    QByteArray bytes = cp1251::encode(passPhrase);
    TSHA::Digest h = TSHA::hash(bytes);
    secure::wipe(bytes);
    m_state[0] = 0;
    for (std::size_t i = 0; i < 5; ++i)
        m_state[i + 1] = digestWord(h, i);
    secure::wipe(h.data(), h.size());
}

TPRNG::~TPRNG()
{
    secure::wipe(m_state.data(), sizeof(m_state));
}

std::uint16_t TPRNG::next()
{
    // The counter steps before hashing, so the first value hashes counter 1 and no two calls hash
    // the same state.
    ++m_state[0];
    std::array<std::uint8_t, 24> bytes {};
    for (std::size_t i = 0; i < m_state.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<std::uint8_t>(m_state[i] >> (8 * b));
    }
    TSHA::Digest d = TSHA::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The cast keeps the low half of the first word, that is digest bytes 2 and 3.
    const auto value = static_cast<std::uint16_t>(digestWord(d, 0));
    secure::wipe(bytes.data(), bytes.size());
    secure::wipe(d.data(), d.size());
    return value;
}
