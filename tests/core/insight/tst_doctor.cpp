/*
 * Tests the journal doctor against a database seeded with one defect of each kind it knows.
 * RunDoctor's findings are keyed by check id and compared row by row with hand-written
 * expectations. The three repairable checks then go through planRepair and applyRepair: repair,
 * undo through the log, repair again, a plan that has gone stale, and a check that has no repair.
 * The command-line front end is checked the same way. Defects depends on seedJournals running
 * before build, because build updates the AX and CORETABLE rows that the seed and addRecord
 * create.
 */
#include "core/codec/cp1251.h"
#include "core/dfm/base64stream.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/component.h"
#include "core/insight/doctor.h"
#include "insightfixture.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace insightfixture;
using testschema::run;
using testschema::scalar;
using testsupport::TestDatabase;

namespace {

/// The Base64 text of a form: a TUForm with one TDBEdit bound to `field`;
/// `rootClass` replaces TUForm when given.
QString formText(const QString &field, const QString &rootClass = QStringLiteral("TUForm"))
{
    // Builds the component tree in memory, serialises it with dfm::writeBinary and Base64-encodes
    // the bytes. If serialisation fails it returns an empty string instead of stopping the test.
    dfm::Component root(rootClass, QStringLiteral("Form1"));
    dfm::Component *edit = root.addChild(QStringLiteral("TDBEdit"), QStringLiteral("DBEdit1"));
    edit->setProperty(QStringLiteral("DataField"), dfm::Value::string(field));
    auto bytes = dfm::writeBinary(root);
    return bytes ? QString::fromLatin1(encodeBase64(*bytes)) : QString();
}

/// A journal database with one defect of each kind the doctor knows (see
/// the expected rows in findsEveryDefect).
struct Defects
{
    // ok is true only when the database opened, the seed succeeded and every build step succeeded.
    // Because && short-circuits, build never runs on a database that failed to seed.
    explicit Defects(const QString &server)
        : db(server)
    {
        ok = db.ok() && seedJournals(c()) && build();
    }
    Connection &c() { return db.connection(); }

    // Every stored form goes to journal A` with RTYPE 1. Rows that share a FORMNAME and differ in
    // SEQID are pieces of one form's text, so the Gap form below is stored as pieces 1 and 3.
    bool addForm(int seqId, const QString &name, const QString &blob)
    {
        return run(c(),
                   QStringLiteral("INSERT INTO USERFORMS (FULLPATH, RTYPE, SEQID, FORMNAME, "
                                  "FORMBLOB) VALUES ('A`', 1, ?, ?, ?)"),
                   {seqId, name, blob});
    }

