/*
 * Tests how effective rights are resolved. RightsFixture adds four CONFORMS permission lines over
 * family A`. handWorked compares the computed rights for users, groups and everybody against
 * answers worked out by hand, each encoded by answer() as four flags plus the line the right came
 * from. Further tests cover limiting the result to a path, listing a journal's fields, parsing
 * state-transition rules without a database, listing who may write a field, and the "rights"
 * command-line front end.
 */
#include "core/insight/effectiverights.h"
#include "insightfixture.h"

#include <QTest>

using namespace insightfixture;
using testschema::run;
using testsupport::TestDatabase;

namespace {

// The read and write items carry a parenthesised list of transitions separated by ';', each
// written "from>to" with '|' between alternative targets. ALL as a source matches any state.
const QString kStateRules
    = QStringLiteral(u"r,w(Новая>В работе|Отменена;В работе>Закрыта;ALL>Новая)");

/// Rights over the fixture's family A`:
///   A`     ALL:   ALL=r, G1=r,w
///   A`     STATE: G1=<kStateRules>, U6=r
///   A`B`   TXT:   G1=r
///   A`B`   ALL:   G1=r, ALL= (empty: falls through)
///   A`B`C` nothing of its own.
struct RightsFixture
{
    // Each PERMISSIONS value holds CRLF-terminated lines of the form "subject=items". "ALL=" with
    // nothing after it is kept to test fall-through.
    explicit RightsFixture(const QString &server)
        : db(server)
    {
        ok = db.ok() && seedJournals(c())
             && run(c(),
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) VALUES "
                                   "('A`', 'ALL', ?), ('A`', 'STATE', ?), ('A`B`', 'TXT', ?), "
                                   "('A`B`', 'ALL', ?)"),
                    {QStringLiteral("ALL=r\r\nG1=r,w\r\n"),
                     QStringLiteral("G1=") + kStateRules + QStringLiteral("\r\nU6=r\r\n"),
                     QStringLiteral("G1=r\r\n"),
                     QStringLiteral("G1=r\r\nALL=\r\n")});
    }
    Connection &c() { return db.connection(); }
    TestDatabase db;
    bool ok = false;
};

/// "rw+s path/field/key" of one journal and field: read, write, create (+)
/// and sign (s) flags, then the source.
QString answer(const QList<EffectiveRight> &rights, const QString &path, const QString &field)
{
    // Returns the first right whose path and field match exactly. An empty source yields bare
    // flags, as in "----" for K`, which has no lines. " ^" marks a right taken from an ancestor
    // journal's line.
    for (const EffectiveRight &r : rights) {
        if (r.journalPath == path && r.field == field) {
            QString flags = QString(r.read ? QStringLiteral("r") : QStringLiteral("-"))
                            + (r.write ? QStringLiteral("w") : QStringLiteral("-"))
                            + (r.create ? QStringLiteral("+") : QStringLiteral("-"))
                            + (r.sign ? QStringLiteral("s") : QStringLiteral("-"));
            if (r.source.isEmpty())
                return flags;
            return flags + QLatin1Char(' ') + r.source.path + QLatin1Char('/') + r.source.field
                   + QLatin1Char('/') + r.source.key
                   + (r.inherited ? QStringLiteral(" ^") : QString());
        }
    }
    return QStringLiteral("missing");
}

// Keeps the order of g.edges, so the tests check the order of the edges as well as the set.
QStringList edgesOf(const TransitionGraph &g)
{
    QStringList out;
    for (const auto &[from, to] : g.edges)
        out << from + QStringLiteral("->") + to;
    return out;
}

} // namespace

