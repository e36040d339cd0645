#pragma once

#include "core/common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Connection;

/// Access rights are stored per journal path and field in CONFORMS.PERMISSIONS
/// as a text of lines "key=value":
/// - the key "U" + user number (PERSONS.UID), "G" + group number
///   (PERSONS.GID) or "ALL", compared without regard to case;
/// - the value a comma-separated list of rights items, of which the first 20
///   count: an item beginning with "r" (any case) grants reading, one
///   beginning with "w" writing; the first item of each letter counts;
/// - a writing item may carry value-transition rules "w(A>B|C;ALL>D)": rules
///   separated by ";", each a current value, ">" and the allowed new values
///   separated by "|" ("ALL" matches any current value, "NULL" stands for a
///   null field).
/// The row of the field name "ALL" holds the journal-level rights.

/// The field name of the row holding a journal's journal-level rights.
inline const QString kAllFieldsName = QStringLiteral("ALL");
/// The allowed-values text that admits no new value.
inline const QString kNoValueAllowed = QStringLiteral("NOPE");

/// Limits of the reading side: how many items, rules and values count.
namespace permissionlimits {
inline constexpr int kItems = 20;
inline constexpr int kRules = 50;
inline constexpr int kValues = 50;
} // namespace permissionlimits

/// Who a line of a permissions text speaks for.
struct PermissionKey
{
    enum class Kind { User, Group, All, Other };
    Kind kind = Kind::Other;
    int number = 0; ///< the UID of a User key, the GID of a Group key

    /// The key of one user: "U" + number ("U12", "U-1").
    static PermissionKey user(int uid) { return {Kind::User, uid}; }
    /// The key of a user group: "G" + number.
    static PermissionKey group(int gid) { return {Kind::Group, gid}; }
    /// The key of everybody else: "ALL".
    static PermissionKey all() { return {Kind::All, 0}; }

    /// What a key as written stands for. Only the spellings the resolution
    /// can match are User or Group keys: "U"/"G" in any case followed by a
    /// number written as QString::number writes it ("u12", "G-3"); "U012",
    /// "U+1", "U 1" or "U" alone match no user and are Other.
    static PermissionKey parse(const QString &key);
    /// The key as this program writes it ("U12", "G3", "ALL"); empty for Other.
    QString text() const;

    bool operator==(const PermissionKey &o) const
    {
        return kind == o.kind && (kind == Kind::All || kind == Kind::Other || number == o.number);
    }
};

/// One value-transition rule: from the current value `from` ("ALL" for any,
/// "NULL" for a null field) to one of the values `to`.
struct TransitionRule
{
    QString from;
    QStringList to;

    /// "from>to1|to2".
    QString text() const;
    /// Reads one rule; the text before the first ">" is the current value, the
    /// rest the allowed values. nullopt for a text without ">".
    static std::optional<TransitionRule> parse(const QString &text);
    bool operator==(const TransitionRule &o) const { return from == o.from && to == o.to; }
};

/// A rights value: whether it grants reading and writing and the transition
/// rules of its writing item.
struct Rights
{
    bool read = false;
    bool write = false;
    /// The rules of the writing item; empty: any value may be entered.
    QList<TransitionRule> rules;

    /// Reads a value: the first reading and writing items among the first 20
    /// items; the rules of the writing item (rules without ">" are dropped).
    static Rights parse(const QString &value);
    /// The value text: "r", "w" or "r,w", the writing item followed by its
    /// rules in parentheses ("r,w(A>B|C;ALL>D)"); empty for no rights.
    /// Fails when a rule value cannot be written so that it reads back the
    /// same (empty, or holding one of , ; | > ( ) or a line break), or when
    /// there are more rules or values than the reading side considers.
    Result<QString> format() const;
    bool operator==(const Rights &o) const
    {
        return read == o.read && write == o.write && rules == o.rules;
    }
};