    // Each step plants exactly one defect, and the order matters. UPDATE AX SET DOCNO=7 must
    // follow addRecord so that records 1 and 2 both end up with DOCNO 7. Record 3 goes under Z`,
    // which has no MAGS row. AX row 99 and HISTORY row 77 point at records that do not exist. REF1
    // holds only code 0, while record 2 gets STATE 5.
    bool build()
    {
        // A valid form bound to NUM. It is cut at character 10 so that the two Gap pieces together
        // hold the whole text.
        const QString good = formText(QStringLiteral("NUM"));
        // NUM is recId*10, so family A` reaches NUM 20 with records 1 (A`) and 2 (A`B`). The
        // NEXTNUMS counter of 5 is behind that, which gives the expected nextnum row A`, NUM, 5,
        // 20.
        return addRecord(c(), 1, QStringLiteral("A`"), QStringLiteral(u"первая"))
               && addRecord(c(), 2, QStringLiteral("A`B`"), QStringLiteral(u"вторая"))
               && addRecord(c(), 3, QStringLiteral("Z`"), QStringLiteral(u"сирота"))
               // numbering: NUM's counter behind 20; DOCNO 7 twice
               && run(c(),
                      QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES "
                                     "('A`', 'NUM', 5), ('A`', 'DOCNO', 500)"))
               && run(c(), QStringLiteral("UPDATE AX SET DOCNO=7"))
               // records
               && run(c(), QStringLiteral("INSERT INTO AX (RecID, DOCNO, TXT) VALUES (99, 1, 'x')"))
               && run(c(),
                      QStringLiteral("INSERT INTO HISTORY (IDX, RECID, KIND, UID) VALUES (1, 77, "
                                     "0, 5)"))
               // references
               && run(c(), QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR (50))"))
               && run(c(), QStringLiteral("INSERT INTO REF1 VALUES (0, 'zero')"))
               && run(c(), QStringLiteral("UPDATE CORETABLE SET STATE=5 WHERE RECID=2"))
               && run(c(),
                      QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES "
                                     "('A`', 'STATE', ?), ('A`', 'COMMENT', ?), ('Q`', 'NUM', "
                                     "NULL), ('A`', 'NOSUCH', NULL)"),
                      {QStringLiteral(u"REF1 (Состояния)"), QStringLiteral(u"NOREF (Пропавший)")})
               // equipment
               && run(c(),
                      QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION) VALUES "
                                     "('TP1`', 'TP1'), ('TP2`S1`', 'S1')"))
               && run(c(), QStringLiteral("UPDATE CORETABLE SET OBJECT='TP9`' WHERE RECID=1"))
               && run(c(), QStringLiteral("UPDATE CORETABLE SET OBJECT='TP1`' WHERE RECID=2"))
               // rights
               && run(c(),
                      QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, PERMISSIONS) "
                                     "VALUES ('A`B`', 'ALL', ?), ('A`B`C`', 'ALL', ?)"),
                      {QStringLiteral("ALL=r\r\nbroken\r\n"), QStringLiteral("G9=r,w\r\n")})
               // stored forms: pieces 1 and 3; not Base64; a foreign class; a lost field
               && addForm(1, QStringLiteral("Gap"), good.left(10))
               && addForm(3, QStringLiteral("Gap"), good.mid(10))
               && addForm(1, QStringLiteral("Bad"), QStringLiteral("!!not base64!!"))
               && addForm(1,
                          QStringLiteral("Alien"),
                          formText(QStringLiteral("NUM"), QStringLiteral("TMystery")))
               && addForm(1, QStringLiteral("Lost"), formText(QStringLiteral("GHOST")))
               // users
               && run(c(),
                      QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PUBLICKEY) VALUES (8, "
                                     "1, ?, '@@@')"),
                      {QStringLiteral(u"Кривой")});
    }

    // ok stays false until the constructor body has finished every seeding step.
    TestDatabase db;
    bool ok = false;
};

// Use this only in tests whose _data adds a "server" column. It stops the test with the database's
// own error text when the fixture could not be built.
#define DEFECTS(f)                                                                                 \
    QFETCH(QString, server);                                                                       \
    Defects f(server);                                                                             \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// QMap::insert replaces an existing key, so one id keeps only the rows of the last finding with
// that id.
QMap<QString, QList<QStringList>> byCheck(const QList<DoctorFinding> &findings)
{
    QMap<QString, QList<QStringList>> out;
    for (const DoctorFinding &f : findings)
        out.insert(f.check.id, f.rows);
    return out;
}

// Passes RunDoctor's error through unchanged. repairsAreUndoneAndRedone uses it to ask whether a
// check still fires.
Result<QMap<QString, QList<QStringList>>> doctor(Connection &c)
{
    auto found = RunDoctor(c);
    if (!found)
        return found.error();
    return byCheck(*found);
}

} // namespace

