/*
 * Connects to the dispatch complex through a ComplexLibrary, lists its users, and reads and builds
 * user records. parseComplexServer splits a server setting into the pieces that Connect passes to
 * tmcConnect. Once a connection is confirmed, Connect logs the data server's configuration file
 * fetched over the file share. forEachUser depends on the handle that a successful Connect stored.
 * decodeUserRecord and encodeUserRecord work on the fixed record layout given by the complexrecord
 * offsets.
 */
#include "core/dispatch/complexlink.h"

#include "core/codec/cp1251.h"
#include "core/codec/cp866.h"
#include "core/codec/tsha.h"
#include "core/common/log.h"
#include "core/common/secure.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace {

const QString kDefaultPipe = QStringLiteral("RBS");

QString withPipe(const QString &part)
{
    // Adds the default pipe only when the text has no backslash: "SRV" becomes "SRV\RBS", while
    // "SRV\P2" is kept as it is.
    return part.contains(QLatin1Char('\\')) ? part : part + QStringLiteral("\\") + kDefaultPipe;
}

/// The bytes of a fixed field up to its first zero byte.
QByteArrayView untilZero(QByteArrayView field)
{
    const qsizetype zero = field.indexOf('\0');
    // With no zero byte, the whole field is used, as when a name fills all 16 bytes.
    return zero < 0 ? field : field.first(zero);
}

/// Drops bytes up to the blank at both ends (blanks and control bytes).
QByteArrayView trimmed(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    // Every byte up to 0x20 counts as blank, so "ab " followed by a control byte trims to "ab",
    // and an all-blank field trims to empty.
    while (begin < end && static_cast<unsigned char>(bytes[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes[end - 1]) <= ' ')
        --end;
    return bytes.sliced(begin, end - begin);
}

void debugLine(const QString &text)
{
    qCDebug(lcJadmin).noquote() << text;
}

QString errorLine(const char *call,
                  const QString &server,
                  const QString &pipe,
                  int errorNumber,
                  const QString &errorText)
{
    // The error text is cut to 80 characters, the most the cfs calls fill in.
    return QString::asprintf("%s error. Server %s pipe %s ErrNo %d (%s)\n",
                             call,
                             qUtf8Printable(server),
                             qUtf8Printable(pipe),
                             errorNumber,
                             qUtf8Printable(errorText.left(80)));
}

} // namespace

ComplexAddress parseComplexServer(const QString &text)
{
    ComplexAddress a;
    const qsizetype brace = text.indexOf(QLatin1Char('{'));
    // A brace names a main and a reserve address. For example "SRV1{SRV2\P2}" gives server "SRV1",
    // pipe "RBS" and connectPipe "SRV1\RBS{SRV2\P2}". A missing closing brace takes the rest of
    // the text as the reserve. This branch trims nothing and leaves connectServer untouched.
    if (brace >= 0) {
        const QString main = withPipe(text.left(brace));
        qsizetype close = text.indexOf(QLatin1Char('}'), brace + 1);
        if (close < 0)
            close = text.size();
        const QString reserve = withPipe(text.mid(brace + 1, close - brace - 1));
        // withPipe always leaves a backslash in main, so slash is never -1 here.
        const qsizetype slash = main.indexOf(QLatin1Char('\\'));
        a.server = main.left(slash);
        a.pipe = main.mid(slash + 1);
        a.connectPipe = main + QStringLiteral("{") + reserve + QStringLiteral("}");
        return a;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        a.server = text.left(slash).trimmed();
        a.pipe = text.mid(slash + 1).trimmed();
    } else {
        a.server = text.trimmed();
        a.pipe = kDefaultPipe;
    }
    a.connectServer = a.server;
    a.connectPipe = a.pipe;
    return a;
}

std::optional<ComplexUser> decodeUserRecord(QByteArrayView record)
{
    using namespace complexrecord;
    // A record needs at least 49 bytes, up to the end of the password field. A shorter one gives
    // nothing instead of being read past its end.
    if (record.size() < kPasswordOffset + kPasswordSize)
        return std::nullopt;
    ComplexUser u;
    u.number = qFromLittleEndian<qint32>(record.data() + kNumberOffset);
    u.group = static_cast<quint8>(record[kGroupOffset]);
    u.name = cp866::toAnsi(untilZero(record.sliced(kNameOffset, kNameSize)).toByteArray());
    u.passwordHash
        = TSHA::hashText(trimmed(untilZero(record.sliced(kPasswordOffset, kPasswordSize))));
    return u;
}

