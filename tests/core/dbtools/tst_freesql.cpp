/*
 * Checks the free-SQL runner against real test databases. updatableTableOf must return the one
 * table whose rows a SELECT could write back, spelled as in the statement and without quotes, or
 * an empty string otherwise. runFreeSql must open a Dataset for statements that return rows and
 * run everything else as a command. The run test puts all its steps through one Dataset and one
 * database in order, so each step counts on the rows left by the steps before it: two from
 * prepare, then a third from the INSERT.
 */
#include "core/dbtools/freesql.h"
#include "core/sql/dataset.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

/// The journal tables with two journals.
bool prepare(Connection &c)
{
    // Without the tables the inserts cannot run, so a failure here ends preparation at once.
    if (!createJournalTables(c))
        return false;
    // The FULLPATH values end in a back quote, and the later lookup by FULLPATH = 'B`' depends on
    // that exact spelling.
    const QString insert = QStringLiteral(
        "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION) VALUES (?, ?, ?)");
    // The && stops at the first failed insert, so false means the journals are incomplete.
    return run(c,
               insert,
               {QStringLiteral("A`"), QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")})
           && run(c,
                  insert,
                  {QStringLiteral("B`"), QStringLiteral(u"Смена`"), QStringLiteral(u"Смена")});
}

} // namespace

class TestFreeSql : public QObject
{
    Q_OBJECT
private slots:
    // The table column is the expected result. Case is kept as written ("MAGS" against "mags"),
    // quotes are removed, and an empty string means the rows cannot be written back.
    void updatableTable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::addRow("star") << "select * from mags"
                              << "mags";
        QTest::addRow("columns") << "select FULLPATH, DESCRIPTION from MAGS"
                                 << "MAGS";
        QTest::addRow("where and order")
            << "select * from mags where FULLPATH like 'A%' order by DESCRIPTION desc;"
            << "mags";
        // Tables named only inside a sub-query of the WHERE clause do not count, so mags is still
        // the one table.
        QTest::addRow("sub-query in where")
            << "select * from mags where FULLPATH in (select FULLPATH from conforms, refs)"
            << "mags";
        QTest::addRow("limit") << "select * from mags limit 5"
                               << "mags";
        // A column or star qualified by the table's own alias still counts as a plain column of
        // that table.
        QTest::addRow("alias") << "select m.FULLPATH, m.* from mags m"
                               << "mags";
        QTest::addRow("alias with as") << "select m.FULLPATH from mags as m"
                                       << "mags";
        QTest::addRow("qualified by table") << "select mags.FULLPATH from mags"
                                            << "mags";
        QTest::addRow("quoted") << "select * from \"mags\""
                                << "mags";
        // A double-quoted text is a string on some servers, not a column.
        QTest::addRow("double-quoted column") << "select \"FULLPATH\" from mags"
                                              << "";
        QTest::addRow("back-quoted column") << "select `FULLPATH` from mags"
                                            << "mags";
        QTest::addRow("back-quoted") << "select * from `mags`"
                                     << "mags";
        // Both line and block comments are skipped before the table name is looked for.
        QTest::addRow("comments") << "select * -- all\nfrom /* the */ mags"
                                  << "mags";
        QTest::addRow("capitals") << "SELECT * FROM mags"
                                  << "mags";
        QTest::addRow("join") << "select * from mags join conforms on 1=1"
                              << "";
        QTest::addRow("comma join") << "select * from mags, conforms"
                                    << "";
        QTest::addRow("union") << "select * from mags union select * from mags"
                               << "";
        QTest::addRow("group by") << "select FULLPATH from mags group by FULLPATH"
                                  << "";
        QTest::addRow("aggregate") << "select count(*) from mags"
                                   << "";
        QTest::addRow("expression") << "select FULLPATH || 'x' from mags"
                                    << "";
        QTest::addRow("column alias") << "select FULLPATH as P from mags"
                                      << "";
        QTest::addRow("bare column alias") << "select FULLPATH P from mags"
                                           << "";
        QTest::addRow("literal") << "select 1 from mags"
                                 << "";
        QTest::addRow("distinct") << "select distinct FULLPATH from mags"
                                  << "";
        // A qualifier that is neither the table nor its alias makes the statement not updatable.
        QTest::addRow("other qualifier") << "select x.FULLPATH from mags m"
                                         << "";
        QTest::addRow("schema") << "select * from db.mags"
                                << "";
        QTest::addRow("derived table") << "select * from (select * from mags) t"
                                       << "";
        QTest::addRow("no from") << "select 1"
                                 << "";
        // A single trailing semicolon is accepted (see "where and order"), but any text after it
        // makes the statement a batch and yields no table.
        QTest::addRow("second statement") << "select * from mags; delete from mags"
                                          << "";
        QTest::addRow("open string") << "select * from mags where x = 'a"
                                     << "";
        QTest::addRow("unbalanced") << "select * from mags where (x = 1"
                                    << "";
        // Quotes are removed only around a name the checks accept, and a name with a space is not
        // accepted.
        QTest::addRow("invalid name") << "select * from \"ma gs\""
                                      << "";
        QTest::addRow("update") << "update mags set x = (select 1)"
                                << "";
    }
    void updatableTable()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QCOMPARE(updatableTableOf(sql), table);
    }

    // One row per test server. run branches on isMariaDB for statements that only one server
    // understands.
    void run_data() { testsupport::addServerRows(); }
    void run()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(prepare(c));
        // A single Dataset serves every step below, so each call must fully replace the previous
        // result's fields and rows.
        Dataset q(QStringLiteral("Query1"));
        q.setConnection(&c);

        // A query: rows, editable, written back to its table.
        auto r = runFreeSql(q, QStringLiteral("select * from mags order by FULLPATH"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(r->query);
        QCOMPARE(r->updateTable, QStringLiteral("mags"));
        // These are the two journals inserted by prepare.
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(!q.fields().first().readOnly);
        // In FULLPATH order, row 1 is 'B`', so only that row's DESCRIPTION may change. The count
        // check below confirms that 'A`' still holds its old text.
        QVERIFY(q.moveTo(1));
        QVERIFY(q.edit().ok());
        QVERIFY(q.setValue(QStringLiteral("DESCRIPTION"), QStringLiteral(u"Ночная смена")).ok());
        const Status posted = q.post();
        QVERIFY2(posted.ok(), qPrintable(posted.error().text()));
        // The stored value is trimmed before comparing, so spaces around it do not matter.
        QCOMPARE(scalar(c, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = 'B`'"))
                     .toString()
                     .trimmed(),
                 QStringLiteral(u"Ночная смена"));
        // count takes a table name with an optional WHERE tail, plus values bound to its ? marks.
        QCOMPARE(
            count(c, QStringLiteral("MAGS WHERE DESCRIPTION = ?"), {QStringLiteral(u"Журнал")}), 1);

        // A query of another shape: rows, every field read-only, including
        // fields of a name the editable query had.
        q.fieldAt(0)->displayLabel = QStringLiteral("old label");
        // This query repeats a column and joins a second table, so no table can take the rows
        // back. The label set just before must not carry over to a field of the same name.
        r = runFreeSql(
            q,
            QStringLiteral("select m.FULLPATH, m.FULLPATH, c.FIELDNAME from mags m left join "
                           "conforms c on c.FULLPATH = m.FULLPATH"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(r->updateTable.isEmpty());
        QCOMPARE(q.fields().size(), 3);
        for (const DatasetField &f : q.fields()) {
            QVERIFY(f.readOnly);
            QVERIFY(f.displayLabel.isEmpty());
        }
        QCOMPARE(q.recordCount(), 2);

        // The server decides what is a query: capitals and other statements
        // that return rows open the dataset, written back where they can be.
        r = runFreeSql(q, QStringLiteral("SELECT * FROM MAGS ORDER BY FULLPATH"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(r->query);
        QCOMPARE(r->updateTable, QStringLiteral("MAGS"));
        QCOMPARE(q.recordCount(), 2);
        // Leading whitespace and mixed case still count as a query. The alias N is read by name,
        // and the count is 2 because nothing has been inserted yet.
        r = runFreeSql(q, QStringLiteral("\n  Select count(*) AS N from mags"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(r->query);
        QCOMPARE(q.value(QStringLiteral("N")).toInt(), 2);
        // Each server gets a row-returning statement that is not a SELECT.
        r = runFreeSql(q,
                       db.isMariaDB() ? QStringLiteral("SHOW TABLES LIKE 'MAGS'")
                                      : QStringLiteral("PRAGMA table_info(MAGS)"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(r->query);
        QVERIFY(q.recordCount() > 0);

        // A command changes the table.
        r = runFreeSql(
            q, QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION) VALUES ('C`', 'C')"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(!r->query);
        QCOMPARE(r->affected, 1);
        QCOMPARE(count(c, QStringLiteral("MAGS")), 3);

        // An UPDATE holding a sub-select is a command: it runs once, nothing to show.
        r = runFreeSql(q,
                       QStringLiteral("UPDATE MAGS SET EXTTABLE = 'T1' WHERE FULLPATH IN (select "
                                      "FULLPATH from CONFORMS) OR FULLPATH = 'C`'"));
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        QVERIFY(!r->query);
        QCOMPARE(r->affected, 1);
        QVERIFY(!q.isOpen());
        QCOMPARE(count(c, QStringLiteral("MAGS WHERE EXTTABLE = 'T1'")), 1);

        // The server's error, and a closed dataset, for a bad statement of either kind.
        r = runFreeSql(q, QStringLiteral("select * from nosuchtable"));
        QVERIFY(!r.ok());
        QVERIFY2(r.error().text().contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive),
                 qPrintable(r.error().text()));
        QVERIFY(!q.isOpen());
        r = runFreeSql(q, QStringLiteral("DELETE FROM nosuchtable"));
        QVERIFY(!r.ok());
        QVERIFY(r.error().text().contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive));
        // Two statements at once are refused by the SQLite driver before the
        // engine runs (the engine's own text is then "not an error"): the
        // driver's reason is the message. MariaDB runs them.
        if (!db.isMariaDB()) {
            // The check requires the driver's reason ("multiple statements") in the error, not the
            // engine's leftover text.
            r = runFreeSql(q, QStringLiteral("SELECT 1; SELECT 2"));
            QVERIFY(!r.ok());
            QVERIFY2(!r.error().text().contains(QLatin1String("not an error")),
                     qPrintable(r.error().text()));
            QVERIFY2(r.error().text().contains(QLatin1String("multiple statements")),
                     qPrintable(r.error().text()));
        }

        // Every field must be a column of the table for the rows to be written back.
        if (!db.isMariaDB()) {
            // rowid is not a column of mags, so nothing is written back. Field 1, a real column,
            // is still read-only, and the count of 3 includes the INSERT above.
            r = runFreeSql(q, QStringLiteral("select rowid, * from mags"));
            QVERIFY2(r.ok(), qPrintable(r.error().text()));
            QVERIFY(r->updateTable.isEmpty());
            QCOMPARE(q.recordCount(), 3);
            QVERIFY(q.fieldAt(1) && q.fieldAt(1)->readOnly);
        }
    }
};

QTEST_GUILESS_MAIN(TestFreeSql)
#include "tst_freesql.moc"