class TestDoctor : public QObject
{
    Q_OBJECT
private slots:
    void findsEveryDefect_data() { testsupport::addServerRows(); }
    // expected lists every check except forms-undecodable, whose row is checked only for its first
    // three columns. With the +1 size check below, this means no unexpected check fires.
    // conforms-reference names only the COMMENT line, because REF1 exists while NOREF does not.
    void findsEveryDefect()
    {
        DEFECTS(f);
        auto found = RunDoctor(f.c());
        QVERIFY2(found, qPrintable(found ? QString() : found.error().text()));
        const QMap<QString, QList<QStringList>> expected {
            {QStringLiteral("nextnum"),
             {{QStringLiteral("A`"),
               QStringLiteral("NUM"),
               QStringLiteral("5"),
               QStringLiteral("20")}}},
            {QStringLiteral("duplicate-numbers"),
             {{QStringLiteral("A`"),
               QStringLiteral("DOCNO"),
               QStringLiteral("7"),
               QStringLiteral("2")}}},
            {QStringLiteral("orphan-records"), {{QStringLiteral("3"), QStringLiteral("Z`")}}},
            {QStringLiteral("orphan-extension"), {{QStringLiteral("AX"), QStringLiteral("99")}}},
            {QStringLiteral("orphan-history"),
             {{QStringLiteral("1"), QStringLiteral("77"), QStringLiteral("0")}}},
            {QStringLiteral("unknown-codes"),
             {{QStringLiteral("A`"),
               QStringLiteral("STATE"),
               QStringLiteral("REF1"),
               QStringLiteral("2"),
               QStringLiteral("5")}}},
            {QStringLiteral("conforms-reference"),
             {{QStringLiteral("A`"),
               QStringLiteral("COMMENT"),
               QStringLiteral(u"NOREF (Пропавший)")}}},
            {QStringLiteral("conforms-journal"), {{QStringLiteral("Q`"), QStringLiteral("NUM")}}},
            {QStringLiteral("conforms-field"), {{QStringLiteral("A`"), QStringLiteral("NOSUCH")}}},
            {QStringLiteral("unknown-object"),
             {{QStringLiteral("1"), QStringLiteral("A`"), QStringLiteral("TP9`")}}},
            {QStringLiteral("equipment-parent"),
             {{QStringLiteral("TP2`S1`"), QStringLiteral("TP2`")}}},
            {QStringLiteral("rights-syntax"),
             {{QStringLiteral("A`B`"),
               QStringLiteral("ALL"),
               QStringLiteral(u"строка без \"=\": broken")}}},
            {QStringLiteral("rights-empty-group"),
             {{QStringLiteral("A`B`C`"), QStringLiteral("ALL"), QStringLiteral("G9")}}},
            {QStringLiteral("forms-seqid"),
             {{QStringLiteral("A`"),
               QStringLiteral("1"),
               QStringLiteral("Gap"),
               QStringLiteral("1,3")}}},
            {QStringLiteral("forms-class"),
             {{QStringLiteral("A`"),
               QStringLiteral("1"),
               QStringLiteral("Alien"),
               QStringLiteral("Form1"),
               QStringLiteral("TMystery")}}},
            {QStringLiteral("forms-field"),
             {{QStringLiteral("A`"),
               QStringLiteral("1"),
               QStringLiteral("Lost"),
               QStringLiteral("DBEdit1"),
               QStringLiteral("GHOST")}}},
            {QStringLiteral("persons-key"), {{QStringLiteral("8"), QStringLiteral(u"Кривой")}}},
        };
        // On a mismatch the message shows the first row actually found, or "not found", next to
        // the check id.
        const QMap<QString, QList<QStringList>> got = byCheck(*found);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(got.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ")
                                + (got.contains(it.key())
                                       ? got.value(it.key()).value(0).join(QLatin1Char('|'))
                                       : QStringLiteral("not found"))));
        // The undecodable form: its row names it and what is wrong.
        const QList<QStringList> bad = got.value(QStringLiteral("forms-undecodable"));
        QCOMPARE(bad.size(), 1);
        QCOMPARE(bad.first().mid(0, 3),
                 (QStringList {QStringLiteral("A`"), QStringLiteral("1"), QStringLiteral("Bad")}));
        // 17 expected checks plus forms-undecodable gives 18 findings. The commandLine test reads
        // the same count from the CLI output.
        QCOMPARE(got.size(), expected.size() + 1);
        // Safe repairs come first, every finding has its explanation.
        QStringList order;
        for (const DoctorFinding &d : *found) {
            order << d.check.id;
            QVERIFY(!d.check.explanation.isEmpty());
            // d.rows.first() assumes that every finding carries at least one row.
            QCOMPARE(d.columns.size(), d.rows.first().size());
        }
        // These are the three checks that have repairs, which are exercised in
        // repairsAreUndoneAndRedone.
        QCOMPARE(order.mid(0, 3),
                 (QStringList {QStringLiteral("nextnum"),
                               QStringLiteral("conforms-reference"),
                               QStringLiteral("forms-seqid")}));
    }

    // Each row gives a scalar query and its text before and after the repair. nextnum goes from 5
    // to 21, one past the family's largest NUM of 20. conforms-reference clears the NOREF line,
    // leaving 1 of the 2 REFNAMEs. forms-seqid renumbers Gap's pieces 1,3 to 1,2, so the maximum
    // SEQID falls from 3 to 2.
    void repairsAreUndoneAndRedone_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("probe"); ///< a query whose answer the repair changes
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        for (const QString &s : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
            if (s == QLatin1String("mariadb") && testsupport::mariadbConnectionString().isEmpty())
                continue;
            QTest::addRow("%s nextnum", qPrintable(s))
                << s << QStringLiteral("nextnum")
                << QStringLiteral("select NEXTNUM from NEXTNUMS where FIELDNAME='NUM'")
                << QStringLiteral("5") << QStringLiteral("21");
            QTest::addRow("%s conforms-reference", qPrintable(s))
                << s << QStringLiteral("conforms-reference")
                << QStringLiteral("select count(*) from CONFORMS where REFNAME is not null")
                << QStringLiteral("2") << QStringLiteral("1");
            QTest::addRow("%s forms-seqid", qPrintable(s))
                << s << QStringLiteral("forms-seqid")
                << QStringLiteral("select max(SEQID) from USERFORMS where FORMNAME='Gap'")
                << QStringLiteral("3") << QStringLiteral("2");
        }
    }
    // The same plan is applied, undone (third argument true) and applied again, and each time the
    // probe and a fresh doctor run must agree. The shared log must then hold two repair entries,
    // one undo entry and the text of the plan's change.
    void repairsAreUndoneAndRedone()
    {
        DEFECTS(f);
        QFETCH(QString, check);
        QFETCH(QString, probe);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("doctor.log"));
        const auto state = [&] { return scalar(f.c(), probe).toString(); };
        const auto has = [&] {
            auto d = doctor(f.c());
            return d && d->contains(check);
        };
        // Each of these checks has exactly one defect in the fixture, so its plan describes a
        // single change.
        auto plan = planRepair(f.c(), check);
        QVERIFY(plan);
        QCOMPARE(plan->changes.size(), 1);
        QCOMPARE(state(), before);

        QVERIFY(applyRepair(f.c(), *plan, false, log));
        QCOMPARE(state(), after);
        QVERIFY(!has());
        QVERIFY(applyRepair(f.c(), *plan, true, log));
        QCOMPARE(state(), before);
        QVERIFY(has());
        QVERIFY(applyRepair(f.c(), *plan, false, log));
        QCOMPARE(state(), after);
        QVERIFY(!has());
        // Nothing is left to plan once repaired.
        auto again = planRepair(f.c(), check);
        QVERIFY(again && again->isEmpty());

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = cp1251::decode(file.readAll());
        QCOMPARE(text.count(QStringLiteral(u" исправлено")), 2);
        QCOMPARE(text.count(QStringLiteral(u" отменено")), 1);
        QVERIFY(text.contains(plan->changes.first()));
    }

    void staleRepairChangesNothing_data() { testsupport::addServerRows(); }
    // Before the concurrent insert the plan holds two apply steps. Afterwards Gap has SEQIDs 1, 2
    // and 3, and applyRepair fails. The count and the maximum both stay 3, which shows that no
    // step of the plan was carried out. An empty log path is passed.
    void staleRepairChangesNothing()
    {
        DEFECTS(f);
        auto plan = planRepair(f.c(), QStringLiteral("forms-seqid"));
        QVERIFY(plan && plan->apply.size() == 2);
        // Someone adds the missing piece meanwhile: renumbering would now make
        // two pieces 2, so the repair refuses and changes nothing.
        QVERIFY(f.addForm(2, QStringLiteral("Gap"), QStringLiteral("AAAA")));
        const Status st = applyRepair(f.c(), *plan, false, QString());
        QVERIFY(!st);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("select count(*) from USERFORMS where FORMNAME='Gap'"))
                .toInt(),
            3);
        QCOMPARE(
            scalar(f.c(), QStringLiteral("select max(SEQID) from USERFORMS where FORMNAME='Gap'"))
                .toInt(),
            3);
    }

    // Uses a freshly seeded database only. orphan-history is refused as a Refusal even though
    // nothing is wrong, so the refusal depends on the check itself. RunDoctor finding nothing
    // proves that the seed has no defects, so every finding elsewhere comes from Defects::build.
    void refusesCheckWithoutRepair()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY(db.ok() && seedJournals(db.connection()));
        auto plan = planRepair(db.connection(), QStringLiteral("orphan-history"));
        QVERIFY(!plan);
        QCOMPARE(plan.error().kind, Error::Kind::Refusal);
        auto clean = RunDoctor(db.connection());
        QVERIFY(clean);
        QVERIFY(clean->isEmpty());
    }

    void commandLine_data() { testsupport::addServerRows(); }
    // The CLI exits with 1 while findings remain and with 2 when a requested check has no repair.
    // --fix takes a comma-separated list of check ids. Fixing nextnum and forms-seqid takes the
    // count from 18 to 16.
    void commandLine()
    {
        DEFECTS(f);
        // The repair log goes beside the settings: a folder of the test's own.
        QTemporaryDir home;
        // XDG_CONFIG_HOME points at a temporary folder so that jadmin-doctor.log is written there.
        // The scope guard sets the old value back even when a QVERIFY returns early.
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", oldHome); });
        const QStringList base {
            QStringLiteral("doctor"), QStringLiteral("--db"), f.db.connectionText()};
        auto found = testsupport::runCli(base);
        QVERIFY2(found.code == 1, qPrintable(found.errText()));
        QVERIFY(found.outText().contains(QStringLiteral("[nextnum]")));
        QVERIFY(found.outText().contains(QStringLiteral("18 finding(s)")));

        auto fixed = testsupport::runCli(
            base + QStringList {QStringLiteral("--fix"), QStringLiteral("nextnum,forms-seqid")});
        QVERIFY2(fixed.code == 1, qPrintable(fixed.errText()));
        QVERIFY(fixed.outText().contains(QStringLiteral("fix nextnum: 1 change(s)")));
        QVERIFY(fixed.outText().contains(QStringLiteral("16 finding(s)")));
        QCOMPARE(scalar(f.c(), QStringLiteral("select NEXTNUM from NEXTNUMS where FIELDNAME='NUM'"))
                     .toInt(),
                 21);
        // The log's exact subfolder under the config home is not fixed here, so the search covers
        // all subdirectories.
        QDirIterator logs(home.path(),
                          {QStringLiteral("jadmin-doctor.log")},
                          QDir::Files,
                          QDirIterator::Subdirectories);
        QVERIFY(logs.hasNext());

        auto refused = testsupport::runCli(
            base + QStringList {QStringLiteral("--fix"), QStringLiteral("orphan-history")});
        QCOMPARE(refused.code, 2);
        QVERIFY(refused.errText().contains(QStringLiteral("no safe repair")));
    }
};

QTEST_GUILESS_MAIN(TestDoctor)
#include "tst_doctor.moc"