/// The item of a rights value for `mode` ('r' read, 'w' write): the first of
/// its first 20 comma-separated items that begins with that letter (any
/// case), as written; empty when none does.
QString rightsItem(const QString &value, QChar mode);

/// The rule list of a writing item: the second piece of the item split at
/// "(" and ")", that is the text after its first parenthesis up to the next
/// one (or the end). Empty when the item has no parentheses or they are
/// empty: then any value may be entered.
QString transitionList(const QString &writeItem);

/// The values a field may take from its current value under a writing item:
/// nullopt when the item has no rule list (any value); otherwise the allowed
/// values separated by "|" of the first of the first 50 rules that begins
/// with `current` + ">" (exact case) or with "ALL>", or "NOPE" when no rule
/// matches or the matching rule lists no value. `current` is the field's
/// value as text, "NULL" for a null field.
std::optional<QString> AllowedValues(const QString &writeItem, const QString &current);

/// Whether a new value passes an allowed-values text (as AllowedValues
/// gives it): an empty value always; a non-empty one when it equals one of
/// the first 50 "|"-separated values exactly, and never under "NOPE".
bool isValueAllowed(const QString &allowed, const QString &newValue);

/// The rights line of a field in a journal's effective rights text (lines
/// "field=value", as the journal tree keeps them): the field's own value, or
/// the value of "ALL" when the field has none.
QString fieldRightsValue(const QString &effective, const QString &field);

/// A permissions text as lines. Lines are kept as written, also those without
/// "=" (which grant nothing), so that an edit of one key leaves the rest of
/// the text alone.
class PermissionsText
{
public:
    PermissionsText() = default;
    /// Splits a text into lines as the platform's string lists do: CR LF, LF
    /// and CR each end a line; a last empty line is not counted.
    static PermissionsText parse(const QString &text);

    /// The stored form: every line followed by CR LF; empty without lines.
    QString text() const;
    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

    /// The value of the first line whose key equals `key` (case-insensitive);
    /// empty when there is none.
    QString value(const QString &key) const;
    QString value(const PermissionKey &key) const { return value(key.text()); }
    /// Sets the value of the first line of the key, or appends "key=value";
    /// line breaks in the value are dropped. Other keys are not written.
    void setValue(const PermissionKey &key, const QString &value);
    /// Removes every line of the key; returns how many went.
    int remove(const PermissionKey &key);
    /// The keys of the lines with "=", in order, as parsed.
    QList<PermissionKey> keys() const;

    /// The rights value for a user: the value of "U" + uid, else of "G" +
    /// gid, else of "ALL" (an empty value falls through); empty when none.
    QString resolve(int uid, int gid) const;

private:
    QStringList m_lines;
};

/// The lines of a stored text as the permissions editor shows them: each
/// followed by LF, so that an empty line of its own survives the way back.
QString permissionsEditorText(const QString &stored);

/// The text stored for what the permissions editor holds: its lines (LF, CR
/// LF or CR separated; a last empty line not counted) each followed by CR LF.
QString permissionsStoredText(const QString &editorText);

/// The PERMISSIONS of the CONFORMS row of a journal path and field name (the
/// first row when there are several); empty when there is none or it is null.
Result<QString> readPermissions(Connection &connection, const QString &path, const QString &field);

/// Stores a permissions text as given, without checking its syntax: edits
/// the first CONFORMS row of the path and field name, or appends one (its
/// RUSNAME and REFNAME null). A path or field name longer than its column,
/// or a text with characters outside Windows-1251, is refused before
/// anything is written.
Status writePermissions(Connection &connection,
                        const QString &path,
                        const QString &field,
                        const QString &text);

/// A user or group that a permissions line can name, from PERSONS.
struct PermissionSubject
{
    PermissionKey key;
    QString name; ///< the user's FIO; empty for a group
};

/// The users of PERSONS in the order of their numbers, then the distinct
/// groups in order; rows with a null number are left out.
Result<QList<PermissionSubject>> readPermissionSubjects(Connection &connection);
