#pragma once

#include "core/common/result.h"
#include "core/dispatch/complexlibrary.h"

#include <QHash>
#include <QList>

/// A dispatch complex emulated by a folder, for test benches and for sites
/// without the complex. Every data server is a sub-folder named after it
/// (names compared without regard to case); the server's folder is also the
/// root of its file share:
///
///     ROOT/SERVER/RB_SERVER/PIPE/             a running pipe of the data server
///     ROOT/SERVER/RB_SERVER/PIPE/users.txt    base "oikn", table "Memo"
///     ROOT/SERVER/RB_SERVER/PIPE/_RDAServ.cfg the data-server configuration
///
/// users.txt (UTF-8): one user per line, "number;group;name;password"
/// (number signed 32-bit, group 0..255, name at most 16 characters of the
/// OEM code page, password at most 8 ASCII characters, kept as written, blanks
/// included); empty lines and lines starting with "#" are skipped. A
/// connection reads the table when it is made; a file that breaks these
/// rules refuses the connection, with the line named in the debugging output.
class EmulatedComplex final : public ComplexLibrary
{
public:
    explicit EmulatedComplex(const QString &root);

    /// Parses users.txt text into records; the error names the line.
    static Result<QList<QByteArray>> parseUsers(const QByteArray &text);

    Handle tmcConnect(const QString &server, const QString &pipe, const QString &client) override;
    void tmcSystemTime(Handle connection) override;
    int tmcIsConnected(Handle connection) override;
    void rbcOpenBases(Handle connection, const QString &base) override;
    int rbcOpenTable(Handle connection, const QString &base, const QString &table) override;
    void rbcSetWhere(Handle connection, int table, int field, int condition) override;
    int rbcFindStr(Handle connection, int table, int direction, QByteArray *record) override;
    Handle cfsConnect(const QString &server, int *errorNumber, QString *errorText) override;
    bool cfsFileGet(Handle share,
                    const QString &remotePath,
                    const QString &localFile,
                    int timeoutMs,
                    int *errorNumber,
                    QString *errorText) override;
    void cfsDisconnect(Handle share) override;

private:
    struct Link
    {
        QString pipeFolder;
        QList<QByteArray> records;
        bool baseOpen = false;
        int next = 0;
    };
    static constexpr int kUsersTable = 1;

    /// The folder of a pipe; empty when the server or the pipe is absent.
    QString pipeFolder(const QString &server, const QString &pipe) const;
    Handle connectPipe(const QString &server, const QString &pipe);

    QString m_root;
    QHash<Handle, Link> m_links;
    QHash<Handle, QString> m_shares;
    Handle m_nextHandle = 1;
};
