/*
 * Emulates key tokens on disk. A token is a port folder whose id file, 16 hex digits written last
 * byte first, gives the identifier that every operation reads first. Reading the scratch pad needs
 * only an answering token. A subkey file reads back only against its name and password, and is
 * rewritten only with that password or over an empty one. Bytes read from or written to subkey
 * files are wiped afterwards.
 */
#include "core/dispatch/emulatedtoken.h"

#include "core/common/log.h"
#include "core/common/secure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cctype>

namespace {

constexpr int kFieldSize = 8;

// Unlike the complex's lookup, hidden and system entries are not listed here, so they cannot be
// matched.
QString childPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

/// A name or password field: the bytes, zero-padded to 8.
QByteArray field(QByteArrayView bytes)
{
    // Longer input is cut to 8 bytes; shorter input is zero-padded, so "ab" and "ab" followed by a
    // zero byte compare equal.
    QByteArray f(kFieldSize, '\0');
    std::copy_n(bytes.begin(), std::min<qsizetype>(bytes.size(), kFieldSize), f.begin());
    return f;
}

QString subkeyFile(const QString &folder, int number)
{
    return QDir(folder).filePath(QStringLiteral("subkey%1").arg(number));
}

} // namespace

EmulatedKeyToken::EmulatedKeyToken(const QString &root)
    : m_root(root)
{}

QString EmulatedKeyToken::portFolderName(int portKind, int portNumber)
{
    if (portKind == tokenport::kUsb && portNumber == 0)
        return QStringLiteral("USB");
    if (portKind == tokenport::kCom && portNumber >= 1 && portNumber <= 4)
        return QStringLiteral("COM%1").arg(portNumber);
    return QString();
}

Status
EmulatedKeyToken::createToken(const QString &root, int portKind, int portNumber, const KeyId &keyId)
{
    const QString name = portFolderName(portKind, portNumber);
    if (name.isEmpty())
        return makeError(QStringLiteral(u"Нет такого порта"));
    const QString folder = QDir(root).filePath(name);
    if (!QDir().mkpath(folder))
        return makeError(QStringLiteral(u"Не удалось создать папку"), folder);
    QString text;
    // Each byte becomes two uppercase hex digits, last byte first; an identifier with byte 0 of
    // 0x01 and byte 7 of 0xAB gives text that starts "AB" and ends "01".
    for (auto it = keyId.rbegin(); it != keyId.rend(); ++it)
        text += QStringLiteral("%1").arg(*it, 2, 16, QLatin1Char('0')).toUpper();
    QSaveFile file(QDir(folder).filePath(QStringLiteral("id")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1() + '\n') < 0
        || !file.commit())
        return makeError(QStringLiteral(u"Не удалось записать файл"), file.fileName());
    return {};
}

QString EmulatedKeyToken::tokenFolder(int portKind, int portNumber, KeyId *keyId) const
{
    const QString folder = childPath(m_root, portFolderName(portKind, portNumber));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QFile idFile(QDir(folder).filePath(QStringLiteral("id")));
    if (!idFile.open(QIODevice::ReadOnly)) {
        qCWarning(lcJadmin).noquote() << "emulated key token: no id file in" << folder;
        return QString();
    }
    const QByteArray text = idFile.read(64).trimmed();
    const QByteArray bytes = QByteArray::fromHex(text);
    // fromHex skips characters that are not hex digits, so the digit count and the per-character
    // check are needed to reject, say, 16 characters with a blank inside.
    bool hexOnly = text.size() == 16;
    for (const char c : text)
        hexOnly = hexOnly && std::isxdigit(static_cast<unsigned char>(c));
    if (!hexOnly || bytes.size() != 8) {
        qCWarning(lcJadmin).noquote() << "emulated key token: the id file of" << folder
                                      << "does not hold 16 hexadecimal digits";
        return QString();
    }
    if (keyId) {
        for (int i = 0; i < 8; ++i)
            (*keyId)[static_cast<size_t>(i)] = static_cast<std::uint8_t>(bytes[7 - i]);
    }
    return folder;
}

