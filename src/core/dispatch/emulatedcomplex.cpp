/*
 * Emulates the dispatch complex over a folder tree. A connection resolves the server and pipe
 * folders, loads users.txt into encoded user records at once, and keeps them under a handle;
 * selection and find calls then walk those records in order. Opening the table and finding records
 * answer only after rbcOpenBases opened base "oikn" on that link. File-share calls map a server
 * folder to a share handle and copy files out of it. Connections and shares draw handles from one
 * counter, so the two maps never hold the same handle.
 */
#include "core/dispatch/emulatedcomplex.h"

#include "core/common/log.h"
#include "core/dispatch/complexlink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

/// The entry of a folder whose name equals `name` without regard to case;
/// empty when there is none. Only names listed in the folder can match, so
/// no text leads outside it.
QString childPath(const QString &folder, const QString &name)
{
    // An empty folder stands for an earlier failed lookup, so a chain of childPath calls stays
    // empty once one step misses.
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QDir dir(folder);
    // Hidden and system entries can be matched, while "." and ".." are left out, so a ".." part
    // cannot climb out of the folder.
    const QStringList entries
        = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

void setError(int *number, QString *text, int errorNumber, const QString &message)
{
    if (number)
        *number = errorNumber;
    if (text)
        *text = message.left(80);
}

} // namespace

EmulatedComplex::EmulatedComplex(const QString &root)
    : m_root(root)
{}

Result<QList<QByteArray>> EmulatedComplex::parseUsers(const QByteArray &text)
{
    QList<QByteArray> records;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines[i]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("users.txt, line %1").arg(i + 1);
        const QStringList parts = line.split(QLatin1Char(';'));
        // One bad line fails the whole file, so the connection is refused.
        if (parts.size() < 4)
            return makeError(QStringLiteral(u"Ожидалось «номер;группа;имя;пароль»"), where);
        bool numberOk = false;
        bool groupOk = false;
        const qlonglong number = parts[0].trimmed().toLongLong(&numberOk);
        const int group = parts[1].trimmed().toInt(&groupOk);
        // The value is parsed as 64 bits first, so 3000000000 is caught as out of range instead of
        // wrapping.
        if (!numberOk || number < std::numeric_limits<qint32>::min()
            || number > std::numeric_limits<qint32>::max())
            return makeError(QStringLiteral(u"Номер пользователя не является 32-битным числом"),
                             where);
        if (!groupOk || group < 0 || group > 255)
            return makeError(QStringLiteral(u"Номер группы вне 0..255"), where);
        // The password may itself hold ";".
        const QString password = parts.mid(3).join(QLatin1Char(';'));
        // Latin-1 and UTF-8 agree only when every character is below 128; "é" gives one byte in
        // Latin-1 and two in UTF-8, so the password is rejected.
        if (password.toLatin1() != password.toUtf8())
            return makeError(QStringLiteral(u"Пароль содержит знаки вне ASCII"), where);
        // The limits on name and password length are checked by encodeUserRecord, and its message
        // gets this line's location.
        auto record = encodeUserRecord(
            static_cast<qint32>(number), static_cast<quint8>(group), parts[2], password.toLatin1());
        if (!record)
            return makeError(record.error().message, where);
        records << *record;
    }
    return records;
}

QString EmulatedComplex::pipeFolder(const QString &server, const QString &pipe) const
{
    const QString serverFolder = childPath(m_root, server);
    // Each step is matched without regard to case, so "srv" and "pipe" find folders named SRV and
    // PIPE.
    const QString folder = childPath(childPath(serverFolder, QStringLiteral("RB_SERVER")), pipe);
    return QFileInfo(folder).isDir() ? folder : QString();
}

ComplexLibrary::Handle EmulatedComplex::connectPipe(const QString &server, const QString &pipe)
{
    const QString folder = pipeFolder(server, pipe);
    if (folder.isEmpty())
        return 0;
    Link link;
    link.pipeFolder = folder;
    QFile users(QDir(folder).filePath(QStringLiteral("users.txt")));
    if (users.exists()) {
        if (!users.open(QIODevice::ReadOnly)) {
            qCWarning(lcJadmin).noquote() << "emulated complex: cannot read" << users.fileName();
            return 0;
        }
        auto records = parseUsers(users.readAll());
        if (!records) {
            qCWarning(lcJadmin).noquote()
                << "emulated complex:" << users.fileName() << "-" << records.error().text();
            return 0;
        }
        link.records = *records;
    }
    // Handles start at 1, leaving 0 to mean failure.
    const Handle h = m_nextHandle++;
    m_links.insert(h, link);
    return h;
}

