/*
 * Tests StructureOps, the journal structure operations, on SQLite and, when a connection string is
 * set, on MariaDB. Each test builds a Fixture: a fresh database with the ten journal tables and a
 * StructureOps wired to RecordingHooks. The hooks log every notification and can run a probe, so
 * tests check both which hooks fire, in what order, and the table state at that moment. Paths in
 * the tests end each segment with a backtick. Several tests place siblings such as "A`", "AB`" and
 * "A_`" side by side to show that prefix matching treats '_' and '%' literally and stops at the
 * separator.
 */
#include "core/journal/structureops.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

#include <functional>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

/// Records every hook call; `probe` runs at each call so a test can look at
/// the database at exactly that point of a sequence.
class RecordingHooks : public StructureHooks
{
public:
    // Hook calls in the order they arrived, each as the hook name plus its arguments. Tests clear
    // it before the step they want to check.
    QStringList calls;
    // Optional callback run after each call is recorded. A test sets it to count rows at the very
    // moment a hook fires.
    std::function<void(const QString &)> probe;

    void refreshConforms() override { note(QStringLiteral("refreshConforms")); }
    void closeReferenceQuery() override { note(QStringLiteral("closeReferenceQuery")); }
    void referenceAdded(const QString &t) override { note(QStringLiteral("referenceAdded ") + t); }
    void referenceRemoved(const QString &t) override
    {
        note(QStringLiteral("referenceRemoved ") + t);
    }
    void refreshRefs() override { note(QStringLiteral("refreshRefs")); }
    void equipmentAdded(const EquipmentRow &r) override
    {
        note(QStringLiteral("equipmentAdded ") + r.FullPath);
    }
    void equipmentUpdated(const QString &oldPath, const EquipmentRow &r) override
    {
        note(QStringLiteral("equipmentUpdated ") + oldPath + QStringLiteral(" -> ") + r.FullPath
             + QLatin1Char('|') + r.Usergroups);
    }
    void equipmentRemoved(const QString &path) override
    {
        note(QStringLiteral("equipmentRemoved ") + path);
    }

private:
    // Records first, then probes, so a probe sees its own call already in the list.
    void note(const QString &call)
    {
        calls << call;
        if (probe)
            probe(call);
    }
};

/// A fresh journal database with the ten tables, operations and hooks.
struct Fixture
{
    // Members are initialised in declaration order, db then hooks then ops. ops needs a live
    // connection and the hooks address, so reordering the fields below would hand StructureOps an
    // unconstructed database.
    explicit Fixture(const QString &server)
        : db(server)
        , ops(db.connection(), &hooks)
    {
        // ok stays false if either the connection or table creation failed. FIXTURE stops the test
        // on it with the database error.
        ok = db.ok() && createJournalTables(db.connection());
    }
    Connection &c() { return db.connection(); }

    TestDatabase db;
    RecordingHooks hooks;
    StructureOps ops;
    bool ok = false;
};

// Expects a QString column named "server" in the test's data table. QVERIFY2 returns from the test
// function, so nothing after it runs on a broken fixture.
#define FIXTURE(f)                                                                                 \
    QFETCH(QString, server);                                                                       \
    Fixture f(server);                                                                             \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// The server list for data functions that add their own columns. SQLite is always present, and
// MariaDB is added only when its connection string is non-empty.
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!testsupport::mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    return s;
}

/// The rows of a query as "value|value|...", sorted (the servers collate
/// paths differently), null shown as "<null>".
QStringList column(Connection &c, const QString &sql, const QVariantList &params = {})
{
    QStringList out;
    // On a query error the failure is logged through qFail and an empty list is returned. The
    // caller's comparison then fails as well.
    auto rows = c.select(sql, params);
    if (!rows) {
        QTest::qFail(qPrintable(rows.error().text()), __FILE__, __LINE__);
        return out;
    }
    for (const QVariantList &r : std::as_const(rows->rows)) {
        QStringList values;
        for (const QVariant &v : r)
            values << (v.isNull() ? QStringLiteral("<null>") : v.toString().trimmed());
        out << values.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

// Gives each path one row in MAGS, CORETABLE, HISTORY and CONFORMS. RECID counts from 1 in list
// order, and HISTORY uses it for both IDX and RECID. For example, {"A`","B`"} gives A` RECID 1 and
// B` RECID 2. The first failed insert stops the loop and returns false.
bool addJournalRows(Connection &c, const QStringList &paths)
{
    int recid = 1;
    for (const QString &p : paths) {
        if (!run(
                c, QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION) VALUES (?, ?)"), {p, p})
            || !run(c,
                    QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH) VALUES (?, ?)"),
                    {recid, p})
            || !run(c,
                    QStringLiteral("INSERT INTO HISTORY (IDX, RECID, KIND) VALUES (?, ?, 0)"),
                    {recid, recid})
            || !run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME) VALUES (?, 'F')"),
                    {p}))
            return false;
        ++recid;
    }
    return true;
}

