/*
 * Keeps rows of a users dataset: password hashes, public keys and the users copied from a
 * ComplexLink. Each writer works on the dataset's current row: it puts the row into edit mode when
 * needed, assigns, posts, and cancels on any failure so that no half-made edit is left. locateUser
 * moves the current row by UID, and SyncUsers uses it to choose between editing and appending.
 */
#include "core/users/users.h"

#include "core/codec/cp1251.h"
#include "core/codec/tsha.h"
#include "core/common/secure.h"
#include "core/dispatch/complexlink.h"
#include "core/sql/dataset.h"

namespace users {

namespace {

const QString kUid = QStringLiteral("UID");

bool editing(const Dataset &d)
{
    return d.state() == Dataset::State::Edit || d.state() == Dataset::State::Insert;
}

/// Sets one field of the current row and posts; cancels on failure.
Status postField(Dataset &users, const QString &field, const QVariant &value)
{
    // A row already in Edit or Insert state is posted as it stands with this field set; any other
    // row is first put into edit mode.
    Status st = editing(users) ? Status() : users.edit();
    if (st)
        st = users.assign(field, value);
    if (st)
        st = users.post();
    if (!st)
        users.cancel();
    return st;
}

} // namespace

QString PasswordHash(const QString &password)
{
    // The hash is taken over the Windows-1251 bytes of the password, and that byte copy is passed
    // to secure::wipe once hashed.
    QByteArray bytes = cp1251::encode(password);
    const QString hash = TSHA::hashText(bytes);
    secure::wipe(bytes);
    return hash;
}

Status SetPasswordHash(Dataset &users, const QString &password)
{
    if (users.recNo() < 0)
        return makeError(QStringLiteral(u"Нет текущего пользователя"));
    return postField(users, QStringLiteral("PWDHASH"), PasswordHash(password));
}

bool locateUser(Dataset &users, qint64 uid)
{
    // A closed dataset counts as not found.
    return users.isOpen() && users.locate({kUid}, {uid});
}

Status storePublicKey(Dataset &users, const QString &publicKey)
{
    if (users.recNo() < 0)
        return makeError(QStringLiteral(u"Нет текущего пользователя"));
    return postField(users, QStringLiteral("PUBLICKEY"), publicKey);
}

int SyncUsers(ComplexLink &link, Dataset &users)
{
    int posted = 0;
    // Each user is stored under its number negated (number 7 becomes UID -7). A found row is
    // updated and otherwise a row is appended. The count returned is of rows posted; a row that
    // failed is cancelled and not counted.
    link.forEachUser([&users, &posted](const ComplexUser &u) {
        // In 64 bits: the lowest 32-bit number has no 32-bit negation.
        const qint64 uid = -static_cast<qint64>(u.number);
        Status st = locateUser(users, uid) ? users.edit() : users.append();
        if (st)
            st = users.assign(kUid, uid);
        if (st)
            st = users.assign(QStringLiteral("GID"), static_cast<int>(u.group));
        if (st)
            st = users.assign(QStringLiteral("FIO"), u.name);
        if (st)
            st = users.assign(QStringLiteral("PWDHASH"), u.passwordHash);
        if (st)
            st = users.post();
        if (st)
            ++posted;
        else
            users.cancel();
    });
    return posted;
}

} // namespace users
