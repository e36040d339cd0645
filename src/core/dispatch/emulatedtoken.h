#pragma once

#include "core/common/result.h"
#include "core/dispatch/keytoken.h"

/// Key tokens emulated by a folder, one sub-folder per port that has a token
/// on it (names compared without regard to case): "USB" (port kind 2,
/// number 0) and "COM1" to "COM4" (port kind 0). A token's folder holds:
///
///     id           its 8-byte identifier: 16 hexadecimal digits, last byte
///                  first (as the reader prints it); without a valid id the
///                  token does not answer
///     scratchpad   optional, up to 160 bytes
///     subkey0..2   the subkeys, 64 bytes each: name (8 bytes), password
///                  (8 bytes), data (48 bytes), zero-padded
///
/// A subkey reads back only with its own name and password, and a subkey
/// that holds a password is overwritten only with that password, as on the
/// device. Subkey files are written atomically and readable by their owner only.
class EmulatedKeyToken final : public KeyTokenLibrary
{
public:
    static constexpr int kSubkeys = 3;
    static constexpr int kSubkeyFileSize = 64;

    explicit EmulatedKeyToken(const QString &root);

    /// Puts a token on a port: creates its folder and id file.
    static Status
    createToken(const QString &root, int portKind, int portNumber, const KeyId &keyId);
    /// The folder name of a port ("USB", "COM1".."COM4"); empty for any other port.
    static QString portFolderName(int portKind, int portNumber);

    bool tmcKeyReadScratchPad(int portKind,
                              int portNumber,
                              KeyId *keyId,
                              ScratchPad *scratchPad) override;
    bool tmcKeyReadSubkey(int portKind,
                          int portNumber,
                          const KeyId &keyId,
                          QByteArrayView password,
                          QByteArrayView name,
                          int number,
                          SubkeyData *data) override;
    bool tmcKeyWriteSubkey(int portKind,
                           int portNumber,
                           QByteArrayView password,
                           QByteArrayView name,
                           int number,
                           QByteArrayView text) override;

private:
    /// The folder of the token on a port with its identifier; empty when no
    /// token answers there.
    QString tokenFolder(int portKind, int portNumber, KeyId *keyId) const;

    QString m_root;
};