bool EmulatedKeyToken::tmcKeyReadScratchPad(int portKind,
                                            int portNumber,
                                            KeyId *keyId,
                                            ScratchPad *scratchPad)
{
    KeyId id {};
    const QString folder = tokenFolder(portKind, portNumber, &id);
    if (folder.isEmpty())
        return false;
    if (keyId)
        *keyId = id;
    if (scratchPad) {
        // The pad is zeroed first, so a missing or shorter scratchpad file leaves zeros, and is
        // not an error.
        scratchPad->fill(0);
        QFile pad(QDir(folder).filePath(QStringLiteral("scratchpad")));
        if (pad.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = pad.read(static_cast<qint64>(scratchPad->size()));
            std::copy(bytes.begin(), bytes.end(), scratchPad->begin());
        }
    }
    return true;
}

bool EmulatedKeyToken::tmcKeyReadSubkey(int portKind,
                                        int portNumber,
                                        const KeyId &keyId,
                                        QByteArrayView password,
                                        QByteArrayView name,
                                        int number,
                                        SubkeyData *data)
{
    // The output is cleared before any check, so a failed read leaves none of its earlier content.
    data->fill(0);
    KeyId id {};
    const QString folder = tokenFolder(portKind, portNumber, &id);
    if (folder.isEmpty() || id != keyId || number < 0 || number >= kSubkeys)
        return false;
    QFile file(subkeyFile(folder, number));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reading one byte past the size catches a file longer than 64 bytes, which is refused just
    // like a short one.
    QByteArray bytes = file.read(kSubkeyFileSize + 1);
    const bool ok = bytes.size() == kSubkeyFileSize && bytes.first(kFieldSize) == field(name)
                    && bytes.sliced(kFieldSize, kFieldSize) == field(password);
    if (ok)
        std::copy_n(bytes.constData() + 2 * kFieldSize, data->size(), data->begin());
    secure::wipe(bytes);
    return ok;
}

bool EmulatedKeyToken::tmcKeyWriteSubkey(int portKind,
                                         int portNumber,
                                         QByteArrayView password,
                                         QByteArrayView name,
                                         int number,
                                         QByteArrayView text)
{
    const QString folder = tokenFolder(portKind, portNumber, nullptr);
    if (folder.isEmpty() || number < 0 || number >= kSubkeys || name.size() > kFieldSize
        || password.size() > kFieldSize
        || text.size() >= static_cast<qsizetype>(SubkeyData().size()) || text.contains('\0'))
        return false;
    const QString path = subkeyFile(folder, number);
    {
        QFile current(path);
        // A missing file accepts any password. An existing file must hold this password or an
        // empty password field, and a file of the wrong size matches neither and blocks the write.
        if (current.open(QIODevice::ReadOnly)) {
            QByteArray old = current.read(kSubkeyFileSize);
            const bool samePassword = old.size() == kSubkeyFileSize
                                      && old.sliced(kFieldSize, kFieldSize) == field(password);
            const bool noPassword
                = old.size() == kSubkeyFileSize
                  && old.sliced(kFieldSize, kFieldSize) == QByteArray(kFieldSize, '\0');
            secure::wipe(old);
            if (!samePassword && !noPassword)
                return false;
        }
    }
    QByteArray record = field(name) + field(password);
    record.append(text.data(), text.size());
    // Zero-padded to 64 bytes: 16 bytes of fields plus a 10-byte text leaves 38 zeros.
    record.append(QByteArray(kSubkeyFileSize - record.size(), '\0'));
    QSaveFile file(path);
    // QSaveFile replaces the old file only on commit, so any failed step leaves it as it was.
    bool ok = file.open(QIODevice::WriteOnly)
              && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
              && file.write(record) == record.size() && file.commit();
    secure::wipe(record);
    return ok;
}
