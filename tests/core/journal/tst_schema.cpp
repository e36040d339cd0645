/*
 * Checks the journal creation script, its rewriting for each SQL dialect, and how
 * CreateJournalTables and LoadTokens act on a real database. statementsOf turns dialect 0's token
 * list into a word map for the chosen dialect and applies it to the script. The text tests check
 * the script statement by statement. The database tests run once per server row and check three
 * things: only missing tables are created, SQLTOKENS is rewritten, and a failing statement stops
 * the run and is named in the error.
 */
#include "core/journal/schema.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;

namespace {
// Builds the word map a dialect would use and returns the rewritten script split at ';'. Dialect 0
// maps every word to itself, so statementsOf(0) is the plain script.
QStringList statementsOf(int dialect)
{
    TSQLWords w;
    // Both token sets are ';'-separated lists. Pairing is by position, so the i-th SQL92 word is
    // replaced by the i-th word of the chosen dialect. Each set must hold at least four items, or
    // the indexing below goes out of range.
    const QStringList sql92 = dialectTokenSet(0).split(QLatin1Char(';'));
    const QStringList words = dialectTokenSet(dialect).split(QLatin1Char(';'));
    for (int i = 0; i < 4; ++i)
        w.pairs.append({sql92[i], words[i]});
    // The script holds one statement per journal table. Splitting on ';' therefore yields a list
    // that lines up index by index with journalTableNames(), which the loop in scriptText relies
    // on.
    return w.apply(journalCreationScript()).split(QLatin1Char(';'));
}
} // namespace

