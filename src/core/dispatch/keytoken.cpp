/*
 * Finds a key token and moves the secret subkey text to and from it. findKeyToken probes USB, then
 * COM1 to COM4, fills a TokenDescriptor, and can read the secret subkey into it. readSecretKey
 * wraps that search, and writeSecretKey stores text on the port a descriptor names. Subkey text is
 * code page 1251, zero-terminated inside a fixed buffer, and buffers holding it are wiped after
 * use.
 */
#include "core/dispatch/keytoken.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
#include "core/common/secure.h"
#include "core/common/settings.h"

namespace {

void debugLine(const QString &text)
{
    qCDebug(lcJadmin).noquote() << text;
}

// Fills the identifier and scratch pad for the port already set in the descriptor.
bool readPad(KeyTokenLibrary &library, TokenDescriptor &d)
{
    return library.tmcKeyReadScratchPad(d.portKind, d.portNumber, &d.keyId, &d.scratchPad);
}

} // namespace

void TokenDescriptor::clear()
{
    portKind = 0;
    portNumber = 0;
    secure::wipe(keyId.data(), keyId.size());
    secure::wipe(scratchPad.data(), scratchPad.size());
    secure::wipe(subkeyData.data(), subkeyData.size());
}

QString TokenDescriptor::subkeyText() const
{
    std::size_t n = 0;
    // The scan stops at the first zero or at the end of the buffer, so text filling every byte
    // still decodes.
    while (n < subkeyData.size() && subkeyData[n] != '\0')
        ++n;
    return cp1251::decode(QByteArray::fromRawData(subkeyData.data(), static_cast<qsizetype>(n)));
}

QString TokenDescriptor::portText() const
{
    QString kind = QStringLiteral("???");
    if (portKind == tokenport::kCom)
        kind = QStringLiteral("COM");
    else if (portKind == tokenport::kUsb)
        kind = QStringLiteral("USB");
    return kind + QString::number(portNumber);
}

QString TokenDescriptor::keyIdText() const
{
    QString text;
    // Printed last byte first, the same order as the emulated token's id file.
    for (auto it = keyId.rbegin(); it != keyId.rend(); ++it)
        text += QStringLiteral("%1").arg(*it, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

bool findKeyToken(KeyTokenLibrary *library,
                  TokenDescriptor *descriptor,
                  QByteArrayView subkeyName,
                  QByteArrayView subkeyPassword)
{
    TokenDescriptor &d = *descriptor;
    // Cleared first, so a null library or a failed search returns no trace of an earlier token.
    d.clear();
    if (!library)
        return false;
    d.portKind = tokenport::kUsb;
    d.portNumber = 0;
    debugLine(QStringLiteral("Looking for key on USB\r\n"));
    bool found = readPad(*library, d);
    if (found) {
        debugLine(QStringLiteral("Dallas key found on USB port\r\n"));
    } else {
        d.portKind = tokenport::kCom;
        for (int port = 1; port <= 4 && !found; ++port) {
            d.portNumber = port;
            debugLine(QStringLiteral("Looking for key on COM%1 port\r\n").arg(port));
            found = readPad(*library, d);
            if (found)
                debugLine(QStringLiteral("Dallas key found on COM%1 port\r\n").arg(port));
        }
        if (!found) {
            d.clear();
            return false;
        }
    }
    debugLine(QStringLiteral("KeyID: ") + d.keyIdText() + QStringLiteral("\r\n"));
    // The subkey is read only when both name and password are given. Its result is ignored,
    // because finding the token alone decides the return value.
    if (!subkeyName.isEmpty() && !subkeyPassword.isEmpty()) {
        library->tmcKeyReadSubkey(d.portKind,
                                  d.portNumber,
                                  d.keyId,
                                  subkeyPassword,
                                  subkeyName,
                                  secretsubkey::kNumber,
                                  &d.subkeyData);
        // Whatever the library answered, the text ends inside the buffer.
        d.subkeyData.back() = '\0';
    }
    return true;
}

namespace secretsubkey {
QByteArray password()
{
    return settings::tokenSubkeyPassword(QByteArray(kDefaultPassword));
}
} // namespace secretsubkey

QString readSecretKey(KeyTokenLibrary *library)
{
    TokenDescriptor d;
    if (!findKeyToken(library, &d, secretsubkey::kName, secretsubkey::password()))
        return QString();
    // Empty text stands for no token. With the emulation, a failed subkey read also gives empty
    // text, since the buffer is zeroed.
    return d.subkeyText();
}

bool writeSecretKey(KeyTokenLibrary *library,
                    const TokenDescriptor &descriptor,
                    const QString &keyText)
{
    if (!library)
        return false;
    QString lines;
    secure::WipeOnExit wipeLines(lines);
    if (!keyText.isEmpty()) {
        QStringList parts = keyText.split(QLatin1Char('\n'));
        // A single trailing newline adds no empty line: "a\nb\n" gives "a" and "b", stored as
        // "a\r\nb\r\n".
        if (parts.size() > 1 && parts.constLast().isEmpty())
            parts.removeLast();
        lines.reserve(keyText.size() + 2 * parts.size());
        for (QString &line : parts) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            lines += line;
            lines += QStringLiteral("\r\n");
            secure::wipe(line);
        }
    }
    QByteArray bytes = cp1251::encode(lines);
    // The encoded text must be shorter than the buffer, so its terminating zero fits.
    const bool fits = bytes.size() < static_cast<qsizetype>(descriptor.subkeyData.size());
    const bool ok = fits
                    && library->tmcKeyWriteSubkey(descriptor.portKind,
                                                  descriptor.portNumber,
                                                  secretsubkey::password(),
                                                  secretsubkey::kName,
                                                  secretsubkey::kNumber,
                                                  bytes);
    secure::wipe(bytes);
    return ok;
}
