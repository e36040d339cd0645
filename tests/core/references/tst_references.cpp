/*
 * Tests the reference-list module: the rewriting of a reference query's order clause, the building
 * of reference SQL, the check on new table names, and full sessions against each test server. A
 * Fixture opens a test database, creates the journal tables and connects the TDM data module to
 * it. Each server test begins with FIXTURE, which reads the "server" column that its _data slot
 * fills through addServerRows. The free functions (CreateRefList, OpenRefQuery, releaseRefList,
 * addReferenceToList, renameReference) all work on f.dm.references(). The datasets they create are
 * found by the object name "RefDS" followed by the table name.
 */
#include "core/references/referencecache.h"
#include "core/references/references.h"
#include "core/session/tdm.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

/// A journal database with the data module connected to it.
struct Fixture
{
    // Members are built in declaration order, so db exists before dm and ok. They are destroyed in
    // reverse, so dm goes while the database is still alive.
    explicit Fixture(const QString &server)
        : db(server)
    {
        // The && chain stops at the first step that fails, so no tables are created on a database
        // that did not open and the module never connects to a half-built schema; ok then stays
        // false and FIXTURE reports db.error().
        ok = db.ok() && createJournalTables(db.connection())
             && dm.OpenConnection(db.settings()).ok();
    }
    Connection &c() { return db.connection(); }
    TestDatabase db;
    TDM dm;
    // Stays false unless the constructor's chain succeeds.
    bool ok = false;
};

// Needs a QString "server" column in the test's _data slot. On failure QVERIFY2 returns from the
// test function with the database's error text, so the rest of the test never runs on a broken
// fixture.
#define FIXTURE(f)                                                                                 \
    QFETCH(QString, server);                                                                       \
    Fixture f(server);                                                                             \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// Collects aCode as text for each record in dataset order, so a test can check the sort order. An
// empty dataset gives an empty list.
QStringList codes(const Dataset &d)
{
    QStringList out;
    for (int r = 0; r < d.recordCount(); ++r)
        out << d.value(r, d.fieldIndex(QStringLiteral("aCode"))).toString();
    return out;
}

} // namespace

