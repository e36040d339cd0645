#pragma once

#include "core/common/result.h"
#include "core/dispatch/complexlibrary.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

/// Where a server text of the users page leads.
struct ComplexAddress
{
    QString server; ///< data server name (file share, diagnostics)
    QString pipe; ///< pipe name on that server
    QString connectServer; ///< server name passed to tmcConnect; empty for a composite address
    QString connectPipe; ///< pipe name, or the composite address, passed to tmcConnect
};

/// Reads a server text: "SERVER\PIPE", "SERVER" (pipe "RBS"), or the
/// composite "A{B}" of a main and a reserve server (each without a pipe gets
/// "\RBS"), connected with no server name.
ComplexAddress parseComplexServer(const QString &text);

/// A user of the complex's users table as jadmin reads it.
struct ComplexUser
{
    qint32 number = 0;
    quint8 group = 0;
    QString name; ///< the OEM name as code page 1251 text, up to its first zero byte
    QString passwordHash; ///< PWDHASH of the password field (up to its first zero byte, trimmed)
};

/// Decodes a user record; nothing when the buffer is too short for the
/// record. The password itself leaves only as its hash.
std::optional<ComplexUser> decodeUserRecord(QByteArrayView record);
/// Builds a user record of complexrecord::kSize bytes (for an emulated
/// complex): fails when the name does not fit 16 OEM bytes or the password 8 bytes.
Result<QByteArray>
encodeUserRecord(qint32 number, quint8 group, const QString &name, QByteArrayView password);

/// Fetches the data server's configuration file "RB_SERVER\" + pipe +
/// "\_RDAServ.cfg" through the file share into a private temporary folder,
/// writes at most 2048 bytes of it to the debugging output and deletes it.
/// Failures go to the debugging output only.
void fetchDataServerConfig(ComplexLibrary &library, const QString &server, const QString &pipe);

/// A connection to the dispatch complex as client "$jadmin$". Once made it
/// stays open for the rest of the run (the complex has no call to close it).
class ComplexLink
{
public:
    /// The client name jadmin connects with.
    static QString clientName() { return QStringLiteral("$jadmin$"); }
    /// Upper bound of the records one fetch reads (a library that keeps
    /// answering is stopped there).
    static constexpr int kMaxRecords = 100000;

    /// A link through a library; null stands for no complex at all.
    explicit ComplexLink(std::shared_ptr<ComplexLibrary> library);

    /// Connects to the server text; 1 when the connection stands (the data
    /// server's configuration is then fetched), else 0.
    int Connect(const QString &serverText);
    bool isConnected() const { return m_handle != 0; }
    const ComplexAddress &address() const { return m_address; }

    /// Reads the users of base "oikn", table "Memo" (selection 1, 3) one by
    /// one; returns the number of records read. Undecodable records are skipped.
    int forEachUser(const std::function<void(const ComplexUser &)> &visit);

private:
    std::shared_ptr<ComplexLibrary> m_library;
    ComplexLibrary::Handle m_handle = 0;
    ComplexAddress m_address;
};
