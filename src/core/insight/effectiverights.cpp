/*
 * Works out which journals and fields a user, a group or everybody may read, write, create or
 * sign, using the MAGS, CORETABLE and CONFORMS tables, and lists who may write one given field.
 * readModel loads journals, column lists and rights rows into a Model once. resolveAll walks the
 * sorted paths and picks each field's line in resolve's key order. It then copies down any parent
 * lines that the child journal does not set itself. EffectiveRights expands that map field by
 * field for one subject, and WhoMayWrite repeats it for every user, every group and everybody for
 * a single field. buildTransitionGraph and effectiveRightsTable turn a write item or a result list
 * into a graph or into CSV-ready rows.
 */
#include "core/insight/effectiverights.h"

#include "core/insight/tablecolumns.h"
#include "core/journal/journalpath.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/connection.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace {

// Turns a SQL NULL into an empty string, so callers can trim and test for emptiness without
// checking for null first.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// A resolved rights line and where it came from; inherited is set when the line was copied down
// from an ancestor journal rather than found in the journal's own CONFORMS rows.
struct Line
{
    RightsSource source;
    bool inherited = false;
};

/// One journal's resolved lines by upper-case field name, in order.
struct NodeLines
{
    // Field names in the order their lines were added: the journal's own rows first, in table
    // order, then inherited ones in the parent's order, which is the order children inherit them
    // in.
    QStringList order;
    QHash<QString, Line> lines;
};

/// The value of the subject's key in a text, and the key that matched.
RightsSource resolve(const QString &text, const RightsSubject &subject)
{
    const PermissionsText parsed = PermissionsText::parse(text);
    // Keys are tried from most to least specific. A user tries U plus uid, then G plus gid, then
    // ALL. A group skips the user key, and everybody tries only ALL. For user 5 in group 1 whose
    // text sets only G1, the U5 lookup is empty and the result carries key G1.
    QList<PermissionKey> keys;
    if (subject.kind == RightsSubject::Kind::User)
        keys << PermissionKey::user(subject.uid);
    if (subject.kind != RightsSubject::Kind::Everybody)
        keys << PermissionKey::group(subject.gid);
    keys << PermissionKey::all();
    for (const PermissionKey &k : std::as_const(keys)) {
        const QString v = parsed.value(k);
        // An empty value is treated like an absent key, so the search falls through to the next,
        // broader key.
        if (!v.isEmpty())
            return {QString(), QString(), k.text(), v};
    }
    // No key matched: the value is empty, and resolveAll drops such rows.
    return {};
}

// Everything the rights computation needs from the database, read once so that resolveAll can run
// many times without further queries (WhoMayWrite runs it once per subject).
struct Model
{
    QStringList paths; ///< journal paths, parents first
    QHash<QString, QString> descriptions;
    // EXTTABLE is kept for root journals only; other journals reach their root's table through
    // RootPath.
    QHash<QString, QString> extOfRoot;
    QStringList coreColumns;
    QHash<QString, QStringList> extColumns; ///< by upper-case table
    /// CONFORMS rows of each path: (FIELDNAME, PERMISSIONS), in table order.
    QHash<QString, QList<QPair<QString, QString>>> rights;

    // Climbs ParentPath until it reaches a path that has a MAGS row, so missing levels are
    // skipped. An empty result makes the journal top-level, with nothing to inherit.
    QString parentOf(const QString &path) const
    {
        QString p = ParentPath(path);
        while (!p.isEmpty() && !descriptions.contains(p))
            p = ParentPath(p);
        return p;
    }
    QStringList fieldsOf(const QString &path) const
    {
        QStringList out;
        for (const QString &c : coreColumns) {
            if (c != QLatin1String("RECID"))
                out << c;
        }
        for (const QString &c : extColumns.value(extOfRoot.value(RootPath(path)).toUpper())) {
            if (c != QLatin1String("RECID") && !out.contains(c))
                out << c;
        }
        return out;
    }
};