class TestReferences : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds a query, the column whose title was clicked, and the query expected back.
    // Together the rows give the rule. Clicking the column already ordered on flips ascending and
    // descending. Switching between aCode and aValue keeps the direction. Any column other than
    // aCode counts as aValue.
    void changeOrder_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("changed");
        // Two spaces after "from" match the text refDatasetSql builds (see checks), so these rows
        // describe queries the module really produces.
        const QString head = QStringLiteral("Select * from  \"R\"");
        auto add = [&head](const char *name, const char *from, const char *column, const char *to) {
            QTest::addRow("%s", name)
                << head + QString::fromLatin1(from) << QString::fromLatin1(column)
                << head + QString::fromLatin1(to);
        };
        add("code ascending to descending", " order by aCode", "aCode", " order by aCode desc");
        add("code descending to ascending", " order by aCode desc", "aCode", " order by aCode");
        add("value to code", " order by aValue", "aCode", " order by aCode");
        add("value descending to code descending",
            " order by aValue desc",
            "aCode",
            " order by aCode desc");
        add("code descending to value descending",
            " order by aCode desc",
            "aValue",
            " order by aValue desc");
        add("code to value", " order by aCode", "aValue", " order by aValue");
        add("value ascending to descending", " order by aValue", "aValue", " order by aValue desc");
        add("value descending to ascending", " order by aValue desc", "aValue", " order by aValue");
        // NOTE is neither aCode nor aValue, yet the result orders by aValue: every non-code column
        // sorts by value.
        add("another column acts as the value", " order by aCode", "NOTE", " order by aValue");
        // With no order clause the query is taken as already ordered by aCode ascending, so a
        // click on aCode appends the descending form.
        add("no order yet", "", "aCode", " order by aCode desc");
        // CR and LF are removed without leaving a space, so "*\r\nfrom" becomes "*from".
        QTest::addRow("line breaks removed") << "Select *\r\nfrom  R order by aCode"
                                             << "aCode"
                                             << "Select *from  R order by aCode desc";
        // Only whole words are matched: the table name aCodeX contains aCode but is left alone.
        QTest::addRow("table name untouched") << "Select * from  aCodeX order by aCode"
                                              << "aCode"
                                              << "Select * from  aCodeX order by aCode desc";
        // Lower-case "acode" is not recognised, and the query comes back unchanged, with no "desc"
        // added.
        QTest::addRow("words are case-sensitive") << "Select * from  R order by acode"
                                                  << "aCode"
                                                  << "Select * from  R order by acode";
    }
    void changeOrder()
    {
        QFETCH(QString, sql);
        QFETCH(QString, column);
        QFETCH(QString, changed);
        QCOMPARE(changeRefOrder(sql, column), changed);
    }

    // Runs on SQLite only. The expected table name comes from the connection's own
    // quoteIdentifier, so the test holds whatever quoting that driver uses.
    void checks()
    {
        TestDatabase db(QStringLiteral("sqlite"));
        QVERIFY(db.ok());
        const QString quoted = db.connection().quoteIdentifier(QStringLiteral("R1"));
        QCOMPARE(refDatasetSql(db.connection(), QStringLiteral("R1"), QStringLiteral("aValue")),
                 QStringLiteral("Select * from  ") + quoted + QStringLiteral(" order by aValue"));
        // A sort column that is not a plain word, here "a)--", is never put into the SQL; the
        // order falls back to aCode.
        QCOMPARE(refDatasetSql(db.connection(), QStringLiteral("R1"), QStringLiteral("a)--")),
                 QStringLiteral("Select * from  ") + quoted + QStringLiteral(" order by aCode"));

        // Pairs of a proposed table name and a fragment of the refusal text expected. An empty
        // fragment means the name must be accepted, so REF_1 shows that an underscore and digits
        // are allowed.
        const QList<QPair<QString, QString>> cases {
            {QStringLiteral(""), QStringLiteral(u"Не указано имя таблицы")},
            {QStringLiteral("a b"),
             QStringLiteral(u"Имя таблицы может содержать только буквы латинского алфавита")},
            {QStringLiteral(u"Спр"), QStringLiteral(u"только буквы латинского алфавита")},
            {QStringLiteral("eqref"), QStringLiteral(u"занято списком оборудования")},
            {QStringLiteral("REF_1"), QString()},
        };
        for (const auto &[table, warning] : cases) {
            const Status got = checkNewReference(table);
            // The text stays empty when the name is accepted, so an unexpected refusal shows its
            // message in the failure output.
            const QString text = got ? QString() : got.error().text();
            // A refused name must give both the expected fragment and an error flagged as a
            // refusal, not some other kind of failure.
            QVERIFY2(warning.isEmpty() ? got.ok()
                                       : text.contains(warning) && got.error().isRefusal(),
                     qPrintable(table + QStringLiteral(": ") + text));
        }
    }

    // One row per test server, read by FIXTURE.
    void session_data() { testsupport::addServerRows(); }
    void session()
    {
        FIXTURE(f);
        Connection &c = f.c();
        // Codes are inserted as 2, 1, 3, so the 1, 2, 3 seen later can only come from the
        // dataset's order clause.
        QVERIFY(run(c, QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR(50))")));
        QVERIFY(run(c,
                    QStringLiteral(
                        "INSERT INTO REF1 (aCode, aValue) VALUES (2, 'b'), (1, 'a'), (3, 'c')")));
        // REFS rows cover each case CreateRefList meets: a working table, a table (REF2) that is
        // never created, a name with a space, a name equal to the equipment name in another case,
        // and a NULL table.
        QVERIFY(run(c,
                    QStringLiteral(
                        "INSERT INTO REFS (NAME, REFERENCETABLE) VALUES ('one', 'REF1'), "
                        "('gone', 'REF2'), ('bad', 'a b'), ('clash', 'EQRef'), ('none', NULL)")));
        QVERIFY(run(
            c, QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, DESCRIPTION) VALUES ('E`', 'E')")));

        QString sort;
        // An empty sort argument is filled with the default column aCode on return.
        QVERIFY(CreateRefList(f.dm.references(), sort, {}).ok());
        QCOMPARE(sort, QStringLiteral("aCode"));
        Dataset *ref1 = f.dm.dataset(QStringLiteral("RefDSREF1"));
        QVERIFY(ref1 && ref1->isOpen());
        // The rows come back in aCode order even though they were inserted out of order.
        QCOMPARE(codes(*ref1),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QVERIFY(ref1->sql().startsWith(QStringLiteral("Select * from  ")));
        // A reference whose table is gone keeps a closed dataset; unusable names get none.
        QVERIFY(f.dm.dataset(QStringLiteral("RefDSREF2"))
                && !f.dm.dataset(QStringLiteral("RefDSREF2"))->isOpen());
        // An unusable table name gets no dataset at all, whereas REF2 above gets one that stays
        // closed.
        QVERIFY(!f.dm.dataset(QStringLiteral("RefDSa b")));
        Dataset *equipment = f.dm.dataset(kEquipmentDatasetName);
        // CreateRefList also opens the equipment dataset, here holding the one row inserted above.
        QVERIFY(equipment && equipment->recordCount() == 1);
        QCOMPARE(equipment->text(QStringLiteral("FULLPATH")), QStringLiteral("E`"));

        // The order changes as the titles are clicked; the dataset writes back.
        ref1->close();
        // The dataset is closed before its SQL changes and reopened after. A click on aCode turns
        // the ascending order descending, giving codes 3, 2, 1.
        ref1->setSql(changeRefOrder(ref1->sql(), QStringLiteral("aCode")));
        QVERIFY(ref1->open().ok());
        QCOMPARE(codes(*ref1),
                 (QStringList {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}));
        // Record 0 is now code 3, which the direct query below checks after the post.
        QVERIFY(ref1->moveTo(0) && ref1->edit().ok());
        // Edits that do not fit the table are refused at setValue: 51 characters exceed CHAR(50),
        // and "x1" is not an integer for aCode.
        QVERIFY(!ref1->setValue(QStringLiteral("aValue"), QString(51, QLatin1Char('v'))).ok());
        QVERIFY(!ref1->setValue(QStringLiteral("aCode"), QStringLiteral("x1")).ok());
        QVERIFY(ref1->setValue(QStringLiteral("aValue"), QStringLiteral(u"три")).ok());
        QVERIFY(ref1->post().ok());
        QCOMPARE(scalar(c, QStringLiteral("SELECT aValue FROM REF1 WHERE aCode=3")).toString(),
                 QStringLiteral(u"три"));

        // The current reference's values in ARef.
        QVERIFY(f.dm.refs()->locate({QStringLiteral("NAME")}, {QStringLiteral("one")}));
        QCOMPARE(currentRefTable(f.dm.references()), QStringLiteral("REF1"));
        QCOMPARE(currentRefName(f.dm.references()), QStringLiteral("one"));
        // OpenRefQuery fills ARef with the current reference's table, which holds 3 rows. With the
        // row whose table is "a b" current, it fails instead.
        QVERIFY(OpenRefQuery(f.dm.references()).ok());
        QCOMPARE(f.dm.aRef()->recordCount(), 3);
        QVERIFY(f.dm.refs()->locate({QStringLiteral("NAME")}, {QStringLiteral("bad")}));
        QVERIFY(!OpenRefQuery(f.dm.references()).ok());

        // Session end takes every reference dataset and the equipment dataset.
        releaseRefList(f.dm.references());
        QVERIFY(!f.dm.refs()->isOpen());
        for (QObject *o : f.dm.references().children())
            QVERIFY2(!o->objectName().startsWith(QStringLiteral("RefDS")),
                     qPrintable(o->objectName()));
        QCOMPARE(currentRefTable(f.dm.references()), QString());

        // The next session builds them again, in the order of the sort column.
        sort = QStringLiteral("aValue");
        QVERIFY(CreateRefList(f.dm.references(), sort, {}).ok());
        QCOMPARE(codes(*f.dm.dataset(QStringLiteral("RefDSREF1"))),
                 (QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QVERIFY(f.dm.dataset(QStringLiteral("RefDSREF1"))
                    ->sql()
                    .endsWith(QStringLiteral(" order by aValue")));
        QVERIFY(f.dm.dataset(kEquipmentDatasetName));
    }

    void rename_data() { testsupport::addServerRows(); }
    // Each addReferenceToList call makes the new reference current, so the name read after the
    // second call is R10's.
    void rename()
    {
        FIXTURE(f);
        Connection &c = f.c();
        QString sort;
        QVERIFY(CreateRefList(f.dm.references(), sort, {}).ok());
        QVERIFY(
            addReferenceToList(
                f.dm.ops(), f.dm.references(), QStringLiteral("R1"), QStringLiteral(u"Виды работ"))
                .ok());
        QCOMPARE(currentRefTable(f.dm.references()), QStringLiteral("R1"));
        QVERIFY(addReferenceToList(
                    f.dm.ops(), f.dm.references(), QStringLiteral("R10"), QStringLiteral("other"))
                    .ok());
        QCOMPARE(currentRefName(f.dm.references()), QStringLiteral("other"));
        QVERIFY(f.dm.dataset(QStringLiteral("RefDSR1"))
                && f.dm.dataset(QStringLiteral("RefDSR1"))->isOpen());
        // The aValue field of a created reference dataset carries a validator.
        QVERIFY(
            f.dm.dataset(QStringLiteral("RefDSR1"))->field(QStringLiteral("aValue"))->validator);
        // A binding's REFNAME is "table (description)". Two fields are bound to R1 and one to R10;
        // the two placeholders take the R1 text in order.
        QVERIFY(run(c,
                    QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, REFNAME) VALUES "
                                   "('A`', 'F1', ?), ('B`', 'F2', ?), ('A`', 'F3', 'R10 (other)')"),
                    {QStringLiteral(u"R1 (Виды работ)"), QStringLiteral(u"R1 (Виды работ)")}));

        // The description may not push the binding past its column while fields are bound.
        QVERIFY(checkReferenceName(c, QStringLiteral("R1"), QString(45, QLatin1Char('n'))).ok());
        const Status bound
            = checkReferenceName(c, QStringLiteral("R1"), QString(46, QLatin1Char('n')));
        QVERIFY(!bound && bound.error().isRefusal());
        QVERIFY(bound.error().text().contains(QStringLiteral(u"длиннее 50")));
        // R2 has no bindings, so only the description's own limit applies: 50 characters pass and
        // 51 fail.
        QVERIFY(checkReferenceName(c, QStringLiteral("R2"), QString(50, QLatin1Char('n')))
                    .ok()); // not bound
        QVERIFY(!checkReferenceName(c, QStringLiteral("R2"), QString(51, QLatin1Char('n'))).ok());
        // A one-character description can still be refused.
        QVERIFY(!checkReferenceName(c, QStringLiteral("R2"), QStringLiteral(u"☃")).ok());

        // renameReference acts on the current REFS row, so R1 is located first.
        QVERIFY(f.dm.refs()->locate({QStringLiteral("REFERENCETABLE")}, {QStringLiteral("R1")}));
        // Renaming rewrites REFS and both R1 bindings to the new text, while R10's binding and the
        // count of REFS rows stay as they were.
        QVERIFY(renameReference(f.dm.ops(), f.dm.references(), QStringLiteral(u"Работы")).ok());
        QCOMPARE(
            scalar(c, QStringLiteral("SELECT NAME FROM REFS WHERE REFERENCETABLE='R1'")).toString(),
            QStringLiteral(u"Работы"));
        QCOMPARE(
            count(c, QStringLiteral("CONFORMS WHERE REFNAME=?"), {QStringLiteral(u"R1 (Работы)")}),
            2);
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE REFNAME='R10 (other)'")), 1);
        QCOMPARE(count(c, QStringLiteral("REFS")), 2);
        QCOMPARE(currentRefTable(f.dm.references()), QStringLiteral("R1"));

        // Deleting clears only this reference's bindings and drops its dataset.
        QVERIFY(f.dm.ops().DeleteReference(QStringLiteral("R1")).ok());
        QVERIFY(!f.dm.dataset(QStringLiteral("RefDSR1")));
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE REFNAME IS NULL")), 2);
        QCOMPARE(count(c, QStringLiteral("CONFORMS WHERE REFNAME='R10 (other)'")), 1);
    }
};

QTEST_GUILESS_MAIN(TestReferences)
#include "tst_references.moc"