class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void scriptText()
    {
        const QStringList s = statementsOf(0);
        // Ten statements, one per table. A change in the table count changes this number and the
        // name loop below.
        QCOMPARE(s.size(), 10);
        QCOMPARE(s[0],
                 QStringLiteral("CREATE TABLE MAGS(FULLPATH          CHAR (100),FULLDESCRIPTION    "
                                "CHAR (150),DESCRIPTION        CHAR (20),EXTTABLE           CHAR "
                                "(8),SIGN               BLOB)"));
        QVERIFY(s[2].startsWith(
            QStringLiteral("CREATE TABLE CORETABLE(RECID             INT, FULLPATH")));
        // Statements 3, 7 and 8 begin with a double space after TABLE. startsWith pins that exact
        // spacing, and the failing statement is printed.
        for (int i : {3, 7, 8})
            QVERIFY2(s[i].startsWith(QStringLiteral("CREATE TABLE  ")), qPrintable(s[i]));
        // Each statement must name its own table followed directly by '(' with no space. This ties
        // the script order to journalTableNames().
        for (int i = 0; i < 10; ++i)
            QVERIFY(s[i].contains(journalTableNames()[i] + QLatin1Char('(')));
    }

    // Each row lists fragments that must appear in the rewritten script and fragments that must
    // not. The absent lists prove that the dialect-0 words were replaced.
    void dialectReplacement_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addRow("sql92") << 0
                               << QStringList {QStringLiteral("COMMENT            TEXT"),
                                               QStringLiteral("SIGN               BLOB")}
                               << QStringList {QStringLiteral("MEMO")};
        QTest::addRow("jet") << 1
                             << QStringList {QStringLiteral("COMMENT            MEMO"),
                                             QStringLiteral("SIGN               LONGBINARY"),
                                             QStringLiteral("DATECREATE         DATETIME")}
                             << QStringList {QStringLiteral(" TEXT"), QStringLiteral(" BLOB")};
        QTest::addRow("transact") << 2
                                  << QStringList {QStringLiteral("COMMENT            TEXT"),
                                                  QStringLiteral("SIGN               IMAGE")}
                                  << QStringList {QStringLiteral(" BLOB")};
        // One pass: BLOB(0,1) made from TEXT is not turned into BLOB(0,2).
        QTest::addRow("paradox") << 3
                                 << QStringList {QStringLiteral("COMMENT            BLOB(0,1)"),
                                                 QStringLiteral("SIGN               BLOB(0,2)"),
                                                 QStringLiteral("DATECREATE         TIMESTAMP")}
                                 << QStringList {QStringLiteral("DATETIME"),
                                                 QStringLiteral(" TEXT"),
                                                 QStringLiteral("BLOB(0,2)(0,1)")};
    }
    void dialectReplacement()
    {
        QFETCH(int, dialect);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString all = statementsOf(dialect).join(QLatin1Char(';'));
        for (const QString &p : present)
            QVERIFY2(all.contains(p), qPrintable(p));
        for (const QString &a : absent)
            QVERIFY2(!all.contains(a), qPrintable(a));
        // The fixed-width CHAR type is not among the replaced words, so it must survive in every
        // dialect.
        QVERIFY(all.contains(QStringLiteral("CHAR (100)")));
    }

    void createsOnlyMissingTables_data() { addServerRows(); }
    void createsOnlyMissingTables()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        // valueOr(true) makes an error result fail the comparison too. An empty database must be
        // reported as incorrect, not just fail to be checked.
        QCOMPARE(DBIsCorrect(c).valueOr(true), false);
        // Without SQLTOKENS every word maps to itself.
        auto none = LoadTokens(c);
        QVERIFY(none.ok());
        QVERIFY(none->pairs.isEmpty());
        QCOMPARE(none->apply(QStringLiteral("ALTER TABLE X ADD F TEXT")),
                 QStringLiteral("ALTER TABLE X ADD F TEXT"));

        // Creating with dialect 0 fills SQLTOKENS with the four identity pairs. The checks below
        // therefore see BLOB mapped to itself.
        QVERIFY(CreateJournalTables(0, c));
        QCOMPARE(DBIsCorrect(c).valueOr(false), true);
        auto tokens = LoadTokens(c);
        QVERIFY(tokens.ok());
        QCOMPARE(tokens->pairs.size(), 4);
        QCOMPARE(tokens->word(QStringLiteral("BLOB")), QStringLiteral("BLOB"));

        // Data in the tables that exist survives; a row of SQLTOKENS with an
        // empty SQL92 word survives the rewrite.
        QVERIFY(c.exec(QStringLiteral("INSERT INTO MAGS (FULLPATH) VALUES ('A`')")));
        // These two inserts set up the survival checks. The MAGS row must outlive a second
        // creation, and the extra SQLTOKENS row must outlive the rewrite of the token table.
        QVERIFY(c.exec(QStringLiteral("INSERT INTO SQLTOKENS VALUES ('', 'keep')")));
        QVERIFY(c.exec(QStringLiteral("DROP TABLE HISTORY")));
        QCOMPARE(DBIsCorrect(c).valueOr(true), false);
        // Only HISTORY is missing now, so this call recreates just that table and rewrites
        // SQLTOKENS with the dialect-2 words. The five pairs are the four dialect pairs plus the
        // extra row, and BLOB now maps to IMAGE, as in the transact data row.
        QVERIFY(CreateJournalTables(2, c));
        QCOMPARE(DBIsCorrect(c).valueOr(false), true);
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM MAGS"))->count(), 1);
        auto rewritten = LoadTokens(c);
        QVERIFY(rewritten.ok());
        QCOMPARE(rewritten->pairs.size(), 5);
        QCOMPARE(rewritten->word(QStringLiteral("BLOB")), QStringLiteral("IMAGE"));
        QCOMPARE(rewritten->word(QStringLiteral("")), QStringLiteral("keep"));
        // Writing COMMENT into the recreated HISTORY shows that the table came back with its
        // columns.
        QVERIFY(c.exec(QStringLiteral("INSERT INTO HISTORY (IDX, COMMENT) VALUES (1, 'x')")));
    }

    void failureNamesTheStatement_data() { addServerRows(); }
    void failureNamesTheStatement()
    {
        QFETCH(QString, server);
        TestDatabase db(server);
        QVERIFY2(db.ok(), qPrintable(db.error()));
        Connection &c = db.connection();
        QVERIFY(CreateJournalTables(0, c));
        // PERSONS is removed so the next creation run has to issue its statement, which is then
        // made to fail for each server.
        QVERIFY(c.exec(QStringLiteral("DROP TABLE PERSONS")));
        int dialect = 3; // MariaDB refuses the type BLOB(0,1)
        if (!db.isMariaDB()) {
            // SQLite takes any type name; a view of that name is no table, so
            // the creation statement fails there.
            QVERIFY(c.exec(QStringLiteral("CREATE VIEW PERSONS AS SELECT * FROM REFS")));
            dialect = 1;
        }
        // SQLTOKENS is emptied so that the zero count at the end proves the token rewrite after
        // the failure never ran.
        QVERIFY(c.exec(QStringLiteral("DELETE FROM SQLTOKENS")));
        Status st = CreateJournalTables(dialect, c);
        QVERIFY(!st);
        const QString text = st.error().text();
        // The error text must carry the failing statement after a line break, starting with the
        // PERSONS creation statement. The message is printed if the check fails.
        QVERIFY2(text.contains(QStringLiteral(u"\n\rв строке \"CREATE TABLE PERSONS(UID")),
                 qPrintable(text));
        QVERIFY(!text.endsWith(QLatin1Char('"')));
        // Nothing after the failing statement ran: SQLTOKENS was not rewritten.
        QCOMPARE(c.select(QStringLiteral("SELECT * FROM SQLTOKENS"))->count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
