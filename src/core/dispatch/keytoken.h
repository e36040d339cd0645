#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

/// The key-token calls of the complex's connection library: a Dallas
/// touch-memory key on a USB or COM port with numbered, named,
/// password-protected subkeys. An implementation binds the real library or
/// emulates tokens (EmulatedKeyToken).
class KeyTokenLibrary
{
public:
    using KeyId = std::array<std::uint8_t, 8>;
    using ScratchPad = std::array<std::uint8_t, 160>;
    using SubkeyData = std::array<char, 48>;

    virtual ~KeyTokenLibrary() = default;

    /// `tmcKeyReadScratchPad`: true when a token answers on the port; its
    /// identifier and scratch pad are then filled in.
    virtual bool
    tmcKeyReadScratchPad(int portKind, int portNumber, KeyId *keyId, ScratchPad *scratchPad)
        = 0;
    /// `tmcKeyReadSubkey`: fills `data` with the subkey's data (zero-terminated
    /// text); false, with `data` zeroed, when it cannot be read.
    virtual bool tmcKeyReadSubkey(int portKind,
                                  int portNumber,
                                  const KeyId &keyId,
                                  QByteArrayView password,
                                  QByteArrayView name,
                                  int number,
                                  SubkeyData *data)
        = 0;
    /// `tmcKeyWriteSubkey`: writes a zero-terminated text (at most 47 bytes
    /// before the terminator) with its name and password; true on success.
    virtual bool tmcKeyWriteSubkey(int portKind,
                                   int portNumber,
                                   QByteArrayView password,
                                   QByteArrayView name,
                                   int number,
                                   QByteArrayView text)
        = 0;
};

/// Port kinds of the token calls.
namespace tokenport {
constexpr int kCom = 0; ///< COM ports 1 to 4
constexpr int kUsb = 2; ///< the USB port, number 0
} // namespace tokenport

/// Where the private signature key lives on a token.
namespace secretsubkey {
constexpr int kNumber = 2;
inline constexpr char kName[] = "ecseckey";
/// The subkey's password as the journal client knows it: the default of the
/// setting "Dispatch/TokenSubkeyPassword" (Velmora/jadmin), which a site that
/// changed it in its client changes here too.
inline constexpr char kDefaultPassword[] = "Hp9dLe3N";
/// The subkey's password in force.
QByteArray password();
} // namespace secretsubkey

/// What the token reader fills in (224 bytes on the wire: port kind, port
/// number, identifier, scratch pad, subkey data). The subkey data is a
/// secret: it is wiped by clear() and when the descriptor goes.
struct TokenDescriptor
{
    std::int32_t portKind = 0;
    std::int32_t portNumber = 0;
    KeyTokenLibrary::KeyId keyId {};
    KeyTokenLibrary::ScratchPad scratchPad {};
    KeyTokenLibrary::SubkeyData subkeyData {};

    TokenDescriptor() = default;
    TokenDescriptor(const TokenDescriptor &) = delete;
    TokenDescriptor &operator=(const TokenDescriptor &) = delete;
    ~TokenDescriptor() { clear(); }

    /// Zeroes every field.
    void clear();
    /// The subkey data as text, up to its first zero byte (Windows-1251).
    QString subkeyText() const;
    /// "COM" + number, "USB" + number, or "???" + number for another port kind.
    QString portText() const;
    /// The identifier as two hexadecimal digits per byte, last byte first.
    QString keyIdText() const;
};

/// Finds a token: the USB port first, then COM ports 1 to 4, stopping at the
/// first that answers; every try goes to the debugging output. When a
/// subkey name and password are given, reads subkey secretsubkey::kNumber
/// with them into the descriptor's subkey data. False when no token answers
/// (or there is no token library at all).
bool findKeyToken(KeyTokenLibrary *library,
                  TokenDescriptor *descriptor,
                  QByteArrayView subkeyName = {},
                  QByteArrayView subkeyPassword = {});

/// Reads the private key text from the token's secret subkey; empty when
/// there is no token or the subkey cannot be read. The caller wipes the
/// text after use (secure::wipe).
QString readSecretKey(KeyTokenLibrary *library);

/// Writes a private key text to the secret subkey of the token the
/// descriptor found: each line of the text followed by CR LF, as
/// Windows-1251 bytes. False when the library refuses or the text does not
/// fit the 48-byte subkey with its terminator.
bool writeSecretKey(KeyTokenLibrary *library,
                    const TokenDescriptor &descriptor,
                    const QString &keyText);