Result<QByteArray>
encodeUserRecord(qint32 number, quint8 group, const QString &name, QByteArrayView password)
{
    using namespace complexrecord;
    // The name must be encodable in cp866 and at most 16 bytes long, and the password at most 8
    // bytes; otherwise an error comes back.
    if (!cp866::canEncode(name))
        return makeError(
            QStringLiteral(u"Имя пользователя содержит знаки вне кодовой страницы OEM"), name);
    const QByteArray oemName = cp866::encode(name);
    if (oemName.size() > kNameSize)
        return makeError(QStringLiteral(u"Имя пользователя длиннее 16 знаков"), name);
    if (password.size() > kPasswordSize)
        return makeError(QStringLiteral(u"Пароль длиннее 8 знаков"));
    // The buffer is zero-filled, so a short name or password comes out zero-padded and every byte
    // outside the fields is 0.
    QByteArray record(kSize, '\0');
    qToLittleEndian<qint32>(number, record.data() + kNumberOffset);
    record[kGroupOffset] = static_cast<char>(group);
    // Replacing with an equal length overwrites in place, so the record stays 64 bytes.
    record.replace(kNameOffset, oemName.size(), oemName);
    std::copy(password.begin(), password.end(), record.begin() + kPasswordOffset);
    return record;
}

void fetchDataServerConfig(ComplexLibrary &library, const QString &server, const QString &pipe)
{
    int errorNumber = 0;
    QString errorText;
    const ComplexLibrary::Handle share = library.cfsConnect(server, &errorNumber, &errorText);
    // When the share cannot be connected, the error is logged and nothing else is done;
    // cfsDisconnect is called only for a connected share.
    if (!share) {
        debugLine(errorLine("cfsConnect", server, pipe, errorNumber, errorText));
        return;
    }
    // For example pipe "RBS" gives "RB_SERVER\RBS\_RDAServ.cfg".
    const QString remote = QStringLiteral("RB_SERVER\\") + pipe + QStringLiteral("\\_RDAServ.cfg");
    debugLine(QStringLiteral("Reading ") + remote + QStringLiteral("\r\n"));
    // A private folder, so that no other local user can plant or read the file.
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("_RDAServ.cfg"));
    // The copy waits at most 60 seconds. If the folder could not be made, no copy is tried and the
    // cfsFileGet line is logged with the error values as they stand.
    if (folder.isValid()
        && library.cfsFileGet(share, remote, local, 60000, &errorNumber, &errorText)) {
        QFile file(local);
        // Only the first 2048 bytes are logged, decoded from Windows-1251.
        if (file.open(QIODevice::ReadOnly))
            debugLine(cp1251::decode(file.read(2048)));
        file.close();
        // The file is removed explicitly, and QTemporaryDir removes its folder when it goes out of
        // scope.
        file.remove();
    } else {
        debugLine(errorLine("cfsFileGet", server, pipe, errorNumber, errorText));
    }
    library.cfsDisconnect(share);
}

ComplexLink::ComplexLink(std::shared_ptr<ComplexLibrary> library)
    : m_library(std::move(library))
{}

int ComplexLink::Connect(const QString &serverText)
{
    // The handle is cleared first, so any failure below leaves the link unconnected even if it was
    // connected before. The parsed address is kept either way.
    m_handle = 0;
    m_address = parseComplexServer(serverText);
    if (!m_library)
        return 0;
    const ComplexLibrary::Handle h
        = m_library->tmcConnect(m_address.connectServer, m_address.connectPipe, clientName());
    if (!h)
        return 0;
    m_library->tmcSystemTime(h);
    // Only an answer of exactly 1 counts as connected; on any other answer h is not stored.
    if (m_library->tmcIsConnected(h) != 1)
        return 0;
    m_handle = h;
    // Fetching the configuration only writes log lines, so its failure does not change the result
    // 1.
    fetchDataServerConfig(*m_library, m_address.server, m_address.pipe);
    return 1;
}

int ComplexLink::forEachUser(const std::function<void(const ComplexUser &)> &visit)
{
    // Needs a successful Connect, which is the only place m_handle gets set.
    if (!m_library || !m_handle)
        return 0;
    const QString base = QStringLiteral("oikn");
    m_library->rbcOpenBases(m_handle, base);
    const int table = m_library->rbcOpenTable(m_handle, base, QStringLiteral("Memo"));
    if (table < 0)
        return 0;
    // The selection is set before the loop, so rbcFindStr fetches from its start.
    m_library->rbcSetWhere(m_handle, table, 1, 3);
    int count = 0;
    QByteArray record;
    // Stops after kMaxRecords records or when rbcFindStr answers anything but 1. The count
    // includes records that decodeUserRecord rejects; those are counted but not passed to visit.
    while (count < kMaxRecords && m_library->rbcFindStr(m_handle, table, 1, &record) == 1) {
        ++count;
        const std::optional<ComplexUser> user = decodeUserRecord(record);
        // The record holds the password in the clear.
        secure::wipe(record);
        // visit gets the decoded user, which holds the password only as a hash, after the raw
        // buffer is wiped.
        if (user)
            visit(*user);
    }
    // The number of records fetched; 0 when there is no library, no handle or no table.
    return count;
}
