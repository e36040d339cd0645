#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

/// The calls jadmin makes into the dispatch complex's connection library
/// (connection to a data server, its users base) and into its file-share
/// library. The complex is outside the program: an implementation binds a
/// real library or emulates one (EmulatedComplex). Only the results listed
/// on each call are relied on.
class ComplexLibrary
{
public:
    /// A connection or file-share handle; 0 stands for none.
    using Handle = std::intptr_t;

    virtual ~ComplexLibrary() = default;

    /// `tmcConnect`: connects client `client` to the pipe `pipe` of server
    /// `server`; with an empty server, `pipe` is a composite address
    /// "SERVER\PIPE{SERVER\PIPE}" (main and reserve). 0 on failure.
    virtual Handle tmcConnect(const QString &server, const QString &pipe, const QString &client)
        = 0;
    /// `tmcSystemTime`: the complex's time (jadmin does not use the answer).
    virtual void tmcSystemTime(Handle connection) = 0;
    /// `tmcIsConnected`: 1 while the connection stands.
    virtual int tmcIsConnected(Handle connection) = 0;
    /// `rbcOpenBases`: opens a base of the data server.
    virtual void rbcOpenBases(Handle connection, const QString &base) = 0;
    /// `rbcOpenTable`: a table number of an open base; negative when there is no such table.
    virtual int rbcOpenTable(Handle connection, const QString &base, const QString &table) = 0;
    /// `rbcSetWhere`: sets the selection of a table and starts its fetch over.
    virtual void rbcSetWhere(Handle connection, int table, int field, int condition) = 0;
    /// `rbcFindStr`: copies the next selected record into `record` (resized
    /// to complexrecord::kSize) and answers 1; 0 when there is none.
    virtual int rbcFindStr(Handle connection, int table, int direction, QByteArray *record) = 0;

    /// `cfsConnect`: connects the file share of a server; 0 on failure, with
    /// the error number and text (at most 80 characters) filled in.
    virtual Handle cfsConnect(const QString &server, int *errorNumber, QString *errorText) = 0;
    /// `cfsFileGet`: copies the remote file (a path below the share,
    /// backslash-separated) into the local file, waiting at most timeoutMs.
    virtual bool cfsFileGet(Handle share,
                            const QString &remotePath,
                            const QString &localFile,
                            int timeoutMs,
                            int *errorNumber,
                            QString *errorText)
        = 0;
    /// `cfsDisconnect`.
    virtual void cfsDisconnect(Handle share) = 0;
};

/// The user record of the complex's users table (base "oikn", table "Memo"):
/// byte offsets of the fields jadmin reads.
namespace complexrecord {
constexpr int kNumberOffset = 4; ///< user number, signed 32-bit, little-endian
constexpr int kGroupOffset = 8; ///< group number, 8-bit
constexpr int kNameOffset = 25; ///< name, OEM code page, zero-padded
constexpr int kNameSize = 16;
constexpr int kPasswordOffset = 41; ///< password, zero-padded
constexpr int kPasswordSize = 8;
/// Size of the record buffer handed to rbcFindStr.
constexpr int kSize = 64;
} // namespace complexrecord