class TestEffectiveRights : public QObject
{
    Q_OBJECT
private slots:
    // Sign (s) appears only for users that hold a key, so user 7 and the groups never get it. The
    // + follows the ALL line of the journal being asked about: at A`, G1 has r,w and so gets +,
    // while A`B` gives G1 only r and so no +. User 6's own STATE line beats group 1's line,
    // dropping w but keeping the + from A`'s ALL line.
    void handWorked_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("subject"); ///< "U5", "G1", "ALL"
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString a = QStringLiteral("A`");
        const QString ab = QStringLiteral("A`B`");
        const QString abc = QStringLiteral("A`B`C`");
        struct Case
        {
            const char *subject;
            QString path;
            const char *field;
            const char16_t *expected;
        };
        const Case cases[] = {
            // Иванов, group 1, with a key.
            {"U5", a, "ALL", u"rw+s A`/ALL/G1"},
            {"U5", a, "STATE", u"rw+s A`/STATE/G1"},
            {"U5", a, "COMMENT", u"rw+s A`/ALL/G1"},
            {"U5", ab, "ALL", u"r--s A`B`/ALL/G1"},
            {"U5", ab, "STATE", u"rw-s A`/STATE/G1 ^"}, // the parent's field line wins
            {"U5", ab, "TXT", u"r--s A`B`/TXT/G1"},
            {"U5", ab, "DOCNO", u"r--s A`B`/ALL/G1"},
            {"U5", abc, "ALL", u"r--s A`B`/ALL/G1 ^"},
            {"U5", abc, "STATE", u"rw-s A`/STATE/G1 ^"},
            // Петров, group 1: his own key U6 on STATE.
            {"U6", a, "STATE", u"r-+s A`/STATE/U6"},
            {"U6", a, "COMMENT", u"rw+s A`/ALL/G1"},
            // Сидоров, group 2, without a key: only ALL lines.
            {"U7", a, "STATE", u"r--- A`/ALL/ALL"},
            {"U7", ab, "ALL", u"r--- A`/ALL/ALL ^"}, // A`B`'s own ALL= is empty
            {"U7", abc, "TXT", u"r--- A`/ALL/ALL ^"},
            // The group itself: no key, so no signing.
            {"G1", a, "STATE", u"rw+- A`/STATE/G1"},
            {"G2", ab, "TXT", u"r--- A`/ALL/ALL ^"},
            // Everybody else.
            {"ALL", a, "STATE", u"r--- A`/ALL/ALL"},
            {"ALL", QStringLiteral("K`"), "ALL", u"----"},
        };
        // mariadb rows are added only when a connection string is configured, so without one the
        // test runs on sqlite alone.
        for (const QString &s : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
            if (s == QLatin1String("mariadb") && testsupport::mariadbConnectionString().isEmpty())
                continue;
            for (const Case &c : cases)
                QTest::addRow("%s %s %s %s", qPrintable(s), c.subject, qPrintable(c.path), c.field)
                    << s << QString::fromLatin1(c.subject) << c.path << QString::fromLatin1(c.field)
                    << QString::fromUtf16(c.expected);
        }
    }
    void handWorked()
    {
        QFETCH(QString, server);
        QFETCH(QString, subject);
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        RightsFixture f(server);
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        RightsSubject who;
        // "U" subjects are loaded by uid through userSubject, which supplies the group and key.
        // Any subject other than U or G leaves who default-constructed, and the "ALL" rows rely on
        // that.
        if (subject.startsWith(QLatin1Char('U'))) {
            auto user = userSubject(f.c(), subject.mid(1).toInt());
            QVERIFY(user);
            who = *user;
        } else if (subject.startsWith(QLatin1Char('G'))) {
            who.kind = RightsSubject::Kind::Group;
            who.gid = subject.mid(1).toInt();
        }
        auto rights = EffectiveRights(f.c(), who);
        QVERIFY2(rights, qPrintable(rights ? QString() : rights.error().text()));
        QCOMPARE(answer(*rights, path, field), expected);
    }

    // Limiting the result to A`B` yields A`B` and then its child A`B`C`, never the parent A`.
    // userSubject fails for uid 42 because PERSONS has no such row.
    void pathLimitsAndFields()
    {
        RightsFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        auto rights = EffectiveRights(f.c(), RightsSubject {}, QStringLiteral("A`B`"));
        QVERIFY(rights);
        QStringList seen;
        for (const EffectiveRight &r : *rights) {
            if (!seen.contains(r.journalPath))
                seen << r.journalPath;
        }
        QCOMPARE(seen, (QStringList {QStringLiteral("A`B`"), QStringLiteral("A`B`C`")}));
        // The family's fields: CORETABLE's and AX's but RecID, after the journal line.
        QStringList fields;
        for (const EffectiveRight &r : *rights) {
            if (r.journalPath == QLatin1String("A`B`"))
                fields << r.field;
        }
        QCOMPARE(fields.first(), QStringLiteral("ALL"));
        QVERIFY(fields.contains(QStringLiteral("DOCNO"))
                && fields.contains(QStringLiteral("STATE")));
        QVERIFY(!fields.contains(QStringLiteral("RECID")));
        auto none = userSubject(f.c(), 42);
        QVERIFY(!none);
    }

    // States are listed in order of first appearance, and "*" is added when ALL is used as a
    // source. Each state takes the first rule whose source matches it. In "ALL>D;A>B" the ALL rule
    // matches first, so A->B never appears, and neither does D->D. "W" without parentheses means
    // any value may be written and yields no states.
    void transitionGraph_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("edges");
        QTest::addColumn<bool>("any");
        QTest::addRow("states with a catch-all")
            << QStringLiteral(u"w(Новая>В работе|Отменена;В работе>Закрыта;ALL>Новая)")
            << QStringList {QStringLiteral(u"Новая"),
                            QStringLiteral(u"В работе"),
                            QStringLiteral(u"Отменена"),
                            QStringLiteral(u"Закрыта"),
                            QStringLiteral("*")}
            << QStringList {QStringLiteral(u"Новая->В работе"),
                            QStringLiteral(u"Новая->Отменена"),
                            QStringLiteral(u"В работе->Закрыта"),
                            QStringLiteral(u"Отменена->Новая"),
                            QStringLiteral(u"Закрыта->Новая"),
                            QStringLiteral(u"*->Новая")}
            << false;
        QTest::addRow("ALL first shadows the rest")
            << QStringLiteral("w(ALL>D;A>B)")
            << QStringList {QStringLiteral("D"),
                            QStringLiteral("A"),
                            QStringLiteral("B"),
                            QStringLiteral("*")}
            << QStringList {QStringLiteral("A->D"), QStringLiteral("B->D"), QStringLiteral("*->D")}
            << false;
        QTest::addRow("a dead end")
            << QStringLiteral("w(A>B)") << QStringList {QStringLiteral("A"), QStringLiteral("B")}
            << QStringList {QStringLiteral("A->B")} << false;
        QTest::addRow("no rules") << QStringLiteral("W") << QStringList {} << QStringList {}
                                  << true;
    }
    void transitionGraph()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, states);
        QFETCH(QStringList, edges);
        QFETCH(bool, any);
        const TransitionGraph g = buildTransitionGraph(item);
        QCOMPARE(g.anyValue, any);
        QCOMPARE(g.states, states);
        QCOMPARE(edgesOf(g), edges);
    }

    // Users come before groups in the list. The lowercase "comment" row shows that field names
    // match regardless of case. User 6 may not write STATE because that user's own U6=r line
    // overrides group 1. A`B` TXT grants G1 only r, and no ALL line grants w, so nobody may write
    // it.
    void whoMayWrite_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("writers");
        for (const QString &s : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
            if (s == QLatin1String("mariadb") && testsupport::mariadbConnectionString().isEmpty())
                continue;
            QTest::addRow("%s A` STATE", qPrintable(s))
                << s << QStringLiteral("A`") << QStringLiteral("STATE")
                << QStringList {QStringLiteral(u"U5 Иванов"), QStringLiteral("G1")};
            QTest::addRow("%s A` COMMENT", qPrintable(s))
                << s << QStringLiteral("A`") << QStringLiteral("comment")
                << QStringList {QStringLiteral(u"U5 Иванов"),
                                QStringLiteral(u"U6 Петров"),
                                QStringLiteral("G1")};
            QTest::addRow("%s A`B` TXT", qPrintable(s))
                << s << QStringLiteral("A`B`") << QStringLiteral("TXT") << QStringList {};
        }
    }
    void whoMayWrite()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, field);
        QFETCH(QStringList, writers);
        RightsFixture f(server);
        QVERIFY2(f.ok, qPrintable(f.db.error()));
        auto who = WhoMayWrite(f.c(), path, field);
        QVERIFY(who);
        QStringList got;
        for (const WriterEntry &w : *who)
            got << w.subject.text();
        QCOMPARE(got, writers);
    }

    // Output rows are ';'-separated and end in CRLF. The CLI exits with 0 when rights are listed,
    // with 1 when none exist (K`), and with 2 for an unknown user or when --user and --all are
    // given together.
    void commandLine()
    {
        RightsFixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        const QStringList base {
            QStringLiteral("rights"), QStringLiteral("--db"), f.db.connectionText()};
        auto user = testsupport::runCli(base
                                        + QStringList {QStringLiteral("--user"),
                                                       QStringLiteral("6"),
                                                       QStringLiteral("--path"),
                                                       QStringLiteral("A`")});
        QVERIFY2(user.code == 0, qPrintable(user.errText()));
        // Петров reads STATE by his own key, writes nothing there, creates
        // and signs by the journal line of group 1 and his key.
        QVERIFY2(
            user.outText().contains(QStringLiteral(u"A`;Журнал`;STATE;+;-;+;+;;A`;STATE;U6;\r\n")),
            qPrintable(user.outText()));
        auto nobody = testsupport::runCli(base
                                          + QStringList {QStringLiteral("--all"),
                                                         QStringLiteral("--path"),
                                                         QStringLiteral("K`")});
        QCOMPARE(nobody.code, 1);
        auto missing = testsupport::runCli(
            base + QStringList {QStringLiteral("--user"), QStringLiteral("42")});
        QCOMPARE(missing.code, 2);
        auto both = testsupport::runCli(
            base
            + QStringList {QStringLiteral("--user"), QStringLiteral("5"), QStringLiteral("--all")});
        QCOMPARE(both.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestEffectiveRights)
#include "tst_effectiverights.moc"
