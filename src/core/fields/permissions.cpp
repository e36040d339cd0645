/*
 * Handles field access rights stored as text in CONFORMS.PERMISSIONS. PermissionsText keeps the
 * text as lines of key=value, where keys name a user (U plus number), a group (G plus number) or
 * ALL, and resolve picks the value for a user, then their group, then ALL. Rights parses and
 * formats a value such as "r,w(A>B|C)", whose write item may carry transition rules that
 * AllowedValues and isValueAllowed apply to a proposed new value. The storage functions read and
 * write the PERMISSIONS of one path and field, and list the users and groups of PERSONS as
 * subjects.
 */
#include "core/fields/permissions.h"

#include "core/codec/cp1251.h"
#include "core/journal/journalpath.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QMap>
#include <QSet>

namespace {

// Stored texts always use CR LF line ends; the editor form uses LF alone.
const QString kCrLf = QStringLiteral("\r\n");
// A rule beginning "ALL>" applies whatever the current value is.
const QString kAllRule = QStringLiteral("ALL>");

/// Lines as the platform's string lists read a text: CR LF, LF and CR each
/// end a line; a last empty line is not counted.
QStringList splitLines(const QString &text)
{
    // For example, "a\r\nb\n" gives ["a", "b"] and "a\n\n" gives ["a", ""]; an empty text gives no
    // lines.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        lines.append(text.mid(start, end - start));
        // A CR directly followed by LF is taken as one line end, so CR LF does not produce an
        // extra empty line.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n
            && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

/// The key of a line; nullopt for a line without "=".
std::optional<QStringView> keyOf(QStringView line)
{
    // The split is at the first "=", so a value may itself contain "=".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return line.left(eq);
}

/// The first `limit` items of a text split at `sep`, empty items included.
QStringList firstItems(const QString &text, QChar sep, int limit)
{
    QStringList items = text.split(sep);
    // Items past the limit are dropped without notice: "a,b,c" with a limit of 2 gives ["a", "b"].
    if (items.size() > limit)
        items.resize(limit);
    return items;
}

/// True when a rule value reads back as written: it has none of the
/// characters that separate items, rules and values.
bool isPlainRuleText(const QString &text, bool mayHoldArrow)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case ',':
        case ';':
        case '|':
        case '(':
        case ')':
        case '\r':
        case '\n':
            return false;
        // ">" is allowed only in target values. A current value must not contain it, because a
        // rule is split at its first ">".
        case '>':
            if (!mayHoldArrow)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

Status checkColumn(const QString &value, const QString &what, int maxLength)
{
    // The length is in UTF-16 code units, and the same value must also encode in Windows-1251 to
    // fit the column.
    if (value.size() > maxLength)
        return makeError(
            QStringLiteral(u"%1 длиннее %2 символов: \"%3\"").arg(what).arg(maxLength).arg(value));
    if (!cp1251::canEncode(value))
        return makeError(
            QStringLiteral(u"%1 содержит символы, которых нет в кодировке Windows-1251: \"%2\"")
                .arg(what, value));
    return {};
}

} // namespace

// --- PermissionKey ---

PermissionKey PermissionKey::parse(const QString &key)
{
    // "ALL" matches in any letter case. Anything else needs a U or G (either case) followed by a
    // number, and otherwise gives the default key, whose text is empty.
    if (key.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0)
        return all();
    if (key.size() < 2)
        return {};
    const QChar letter = key[0].toUpper();
    if (letter != QLatin1Char('U') && letter != QLatin1Char('G'))
        return {};
    const QString digits = key.mid(1);
    bool ok = false;
    const int number = digits.toInt(&ok);
    // Only the canonical spelling matches "U" + number in the resolution.
    if (!ok || QString::number(number) != digits)
        return {};
    return letter == QLatin1Char('U') ? user(number) : group(number);
}

QString PermissionKey::text() const
{
    // A key of the Other kind has empty text, so setValue and remove do nothing with it.
    switch (kind) {
    case Kind::User:
        return QLatin1Char('U') + QString::number(number);
    case Kind::Group:
        return QLatin1Char('G') + QString::number(number);
    case Kind::All:
        return QStringLiteral("ALL");
    case Kind::Other:
        break;
    }
    return QString();
}

// --- TransitionRule ---

QString TransitionRule::text() const
{
    // from "A" with to ["B", "C"] gives "A>B|C"; an empty to gives "A>".
    return from + QLatin1Char('>') + to.join(QLatin1Char('|'));
}

std::optional<TransitionRule> TransitionRule::parse(const QString &text)
{
    // The split is at the first ">"; text without one is not a rule and is skipped by
    // Rights::parse.
    const qsizetype arrow = text.indexOf(QLatin1Char('>'));
    if (arrow < 0)
        return std::nullopt;
    TransitionRule rule;
    rule.from = text.left(arrow);
    const QString rest = text.mid(arrow + 1);
    // An empty remainder leaves to empty, rather than the [""] that splitting it would give.
    if (!rest.isEmpty())
        rule.to = firstItems(rest, QLatin1Char('|'), permissionlimits::kValues);
    return rule;
}

// --- Rights ---

Rights Rights::parse(const QString &value)
{
    Rights r;
    // Read is granted when any of the first kItems comma items starts with r or R.
    r.read = !rightsItem(value, QLatin1Char('r')).isEmpty();
    const QString w = rightsItem(value, QLatin1Char('w'));
    r.write = !w.isEmpty();
    // Rules come only from the bracketed part of the write item: "r,w(A>B|C;D>)" gives read, write
    // and the rules A to [B, C] and D to [].
    const QString list = transitionList(w);
    if (!list.isEmpty()) {
        for (const QString &text : firstItems(list, QLatin1Char(';'), permissionlimits::kRules)) {
            if (auto rule = TransitionRule::parse(text))
                r.rules.append(*rule);
        }
    }
    return r;
}

Result<QString> Rights::format() const
{
    // A rule set without write is refused before anything is built, as are more rules than parse
    // would read back.
    if (!rules.isEmpty() && !write)
        return makeError(QStringLiteral(u"Правила смены значений задаются только для записи"));
    if (rules.size() > permissionlimits::kRules)
        return makeError(
            QStringLiteral(u"Правил смены значений больше %1").arg(permissionlimits::kRules));
    QStringList items;
    if (read)
        items << QStringLiteral("r");
    if (write) {
        QString w = QStringLiteral("w");
        if (!rules.isEmpty()) {
            QStringList texts;
            for (const TransitionRule &rule : rules) {
                if (!isPlainRuleText(rule.from, false))
                    return makeError(
                        QStringLiteral(u"Недопустимое текущее значение в правиле: \"%1\"")
                            .arg(rule.from));
                if (rule.to.size() > permissionlimits::kValues)
                    return makeError(QStringLiteral(u"В правиле \"%1\" больше %2 значений")
                                         .arg(rule.from)
                                         .arg(permissionlimits::kValues));
                for (const QString &v : rule.to) {
                    // Empty target values are refused, but an empty target list is not and is
                    // written as "A>".
                    if (v.isEmpty() || !isPlainRuleText(v, true))
                        return makeError(
                            QStringLiteral(u"Недопустимое новое значение в правиле: \"%1\"")
                                .arg(v));
                }
                texts << rule.text();
            }
            // For example, read with one rule gives "r,w(A>B|C)". Write without rules gives "w",
            // and neither right gives an empty text.
            w += QLatin1Char('(') + texts.join(QLatin1Char(';')) + QLatin1Char(')');
        }
        items << w;
    }
    return items.join(QLatin1Char(','));
}

// --- Applying rights ---

QString rightsItem(const QString &value, QChar mode)
{
    const QChar lower = mode.toLower();
    for (const QString &item : firstItems(value, QLatin1Char(','), permissionlimits::kItems)) {
        // The first item whose first letter matches, ignoring case, is returned whole, so an item
        // "read" also counts as r.
        if (!item.isEmpty() && item[0].toLower() == lower)
            return item;
    }
    return QString();
}

QString transitionList(const QString &writeItem)
{
    // The second item when the text is split at "(" and ")".
    qsizetype open = -1;
    for (qsizetype i = 0; i < writeItem.size(); ++i) {
        if (writeItem[i] == QLatin1Char('(') || writeItem[i] == QLatin1Char(')')) {
            open = i;
            break;
        }
    }
    // The text between the first bracket of either kind and the next bracket: "w(A>B)" gives
    // "A>B", "w" gives empty, and an unclosed "w(A>B" gives "A>B".
    if (open < 0)
        return QString();
    qsizetype end = open + 1;
    while (end < writeItem.size() && writeItem[end] != QLatin1Char('(')
           && writeItem[end] != QLatin1Char(')'))
        ++end;
    return writeItem.mid(open + 1, end - open - 1);
}

std::optional<QString> AllowedValues(const QString &writeItem, const QString &current)
{
    const QString list = transitionList(writeItem);
    // nullopt means the write item has no rule list at all; kNoValueAllowed means a list exists
    // but gives nothing for this value.
    if (list.isEmpty())
        return std::nullopt;
    const QString head = current + QLatin1Char('>');
    for (const QString &rule : firstItems(list, QLatin1Char(';'), permissionlimits::kRules)) {
        // Rules are tried in written order and the first that matches the current value or ALL
        // decides. An empty current value matches only rules starting with ">".
        if (rule.startsWith(head) || rule.startsWith(kAllRule)) {
            const QString allowed = rule.mid(rule.indexOf(QLatin1Char('>')) + 1);
            return allowed.isEmpty() ? kNoValueAllowed : allowed;
        }
    }
    return kNoValueAllowed;
}

bool isValueAllowed(const QString &allowed, const QString &newValue)
{
    // Clearing the value always passes, even when the allowed text is kNoValueAllowed.
    if (newValue.isEmpty())
        return true;
    // "NOPE" stands for no value at all, not for a value of that spelling.
    if (allowed == kNoValueAllowed)
        return false;
    const QStringList values = firstItems(allowed, QLatin1Char('|'), permissionlimits::kValues);
    // Only an exact, case-sensitive match among the first kValues values passes.
    return values.contains(newValue);
}

QString fieldRightsValue(const QString &effective, const QString &field)
{
    const PermissionsText text = PermissionsText::parse(effective);
    const QString own = text.value(field);
    // The kAllFieldsName entry is used when the field's own value is empty, whether its line is
    // missing or present with nothing after "=".
    return own.isEmpty() ? text.value(kAllFieldsName) : own;
}

// --- PermissionsText ---

PermissionsText PermissionsText::parse(const QString &text)
{
    PermissionsText p;
    // Lines without "=" are kept as they are, so text() writes them back unchanged.
    p.m_lines = splitLines(text);
    return p;
}

QString PermissionsText::text() const
{
    QString out;
    // Every line, the last included, gets CR LF; no lines give an empty text.
    for (const QString &line : m_lines)
        out += line + kCrLf;
    return out;
}

QString PermissionsText::value(const QString &key) const
{
    for (const QString &line : m_lines) {
        const auto k = keyOf(line);
        // The first line whose key matches, ignoring case, wins, and later duplicates are ignored.
        if (k && k->compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(k->size() + 1);
    }
    return QString();
}

void PermissionsText::setValue(const PermissionKey &key, const QString &value)
{
    const QString name = key.text();
    if (name.isEmpty())
        return;
    // Line breaks are removed so the value cannot split into further lines.
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    for (QString &line : m_lines) {
        const auto k = keyOf(line);
        if (k && k->compare(name, Qt::CaseInsensitive) == 0) {
            // The key keeps the spelling already in the line; only the part after "=" is replaced.
            line = line.left(k->size() + 1) + v;
            return;
        }
    }
    // A new key goes at the end, after any existing lines.
    m_lines.append(name + QLatin1Char('=') + v);
}

int PermissionsText::remove(const PermissionKey &key)
{
    const QString name = key.text();
    if (name.isEmpty())
        return 0;
    // Every line with the key is removed, not only the first, and the count removed is returned.
    return static_cast<int>(m_lines.removeIf([&name](const QString &line) {
        const auto k = keyOf(line);
        return k && k->compare(name, Qt::CaseInsensitive) == 0;
    }));
}

QList<PermissionKey> PermissionsText::keys() const
{
    QList<PermissionKey> out;
    for (const QString &line : m_lines) {
        if (const auto k = keyOf(line))
            out.append(PermissionKey::parse(k->toString()));
    }
    return out;
}

QString PermissionsText::resolve(int uid, int gid) const
{
    // The user key is tried first, then the group, then ALL. A present but empty value counts as
    // absent and falls through to the next key.
    for (const PermissionKey &key :
         {PermissionKey::user(uid), PermissionKey::group(gid), PermissionKey::all()}) {
        const QString v = value(key);
        if (!v.isEmpty())
            return v;
    }
    return QString();
}

QString permissionsEditorText(const QString &stored)
{
    QString out;
    // Converts any line-end style to LF alone for editing.
    for (const QString &line : splitLines(stored))
        out += line + QLatin1Char('\n');
    return out;
}

QString permissionsStoredText(const QString &editorText)
{
    // Never a null string: an empty text is stored as an empty text.
    QString out = QStringLiteral("");
    for (const QString &line : splitLines(editorText))
        out += line + kCrLf;
    return out;
}

// --- Storage ---

Result<QString> readPermissions(Connection &connection, const QString &path, const QString &field)
{
    auto rows = connection.select(QStringLiteral("select FULLPATH,FIELDNAME,PERMISSIONS from "
                                                 "CONFORMS where FULLPATH=? and FIELDNAME=?"),
                                  {path, field});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return QString();
    // Only the first row is used. Column 2 is PERMISSIONS, and a null value gives the same result
    // as a missing row.
    const QVariant v = rows->rows.first().value(2);
    return v.isNull() ? QString() : v.toString();
}

Status writePermissions(Connection &connection,
                        const QString &path,
                        const QString &field,
                        const QString &text)
{
    // Length and code-page checks on the path, field and text run before any query is opened.
    if (Status st = checkColumn(path, QStringLiteral(u"Путь журнала"), columnsize::kFullPath); !st)
        return st;
    if (Status st = checkColumn(field, QStringLiteral(u"Имя поля"), columnsize::kFieldName); !st)
        return st;
    if (!cp1251::canEncode(text))
        return makeError(QStringLiteral(
            u"Права доступа содержат символы, которых нет в кодировке Windows-1251"));
    // The row is edited as the journal client's data layer would: the first
    // row of the pair, found again by its original values.
    Dataset query(QStringLiteral("PermissionsQuery"));
    query.setConnection(&connection);
    query.setSql(QStringLiteral("select FULLPATH,FIELDNAME,PERMISSIONS from CONFORMS where "
                                "FULLPATH=? and FIELDNAME=?"),
                 {path, field});
    query.setUpdateTable(QStringLiteral("CONFORMS"));
    if (Status st = query.open(); !st)
        return st;
    // With no row of the pair a new one is appended; otherwise the first row is edited. FULLPATH
    // and FIELDNAME are set in both cases.
    Status st = query.isEmpty() ? query.append() : query.edit();
    if (st)
        st = query.setValue(QStringLiteral("FULLPATH"), path);
    if (st)
        st = query.setValue(QStringLiteral("FIELDNAME"), field);
    if (st)
        st = query.setValue(QStringLiteral("PERMISSIONS"),
                            text.isNull() ? QStringLiteral("") : text);
    if (st)
        st = query.post();
    // Any failure from append or edit through post cancels the pending change before the status is
    // returned.
    if (!st)
        query.cancel();
    return st;
}

Result<QList<PermissionSubject>> readPermissionSubjects(Connection &connection)
{
    auto rows = connection.select(QStringLiteral("select UID, GID, FIO from PERSONS"));
    if (!rows)
        return rows.error();
    QMap<int, QString> users;
    QSet<int> groupSet;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        bool ok = false;
        const int uid = r.value(0).toInt(&ok);
        // The first name seen for a uid is kept, trimmed. A row with a null or non-numeric UID
        // still contributes its GID.
        if (!r.value(0).isNull() && ok && !users.contains(uid))
            users.insert(uid, r.value(2).isNull() ? QString() : r.value(2).toString().trimmed());
        const int gid = r.value(1).toInt(&ok);
        if (!r.value(1).isNull() && ok)
            groupSet.insert(gid);
    }
    // Users come out in ascending uid (QMap order), then groups in ascending gid with an empty
    // name.
    QList<int> groups(groupSet.begin(), groupSet.end());
    std::sort(groups.begin(), groups.end());
    QList<PermissionSubject> out;
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        out.append(PermissionSubject {PermissionKey::user(it.key()), it.value()});
    for (int gid : std::as_const(groups))
        out.append(PermissionSubject {PermissionKey::group(gid), QString()});
    return out;
}
