/*
 * Tests the permission texts of journals and fields: how keys like U12, G3 and ALL are parsed, how
 * a text is normalized to CRLF lines, how it resolves for a user and group, how rights items and
 * transition rules limit the values that may be entered, and how Rights are formatted or refused.
 * Most slots are data-driven, with each `_data` slot filling the table its same-named slot reads
 * through QFETCH. The database slots run once per server row. Each builds a fresh TestDatabase and
 * creates the journal tables before writing through writePermissions, reading back through
 * readPermissions, LoadJournalTree and readPermissionSubjects, or inserting rows directly to set
 * up cases the API would not produce.
 */
#include "core/fields/permissions.h"
#include "core/journal/journaltree.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

// Lets the Kind enum travel in a QVariant, which QTest::addColumn and QFETCH need for the kind
// column.
Q_DECLARE_METATYPE(PermissionKey::Kind)

namespace {

const QString kCrLf = QStringLiteral("\r\n");
/// Marks "any value may be entered" (AllowedValues gives nullopt) in tables.
const QString kAny = QStringLiteral("<any>");

// Inserts a CONFORMS row directly, with no checks and no search for an existing row. This is how
// storage() gets two rows for one path and field pair, which writePermissions never creates; the
// other columns are left to the table's defaults.
bool addRights(Connection &c, const QString &path, const QString &field, const QVariant &text)
{
    return run(
        c,
        QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES (?, ?, ?)"),
        {path, field, text});
}

// Adds a MAGS row so that LoadJournalTree has a node for the path; the path's backtick-separated
// parts make "A`B`" a child of "A`".
bool addMags(Connection &c, const QString &path, const QString &name)
{
    return run(
        c, QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION) VALUES (?, ?)"), {path, name});
}

/// "field|rusname|refname|permissions" of every CONFORMS row of a path, NULL shown as "<null>".
QStringList conformsOf(Connection &c, const QString &path)
{
    // Ordered by FIELDNAME so that comparisons do not depend on the order in which the server
    // returns rows.
    auto rows = c.select(QStringLiteral("SELECT FIELDNAME, RUSNAME, REFNAME, PERMISSIONS FROM "
                                        "CONFORMS WHERE FULLPATH = ? ORDER BY FIELDNAME"),
                         {path});
    // A failed query comes back as a one-item list holding the error, so that QCOMPARE prints the
    // cause instead of an empty list.
    if (!rows)
        return {QStringLiteral("error: ") + rows.error().text()};
    QStringList out;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Joins transition rules with ';', the separator AllowedValues splits a w(...) list on.
QString rules(const QStringList &items)
{
    return items.join(QLatin1Char(';'));
}

} // namespace

class TestPermissions : public QObject
{
    Q_OBJECT
private slots:
    // Columns: the key as typed, the Kind parse must give, the number (checked only for User and
    // Group), and the text() written back, which is upper-cased and empty for Other.
    void keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<PermissionKey::Kind>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("written");
        using K = PermissionKey::Kind;
        QTest::addRow("user") << "U12" << K::User << 12 << "U12";
        QTest::addRow("user lower case") << "u12" << K::User << 12 << "U12";
        // Negative numbers are valid, so U-1 stays a user key with number -1.
        QTest::addRow("tool's own user") << "U-1" << K::User << -1 << "U-1";
        QTest::addRow("group") << "G3" << K::Group << 3 << "G3";
        QTest::addRow("group lower case") << "g0" << K::Group << 0 << "G0";
        // ALL takes no number; the 0 in this row is never compared.
        QTest::addRow("all") << "ALL" << K::All << 0 << "ALL";
        QTest::addRow("all mixed case") << "aLl" << K::All << 0 << "ALL";
        // Spellings no resolution ever matches against a number.
        QTest::addRow("leading zero") << "U012" << K::Other << 0 << "";
        QTest::addRow("plus sign") << "U+1" << K::Other << 0 << "";
        QTest::addRow("minus zero") << "G-0" << K::Other << 0 << "";
        QTest::addRow("blank inside") << "U 1" << K::Other << 0 << "";
        QTest::addRow("blank after") << "ALL " << K::Other << 0 << "";
        QTest::addRow("letter alone") << "U" << K::Other << 0 << "";
        QTest::addRow("no number") << "Gx" << K::Other << 0 << "";
        // A number beyond the int range does not wrap or clamp; the key becomes Other.
        QTest::addRow("too large") << "U99999999999" << K::Other << 0 << "";
        QTest::addRow("other letter") << "X1" << K::Other << 0 << "";
        // An empty key is Other and writes back as an empty string.
        QTest::addRow("empty") << "" << K::Other << 0 << "";
    }
    void keys()
    {
        QFETCH(QString, key);
        QFETCH(PermissionKey::Kind, kind);
        QFETCH(int, number);
        QFETCH(QString, written);
        // In the order parse, then kind, then number, then text(): a key must also write back in
        // its canonical form, e.g. "u12" gives "U12".
        const PermissionKey k = PermissionKey::parse(key);
        QCOMPARE(k.kind, kind);
        if (kind == PermissionKey::Kind::User || kind == PermissionKey::Kind::Group)
            QCOMPARE(k.number, number);
        QCOMPARE(k.text(), written);
        // A key that parses as a user or group is one the resolution matches.
        const PermissionsText t = PermissionsText::parse(key + QStringLiteral("=w"));
        // The unused side gets 999, which no row uses. For example "U12=w" resolved as uid 12, gid
        // 999 must give "w", and "G3=w" as uid 999, gid 3 likewise; rows of other kinds are not
        // checked here.
        const bool resolvesForNumber
            = kind == PermissionKey::Kind::User    ? t.resolve(number, 999) == QLatin1String("w")
              : kind == PermissionKey::Kind::Group ? t.resolve(999, number) == QLatin1String("w")
                                                   : true;
        QVERIFY(resolvesForNumber);
    }