// Takes the list by value and returns a sorted copy, so expected lists match the sorted output of
// column().
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestStructureOps : public QObject
{
    Q_OBJECT
private slots:
    // Rows give the values put into HISTORY.IDX and the first number MaxID must return. Null, zero
    // and negative values leave the start at 1. {3, -1, 41, 5} gives 41 + 1 = 42.
    void maxId_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("expected");
        for (const QString &s : servers()) {
            QTest::addRow("%s: empty", qPrintable(s)) << s << QVariantList {} << 1;
            QTest::addRow("%s: only nulls", qPrintable(s)) << s << QVariantList {QVariant()} << 1;
            QTest::addRow("%s: zero and negative", qPrintable(s)) << s << QVariantList {0, -7} << 1;
            QTest::addRow("%s: positive", qPrintable(s)) << s << QVariantList {3, -1, 41, 5} << 42;
        }
    }
    void maxId()
    {
        QFETCH(QVariantList, values);
        QFETCH(int, expected);
        FIXTURE(f);
        for (const QVariant &v : std::as_const(values))
            QVERIFY(run(f.c(), QStringLiteral("INSERT INTO HISTORY (IDX) VALUES (?)"), {v}));
        // Table and column names are passed in mixed case. The uppercase call below shares the
        // same count, so lookups ignore letter case.
        auto first = f.ops.MaxID(QStringLiteral("History"), QStringLiteral("idx"));
        QVERIFY2(first.ok(), qPrintable(first.error().text()));
        QCOMPARE(*first, qint64(expected));
        // A second writer asking before the first inserted gets the next number,
        // also through another StructureOps on the same database.
        StructureOps other(f.c());
        // A fresh StructureOps on the same connection continues from the number already handed
        // out. With {3, -1, 41, 5} the first call gives 42 and this one 43.
        QCOMPARE(*other.MaxID(QStringLiteral("HISTORY"), QStringLiteral("IDX")),
                 qint64(expected + 1));
        // The table moving ahead wins over the remembered number.
        QVERIFY(
            run(f.c(), QStringLiteral("INSERT INTO HISTORY (IDX) VALUES (?)"), {expected + 10}));
        // After inserting expected + 10 (52 in the positive row), the table's own maximum is above
        // the remembered 43, so the result is 53.
        QCOMPARE(*f.ops.MaxID(QStringLiteral("History"), QStringLiteral("idx")),
                 qint64(expected + 11));
        // Another column keeps its own count.
        QCOMPARE(*f.ops.MaxID(QStringLiteral("Coretable"), QStringLiteral("RecID")), qint64(1));
        // A column name carrying SQL and an empty table name must both come back as errors, not as
        // numbers.
        QVERIFY(!f.ops.MaxID(QStringLiteral("History"), QStringLiteral("idx) FROM MAGS; --")).ok());
        QVERIFY(!f.ops.MaxID(QStringLiteral(""), QStringLiteral("idx")).ok());
    }

    void insertMags_data() { testsupport::addServerRows(); }
    // The name mixes quotes, a backslash, '%', '_' and ';'. It must be stored unchanged, which
    // shows it is passed as data.
    void insertMags()
    {
        FIXTURE(f);
        const QString name = QStringLiteral(u"Жур'нал \"\\%_;");
        QVERIFY(f.ops.InsertMags(name, QStringLiteral("O'K`"), 0, name + QStringLiteral("`")).ok());
        // The call with 0 triggers exactly one refreshConforms. The call with 1 below triggers
        // none, so the count stays 1.
        QCOMPARE(f.hooks.calls, QStringList {QStringLiteral("refreshConforms")});
        QVERIFY(f.ops.InsertMags(QStringLiteral(u"Смена"), QStringLiteral("O'K`S_1`"), 1, QString())
                    .ok());
        QCOMPARE(f.hooks.calls.size(), 1);

        auto mags = f.c().select(
            QStringLiteral("SELECT FULLPATH, DESCRIPTION, FULLDESCRIPTION, EXTTABLE, SIGN "
                           "FROM MAGS ORDER BY FULLPATH"));
        QVERIFY(mags.ok());
        QCOMPARE(mags->count(), 2);
        // Ordering by FULLPATH puts "O'K`" before "O'K`S_1`" because it is a prefix, so row 0 is
        // the first journal.
        QCOMPARE(mags->text(0, QStringLiteral("FULLPATH")), QStringLiteral("O'K`"));
        QCOMPARE(mags->text(0, QStringLiteral("DESCRIPTION")), name);
        QCOMPARE(mags->text(0, QStringLiteral("FULLDESCRIPTION")), name + QStringLiteral("`"));
        QVERIFY(mags->value(0, QStringLiteral("EXTTABLE")).isNull());
        QVERIFY(mags->value(0, QStringLiteral("SIGN")).isNull());
        QVERIFY(mags->value(1, QStringLiteral("FULLDESCRIPTION")).isNull()); // empty stored as null

        // Only the top-level journal gets its OBJECT row.
        auto conf = f.c().select(QStringLiteral(
            "SELECT FULLPATH, FIELDNAME, RUSNAME, REFNAME, PERMISSIONS FROM CONFORMS"));
        QVERIFY(conf.ok());
        QCOMPARE(conf->count(), 1);
        QCOMPARE(conf->text(0, QStringLiteral("FULLPATH")), QStringLiteral("O'K`"));
        QCOMPARE(conf->text(0, QStringLiteral("FIELDNAME")), QStringLiteral("OBJECT"));
        QCOMPARE(conf->text(0, QStringLiteral("RUSNAME")), QStringLiteral(u"Объект"));
        QCOMPARE(conf->text(0, QStringLiteral("REFNAME")),
                 QStringLiteral(u"Equipment (Оборудование)"));
        QVERIFY(conf->value(0, QStringLiteral("PERMISSIONS")).isNull());
    }

    // Each row breaks one input rule and names a fragment the error text must contain, such as the
    // limit (20, 100, 150) or the 1251 code page.
    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fullDescription");
        QTest::addColumn<QString>("fragment");
        // 49 + 1 + 50 + 1 = 101 characters, one over the path limit, built from valid segments so
        // that only the length is wrong.
        const QString longPath = QString(49, QLatin1Char('A')) + QStringLiteral("`")
                                 + QString(50, QLatin1Char('B')) + QStringLiteral("`");
        for (const QString &s : servers()) {
            QTest::addRow("%s: name of 21", qPrintable(s))
                << s << QString(21, QChar(0x0416)) << "A`"
                << "x`" << QStringLiteral("20");
            QTest::addRow("%s: path of 101", qPrintable(s))
                << s << "n" << longPath << "x`" << QStringLiteral("100");
            QTest::addRow("%s: description of 151", qPrintable(s))
                << s << "n"
                << "A`" << QString(151, QLatin1Char('d')) << QStringLiteral("150");
            QTest::addRow("%s: invalid segment", qPrintable(s))
                << s << "n"
                << "A`B C`"
                << "x`" << QStringLiteral(u"Неверный путь");
            QTest::addRow("%s: no separator", qPrintable(s))
                << s << "n"
                << "A"
                << "x`" << QStringLiteral(u"Неверный путь");
            // A character with no cp1251 form must be refused with an error naming 1251.
            QTest::addRow("%s: outside cp1251", qPrintable(s))
                << s << QStringLiteral(u"Ж中") << "A`"
                << "x`" << QStringLiteral("1251");
        }
    }
    void refusedBeforeWriting()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, fullDescription);
        QFETCH(QString, fragment);
        FIXTURE(f);
        // Every case must fail before any write, so both MAGS and CONFORMS stay empty. A partial
        // insert would show up in the counts.
        const Status st = f.ops.InsertMags(name, path, 0, fullDescription);
        QVERIFY(!st.ok());
        QVERIFY2(st.error().text().contains(fragment), qPrintable(st.error().text()));
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 0);
        QCOMPARE(count(f.c(), QStringLiteral("CONFORMS")), 0);
    }

    void updateMags_data() { testsupport::addServerRows(); }
    void updateMags()
    {
        FIXTURE(f);
        QVERIFY(f.ops.InsertMags(QStringLiteral("a"), QStringLiteral("A`"), 1, QStringLiteral("a`"))
                    .ok());
        QVERIFY(
            f.ops.InsertMags(QStringLiteral("b"), QStringLiteral("AB`"), 1, QStringLiteral("b`"))
                .ok());
        // Only the row with the exact path changes. "AB`" keeps its description and a null
        // EXTTABLE.
        QVERIFY(f.ops
                    .UpdateMags(QStringLiteral("A`"),
                                QStringLiteral(u"Новое 'имя'"),
                                QStringLiteral("EXT1"))
                    .ok());
        QCOMPARE(column(f.c(), QStringLiteral("SELECT FULLPATH, DESCRIPTION, EXTTABLE FROM MAGS")),
                 sorted((QStringList {QStringLiteral(u"A`|Новое 'имя'|EXT1"),
                                      QStringLiteral("AB`|b|<null>")})));
        // An empty extension name is stored as NULL, not as an empty string.
        QVERIFY(f.ops.UpdateMags(QStringLiteral("A`"), QStringLiteral("a"), QString()).ok());
        QCOMPARE(column(f.c(), QStringLiteral("SELECT EXTTABLE FROM MAGS WHERE FULLPATH='A`'")),
                 QStringList {QStringLiteral("<null>")});
        // "TOOLONGNA" has nine characters, one over the eight allowed for extension names. "E;X"
        // holds a character that is not allowed. Both calls must fail.
        QVERIFY(
            !f.ops
                 .UpdateMags(QStringLiteral("A`"), QStringLiteral("a"), QStringLiteral("TOOLONGNA"))
                 .ok());
        QVERIFY(!f.ops.UpdateMags(QStringLiteral("A`"), QStringLiteral("a"), QStringLiteral("E;X"))
                     .ok());
        // The table ends as the successful call above left it.
        QCOMPARE(column(f.c(), QStringLiteral("SELECT FULLPATH, DESCRIPTION FROM MAGS")),
                 sorted((QStringList {QStringLiteral("A`|a"), QStringLiteral("AB`|b")})));
    }

    void cascadingDelete_data() { testsupport::addServerRows(); }
    void cascadingDelete()
    {
        FIXTURE(f);
        Connection &c = f.c();
        // The RECIDs are A`=1, A`B`=2, A`B`C`=3, AB`=4 and A_`=5. These numbers are what the
        // HISTORY check below reads.
        QVERIFY(addJournalRows(c,
                               {QStringLiteral("A`"),
                                QStringLiteral("A`B`"),
                                QStringLiteral("A`B`C`"),
                                QStringLiteral("AB`"),
                                QStringLiteral("A_`")}));
        QVERIFY(run(c, QStringLiteral("UPDATE MAGS SET EXTTABLE='EXTA' WHERE FULLPATH='A`'")));
        QVERIFY(f.ops.CreateUT(QStringLiteral("EXTA")).ok());

        // When ConformsTable is refreshed, records are gone but journals not yet.
        int magsAtRefresh = -1;
        int coreAtRefresh = -1;
        // Captures the MAGS and CORETABLE counts when refreshConforms fires. This shows the order
        // inside CascadingDelete: records go first, then the conforms refresh, then the journal
        // row.
        f.hooks.probe = [&](const QString &call) {
            if (call == QLatin1String("refreshConforms")) {
                magsAtRefresh = count(c, QStringLiteral("MAGS"));
                coreAtRefresh = count(c, QStringLiteral("CORETABLE"));
            }
        };
        // "A_`" must not act as a pattern. Only its own rows go, and "A`" and "AB`" stay.
        QVERIFY(f.ops.CascadingDelete(QStringLiteral("A_`"), QString()).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM MAGS")),
                 sorted((QStringList {QStringLiteral("A`"),
                                      QStringLiteral("A`B`"),
                                      QStringLiteral("A`B`C`"),
                                      QStringLiteral("AB`")})));
        // At refresh time all five MAGS rows were still present, while CORETABLE had already lost
        // A_` (5 → 4).
        QCOMPARE(magsAtRefresh, 5);
        QCOMPARE(coreAtRefresh, 4);

        // Deleting "A`" removes it and its subtree A`B` and A`B`C` (RECIDs 1-3), and drops the
        // extension table it names. AB` does not start with "A`", so it survives.
        QVERIFY(f.ops.CascadingDelete(QStringLiteral("A`"), QStringLiteral("EXTA")).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM MAGS")),
                 QStringList {QStringLiteral("AB`")});
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM CORETABLE")),
                 QStringList {QStringLiteral("AB`")});
        // Only RECID 4 (AB`) is left in HISTORY.
        QCOMPARE(column(c, QStringLiteral("SELECT RECID FROM HISTORY")),
                 QStringList {QStringLiteral("4")});
        // Only the journal's own CONFORMS rows go.
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM CONFORMS")),
                 sorted((QStringList {
                     QStringLiteral("A`B`"), QStringLiteral("A`B`C`"), QStringLiteral("AB`")})));
        // The extension table named in the call is dropped because no journal binds it any more.
        QVERIFY(!*c.tableExists(QStringLiteral("EXTA")));
    }

    void cascadingDeleteRefusals_data() { testsupport::addServerRows(); }
    void cascadingDeleteRefusals()
    {
        FIXTURE(f);
        QVERIFY(addJournalRows(f.c(), {QStringLiteral("A`"), QStringLiteral("B`")}));
        // An empty path, a path without the separator, and a table name carrying SQL must each be
        // refused. All three checks run before any record is touched.
        QVERIFY(!f.ops.CascadingDelete(QString(), QString()).ok());
        QVERIFY(!f.ops.CascadingDelete(QStringLiteral("A"), QString()).ok());
        QVERIFY(!f.ops.CascadingDelete(QStringLiteral("A`"), QStringLiteral("X; DROP TABLE MAGS"))
                     .ok());
        QCOMPARE(count(f.c(), QStringLiteral("MAGS")), 2);
        QCOMPARE(count(f.c(), QStringLiteral("CORETABLE")), 2);
        // Refused calls fire no hooks at all.
        QVERIFY(f.hooks.calls.isEmpty());
    }

    void sharedExtensionTable_data() { testsupport::addServerRows(); }
    void sharedExtensionTable()
    {
        FIXTURE(f);
        QVERIFY(addJournalRows(f.c(), {QStringLiteral("X`"), QStringLiteral("Y`")}));
        QVERIFY(run(f.c(), QStringLiteral("UPDATE MAGS SET EXTTABLE='SHR'")));
        QVERIFY(f.ops.CreateUT(QStringLiteral("SHR")).ok());
        // RECID 2 belongs to Y`. Its extension row must survive the deletion of X`.
        QVERIFY(run(f.c(), QStringLiteral("INSERT INTO SHR (RecID) VALUES (2)")));
        // X` and Y` both name SHR. Deleting X` must keep the table because Y` still binds it.
        QVERIFY(f.ops.CascadingDelete(QStringLiteral("X`"), QStringLiteral("SHR")).ok());
        QVERIFY(*f.c().tableExists(QStringLiteral("SHR")));
        QCOMPARE(count(f.c(), QStringLiteral("SHR")), 1);
        // The lowercase "shr" still matches the stored name. With no journal left, the table is
        // dropped.
        QVERIFY(f.ops.CascadingDelete(QStringLiteral("Y`"), QStringLiteral("shr")).ok());
        QVERIFY(!*f.c().tableExists(QStringLiteral("SHR")));
    }

    void journalSign_data() { testsupport::addServerRows(); }
    void journalSign()
    {
        FIXTURE(f);
        QVERIFY(f.ops.InsertMags(QStringLiteral("a"), QStringLiteral("A`"), 0, QStringLiteral("a`"))
                    .ok());
        // Ten bytes that include a zero byte, a quote, a backslash and high bytes. The comparison
        // shows the value round-trips byte for byte through the blob column.
        QByteArray bytes("BM\0\x27\xff\x80\\'x", 10);
        QVERIFY(f.ops.setJournalSign(QStringLiteral("A`"), bytes).ok());
        QCOMPARE(*f.ops.JournalSign(QStringLiteral("A`")), bytes);
        // Setting an empty array stores NULL, and reading it back gives an empty array.
        QVERIFY(f.ops.setJournalSign(QStringLiteral("A`"), QByteArray()).ok());
        QVERIFY(f.ops.JournalSign(QStringLiteral("A`"))->isEmpty());
        QVERIFY(
            scalar(f.c(), QStringLiteral("SELECT COUNT(*) FROM MAGS WHERE SIGN IS NULL")).toInt()
            == 1);
    }

    void extensionTables_data() { testsupport::addServerRows(); }
    void extensionTables()
    {
        FIXTURE(f);
        // A missing table, an empty name and a name carrying SQL all report false rather than an
        // error.
        QVERIFY(!f.ops.UTExist(QStringLiteral("EXT1")));
        QVERIFY(!f.ops.UTExist(QString()));
        QVERIFY(!f.ops.UTExist(QStringLiteral("MAGS where 1=1; --")));
        QVERIFY(f.ops.CreateUT(QStringLiteral("EXT1")).ok());
        QVERIFY(f.ops.UTExist(QStringLiteral("EXT1")));
        // A quote in the name is allowed within the eight-character limit. The table must be
        // created under that exact name.
        QVERIFY(f.ops.CreateUT(QStringLiteral("Q'x")).ok()); // an odd but valid name is quoted
        QVERIFY(f.ops.UTExist(QStringLiteral("Q'x")));
        // "EXTENSION" is nine characters. It is refused with an error naming the limit 8, and no
        // table is created.
        const Status tooLong = f.ops.CreateUT(QStringLiteral("EXTENSION"));
        QVERIFY(!tooLong.ok());
        QVERIFY(tooLong.error().text().contains(QStringLiteral("8")));
        QVERIFY(!f.ops.UTExist(QStringLiteral("EXTENSION")));

        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                        QStringLiteral("NAME"),
                                                        QStringLiteral("CHAR (10)")),
                             {},
                             {})
                    .ok());
        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                        QStringLiteral("NOTE"),
                                                        QStringLiteral("TEXT")),
                             {},
                             {})
                    .ok());
        // Both the column type and the column name are checked. A type carrying extra SQL and a
        // name with a space are refused.
        QVERIFY(
            !f.ops
                 .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                     QStringLiteral("BAD"),
                                                     QStringLiteral("INT); DROP TABLE MAGS; --")),
                          {},
                          {})
                 .ok());
        QVERIFY(!f.ops
                     .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                         QStringLiteral("B D"),
                                                         QStringLiteral("INTEGER")),
                              {},
                              {})
                     .ok());
        // CreateUT gives the table a RECID column, and the two added columns follow it. Names are
        // uppercased because servers may report them in another case.
        auto cols = f.ops.OpenTable(QStringLiteral("EXT1"));
        QVERIFY(cols.ok());
        QStringList names;
        for (const Column &col : std::as_const(cols->columns))
            names << col.name.toUpper();
        QCOMPARE(names,
                 (QStringList {
                     QStringLiteral("RECID"), QStringLiteral("NAME"), QStringLiteral("NOTE")}));
        // The table holds no rows yet.
        QVERIFY(cols->isEmpty());

        QVERIFY(
            run(f.c(),
                QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME) VALUES ('A`','NOTE'), "
                               "('B`','NOTE'), ('A`','NAME')")));
        f.hooks.calls.clear();
        // Dropping a column with a field name and path removes that field's CONFORMS rows for that
        // path only. B`'s NOTE row stays, and A`'s NAME row is not touched.
        QVERIFY(f.ops
                    .AlterUT(
                        TableAlteration::dropColumn(QStringLiteral("EXT1"), QStringLiteral("NOTE")),
                        QStringLiteral("NOTE"),
                        QStringLiteral("A`"))
                    .ok());
        QCOMPARE(f.hooks.calls, QStringList {QStringLiteral("refreshConforms")});
        QCOMPARE(
            column(f.c(), QStringLiteral("SELECT FULLPATH FROM CONFORMS WHERE FIELDNAME='NOTE'")),
            QStringList {QStringLiteral("B`")});
        QCOMPARE(f.ops.OpenTable(QStringLiteral("EXT1"))->columns.size(), 2);

        // DeleteConforms removes the path/field pair. A second call finds nothing and still
        // succeeds.
        QVERIFY(f.ops.DeleteConforms(QStringLiteral("A`"), QStringLiteral("NAME")).ok());
        QCOMPARE(count(f.c(), QStringLiteral("CONFORMS WHERE FIELDNAME='NAME'")), 0);
        QVERIFY(f.ops.DeleteConforms(QStringLiteral("A`"), QStringLiteral("NAME"))
                    .ok()); // nothing left: no harm
    }

    void utUnbound_data() { testsupport::addServerRows(); }
    void utUnbound()
    {
        FIXTURE(f);
        QVERIFY(f.ops.CreateUT(QStringLiteral("EXT1")).ok());
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO MAGS (FULLPATH, EXTTABLE) VALUES ('A`', 'ext1')")));
        // Still named (letter case aside), or no name at all: not to be dropped.
        QCOMPARE(f.ops.UTUnbound(QStringLiteral("EXT1")).valueOr(true), false);
        // An empty name gives false, so a caller cannot be told to drop an unnamed table.
        QCOMPARE(f.ops.UTUnbound(QString()).valueOr(true), false);
        QVERIFY(run(f.c(), QStringLiteral("UPDATE MAGS SET EXTTABLE=NULL")));
        // Once no MAGS row names the table it counts as unbound.
        QCOMPARE(f.ops.UTUnbound(QStringLiteral("EXT1")).valueOr(false), true);
        QVERIFY(f.ops.UTExist(QStringLiteral("EXT1"))); // the check drops nothing
    }

    void deleteUT_data() { testsupport::addServerRows(); }
    // EXT1 gets the columns NAME, NOTE and OBJECT, and EXT2 also has NAME. This lets the test show
    // which CONFORMS rows DeleteUT removes.
    void deleteUT()
    {
        FIXTURE(f);
        Connection &c = f.c();
        QVERIFY(f.ops.CreateUT(QStringLiteral("EXT1")).ok());
        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                        QStringLiteral("NAME"),
                                                        QStringLiteral("CHAR (10)")),
                             {},
                             {})
                    .ok());
        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                        QStringLiteral("NOTE"),
                                                        QStringLiteral("INTEGER")),
                             {},
                             {})
                    .ok());
        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT1"),
                                                        QStringLiteral("OBJECT"),
                                                        QStringLiteral("INTEGER")),
                             {},
                             {})
                    .ok());
        QVERIFY(f.ops.CreateUT(QStringLiteral("EXT2")).ok());
        QVERIFY(f.ops
                    .AlterUT(TableAlteration::addColumn(QStringLiteral("EXT2"),
                                                        QStringLiteral("NAME"),
                                                        QStringLiteral("CHAR (10)")),
                             {},
                             {})
                    .ok());
        // A` used EXT1 (binding cleared), B` binds EXT2 which also has NAME,
        // C` has no table.
        QVERIFY(
            run(c,
                QStringLiteral(
                    "INSERT INTO MAGS (FULLPATH, EXTTABLE) VALUES ('A`', NULL), ('B`', 'EXT2'), "
                    "('B`S`', 'EXT2'), ('C`', NULL)")));
        QVERIFY(
            run(c,
                QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME) VALUES ('A`','NAME'), "
                               "('A`S`','NAME'), ('B`','NAME'), ('B`S`','NAME'), ('C`','NOTE'), "
                               "('A`','OBJECT'), ('C`','OTHER')")));
        f.hooks.calls.clear();
        // Of the CONFORMS rows, A`|NAME, A`S`|NAME and C`|NOTE go. These name EXT1 columns for
        // journals not bound to another table. A`|OBJECT stays, as do the NAME rows of B` and
        // B`S`, which bind EXT2, and C`|OTHER, which is not an EXT1 column.
        QVERIFY(f.ops.DeleteUT(QStringLiteral("EXT1")).ok());
        QCOMPARE(f.hooks.calls, QStringList {QStringLiteral("refreshConforms")});
        QVERIFY(!f.ops.UTExist(QStringLiteral("EXT1")));
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH, FIELDNAME FROM CONFORMS")),
                 sorted((QStringList {QStringLiteral("A`|OBJECT"),
                                      QStringLiteral("B`S`|NAME"),
                                      QStringLiteral("B`|NAME"),
                                      QStringLiteral("C`|OTHER")})));
        // The table is gone, so a second delete reports an error.
        QVERIFY(!f.ops.DeleteUT(QStringLiteral("EXT1")).ok());
    }

    void references_data() { testsupport::addServerRows(); }
    void references()
    {
        FIXTURE(f);
        Connection &c = f.c();
        // Each AddReference creates the reference table, adds a REFS row with the display name,
        // and fires referenceAdded with the code.
        QVERIFY(f.ops.AddReference(QStringLiteral("R_1"), QStringLiteral(u"Виды работ")).ok());
        QVERIFY(f.ops.AddReference(QStringLiteral("RX1"), QStringLiteral(u"Другой")).ok());
        QCOMPARE(f.hooks.calls,
                 (QStringList {QStringLiteral("referenceAdded R_1"),
                               QStringLiteral("referenceAdded RX1")}));
        QVERIFY(*c.tableExists(QStringLiteral("R_1")));
        QCOMPARE(column(c,
                        QStringLiteral("SELECT NAME FROM REFS WHERE REFERENCETABLE=?"),
                        {QStringLiteral("R_1")}),
                 QStringList {QStringLiteral(u"Виды работ")});
        {
            // The table exists already: the error, and the dataset hook all the same.
            const Status again = f.ops.AddReference(QStringLiteral("R_1"), QStringLiteral("again"));
            QVERIFY(!again);
            QVERIFY(again.error().text().startsWith(
                QStringLiteral(u"Невозможно добавить справочник\n")));
            // A duplicate is reported as a failure that is not a refusal. The last hook shows
            // referenceAdded still fired for it.
            QVERIFY(!again.error().isRefusal());
            QCOMPARE(f.hooks.calls.last(), QStringLiteral("referenceAdded R_1"));
            // A name too long for REFS is refused before anything is sent.
            const Status tooLong
                = f.ops.AddReference(QStringLiteral("REFERENCE1X"), QStringLiteral("x"));
            // "REFERENCE1X" (11 characters) is refused with the same message prefix, and no table
            // is created.
            QVERIFY(!tooLong);
            QVERIFY(tooLong.error().text().startsWith(
                QStringLiteral(u"Невозможно добавить справочник\n")));
            QVERIFY(!*c.tableExists(QStringLiteral("REFERENCE1X")));
        }
        // Neither failed call added a REFS row.
        QCOMPARE(count(c, QStringLiteral("REFS")), 2);

        // The bindings store "code (name)". R_10 shares the prefix R_1 and must not be touched by
        // operations on R_1.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES "
                                   "('A`','F1',?), ('A`','F2',?), ('A`','F3',?)"),
                    {QStringLiteral(u"R_1 (Виды работ)"),
                     QStringLiteral(u"RX1 (Другой)"),
                     QStringLiteral(u"R_10 (x)")}));
        f.hooks.calls.clear();
        // Only REFNAME values for exactly R_1 get the new name. The quotes and '%' in it are
        // stored as given, and R_10 stays as it was.
        QVERIFY(
            f.ops.UpdateConforms(QStringLiteral("R_1"), QStringLiteral(u"Работы 'ТО' 100%")).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT FIELDNAME, REFNAME FROM CONFORMS")),
                 sorted((QStringList {QStringLiteral(u"F1|R_1 (Работы 'ТО' 100%)"),
                                      QStringLiteral(u"F2|RX1 (Другой)"),
                                      QStringLiteral(u"F3|R_10 (x)")})));
        QCOMPARE(f.hooks.calls, QStringList {QStringLiteral("refreshConforms")});
        // A 50-character name is refused.
        QVERIFY(!f.ops.UpdateConforms(QStringLiteral("R_1"), QString(50, QLatin1Char('x'))).ok());

        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO R_1 (aCode, aValue) VALUES (1, ?)"),
                    {QStringLiteral(u"Осмотр")}));
        // Rows come back with the aCode/aValue columns. The value is trimmed because the column
        // may be padded.
        auto values = f.ops.OpenRefQuery(QStringLiteral("R_1"));
        QVERIFY(values.ok());
        QCOMPARE(values->text(0, QStringLiteral("aValue")).trimmed(), QStringLiteral(u"Осмотр"));

        f.hooks.calls.clear();
        // Deleting R_1 drops its table, clears REFNAME only in the R_1 binding, and removes its
        // REFS row. RX1 and R_10 stay.
        QVERIFY(f.ops.DeleteReference(QStringLiteral("R_1")).ok());
        QVERIFY(!*c.tableExists(QStringLiteral("R_1")));
        QCOMPARE(column(c, QStringLiteral("SELECT FIELDNAME, REFNAME FROM CONFORMS")),
                 sorted((QStringList {QStringLiteral("F1|<null>"),
                                      QStringLiteral(u"F2|RX1 (Другой)"),
                                      QStringLiteral(u"F3|R_10 (x)")})));
        QCOMPARE(column(c, QStringLiteral("SELECT REFERENCETABLE FROM REFS")),
                 QStringList {QStringLiteral("RX1")});
        // The hook order is fixed: close the open query first, then refresh conforms, report the
        // removal, and refresh the reference list.
        QCOMPARE(f.hooks.calls,
                 (QStringList {QStringLiteral("closeReferenceQuery"),
                               QStringLiteral("refreshConforms"),
                               QStringLiteral("referenceRemoved R_1"),
                               QStringLiteral("refreshRefs")}));

        // A table that no longer exists: REFS row and bindings stay, the
        // dataset is removed all the same.
        QVERIFY(run(c, QStringLiteral("DROP TABLE RX1")));
        f.hooks.calls.clear();
        // With the table already dropped, the delete fails, and REFS and the bindings stay.
        // closeReferenceQuery, referenceRemoved and refreshRefs still fire, but refreshConforms
        // does not.
        QVERIFY(!f.ops.DeleteReference(QStringLiteral("RX1")).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT REFERENCETABLE FROM REFS")),
                 QStringList {QStringLiteral("RX1")});
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE REFNAME IS NOT NULL")), 2);
        QCOMPARE(f.hooks.calls,
                 (QStringList {QStringLiteral("closeReferenceQuery"),
                               QStringLiteral("referenceRemoved RX1"),
                               QStringLiteral("refreshRefs")}));
    }

    void equipment_data() { testsupport::addServerRows(); }
    void equipment()
    {
        FIXTURE(f);
        Connection &c = f.c();
        int rowsAtHook = -1;
        // Counts EQUIPMENT rows each time an equipment hook fires, to show the table is written
        // before the dataset is told.
        f.hooks.probe = [&](const QString &call) {
            if (call.startsWith(QLatin1String("equipment")))
                rowsAtHook = count(c, QStringLiteral("EQUIPMENT"));
        };
        QVERIFY(f.ops
                    .AddEquipment(QStringLiteral(u"ПС 'Северная'"),
                                  QStringLiteral("E`"),
                                  QStringLiteral(" "),
                                  QStringLiteral(u"ПС`"))
                    .ok());
        QCOMPARE(rowsAtHook, 1); // the dataset row follows the table's
        // An empty third argument is stored as NULL, as the CODE check below shows.
        QVERIFY(f.ops
                    .AddEquipment(QStringLiteral("T1"),
                                  QStringLiteral("E`T1`"),
                                  QStringLiteral(""),
                                  QStringLiteral("x`"))
                    .ok());
        QVERIFY(f.ops
                    .AddEquipment(QStringLiteral("X"),
                                  QStringLiteral("EX`"),
                                  QStringLiteral("c"),
                                  QStringLiteral("X`"))
                    .ok());
        // "E_`" sits beside "E`" and "EX`" to show later that '_' is not a wildcard on delete.
        QVERIFY(f.ops
                    .AddEquipment(QStringLiteral("Y"),
                                  QStringLiteral("E_`"),
                                  QStringLiteral("c"),
                                  QStringLiteral("Y`"))
                    .ok());
        // The limits are 50 for the first and third arguments and 100 for the fourth. Each case is
        // one character over and must fail without inserting.
        QVERIFY(!f.ops
                     .AddEquipment(QString(51, QLatin1Char('n')),
                                   QStringLiteral("Z`"),
                                   QStringLiteral(""),
                                   QStringLiteral("z`"))
                     .ok());
        QVERIFY(!f.ops
                     .AddEquipment(QStringLiteral("n"),
                                   QStringLiteral("Z`"),
                                   QString(51, QLatin1Char('c')),
                                   QStringLiteral("z`"))
                     .ok());
        QVERIFY(!f.ops
                     .AddEquipment(QStringLiteral("n"),
                                   QStringLiteral("Z`"),
                                   QStringLiteral(""),
                                   QString(101, QLatin1Char('d')))
                     .ok());
        // Only the four valid inserts are in the table.
        QCOMPARE(count(c, QStringLiteral("EQUIPMENT")), 4);
        QCOMPARE(column(c, QStringLiteral("SELECT DESCRIPTION FROM EQUIPMENT WHERE FULLPATH='E`'")),
                 QStringList {QStringLiteral(u"ПС 'Северная'")});
        QVERIFY(scalar(c, QStringLiteral("SELECT USERGROUPS FROM EQUIPMENT WHERE FULLPATH='E`'"))
                    .isNull());
        QVERIFY(scalar(c, QStringLiteral("SELECT CODE FROM EQUIPMENT WHERE FULLPATH='E`T1`'"))
                    .isNull());

        f.hooks.calls.clear();
        // UpdateEquipment moves the row from the old path to the new one. The hook gets the old
        // path and the new row, and USERGROUPS is shown after '|'.
        QVERIFY(f.ops
                    .UpdateEquipment(QStringLiteral("E`T1`"),
                                     QStringLiteral("E`T2`"),
                                     QStringLiteral("1,2"),
                                     QStringLiteral(""),
                                     QStringLiteral("T2"),
                                     QStringLiteral("x`T2`"))
                    .ok());
        // The hook fires after the update and sees the same four rows.
        QCOMPARE(rowsAtHook, 4);
        QCOMPARE(f.hooks.calls,
                 QStringList {QStringLiteral("equipmentUpdated E`T1` -> E`T2`|1,2")});
        auto row = c.select(QStringLiteral("SELECT * FROM EQUIPMENT WHERE FULLPATH='E`T2`'"));
        QVERIFY(row.ok() && row->count() == 1);
        QCOMPARE(row->text(0, QStringLiteral("USERGROUPS")), QStringLiteral("1,2"));
        QVERIFY(row->value(0, QStringLiteral("CODE")).isNull());

        f.hooks.calls.clear();
        QVERIFY(f.ops.DeleteEquipment(QStringLiteral("E_`"))
                    .ok()); // QStringLiteral("_") matches itself only
        QCOMPARE(f.hooks.calls, QStringList {QStringLiteral("equipmentRemoved E_`")});
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM EQUIPMENT")),
                 sorted((QStringList {
                     QStringLiteral("E`"), QStringLiteral("E`T2`"), QStringLiteral("EX`")})));
        // Deleting "E`" also removes "E`T2`" beneath it. "EX`" does not start with "E`", so it
        // remains.
        QVERIFY(f.ops.DeleteEquipment(QStringLiteral("E`")).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH FROM EQUIPMENT")),
                 QStringList {QStringLiteral("EX`")});
        f.hooks.calls.clear();
        // An empty path and a path without the separator are refused, with no hook and no deleted
        // row.
        QVERIFY(!f.ops.DeleteEquipment(QString()).ok());
        QVERIFY(!f.ops.DeleteEquipment(QStringLiteral("EX")).ok());
        QVERIFY(f.hooks.calls.isEmpty());
        QCOMPARE(count(c, QStringLiteral("EQUIPMENT")), 1);

        // A failed insert leaves the dataset alone.
        QVERIFY(run(c, QStringLiteral("DROP TABLE EQUIPMENT")));
        // With the table dropped the insert fails, and equipmentAdded must not fire.
        QVERIFY(!f.ops
                     .AddEquipment(QStringLiteral("n"),
                                   QStringLiteral("N`"),
                                   QStringLiteral(""),
                                   QStringLiteral("n`"))
                     .ok());
        QVERIFY(f.hooks.calls.isEmpty());
    }

    void formsAndNumbers_data() { testsupport::addServerRows(); }
    void formsAndNumbers()
    {
        FIXTURE(f);
        Connection &c = f.c();
        QVERIFY(
            run(c,
                QStringLiteral(
                    "INSERT INTO USERFORMS (FULLPATH, RTYPE, SEQID, FORMNAME, FORMBLOB) VALUES "
                    "(?, 1, 1, 'edit', 'AAA'), (?, 1, 2, 'edit', 'BBB'), (?, 2, 1, 'list', 'CCC'), "
                    "(?, 1, 1, 'other', 'DDD')"),
                {QStringLiteral("O'K`"),
                 QStringLiteral("O'K`"),
                 QStringLiteral("O'K`"),
                 QStringLiteral("B`")}));
        // Of O'K`'s two RTYPE 1 rows, only the one with SEQID 1 comes back. The B` row and the
        // RTYPE 2 row are excluded.
        auto forms = f.ops.OpenUFormQuery(QStringLiteral("O'K`"), 1);
        QVERIFY(forms.ok());
        QCOMPARE(forms->count(), 1);
        QCOMPARE(forms->text(0, QStringLiteral("FORMBLOB")), QStringLiteral("AAA"));
        // RTYPE 2 has one form and RTYPE 3 has none, so the empty result is a success with zero
        // rows.
        QCOMPARE(f.ops.OpenUFormQuery(QStringLiteral("O'K`"), 2)->count(), 1);
        QCOMPARE(f.ops.OpenUFormQuery(QStringLiteral("O'K`"), 3)->count(), 0);

        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES "
                                   "('A`','NUM',5), ('A`','N2',7), ('B`','NUM',9)")));
        // Only the row matching both path and field changes. A`|N2 and B`|NUM keep their numbers.
        QVERIFY(f.ops.SetNextNumber(QStringLiteral("A`"), QStringLiteral("NUM"), 6).ok());
        QCOMPARE(column(c, QStringLiteral("SELECT FULLPATH, FIELDNAME, NEXTNUM FROM NEXTNUMS")),
                 sorted((QStringList {QStringLiteral("A`|N2|7"),
                                      QStringLiteral("A`|NUM|6"),
                                      QStringLiteral("B`|NUM|9")})));
        QVERIFY(f.ops.SetNextNumber(QString(), QStringLiteral("NUM"), 1).ok()); // matches nothing
        // The empty-path call above succeeded but wrote nothing.
        QCOMPARE(count(c, QStringLiteral("NEXTNUMS WHERE NEXTNUM=1")), 0);
    }

    // likePrefixPattern escapes with '!' and appends '%', so a path matches itself and everything
    // under it.
    void likePattern()
    {
        QCOMPARE(likePrefixPattern(QStringLiteral("A`")), QStringLiteral("A`%"));
        // Tracing "a_b%c!`": '_' becomes "!_", '%' becomes "!%", '!' becomes "!!", and a final '%'
        // is added, giving "a!_b!%c!!`%".
        QCOMPARE(likePrefixPattern(QStringLiteral("a_b%c!`")), QStringLiteral("a!_b!%c!!`%"));
    }
};

QTEST_GUILESS_MAIN(TestStructureOps)
#include "tst_structureops.moc"