// Any failed query aborts the load and returns that query's error.
Result<Model> readModel(Connection &connection)
{
    Model m;
    auto mags
        = connection.select(QStringLiteral("select FULLPATH, FULLDESCRIPTION, EXTTABLE from MAGS"));
    if (!mags)
        return mags.error();
    for (const QVariantList &r : std::as_const(mags->rows)) {
        const QString path = textOf(r.value(0)).trimmed();
        // Blank paths and repeated paths are skipped, so the first MAGS row of a path wins.
        if (path.isEmpty() || m.descriptions.contains(path))
            continue;
        m.paths << path;
        m.descriptions.insert(path, textOf(r.value(1)).trimmed());
        // Only a root keeps its EXTTABLE, because only for a root does RootPath return the path
        // itself.
        if (path == RootPath(path))
            m.extOfRoot.insert(path, textOf(r.value(2)).trimmed());
    }
    // resolveAll reads out[parent] for each journal, so it relies on this order to visit a parent
    // before its children.
    m.paths.sort();
    auto core = tableColumnNames(connection, QStringLiteral("CORETABLE"));
    if (!core)
        return core.error();
    m.coreColumns = *core;
    auto tables = connection.tables();
    if (!tables)
        return tables.error();
    QSet<QString> existing;
    for (const QString &t : std::as_const(*tables))
        existing.insert(t.toUpper());
    for (const QString &ext : std::as_const(m.extOfRoot)) {
        // An extension name gets columns only if it is a valid identifier, the table exists
        // (compared in upper case) and no other root has already loaded it. Any other name just
        // contributes no columns and is not an error.
        if (ext.isEmpty() || !IsValidIdentifier(ext) || !existing.contains(ext.toUpper())
            || m.extColumns.contains(ext.toUpper()))
            continue;
        auto cols = tableColumnNames(connection, ext);
        if (!cols)
            return cols.error();
        m.extColumns.insert(ext.toUpper(), *cols);
    }
    auto conforms = connection.select(
        QStringLiteral("select FULLPATH, FIELDNAME, PERMISSIONS from CONFORMS"));
    if (!conforms)
        return conforms.error();
    // Field names are upper-cased so that lookups by upper-case name find them. PERMISSIONS is
    // passed to the parser untrimmed. Rows for paths with no MAGS row are stored but never
    // visited.
    for (const QVariantList &r : std::as_const(conforms->rows))
        m.rights[textOf(r.value(0)).trimmed()].append(
            {textOf(r.value(1)).trimmed().toUpper(), textOf(r.value(2))});
    return m;
}

/// The resolved lines of every journal for a subject, parents before
/// children.
QHash<QString, NodeLines> resolveAll(const Model &m, const RightsSubject &subject)
{
    QHash<QString, NodeLines> out;
    for (const QString &path : m.paths) {
        NodeLines node;
        for (const auto &[field, text] : m.rights.value(path)) {
            // Only the first CONFORMS row of a field counts; later duplicates and rows with no
            // field name are ignored.
            if (field.isEmpty() || node.lines.contains(field))
                continue;
            RightsSource s = resolve(text, subject);
            // A row that grants this subject nothing is dropped, which leaves the field free to
            // inherit its parent's line.
            if (s.value.isEmpty())
                continue;
            s.path = path;
            s.field = field;
            node.order << field;
            node.lines.insert(field, {s, false});
        }
        // Parent lines are added after the journal's own lines, and only for fields it does not
        // set itself. A copied line is flagged inherited but keeps the ancestor's path in its
        // source, so a grandparent's line passes down through the parent unchanged.
        const QString parent = m.parentOf(path);
        if (!parent.isEmpty()) {
            // The parent has to be in out already. If it were not, operator[] would insert an
            // empty node and the child would inherit nothing.
            const NodeLines &p = out[parent];
            for (const QString &field : p.order) {
                if (node.lines.contains(field))
                    continue;
                node.order << field;
                node.lines.insert(field, {p.lines.value(field).source, true});
            }
        }
        out.insert(path, node);
    }
    return out;
}

// A key counts only if it decodes from Base64 as a number that unpacks to a curve point other than
// infinity; blank or undecodable text gives false.
bool readableKey(const QString &key)
{
    if (key.trimmed().isEmpty())
        return false;
    TEllipticCurve ec;
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    const auto packed = ec.readNumber(key);
    const auto point = packed ? ec::unpackPoint(*packed) : std::nullopt;
    return point && !point->isInfinity();
}

void applyValue(EffectiveRight &r, const QString &value)
{
    // Read and write depend only on whether the r and w items are present. Transition rules are
    // parsed only when writing is granted, so a read-only line has no rules.
    r.read = !rightsItem(value, QLatin1Char('r')).isEmpty();
    r.writeItem = rightsItem(value, QLatin1Char('w'));
    r.write = !r.writeItem.isEmpty();
    r.rules = r.write ? Rights::parse(value).rules : QList<TransitionRule> {};
}

} // namespace

