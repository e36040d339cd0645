#pragma once

#include <QString>

#include <array>
#include <cstdint>

/// The pass-phrase generator: a stream of 16-bit values that depends only on
/// the pass phrase, from which the private key is made.
///
/// H = SHA-1 of the pass phrase's Windows-1251 bytes; the state is six 32-bit
/// words, a counter (0) and H's five words read big-endian. Each value adds 1
/// to the counter, hashes the 24 bytes of the state (every word least
/// significant byte first; the internal SHA-1, `TECH` in the original design,
/// is `TSHA`) and takes the low 16 bits of the digest's first big-endian word.
class TPRNG
{
public:
    explicit TPRNG(const QString &passPhrase);
    /// The state stands for the pass phrase: it is wiped when the generator goes.
    ~TPRNG();
    TPRNG(const TPRNG &) = delete;
    TPRNG &operator=(const TPRNG &) = delete;
    /// The next value.
    std::uint16_t next();

private:
    std::array<std::uint32_t, 6> m_state {};
};
