#pragma once

#include "core/common/result.h"

#include <QString>

class ComplexLink;
class Dataset;

/// The users of the journal system (`PERSONS`: UID, GID, FIO, PWDHASH,
/// PUBLICKEY) as the users page and the key generator change them, through
/// the data module's `UsersTable`.
namespace users {

/// `PWDHASH` of a password: SHA-1 of its Windows-1251 bytes as 40
/// upper-case hexadecimal digits.
QString PasswordHash(const QString &password);

/// Sets `PWDHASH` of the current row from a password and posts it; on
/// failure the row's changes are cancelled and the database error returned.
Status SetPasswordHash(Dataset &users, const QString &password);

/// Makes the row of user number `uid` current; false when there is none.
bool locateUser(Dataset &users, qint64 uid);

/// Sets `PUBLICKEY` of the current row and posts it; on failure the row's
/// changes are cancelled and the error returned.
Status storePublicKey(Dataset &users, const QString &publicKey);

/// Copies the users of a connected complex into `users`: user number N of
/// group G becomes the row with UID = -N (edited when present, appended
/// otherwise) with GID = G, FIO = the name and PWDHASH = the password's
/// hash; no other column is touched and rows of users the complex no longer
/// has stay. A row that cannot be posted is cancelled and skipped. Returns
/// the number of rows posted.
int SyncUsers(ComplexLink &link, Dataset &users);

} // namespace users