QString RightsSubject::text() const
{
    // For a user with uid 5 this gives U5, followed by a space and the name when the name is not
    // empty. A group gives G plus its gid, and everybody gives ALL.
    switch (kind) {
    case Kind::User:
        return QStringLiteral("U%1").arg(uid)
               + (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
    case Kind::Group:
        return QStringLiteral("G%1").arg(gid);
    case Kind::Everybody:
        return QStringLiteral("ALL");
    }
    // Reached only for a kind value outside the enum.
    return {};
}

Result<RightsSubject> userSubject(Connection &connection, int uid)
{
    // Only the first PERSONS row of the number supplies GID and FIO. A missing user is returned as
    // a refusal rather than as a database error.
    auto rows
        = connection.select(QStringLiteral("select UID, GID, FIO from PERSONS where UID=?"), {uid});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return makeRefusal(QStringLiteral(u"Пользователя с номером %1 нет").arg(uid));
    RightsSubject s;
    s.kind = RightsSubject::Kind::User;
    s.uid = uid;
    s.gid = rows->rows.first().value(1).toInt();
    s.name = textOf(rows->rows.first().value(2)).trimmed();
    return s;
}

Result<QList<EffectiveRight>>
EffectiveRights(Connection &connection, const RightsSubject &subject, const QString &path)
{
    auto model = readModel(connection);
    if (!model)
        return model.error();
    // Signing needs a readable public key, and only a user subject is looked up for one; groups
    // and everybody always get sign false.
    bool hasKey = false;
    if (subject.kind == RightsSubject::Kind::User) {
        auto key = connection.select(QStringLiteral("select PUBLICKEY from PERSONS where UID=?"),
                                     {subject.uid});
        if (!key)
            return key.error();
        // A user with no PERSONS row, or with an empty or unreadable key, ends up with hasKey
        // false.
        hasKey = !key->isEmpty() && readableKey(textOf(key->rows.first().value(0)));
    }
    const QHash<QString, NodeLines> lines = resolveAll(*model, subject);
    const QString scope = path.trimmed();
    QList<EffectiveRight> out;
    for (const QString &journal : std::as_const(model->paths)) {
        // The scope is matched as a text prefix, so it takes every journal whose path starts with
        // those characters. An empty scope takes all journals.
        if (!scope.isEmpty() && !journal.startsWith(scope))
            continue;
        const NodeLines &node = lines[journal];
        // A journal with no ALL line gets a default Line, whose empty value grants nothing.
        const Line all = node.lines.value(kAllFieldsName);
        EffectiveRight level;
        level.journalPath = journal;
        level.journal = model->descriptions.value(journal);
        level.field = kAllFieldsName;
        level.source = all.source;
        level.inherited = all.inherited;
        applyValue(level, all.source.value);
        // Create and sign are decided once at journal level and then copied to every field row
        // below it.
        level.create = level.write;
        level.sign = level.read && hasKey;
        out << level;
        for (const QString &field : model->fieldsOf(journal)) {
            EffectiveRight r;
            r.journalPath = journal;
            r.journal = level.journal;
            r.field = field;
            const auto own = node.lines.constFind(field);
            // A field's own line, or one inherited from an ancestor, beats the journal's ALL line.
            // Only when the field has neither does it fall back to ALL, and fromJournalLine
            // records that fallback.
            const Line line = own != node.lines.cend() ? *own : all;
            r.fromJournalLine = own == node.lines.cend();
            r.source = line.source;
            r.inherited = line.inherited;
            applyValue(r, line.source.value);
            r.create = level.create;
            r.sign = level.sign;
            out << r;
        }
    }
    return out;
}

TransitionGraph buildTransitionGraph(const QString &writeItem)
{
    TransitionGraph g;
    // A write item with no transition list allows any change, so no states or edges are built.
    if (transitionList(writeItem).isEmpty()) {
        g.anyValue = true;
        return g;
    }
    const Rights rights = Rights::parse(writeItem);
    bool hasAll = false;
    for (const TransitionRule &rule : rights.rules) {
        // A rule from ALL adds no state of its own; it only causes the pseudo-state to be added
        // after all the named states.
        if (rule.from == QLatin1String("ALL"))
            hasAll = true;
        else if (!g.states.contains(rule.from))
            g.states << rule.from;
        for (const QString &to : rule.to) {
            if (!to.isEmpty() && !g.states.contains(to))
                g.states << to;
        }
    }
    // Arrows start from the named states and, when an ALL rule exists, from the pseudo-state.
    // Targets come from AllowedValues, which applies the first matching rule.
    QStringList sources = g.states;
    if (hasAll) {
        g.states << kOtherValuesState;
        sources << kOtherValuesState;
    }
    for (const QString &state : std::as_const(sources)) {
        // A value no rule names stands for "any other value".
        const QString probe = state == kOtherValuesState ? QStringLiteral("\x01") : state;
        const std::optional<QString> allowed = AllowedValues(writeItem, probe);
        // A state with no answer, or whose answer is kNoValueAllowed, gets no outgoing arrows.
        if (!allowed || *allowed == kNoValueAllowed)
            continue;
        // Targets are separated by pipes, and empty entries and self-loops are dropped. For
        // example, if state A gets A|B, only the arrow from A to B is kept.
        for (const QString &to : allowed->split(QLatin1Char('|'))) {
            if (!to.isEmpty() && to != state)
                g.edges.append({state, to});
        }
    }
    return g;
}

Result<QList<WriterEntry>>
WhoMayWrite(Connection &connection, const QString &journalPath, const QString &field)
{
    auto model = readModel(connection);
    if (!model)
        return model.error();
    auto persons
        = connection.select(QStringLiteral("select UID, GID, FIO from PERSONS order by UID"));
    if (!persons)
        return persons.error();
    QList<RightsSubject> subjects;
    QSet<int> seenUsers;
    QMap<int, bool> groups;
    // Users come in UID order, each UID once from its first row; rows with a null UID are skipped.
    for (const QVariantList &r : std::as_const(persons->rows)) {
        if (r.value(0).isNull())
            continue;
        const int uid = r.value(0).toInt();
        if (seenUsers.contains(uid))
            continue;
        seenUsers.insert(uid);
        RightsSubject s;
        s.kind = RightsSubject::Kind::User;
        s.uid = uid;
        s.gid = r.value(1).toInt();
        s.name = textOf(r.value(2)).trimmed();
        subjects << s;
        // Only non-null GIDs are collected. The QMap lists each group once, in ascending order,
        // after all the users.
        if (!r.value(1).isNull())
            groups.insert(s.gid, true);
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        RightsSubject s;
        s.kind = RightsSubject::Kind::Group;
        s.gid = it.key();
        subjects << s;
    }
    // A default subject is of kind Everybody and is checked last.
    subjects << RightsSubject {};
    const QString wanted = field.trimmed().toUpper();
    const QString journal = journalPath.trimmed();
    QList<WriterEntry> out;
    for (const RightsSubject &s : std::as_const(subjects)) {
        // Each subject gets its own resolveAll pass, because its key order picks different lines.
        const QHash<QString, NodeLines> lines = resolveAll(*model, s);
        const NodeLines &node = lines[journal];
        const auto own = node.lines.constFind(wanted);
        // Same fallback as EffectiveRights: the field's own or inherited line, otherwise the
        // journal's ALL line. An unknown journal gives an empty node and so no writers.
        const Line line = own != node.lines.cend() ? *own : node.lines.value(kAllFieldsName);
        const QString item = rightsItem(line.source.value, QLatin1Char('w'));
        // Only subjects whose chosen line has a w item are listed.
        if (!item.isEmpty())
            out << WriterEntry {s, line.source, item};
    }
    return out;
}

QList<QStringList> effectiveRightsTable(const QList<EffectiveRight> &rights)
{
    // Produces one row per right, in the column order declared in the header. Rules are joined
    // with semicolons, so csvText will quote that column whenever it holds more than one rule.
    const auto yes = [](bool on) { return on ? QStringLiteral("+") : QStringLiteral("-"); };
    QList<QStringList> rows;
    for (const EffectiveRight &r : rights) {
        QStringList rules;
        for (const TransitionRule &rule : r.rules)
            rules << rule.text();
        rows << QStringList {r.journalPath,
                             r.journal,
                             r.field,
                             yes(r.read),
                             yes(r.write),
                             yes(r.create),
                             yes(r.sign),
                             rules.join(QLatin1Char(';')),
                             r.source.path,
                             r.source.field,
                             r.source.key,
                             r.inherited ? QStringLiteral("inherited") : QString()};
    }
    return rows;
}