    // The stored column is the normalized text. Every line ends in CRLF, lone LF or CR breaks
    // become CRLF, and a missing final break is added; lines counts the lines, including ones
    // without '=' and empty ones.
    void textLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("lines");
        // The empty text has no lines at all and normalizes to an empty, not a null, string.
        QTest::addRow("empty") << ""
                               << "" << 0;
        QTest::addRow("one line") << "ALL=r\r\n"
                                  << "ALL=r\r\n"
                                  << 1;
        QTest::addRow("example of the format")
            << QStringLiteral(u"ALL=r\r\nG3=r,w\r\nU12=r,w(Новая>В работе|Отменена;В "
                              u"работе>Закрыта)\r\n")
            << QStringLiteral(u"ALL=r\r\nG3=r,w\r\nU12=r,w(Новая>В работе|Отменена;В "
                              u"работе>Закрыта)\r\n")
            << 3;
        // A line without '=' is neither dropped nor altered, only counted.
        QTest::addRow("lines without = kept") << "note\r\nALL=r\r\n"
                                              << "note\r\nALL=r\r\n"
                                              << 2;
        QTest::addRow("empty line inside") << "ALL=r\r\n\r\nG0=w\r\n"
                                           << "ALL=r\r\n\r\nG0=w\r\n"
                                           << 3;
        QTest::addRow("no final break") << "ALL=r"
                                        << "ALL=r\r\n"
                                        << 1;
        QTest::addRow("LF breaks") << "ALL=r\nG0=w"
                                   << "ALL=r\r\nG0=w\r\n"
                                   << 2;
        QTest::addRow("CR breaks") << "ALL=r\rG0=w\r"
                                   << "ALL=r\r\nG0=w\r\n"
                                   << 2;
        // A single LF is one empty line, so it is stored as one CRLF rather than as nothing.
        QTest::addRow("one empty line") << "\n"
                                        << "\r\n"
                                        << 1;
        QTest::addRow("two empty lines") << "\r\n\r\n"
                                         << "\r\n\r\n"
                                         << 2;
    }
    void textLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(int, lines);
        // Checks the line count and the normalized text, and that normalizing twice changes
        // nothing.
        const PermissionsText t = PermissionsText::parse(text);
        QCOMPARE(t.lines().size(), lines);
        QCOMPARE(t.text(), stored);
        QCOMPARE(PermissionsText::parse(stored).text(), stored);
        // What the editor shows and stores again is the same text.
        QCOMPARE(permissionsStoredText(permissionsEditorText(text)), stored);
        QCOMPARE(permissionsStoredText(text), stored);
        // Even the empty input gives a non-null string; storage() relies on an empty text being
        // written as empty rather than as NULL.
        QVERIFY(!permissionsStoredText(text).isNull());
    }

    // Most rows use uid -1 and gid 0, which resolve() also passes to resolvePermission when they
    // equal kCurrentUser and kCurrentGroup. The rows show the order: a user line beats a group
    // line, which beats ALL, whatever their order in the text.
    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("gid");
        QTest::addColumn<QString>("expected");
        QTest::addRow("group before all") << "G0=r\r\nALL=rw" << -1 << 0 << "r";
        // An empty value for the user does not count as a result, so the search moves on to the
        // group and ALL lines.
        QTest::addRow("empty user value falls through") << "U-1=\r\nALL=rw" << -1 << 0 << "rw";
        // The user line wins even though ALL comes first, and the key's case does not matter.
        QTest::addRow("user wins, any case") << "ALL=r\r\nu-1=w" << -1 << 0 << "w";
        QTest::addRow("nothing matches") << "U5=r\r\nG7=r" << -1 << 0 << "";
        QTest::addRow("first line of a key counts") << "ALL=r\r\nALL=w" << -1 << 0 << "r";
        // Within one key only the first line counts, even when its value is empty. Here "ALL="
        // gives "" and the later "all=w" is never reached, unlike the empty user value above that
        // fell through to another key.
        QTest::addRow("first empty line of a key counts") << "ALL=\r\nall=w" << -1 << 0 << "";
        QTest::addRow("line without = ignored") << "ALL\r\nG0=w" << -1 << 0 << "w";
        // "ALL " with a trailing blank is an Other key, so nothing matches.
        QTest::addRow("blank in key") << "ALL =r" << -1 << 0 << "";
        // The line splits at its first '=', so the value keeps any further '='.
        QTest::addRow("value holds =") << "ALL=r=w" << -1 << 0 << "r=w";
        QTest::addRow("LF only") << "G3=r\nALL=w" << -1 << 0 << "w";
        // U012 is not user 12, so user 12 in group 3 only gets the ALL value.
        QTest::addRow("leading zero is another key") << "U012=w\r\nALL=r" << 12 << 3 << "r";
        QTest::addRow("example, user 12")
            << QStringLiteral(u"ALL=r\r\nG3=r,w\r\nU12=r,w(Новая>В работе)") << 12 << 3
            << QStringLiteral(u"r,w(Новая>В работе)");
        // User 7 in group 3 matches G3. In the next row user 7 in group 4 matches only ALL, and
        // user 12's rules never show.
        QTest::addRow("example, group 3") << "ALL=r\r\nG3=r,w\r\nU12=r,w(A>B)" << 7 << 3 << "r,w";
        QTest::addRow("example, anybody") << "ALL=r\r\nG3=r,w\r\nU12=r,w(A>B)" << 7 << 4 << "r";
    }
    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(int, uid);
        QFETCH(int, gid);
        QFETCH(QString, expected);
        QCOMPARE(PermissionsText::parse(text).resolve(uid, gid), expected);
        // The journal tree loader reads the same text the same way.
        if (uid == kCurrentUser && gid == kCurrentGroup)
            QCOMPARE(resolvePermission(text), expected);
    }

    void editLines()
    {
        // A text mixing a line without '=', a lower-case user key and two ALL lines of different
        // case.
        PermissionsText t
            = PermissionsText::parse(QStringLiteral("note\r\nu12=r\r\nALL=r\r\nall=w"));
        // keys() skips the line without '=', keeps duplicates in text order, and normalizes "u12"
        // and "all" to the same keys as user(12) and all().
        QCOMPARE(t.keys(),
                 (QList<PermissionKey> {
                     PermissionKey::user(12), PermissionKey::all(), PermissionKey::all()}));
        // An existing key gets its value replaced on its line, and the key keeps its original
        // spelling "u12".
        t.setValue(PermissionKey::user(12), QStringLiteral("r,w"));
        // A key with no line is appended as a new last line. The value's own trailing CRLF does
        // not produce an extra empty line; the text ends "G3=r\r\n".
        t.setValue(PermissionKey::group(3), QStringLiteral("r\r\n"));
        QCOMPARE(t.text(), QStringLiteral("note\r\nu12=r,w\r\nALL=r\r\nall=w\r\nG3=r\r\n"));
        // remove returns how many lines it dropped: both "ALL=r" and "all=w" match all().
        QCOMPARE(t.remove(PermissionKey::all()), 2);
        // The default key removes nothing, and setting a value on it leaves the text unchanged, as
        // the next comparison shows.
        QCOMPARE(t.remove(PermissionKey()), 0);
        t.setValue(PermissionKey(), QStringLiteral("r"));
        QCOMPARE(t.text(), QStringLiteral("note\r\nu12=r,w\r\nG3=r\r\n"));
        // After the ALL lines are gone, user 12 still resolves through its own line and user 1 in
        // group 3 through G3.
        QCOMPARE(t.resolve(12, 3), QStringLiteral("r,w"));
        QCOMPARE(t.resolve(1, 3), QStringLiteral("r"));
    }

    // rightsItem splits the value on every comma and returns the first item whose first letter
    // matches, in either case, exactly as written. An item such as "read" counts as an r item.
    void rightsItems_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("write");
        QTest::addRow("r,w") << "r,w"
                             << "r"
                             << "w";
        QTest::addRow("capitals") << "W,R"
                                  << "R"
                                  << "W";
        QTest::addRow("words") << "read,write"
                               << "read"
                               << "write";
        QTest::addRow("first of a letter counts") << "r,w(A>B),w"
                                                  << "r"
                                                  << "w(A>B)";
        // There is no trimming: " r" and " w" start with a blank, so neither letter is found.
        QTest::addRow("leading blank") << " r, w"
                                       << ""
                                       << "";
        // Empty items between commas are passed over, and "r" is still found.
        QTest::addRow("empty items") << ",,r"
                                     << "r"
                                     << "";
        QTest::addRow("nothing") << ""
                                 << ""
                                 << "";
        // Commas inside parentheses split too, so the w item is cut to "w(A>B" and its rule list
        // loses ",C)".
        QTest::addRow("comma splits a rule list") << "w(A>B,C)"
                                                  << ""
                                                  << "w(A>B";
        // Nineteen "x," items put the w at position 20. Only the first 20 items are searched, so
        // in the next row the w at position 21 is not found.
        const QString nineteen = QString(QStringLiteral("x,")).repeated(19);
        QTest::addRow("20th item counts") << nineteen + QStringLiteral("w") << ""
                                          << "w";
        QTest::addRow("21st item does not") << nineteen + QStringLiteral("x,w") << ""
                                            << "";
    }
    void rightsItems()
    {
        QFETCH(QString, value);
        QFETCH(QString, read);
        QFETCH(QString, write);
        // The letter is passed lower-case for read and upper-case for write, to show the match
        // ignores case both ways.
        QCOMPARE(rightsItem(value, QLatin1Char('r')), read);
        QCOMPARE(rightsItem(value, QLatin1Char('W')), write);
        // Rights::parse must agree with rightsItem: a flag is set exactly when its item is found.
        const Rights r = Rights::parse(value);
        QCOMPARE(r.read, !read.isEmpty());
        QCOMPARE(r.write, !write.isEmpty());
    }

    // AllowedValues reads the ';'-separated "from>to" rules inside a write item's parentheses. It
    // takes the first rule whose from equals the current value exactly or is ALL and returns its
    // to part. The rows expect NOPE when no rule matches, and nullopt (kAny) when there are no
    // rules at all.
    void allowedValues_data()
    {
        QTest::addColumn<QString>("writeItem");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("allowed");
        QTest::addRow("matching rule") << "w(A>B|C;ALL>D)"
                                       << "A"
                                       << "B|C";
        QTest::addRow("ALL rule for others") << "w(A>B|C;ALL>D)"
                                             << "E"
                                             << "D";
        // An ALL rule placed first is taken before the rule naming A exactly.
        QTest::addRow("ALL rule first wins") << "w(ALL>D;A>B)"
                                             << "A"
                                             << "D";
        QTest::addRow("no rule matches") << "w(A>B)"
                                         << "E"
                                         << "NOPE";
        // A matching rule with an empty to part gives NOPE and does not fall through to the later
        // ALL rule.
        QTest::addRow("rule lists nothing") << "w(A>;ALL>D)"
                                            << "A"
                                            << "NOPE";
        // A null field is passed as the text NULL and needs a rule whose from is NULL.
        QTest::addRow("null field") << "w(NULL>X;A>B)"
                                    << "NULL"
                                    << "X";
        QTest::addRow("null field, no rule") << "w(A>B|C)"
                                             << "NULL"
                                             << "NOPE";
        QTest::addRow("exact case") << "w(a>B)"
                                    << "A"
                                    << "NOPE";
        QTest::addRow("whole current value") << "w(A>X)"
                                             << "AB"
                                             << "NOPE";
        // The rule splits at its first '>', so the to part may itself contain '>'.
        QTest::addRow("rest after the first >") << "w(A>X>Y)"
                                                << "A"
                                                << "X>Y";
        QTest::addRow("capital W") << "W(A>B)"
                                   << "A"
                                   << "B";
        QTest::addRow("no parentheses") << "w"
                                        << "A" << kAny;
        QTest::addRow("empty parentheses") << "w()"
                                           << "A" << kAny;
        // Without a closing parenthesis the list runs to the end of the item.
        QTest::addRow("no closing parenthesis") << "w(A>B"
                                                << "A"
                                                << "B";
        // Any further parenthesis ends the list, so "B(1)" is cut to "B".
        QTest::addRow("second parenthesis ends the list") << "w(A>B(1)"
                                                          << "A"
                                                          << "B";
        // Fifty filler rules X0>Y to X49>Y that never match A.
        QStringList fifty;
        for (int i = 0; i < 50; ++i)
            fifty << QStringLiteral("X%1>Y").arg(i);
        // 49 fillers followed by A>B puts the match at rule 50, which is still read.
        QTest::addRow("50th rule counts")
            << QStringLiteral("w(") + rules(fifty.mid(0, 49) + QStringList {QStringLiteral("A>B")})
                   + QStringLiteral(")")
            << "A"
            << "B";
        // All 50 fillers followed by A>B puts the match at rule 51, past the last rule read, so
        // nothing matches and the result is NOPE.
        QTest::addRow("51st rule does not")
            << QStringLiteral("w(") + rules(fifty + QStringList {QStringLiteral("A>B")})
                   + QStringLiteral(")")
            << "A"
            << "NOPE";
    }
    void allowedValues()
    {
        QFETCH(QString, writeItem);
        QFETCH(QString, current);
        QFETCH(QString, allowed);
        const std::optional<QString> got = AllowedValues(writeItem, current);
        // nullopt is mapped to kAny so that the data table can state "anything goes" as a string.
        QCOMPARE(got.value_or(kAny), allowed);
    }

    // isValueAllowed checks a value against the '|'-separated list exactly, with case kept and no
    // trimming. An empty value, meaning the field is cleared, is always accepted.
    void valueCheck_data()
    {
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("listed") << "B|C"
                                << "C" << true;
        QTest::addRow("not listed") << "B|C"
                                    << "D" << false;
        QTest::addRow("exact case") << "B|C"
                                    << "b" << false;
        QTest::addRow("no trimming") << "B|C"
                                     << "B " << false;
        QTest::addRow("clearing always") << "B|C"
                                         << "" << true;
        // NOPE accepts nothing but the empty value, not even the text NOPE itself.
        QTest::addRow("NOPE refuses") << "NOPE"
                                      << "x" << false;
        QTest::addRow("NOPE refuses itself") << "NOPE"
                                             << "NOPE" << false;
        QTest::addRow("NOPE clears") << "NOPE"
                                     << "" << true;
        // Values 0 to 50 make 51 items. Only the first 50 are checked, so "49" is found and "50"
        // is not.
        QStringList values;
        for (int i = 0; i < 51; ++i)
            values << QString::number(i);
        QTest::addRow("50th value") << values.join(QLatin1Char('|')) << "49" << true;
        QTest::addRow("51st value") << values.join(QLatin1Char('|')) << "50" << false;
    }
    void valueCheck()
    {
        QFETCH(QString, allowed);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(isValueAllowed(allowed, value), accepted);
    }

    // Each row gives flags and a ';'-separated rule text. The value column is what format must
    // write: "r", "w" or "r,w", with the rules in parentheses after w.
    void rightsRoundTrip_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("ruleText");
        QTest::addColumn<QString>("value");
        QTest::addRow("nothing") << false << false << ""
                                 << "";
        QTest::addRow("read") << true << false << ""
                              << "r";
        QTest::addRow("write") << false << true << ""
                               << "w";
        QTest::addRow("both") << true << true << ""
                              << "r,w";
        QTest::addRow("rules") << true << true << "A>B|C;ALL>D"
                               << "r,w(A>B|C;ALL>D)";
        // A to value may contain '>', since reading splits only at the first '>'; format accepts
        // it, unlike a '>' in a from value.
        QTest::addRow("null and arrow in a value") << false << true << "NULL>A>B"
                                                   << "w(NULL>A>B)";
        QTest::addRow("Cyrillic") << true << true
                                  << QStringLiteral(u"Новая>В работе|Отменена;В работе>Закрыта")
                                  << QStringLiteral(
                                         u"r,w(Новая>В работе|Отменена;В работе>Закрыта)");
    }
    void rightsRoundTrip()
    {
        QFETCH(bool, read);
        QFETCH(bool, write);
        QFETCH(QString, ruleText);
        QFETCH(QString, value);
        Rights r;
        r.read = read;
        r.write = write;
        // SkipEmptyParts turns the empty rule text into no rules at all. Each row's rule text is
        // expected to parse, since the optional is dereferenced without a check.
        for (const QString &t : ruleText.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            r.rules.append(*TransitionRule::parse(t));
        const Result<QString> text = r.format();
        QVERIFY2(text.ok(), qPrintable(text.error().text()));
        QCOMPARE(*text, value);
        // Parsing the formatted text must rebuild Rights equal to the original, flags and rules
        // alike.
        QCOMPARE(Rights::parse(*text), r);
        // The reading side sees the rules as they were written.
        for (const TransitionRule &rule : std::as_const(r.rules)) {
            if (rule.from != QLatin1String("ALL"))
                QCOMPARE(AllowedValues(rightsItem(*text, QLatin1Char('w')), rule.from).value(),
                         rule.to.join(QLatin1Char('|')));
        }
    }

    // Parsing keeps going past bad rules. "junk" has no '>' and is dropped, "C>" gives an empty to
    // list and ">D" an empty from, so three of the four rules survive.
    void rightsParseLenient()
    {
        const Rights r = Rights::parse(QStringLiteral("R,W(A>B;junk;C>;>D)"));
        QVERIFY(r.read && r.write);
        QCOMPARE(r.rules.size(), 3);
        QCOMPARE(r.rules[0], (TransitionRule {QStringLiteral("A"), {QStringLiteral("B")}}));
        QCOMPARE(r.rules[1], (TransitionRule {QStringLiteral("C"), {}}));
        QCOMPARE(r.rules[2], (TransitionRule {QString(), {QStringLiteral("D")}}));
    }

    // Each row builds Rights that format must refuse. It covers rules without write, a to value
    // holding a separator or line break, a '>' in a from value, an empty to value, and one more
    // than the 50 rules or 50 values the reading side honours.
    void rightsFormatRefusals_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<int>("copies");
        QTest::addRow("rules without writing")
            << false << QStringLiteral("A") << QStringList {QStringLiteral("B")} << 1;
        QTest::addRow("comma in a value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("B,C")} << 1;
        QTest::addRow("bar in a value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("B|C")} << 1;
        QTest::addRow("semicolon in a value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("B;C")} << 1;
        QTest::addRow("parenthesis in a value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("B)")} << 1;
        QTest::addRow("line break in a value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("B\nC")} << 1;
        QTest::addRow("arrow in a current value")
            << true << QStringLiteral("A>B") << QStringList {QStringLiteral("C")} << 1;
        QTest::addRow("empty new value")
            << true << QStringLiteral("A") << QStringList {QStringLiteral("")} << 1;
        // copies makes 51 identical rules A>B; only the count is at fault.
        QTest::addRow("51 rules") << true << QStringLiteral("A")
                                  << QStringList {QStringLiteral("B")} << 51;
        QStringList many;
        for (int i = 0; i < 51; ++i)
            many << QString::number(i);
        QTest::addRow("51 values") << true << "A" << many << 1;
    }
    void rightsFormatRefusals()
    {
        QFETCH(bool, write);
        QFETCH(QString, from);
        QFETCH(QStringList, to);
        QFETCH(int, copies);
        Rights r;
        r.write = write;
        for (int i = 0; i < copies; ++i)
            r.rules.append(TransitionRule {from, to});
        // A refusal must come back as a failed Result with a non-empty message, not as a partial
        // text.
        const Result<QString> text = r.format();
        QVERIFY(!text.ok());
        QVERIFY(!text.error().message.isEmpty());
    }

    // fieldRightsValue reads an effective text whose keys are field names. It takes the field's
    // own line, matched in any case, otherwise the ALL line, otherwise empty.
    void fieldRights_data()
    {
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString tree = QStringLiteral("ALL=r,w\r\nSTATE=r\r\n");
        QTest::addRow("own line") << tree << "STATE"
                                  << "r";
        QTest::addRow("own line, any case") << tree << "state"
                                            << "r";
        QTest::addRow("ALL line") << tree << "NUM"
                                  << "r,w";
        QTest::addRow("no lines") << ""
                                  << "NUM"
                                  << "";
    }
    void fieldRights()
    {
        QFETCH(QString, effective);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QCOMPARE(fieldRightsValue(effective, field), expected);
    }

    void storage_data() { testsupport::addServerRows(); }
    void storage()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        // Paths end in a backtick per level, so sub is a child of top.
        const QString top = QStringLiteral("A`");
        const QString sub = QStringLiteral("A`B`");

        // Nothing stored: empty, for a missing row and a null text alike.
        QCOMPARE(readPermissions(c, top, QStringLiteral("ALL")).value(), QString());
        // A row inserted by hand with its permissions NULL must also read as empty.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CONFORMS VALUES (?, ?, ?, ?, NULL)"),
                    {top, QStringLiteral("NUM"), QStringLiteral(u"Номер"), QVariant()}));
        QCOMPARE(readPermissions(c, top, QStringLiteral("NUM")).value(), QString());

        // The properties row of a top-level journal takes the rights.
        const QString example
            = QStringLiteral(u"ALL=r\r\nG3=r,w\r\nU12=r,w(Новая>В работе|Отменена;В "
                             u"работе>Закрыта)\r\n");
        // The existing NUM row is updated in place and keeps its RUSNAME. The trailing CRLF is
        // missing in conformsOf only because it trims cells; readPermissions returns the text
        // unchanged.
        QVERIFY(writePermissions(c, top, QStringLiteral("NUM"), example).ok());
        QCOMPARE(conformsOf(c, top),
                 QStringList {QStringLiteral(u"NUM|Номер|<null>|") + example.trimmed()});
        QCOMPARE(readPermissions(c, top, QStringLiteral("NUM")).value(), example);

        // A field of a sub-journal gets a row of its own; an empty text is stored empty.
        QVERIFY(writePermissions(c, sub, QStringLiteral("NUM"), QString()).ok());
        QCOMPARE(conformsOf(c, sub), QStringList {QStringLiteral("NUM|<null>|<null>|")});
        QCOMPARE(scalar(c,
                        QStringLiteral("SELECT COUNT(*) FROM CONFORMS WHERE FULLPATH = ? AND "
                                       "PERMISSIONS IS NULL"),
                        {sub})
                     .toInt(),
                 0);

        // Writing the same text again keeps one row.
        QVERIFY(writePermissions(c, sub, QStringLiteral("ALL"), QStringLiteral("ALL=r\r\n")).ok());
        QVERIFY(writePermissions(c, sub, QStringLiteral("ALL"), QStringLiteral("ALL=r\r\n")).ok());
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE FULLPATH = ?"), {sub}), 2);

        // Of two rows of one pair only the first is edited.
        QVERIFY(addRights(c, top, QStringLiteral("X"), QStringLiteral("ALL=a")));
        QVERIFY(addRights(c, top, QStringLiteral("X"), QStringLiteral("ALL=b")));
        QVERIFY(writePermissions(c, top, QStringLiteral("X"), QStringLiteral("ALL=c\r\n")).ok());
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE FULLPATH = ? AND FIELDNAME = 'X'"), {top}),
                 2);
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE PERMISSIONS = 'ALL=b'")), 1);
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE PERMISSIONS = 'ALL=a'")), 0);

        // Refused before anything is written.
        const int rows = count(c, QStringLiteral("CONFORMS"));
        QVERIFY(
            !writePermissions(c, top, QString(21, QLatin1Char('F')), QStringLiteral("ALL=r")).ok());
        QVERIFY(!writePermissions(
                     c, QString(101, QLatin1Char('P')), QStringLiteral("F"), QStringLiteral(""))
                     .ok());
        const Status emoji
            = writePermissions(c, top, QStringLiteral("F"), QStringLiteral(u"ALL=r\U0001F600"));
        QVERIFY(!emoji.ok());
        QVERIFY(emoji.error().message.contains(QStringLiteral("Windows-1251")));
        QCOMPARE(count(c, QStringLiteral("CONFORMS")), rows);
    }

    /// Texts written here are what the journal tree loader resolves for the
    /// program's own user, and inherits down the tree.
    void loaderReadsWrittenRights_data() { testsupport::addServerRows(); }
    void loaderReadsWrittenRights()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        // A top-level journal A and its sub-journal B, so that rights can be inherited from parent
        // to child.
        QVERIFY(addMags(c, QStringLiteral("A`"), QStringLiteral("A")));
        QVERIFY(addMags(c, QStringLiteral("A`B`"), QStringLiteral("B")));

        // The journal-wide text has a line for user 12 and an ALL line. The field STATE gives the
        // program's group r,w with rule A>B and everyone else r, and the sub-journal gives the
        // program's user r.
        PermissionsText journal;
        journal.setValue(PermissionKey::user(12), QStringLiteral("r"));
        journal.setValue(PermissionKey::all(), QStringLiteral("r,w"));
        PermissionsText field;
        field.setValue(PermissionKey::group(kCurrentGroup), QStringLiteral("r,w(A>B)"));
        field.setValue(PermissionKey::all(), QStringLiteral("r"));
        PermissionsText subAll;
        subAll.setValue(PermissionKey::user(kCurrentUser), QStringLiteral("r"));
        QVERIFY(
            writePermissions(c, QStringLiteral("A`"), QStringLiteral("ALL"), journal.text()).ok());
        QVERIFY(
            writePermissions(c, QStringLiteral("A`"), QStringLiteral("STATE"), field.text()).ok());
        QVERIFY(
            writePermissions(c, QStringLiteral("A`B`"), QStringLiteral("ALL"), subAll.text()).ok());

        JournalTree tree;
        JournalSigns images;
        const Status st = LoadJournalTree(tree, c, images);
        QVERIFY2(st.ok(), qPrintable(st.error().text()));
        JournalNode *a = FindNodeByPath(tree.firstNode(), QStringLiteral("A`"));
        JournalNode *b = FindNodeByPath(tree.firstNode(), QStringLiteral("A`B`"));
        QVERIFY(a && b);
        // The loader stores one line per field name with the value resolved for the program's
        // user. Here the user is not matched by U12, so A's ALL is "r,w", and STATE comes from the
        // group line.
        QCOMPARE(a->info.Permissions, QStringLiteral("ALL=r,w\r\nSTATE=r,w(A>B)\r\n"));
        // B's ALL comes from its own line, "r", while its STATE line is inherited from A.
        QCOMPARE(b->info.Permissions, QStringLiteral("ALL=r\r\nSTATE=r,w(A>B)\r\n"));
        // The parent's field line wins over the sub-journal's own journal line.
        QCOMPARE(fieldRightsValue(b->info.Permissions, QStringLiteral("STATE")),
                 QStringLiteral("r,w(A>B)"));
        // NUM has no line of its own, so it takes B's ALL value.
        QCOMPARE(fieldRightsValue(b->info.Permissions, QStringLiteral("NUM")), QStringLiteral("r"));
        const QString w = rightsItem(fieldRightsValue(b->info.Permissions, QStringLiteral("STATE")),
                                     QLatin1Char('w'));
        QCOMPARE(AllowedValues(w, QStringLiteral("A")).value(), QStringLiteral("B"));
        // The current value NULL has no rule in w(A>B), so no value may be entered.
        QCOMPARE(AllowedValues(w, QStringLiteral("NULL")).value(), kNoValueAllowed);
    }

    void subjects_data() { testsupport::addServerRows(); }
    void subjects()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(createJournalTables(c));
        // Four persons: user 12 and user 5 share group 3, user -1 has no name, and one row has no
        // UID.
        const QString insert
            = QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (?, ?, ?)");
        QVERIFY(run(c, insert, {12, 3, QStringLiteral(u"Иванов И.И.")}));
        QVERIFY(run(c, insert, {-1, 0, QVariant()}));
        QVERIFY(run(c, insert, {5, 3, QStringLiteral(u"Петров")}));
        QVERIFY(run(c, insert, {QVariant(), 7, QStringLiteral(u"Без номера")}));
        // Users come first, ordered by number, each with its name, and a null name becomes empty.
        // Then come the distinct groups in order with empty names. Group 3 appears once, and the
        // person without a UID adds only G7.
        auto subjects = readPermissionSubjects(c);
        QVERIFY2(subjects.ok(), qPrintable(subjects.error().text()));
        QStringList got;
        for (const PermissionSubject &s : *subjects)
            got << s.key.text() + QLatin1Char(' ') + s.name;
        QCOMPARE(got,
                 (QStringList {QStringLiteral("U-1 "),
                               QStringLiteral(u"U5 Петров"),
                               QStringLiteral(u"U12 Иванов И.И."),
                               QStringLiteral("G0 "),
                               QStringLiteral("G3 "),
                               QStringLiteral("G7 ")}));
    }
};

// Runs the tests without creating a GUI application. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
