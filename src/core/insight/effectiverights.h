#pragma once

#include "core/common/result.h"
#include "core/fields/permissions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Connection;

/// Effective rights: what a user, a group or everybody else may do in every
/// journal and field, and where each answer comes from.
///
/// The rights are resolved as the journal client resolves them: in each
/// journal every CONFORMS row of the journal's own path gives, for the
/// subject, the value of "U" + user, else "G" + group, else "ALL"; a field
/// without a line of its own in a journal takes its parent journal's line
/// (up to the top level); a field with no line at all takes the journal's
/// line "ALL" (the journal-level rights).
///
/// Reading and writing are the "r" and "w" items. The format has no items of
/// its own for creating and signing, so they are derived: creating a record
/// needs the journal-level line to grant writing; signing needs the
/// journal-level line to grant reading and, for a user, a public key that
/// is a point of the curve.

/// Whose rights are asked.
struct RightsSubject
{
    enum class Kind { User, Group, Everybody };
    Kind kind = Kind::Everybody;
    int uid = 0; ///< User
    int gid = 0; ///< User (the user's group) and Group
    QString name; ///< the user's FIO

    /// How the subject is named: "U5 Иванов", "G1", "ALL".
    QString text() const;
};

/// Reads a user from PERSONS (the first row of the number) as a subject; an
/// error when there is none.
Result<RightsSubject> userSubject(Connection &connection, int uid);

/// Where a rights line was found.
struct RightsSource
{
    QString path; ///< the journal whose CONFORMS row gave it
    QString field; ///< that row's FIELDNAME ("ALL" for the journal-level row)
    QString key; ///< the key that matched: "U5", "G1" or "ALL"
    QString value; ///< the rights value
    bool isEmpty() const { return path.isEmpty(); }
};

/// The rights of the subject for one field of one journal.
struct EffectiveRight
{
    QString journalPath;
    QString journal; ///< FULLDESCRIPTION
    QString field; ///< upper case; "ALL" for the journal-level line itself
    bool read = false;
    bool write = false;
    bool create = false;
    bool sign = false;
    QString writeItem; ///< the writing item as written ("w(A>B)"), empty without writing
    QList<TransitionRule> rules; ///< its value-transition rules
    RightsSource source; ///< empty when nothing grants anything
    bool inherited = false; ///< the line came from an ancestor journal
    bool fromJournalLine = false; ///< the field has no line: the journal's "ALL" line
};

/// The rights of a subject in every journal (or in `path` and the journals
/// below it) for the journal-level line and every field of the journal's
/// family (CORETABLE and extension columns but RecID), journals in path
/// order, fields in column order.
Result<QList<EffectiveRight>>
EffectiveRights(Connection &connection, const RightsSubject &subject, const QString &path = {});

/// The value-transition graph of a writing item: the states are the values
/// its rules name, an arrow s → t means a field holding s may be changed to
/// t. The state "*" stands for any other value, when a rule "ALL>" reaches
/// those. `anyValue` when the item has no rules (every change is allowed).
struct TransitionGraph
{
    QStringList states;
    QList<QPair<QString, QString>> edges;
    bool anyValue = false;
};

/// The pseudo-state "any other value".
inline const QString kOtherValuesState = QStringLiteral("*");

/// The graph of a writing item, by AllowedValues for every state, so that
/// the first matching rule wins as it does in the form.
TransitionGraph buildTransitionGraph(const QString &writeItem);

/// Who may write a field of a journal: every user of PERSONS, every group
/// they belong to and everybody else, with the source of the right; those
/// who may not are left out.
struct WriterEntry
{
    RightsSubject subject;
    RightsSource source;
    QString writeItem;
};
Result<QList<WriterEntry>>
WhoMayWrite(Connection &connection, const QString &journalPath, const QString &field);

/// The rights as CSV-ready rows (journal path, journal, field, r, w, create,
/// sign, rules, source journal, source field, key, inherited).
QList<QStringList> effectiveRightsTable(const QList<EffectiveRight> &rights);