ComplexLibrary::Handle
EmulatedComplex::tmcConnect(const QString &server, const QString &pipe, const QString &)
{
    if (!server.isEmpty())
        return connectPipe(server, pipe);
    // A composite address "MAIN{RESERVE}": the main server first.
    const qsizetype brace = pipe.indexOf(QLatin1Char('{'));
    QStringList candidates {pipe};
    if (brace >= 0) {
        // A missing closing brace makes the rest of the text the reserve: "A\P{B\Q" gives "A\P"
        // and "B\Q".
        qsizetype close = pipe.indexOf(QLatin1Char('}'), brace + 1);
        if (close < 0)
            close = pipe.size();
        candidates = {pipe.left(brace), pipe.mid(brace + 1, close - brace - 1)};
    }
    // A candidate without a backslash is skipped, so a text with neither a brace nor a backslash
    // never connects.
    for (const QString &c : candidates) {
        const qsizetype slash = c.indexOf(QLatin1Char('\\'));
        if (slash < 0)
            continue;
        if (const Handle h = connectPipe(c.left(slash), c.mid(slash + 1)))
            return h;
    }
    return 0;
}

void EmulatedComplex::tmcSystemTime(Handle) {}

int EmulatedComplex::tmcIsConnected(Handle connection)
{
    const auto it = m_links.constFind(connection);
    // A link counts as connected only while its pipe folder exists, so removing the folder on disk
    // looks like a lost connection.
    return it != m_links.constEnd() && QFileInfo(it->pipeFolder).isDir() ? 1 : 0;
}

void EmulatedComplex::rbcOpenBases(Handle connection, const QString &base)
{
    const auto it = m_links.find(connection);
    if (it != m_links.end() && base.compare(QLatin1String("oikn"), Qt::CaseInsensitive) == 0)
        it->baseOpen = true;
}

int EmulatedComplex::rbcOpenTable(Handle connection, const QString &base, const QString &table)
{
    const auto it = m_links.constFind(connection);
    if (it == m_links.constEnd() || !it->baseOpen
        || base.compare(QLatin1String("oikn"), Qt::CaseInsensitive) != 0
        || table.compare(QLatin1String("Memo"), Qt::CaseInsensitive) != 0)
        return -1;
    return kUsersTable;
}

void EmulatedComplex::rbcSetWhere(Handle connection, int table, int, int)
{
    const auto it = m_links.find(connection);
    // Field and condition are ignored; setting the selection only rewinds the cursor to the first
    // record.
    if (it != m_links.end() && table == kUsersTable)
        it->next = 0;
}

int EmulatedComplex::rbcFindStr(Handle connection, int table, int, QByteArray *record)
{
    const auto it = m_links.find(connection);
    if (it == m_links.end() || table != kUsersTable || !it->baseOpen
        || it->next >= it->records.size())
        return 0;
    *record = it->records.at(it->next++);
    // Detached from the stored copy, so the caller may wipe it.
    record->detach();
    return 1;
}

ComplexLibrary::Handle
EmulatedComplex::cfsConnect(const QString &server, int *errorNumber, QString *errorText)
{
    const QString folder = childPath(m_root, server);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        setError(errorNumber, errorText, 53, QStringLiteral("The network path was not found"));
        return 0;
    }
    const Handle h = m_nextHandle++;
    m_shares.insert(h, folder);
    return h;
}

bool EmulatedComplex::cfsFileGet(Handle share,
                                 const QString &remotePath,
                                 const QString &localFile,
                                 int,
                                 int *errorNumber,
                                 QString *errorText)
{
    const auto it = m_shares.constFind(share);
    if (it == m_shares.constEnd()) {
        setError(errorNumber, errorText, 6, QStringLiteral("The handle is invalid"));
        return false;
    }
    QString path = *it;
    // Each backslash-separated part is resolved inside the previous one. An empty part, a ".."
    // part or an absent name empties the path instead of leaving the share.
    for (const QString &part : remotePath.split(QLatin1Char('\\')))
        path = childPath(path, part);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        setError(
            errorNumber, errorText, 2, QStringLiteral("The system cannot find the file specified"));
        return false;
    }
    // Any existing local file is removed first, because QFile::copy does not overwrite.
    QFile::remove(localFile);
    if (!QFile::copy(path, localFile)) {
        setError(errorNumber, errorText, 5, QStringLiteral("Access is denied"));
        return false;
    }
    return true;
}

void EmulatedComplex::cfsDisconnect(Handle share)
{
    m_shares.remove(share);
}
