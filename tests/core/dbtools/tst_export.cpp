/*
 * Tests the database export by running exportTableList and exportDatabase from a filled sample
 * source to a target and checking what arrives. The targets checked are the rows, progress
 * reports, dialect words and column types, error messages, rollback and memory use. SQLite is
 * always tested; MariaDB rows are added only when a MariaDB connection string is configured, and
 * each data function pairs the servers into rows. Each test opens its own source and target
 * TestDatabase objects, usually through SOURCE_AND_TARGET, which fills the source before anything
 * is exported. The helpers above the class build the BULK1 table of awkward values, dump it back
 * with the server's stored bytes, and switch off the server's local data for one scope.
 */
#include "core/codec/cp1251.h"
#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "exportsample.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <malloc.h>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Lists the servers the data functions combine. "sqlite" is always first, and "mariadb" is
// appended only when the connection string is non-empty. Tests that need MariaDB check contains()
// on this list rather than its size.
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!testsupport::mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    else
        qInfo("MariaDB rows skipped: JADMIN_TEST_MARIADB is not set");
    return s;
}

// Upper-cases every table name so that comparisons with the expected lists do not depend on the
// case the source reports.
QStringList names(const QList<ExportTable> &list)
{
    QStringList out;
    for (const ExportTable &t : list)
        out << t.name.toUpper();
    return out;
}

QString declaredType(Connection &c, const QString &table, const QString &column)
{
    auto rows = c.select(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    if (!rows)
        return rows.error().text();
    // The match is case-sensitive, so the column must be named exactly as the table stores it.
    for (qsizetype r = 0; r < rows->count(); ++r) {
        if (rows->text(r, QStringLiteral("name")) == column)
            return rows->text(r, QStringLiteral("type"));
    }
    return QStringLiteral("no column ") + column;
}

/// One awkward value of the bulk test: its row of BULK1 holds it in one
/// column (1 T TEXT, 2 C CHAR(40), 3 B BLOB, 4 N INTEGER, 5 F FLOAT,
/// 6 D DATETIME), the others NULL.
struct Awkward
{
    const char *name;
    // One-based position among T, C, B, N, F, D. Index 0 of the inserted row is ID, so this same
    // number indexes the row list directly in fillAwkward, and column - 1 indexes the six expected
    // cells in the test.
    int column;
    QVariant value;
};

// The list order fixes each value's ID (index + 1), which lets dumpAwkward, ordered by ID, line up
// with this list row for row.
QList<Awkward> awkwardValues()
{
    // Builds the array with an explicit size so embedded zero bytes are kept. The multibyte-escape
    // blob contains a \0 at its eighth byte, and all 11 bytes survive only because of the size
    // argument.
    const auto bytes = [](const char *data, int size) { return QByteArray(data, size); };
    // Collects the decoded character of each high byte 0x80–0xFF except one, which gives 127
    // characters in a single text.
    QString every1251;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b != 0x98) // the one byte Windows-1251 leaves unassigned
            every1251 += cp1251::decode(QByteArray(1, static_cast<char>(b)));
    }
    // The text values contain tabs, newlines, backslashes, quotes and the letters of NULL, placed
    // so that any escaping or NULL-marker mistake in the copy shows up as a changed cell. Empty
    // text and an empty blob are kept apart from NULL. The integer and float rows sit at their
    // limits, and qint64 is used for the smallest integer.
    return {
        {"empty text", 1, QStringLiteral("")},
        {"tab", 1, QStringLiteral("\t")},
        {"newline", 1, QStringLiteral("\n")},
        {"carriage return and newline", 1, QStringLiteral("\r\n")},
        {"backslash", 1, QStringLiteral("\\")},
        {"backslash N", 1, QStringLiteral("\\N")},
        {"letter N", 1, QStringLiteral("N")},
        {"word NULL", 1, QStringLiteral("NULL")},
        {"backslash t", 1, QStringLiteral("\\t")},
        {"backslash zero", 1, QStringLiteral("\\0")},
        {"mixed separators", 1, QStringLiteral("a\tb\nc\\d\\")},
        {"quotes", 1, QStringLiteral("'\"`")},
        {"every Windows-1251 letter", 1, every1251},
        {"trailing blanks", 1, QStringLiteral(u"конец  ")},
        {"long text", 1, QStringLiteral(u"Ёж\t«№»\\").repeated(700)},
        {"char: empty", 2, QStringLiteral("")},
        {"char: backslash and tab", 2, QStringLiteral("\\\t\\")},
        {"char: Cyrillic", 2, QStringLiteral(u"Ёё №5 — «да»")},
        {"blob: empty", 3, QByteArray("")},
        {"blob: every byte", 3, exportsample::picture()},
        {"blob: escapes inside multibyte sequences", 3, bytes("\xC3\\\\\n\xF0\x9F\\\0\\N\t", 11)},
        {"blob: backslash N", 3, bytes("\\N", 2)},
        {"integer: zero", 4, 0},
        {"integer: minus one", 4, -1},
        {"integer: largest", 4, 2147483647},
        {"integer: smallest", 4, qint64(-2147483648LL)},
        {"float: a tenth", 5, 0.1},
        {"float: negative", 5, -2.25},
        {"float: large", 5, 3.4e38},
        {"float: zero", 5, 0.0},
        {"date: ordinary", 6, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))},
        {"date: day zero", 6, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {"date: last", 6, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
        {"date: first", 6, QDateTime(QDate(1000, 1, 1), QTime(0, 0))},
    };
}

/// BULK1 with one row per awkward value, in place of the extension table of
/// the repairs journal.
bool fillAwkward(Connection &c)
{
    // Creates BULK1 and points the REM` journal's EXTTABLE at it, so exportTableList lists BULK1
    // in place of that journal's extension table. Returns false at the first statement that fails.
    if (!run(c,
             QStringLiteral("CREATE TABLE BULK1 (ID INTEGER, T TEXT, C CHAR (40), B BLOB, "
                            "N INTEGER, F FLOAT, D DATETIME)"))
        || !run(c, QStringLiteral("UPDATE MAGS SET EXTTABLE = 'BULK1' WHERE FULLPATH = 'REM`'")))
        return false;
    // Inserts one row per awkward value, each with ID i + 1 and NULL in every column except the
    // value's own.
    const QList<Awkward> values = awkwardValues();
    for (int i = 0; i < values.size(); ++i) {
        QVariantList row {
            i + 1, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        // For example, "tab" is at i = 1 with column 1, so it becomes the row {2, "\t", NULL,
        // NULL, NULL, NULL, NULL}.
        row[values[i].column] = values[i].value;
        if (!run(c, QStringLiteral("INSERT INTO BULK1 VALUES (?, ?, ?, ?, ?, ?, ?)"), row))
            return false;
    }
    return true;
}

/// BULK1 on a MariaDB target, row by row: every value as the program reads
/// it, then the bytes the server keeps for the text and binary columns.
QStringList dumpAwkward(Connection &c)
{
    // HEX of T, C and B shows the bytes the server stores, not just the text the driver decodes.
    // This is how the Windows-1251 bytes and the raw blob bytes are checked.
    auto rows = c.select(QStringLiteral("SELECT T, C, B, N, F, D, HEX(T), HEX(C), HEX(B) FROM "
                                        "BULK1 ORDER BY ID"));
    // On failure the error text is returned as the only line, so the size comparison in the test
    // fails with the message visible.
    if (!rows)
        return {rows.error().text()};
    QStringList out;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        QStringList cells;
        // The six value cells go through valueText with the same flag the test uses to build its
        // expected cells.
        for (int i = 0; i < 6; ++i)
            cells << exportsample::valueText(r[i], true);
        // HEX of a NULL column is NULL, and its toString() is an empty string, which matches the
        // empty cells of the test's QStringList(3).
        for (int i = 6; i < 9; ++i)
            cells << r[i].toString();
        // Each line holds nine '|'-separated cells: the six values, then the hex of T, C and B.
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

/// Turns the server's "local" data off while it lives.
class LocalDataOff
{
public:
    // Sets the server-wide local_infile to 0. Because the setting is global, it affects every
    // connection to that server while this object lives, not only the one passed in.
    explicit LocalDataOff(Connection &c)
        : m_c(c)
    {
        m_ok = run(c, QStringLiteral("SET GLOBAL local_infile = 0"));
    }
    // Sets local_infile back to 1 whether or not the constructor's statement succeeded.
    ~LocalDataOff() { run(m_c, QStringLiteral("SET GLOBAL local_infile = 1")); }
    // True only if switching local data off succeeded; the test verifies this before relying on a
    // row-by-row copy.
    bool ok() const { return m_ok; }

private:
    // Held by reference, so the connection must outlive this guard for the destructor's statement
    // to run.
    Connection &m_c;
    bool m_ok = false;
};

// Fetches "from" and "to", opens the source and fills it with the sample, then opens the target.
// The QVERIFY macros return from the calling test on failure, so this may only open a void test
// slot. The last line has no semicolon, leaving the caller's semicolon to end it.
#define SOURCE_AND_TARGET()                                                                        \
    QFETCH(QString, from);                                                                         \
    QFETCH(QString, to);                                                                           \
    TestDatabase source(from);                                                                     \
    QVERIFY2(source.ok(), qPrintable(source.error()));                                             \
    QVERIFY(exportsample::fill(source.connection()));                                              \
    TestDatabase target(to);                                                                       \
    QVERIFY2(target.ok(), qPrintable(target.error()))

} // namespace

// Each private slot is one test, and a slot ending in _data supplies its rows through QFETCH.
class TestExport : public QObject
{
    Q_OBJECT
private slots:
    // The whole sample travels: every table, every row and value equal on
    // the target (bytes, NULLs, quotes, Cyrillic), the source untouched, the
    // progress reported table by table up to 100 %.
    void exportsEveryRow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Every ordered pair of servers becomes a row: four rows with MariaDB configured,
        // otherwise only "sqlite to sqlite".
        for (const QString &a : servers())
            for (const QString &b : servers())
                QTest::addRow("%s to %s", qPrintable(a), qPrintable(b)) << a << b;
    }
    void exportsEveryRow()
    {
        SOURCE_AND_TARGET();
        Connection &src = source.connection();
        Connection &dst = target.connection();
        // Snapshot of every sample table before the export, used both as the expected target
        // content and to prove that the source stays unchanged.
        const QList<QStringList> before = exportsample::dumpAll(src);

        auto list = exportTableList(src);
        QVERIFY2(list, qPrintable(list.error().text()));
        // The list follows the sample's table order, and that order indexes before[i] and
        // done->tables[i] below.
        QCOMPARE(names(*list), exportsample::tables());
        for (int i = 0; i < list->size(); ++i) {
            // Only the entries from index 10 onward are flagged to be re-created, and every entry
            // starts checked.
            QCOMPARE(list->at(i).recreate, i >= 10);
            QVERIFY(list->at(i).checked);
        }

        QList<ExportProgress> seen;
        auto done = exportDatabase(
            src, dst, *list, ExportOptions {0, true}, [&seen](const ExportProgress &p) {
                seen << p;
            });
        QVERIFY2(done, qPrintable(done.error().text()));

        for (int i = 0; i < exportsample::tables().size(); ++i) {
            const QString t = exportsample::tables()[i];
            const QStringList rows = exportsample::dump(dst, t);
            QVERIFY2(rows == before[i],
                     qPrintable(t + QLatin1Char(' ') + exportsample::difference(rows, before[i])));
            // The second member of each done->tables pair is the row count copied for that table,
            // in list order.
            QCOMPARE(done->tables[i].second, qint64(before[i].size()));
        }
        QCOMPARE(exportsample::dumpAll(src), before);
        // The twelve per-table counts of the sample sum to 309 rows.
        QCOMPARE(done->totalRows(), qint64(3 + 4 + 3 + 0 + 250 + 1 + 2 + 0 + 0 + 40 + 3 + 3));
        // A MariaDB target took every table as one bulk load.
        QStringList bulk;
        for (const QString &t : std::as_const(done->loadedInBulk))
            bulk << t.toUpper();
        // Names are upper-cased before comparing. A MariaDB target must have bulk-loaded every
        // listed table, and SQLite none.
        QCOMPARE(bulk, target.isMariaDB() ? names(*list) : QStringList());

        // The legacy server holds the Windows-1251 bytes the journal client reads.
        if (target.isMariaDB()) {
            // HEX returns upper-case digits, so the expected bytes are the Windows-1251 encoding
            // of the quoted text, converted to hex and upper-cased.
            const QVariant hex = scalar(dst,
                                        QStringLiteral("SELECT HEX(TEXTNOTE) FROM EXT1 "
                                                       "WHERE RecID = 1"));
            QCOMPARE(
                hex.toString(),
                QString::fromLatin1(cp1251::encode(exportsample::quotedText()).toHex().toUpper()));
        }

        QStringList finished;
        int last = 0;
        // Progress must never go backward, no table may report more done rows than it has, and the
        // last report must reach 100.
        for (const ExportProgress &p : std::as_const(seen)) {
            QVERIFY(p.percent() >= last);
            last = p.percent();
            QVERIFY(p.tableDone <= p.tableRows);
            // Tables marked finished, collected in report order, must equal the table list, so
            // each table finishes once and in list order.
            if (p.tableFinished)
                finished << p.table.toUpper();
        }
        QCOMPARE(last, 100);
        QCOMPARE(finished, names(*list));
    }

    // Awkward values reach a MariaDB target through the bulk load exactly:
    // separators and escapes in texts and bytes, empty against NULL, every
    // Windows-1251 letter kept as its byte, numbers and dates at their
    // limits. A server that refuses local data gets the same rows row by row.
    void awkwardValuesTravelInBulk_data()
    {
        QTest::addColumn<QString>("from");
        // QSKIP in a data function skips the whole test, because every row of this test needs a
        // MariaDB target.
        if (!servers().contains(QStringLiteral("mariadb")))
            QSKIP("JADMIN_TEST_MARIADB is not set");
        for (const QString &s : servers())
            QTest::addRow("from %s", qPrintable(s)) << s;
    }
    void awkwardValuesTravelInBulk()
    {
        QFETCH(QString, from);
        TestDatabase source(from);
        QVERIFY2(source.ok(), qPrintable(source.error()));
        QVERIFY(exportsample::fill(source.connection()));
        QVERIFY(fillAwkward(source.connection()));
        auto list = exportTableList(source.connection());
        QVERIFY(list);
        QVERIFY(names(*list).contains(QStringLiteral("BULK1")));

        TestDatabase bulk(QStringLiteral("mariadb"));
        QVERIFY2(bulk.ok(), qPrintable(bulk.error()));
        // Default options, so this also checks that bulk loading needs no option to be switched
        // on.
        auto done = exportDatabase(source.connection(), bulk.connection(), *list, {});
        QVERIFY2(done, qPrintable(done.error().text()));
        // On failure, the message lists the tables that were bulk-loaded.
        QVERIFY2(done->loadedInBulk.contains(QStringLiteral("BULK1")),
                 qPrintable(done->loadedInBulk.join(QLatin1Char(' '))));
        const QStringList loaded = dumpAwkward(bulk.connection());
        const QList<Awkward> values = awkwardValues();
        QCOMPARE(loaded.size(), values.size());
        for (int i = 0; i < values.size(); ++i) {
            // The expected line starts from six "NULL" cells, and only the value's own cell is
            // replaced by its valueText.
            QStringList expected(6, QStringLiteral("NULL"));
            expected[values[i].column - 1] = exportsample::valueText(values[i].value, true);
            // Three empty hex cells, matching the empty hex dumpAwkward gives for NULL. A text or
            // CHAR value expects its Windows-1251 bytes in its own slot, so "backslash N" in T
            // expects "5C4E". A blob expects its raw bytes, and number and date rows keep all
            // three slots empty.
            QStringList hex(3);
            if (values[i].column <= 2)
                hex[values[i].column - 1] = QString::fromLatin1(
                    cp1251::encode(values[i].value.toString()).toHex().toUpper());
            else if (values[i].column == 3)
                hex[2] = QString::fromLatin1(values[i].value.toByteArray().toHex().toUpper());
            QCOMPARE(loaded[i], (expected + hex).join(QLatin1Char('|')));
        }

        // A second MariaDB database, filled with local data refused, so the same export has to go
        // row by row.
        TestDatabase rowByRow(QStringLiteral("mariadb"));
        QVERIFY2(rowByRow.ok(), qPrintable(rowByRow.error()));
        {
            LocalDataOff off(rowByRow.connection());
            QVERIFY(off.ok());
            auto again = exportDatabase(source.connection(), rowByRow.connection(), *list, {});
            QVERIFY2(again, qPrintable(again.error().text()));
            // No table may be bulk-loaded here, yet every table must report the same row counts as
            // the bulk run.
            QCOMPARE(again->loadedInBulk, QStringList());
            QCOMPARE(again->tables, done->tables);
        }
        // The row-by-row copy must store exactly the same values and bytes as the bulk load, for
        // BULK1 and for every sample table.
        QCOMPARE(dumpAwkward(rowByRow.connection()), loaded);
        for (const QString &t : exportsample::tables())
            QCOMPARE(exportsample::dump(rowByRow.connection(), t),
                     exportsample::dump(bulk.connection(), t));
    }

    // The source is read in one snapshot: what another user writes to it
    // while the export runs (here once the first table is copied) does not
    // reach the target, and every table arrives as it was when the export
    // began.
    void readsOneSnapshot_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Without MariaDB no rows are added; only MariaDB sources are tried as the snapshot
        // source.
        if (!servers().contains(QStringLiteral("mariadb")))
            return;
        for (const QString &b : servers())
            QTest::addRow("mariadb to %s", qPrintable(b)) << QStringLiteral("mariadb") << b;
    }
    void readsOneSnapshot()
    {
        SOURCE_AND_TARGET();
        Connection &src = source.connection();
        const QList<QStringList> before = exportsample::dumpAll(src);
        // A separate session on the same source, opened with the same settings, writes while the
        // export reads.
        Connection other;
        QVERIFY(other.open(source.settings()));
        bool written = false;
        bool writeOk = true;
        auto list = exportTableList(src);
        QVERIFY(list);
        auto done = exportDatabase(
            src, target.connection(), *list, ExportOptions {0, true}, [&](const ExportProgress &p) {
                // Writes once, the first time any table reports itself finished, so the change
                // lands in the middle of the export.
                if (written || !p.tableFinished)
                    return;
                written = true;
                // Adds a HISTORY row and empties EXT1. writeOk records whether both statements
                // succeeded, because a failed write would make the check below pass for the wrong
                // reason.
                writeOk = run(other,
                              QStringLiteral("INSERT INTO HISTORY (IDX, RECID, KIND, COMMENT) "
                                             "VALUES (99999, 1, 0, 'later')"))
                          && run(other, QStringLiteral("DELETE FROM EXT1"));
            });
        QVERIFY2(done, qPrintable(done.error().text()));
        QVERIFY(written);
        QVERIFY(writeOk);
        // Every target table must equal the snapshot taken before the export, in rows and in
        // reported counts.
        for (int i = 0; i < exportsample::tables().size(); ++i) {
            const QString t = exportsample::tables()[i];
            const QStringList rows = exportsample::dump(target.connection(), t);
            QVERIFY2(rows == before[i],
                     qPrintable(t + QLatin1Char(' ') + exportsample::difference(rows, before[i])));
            QCOMPARE(done->tables[i].second, qint64(before[i].size()));
        }
    }

    // A target with tables of its own: the journal tables stay and receive
    // the rows (appended, or after "Delete  from" with the clear mark); an
    // extension table is dropped and created again with the source's columns.
    void targetHoldingTables_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("clear");
        for (const QString &s : servers()) {
            QTest::addRow("%s, appending", qPrintable(s)) << QStringLiteral("sqlite") << s << false;
            QTest::addRow("%s, clearing", qPrintable(s)) << QStringLiteral("sqlite") << s << true;
        }
    }
    void targetHoldingTables()
    {
        SOURCE_AND_TARGET();
        QFETCH(bool, clear);
        Connection &dst = target.connection();
        // The target already holds the journal tables, one MAGS row of its own, and an EXT1 with a
        // different column (X) and the value 42.
        QVERIFY(createJournalTables(dst));
        QVERIFY(run(dst,
                    QStringLiteral("INSERT INTO MAGS (FULLPATH, DESCRIPTION) VALUES (?, ?)"),
                    {QStringLiteral("OLD`"), QStringLiteral(u"Старый")}));
        QVERIFY(run(dst, QStringLiteral("CREATE TABLE EXT1 (X INTEGER)")));
        QVERIFY(run(dst, QStringLiteral("INSERT INTO EXT1 VALUES (42)")));

        auto list = exportTableList(source.connection());
        QVERIFY(list);
        auto done = exportDatabase(source.connection(), dst, *list, ExportOptions {0, clear});
        QVERIFY2(done, qPrintable(done.error().text()));

        QStringList mags = exportsample::dump(source.connection(), QStringLiteral("MAGS"));
        // When appending, the target's own MAGS row stays beside the copied ones, so it is added
        // to the expected lines and the list is sorted to match the dump's order.
        if (!clear) {
            mags << QStringLiteral(u"S:OLD`|NULL|S:Старый|NULL|NULL");
            mags.sort();
        }
        QCOMPARE(exportsample::dump(dst, QStringLiteral("MAGS")), mags);
        // EXT1 must hold exactly the source's rows: the target's X table and its 42 are gone,
        // because the table was dropped and re-created.
        const QStringList ext = exportsample::dump(dst, QStringLiteral("EXT1"));
        const QStringList expected
            = exportsample::dump(source.connection(), QStringLiteral("EXT1"));
        QVERIFY2(ext == expected, qPrintable(exportsample::difference(ext, expected)));
        // The copied token rows do not replace the dialect's words.
        QCOMPARE(count(dst, QStringLiteral("SQLTOKENS")), 4);
    }

    // After the copy the target holds the chosen dialect's words in SQLTOKENS,
    // whether its rows were cleared first or appended to, whatever the
    // source's words (a later field addition reads them for its types).
    void targetKeepsTheDialectsWords_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("clear");
        // Per server: dialects 0–3, each with clearing on and off, for 8 rows.
        for (const QString &s : servers())
            for (int d = 0; d < 4; ++d)
                for (bool clear : {true, false})
                    QTest::addRow("%s, dialect %d%s", qPrintable(s), d, clear ? ", clearing" : "")
                        << QStringLiteral("sqlite") << s << d << clear;
    }
    void targetKeepsTheDialectsWords()
    {
        SOURCE_AND_TARGET();
        QFETCH(int, dialect);
        QFETCH(bool, clear);
        Connection &dst = target.connection();
        // The source speaks the Paradox dialect, the target another one.
        QVERIFY(writeDialectTokens(3, source.connection()).ok());
        auto list = exportTableList(source.connection());
        QVERIFY(list);
        // On MariaDB only tables that are not re-created stay checked, which drops the extension
        // and reference tables from the copy.
        if (target.isMariaDB()) {
            // The server knows the SQL-92 words only: its journal tables are
            // there already, and no table is created in another dialect.
            QVERIFY(createJournalTables(dst));
            for (ExportTable &t : *list)
                t.checked = t.checked && !t.recreate;
        }
        auto done = exportDatabase(source.connection(), dst, *list, ExportOptions {dialect, clear});
        QVERIFY2(done, qPrintable(done.error().text()));
        auto words = LoadTokens(dst);
        QVERIFY(words);
        QList<QPair<QString, QString>> got;
        for (const auto &p : std::as_const(words->pairs))
            got.append({p.first.trimmed(), p.second.trimmed()});
        std::sort(got.begin(), got.end());
        QList<QPair<QString, QString>> expected;
        // The dialect's word set is ';'-separated, and its first four words pair, in order, with
        // TEXT, DATETIME, BLOB and BIT. Both lists are sorted, so the row order of SQLTOKENS does
        // not matter.
        const QStringList set = dialectTokenSet(dialect).split(QLatin1Char(';'));
        const QStringList sql92 = {QStringLiteral("TEXT"),
                                   QStringLiteral("DATETIME"),
                                   QStringLiteral("BLOB"),
                                   QStringLiteral("BIT")};
        for (int i = 0; i < 4; ++i)
            expected.append({sql92[i], set[i]});
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }

    // Text a legacy latin1 target cannot store (characters outside
    // Windows-1251) is found before anything is written: the export is
    // refused naming table, column, row and character, or, when the
    // administrator chooses, every such character becomes "?" and is
    // counted. SQLite keeps the text as it is.
    void unstorableText_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("replace");
        for (const QString &s : servers())
            for (bool replace : {false, true})
                QTest::addRow("%s%s", qPrintable(s), replace ? ", replacing" : "")
                    << QStringLiteral("sqlite") << s << replace;
    }
    void unstorableText()
    {
        SOURCE_AND_TARGET();
        QFETCH(bool, replace);
        Connection &src = source.connection();
        Connection &dst = target.connection();
        // ✓ in MAGS and α, 📈 and ω in one EXT1 text are all outside Windows-1251.
        QVERIFY(run(src,
                    QStringLiteral("UPDATE MAGS SET DESCRIPTION = ? WHERE FULLPATH = 'REM`'"),
                    {QStringLiteral(u"Ремонты ✓")}));
        QVERIFY(run(src,
                    QStringLiteral("UPDATE EXT1 SET TEXTNOTE = ? WHERE RecID = 2"),
                    {QStringLiteral(u"α и 📈 и ω")}));
        auto list = exportTableList(src);
        QVERIFY(list);
        QList<UnstorableText> asked;
        ExportOptions options {0, true};
        // Records every question and answers with the row's choice.
        options.replaceUnstorable = [&](const UnstorableText &u) {
            asked << u;
            return replace;
        };
        auto done = exportDatabase(src, dst, *list, options);
        // A SQLite target never asks, and it stores the ✓ unchanged.
        if (!target.isMariaDB()) {
            QVERIFY2(done, qPrintable(done.error().text()));
            QVERIFY(asked.isEmpty());
            QCOMPARE(
                scalar(dst, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = 'REM`'")),
                QVariant(QStringLiteral(u"Ремонты ✓")));
            return;
        }
        // Asked exactly once, about the first unstorable character found: ✓ in MAGS.DESCRIPTION,
        // row 3. The one answer then covers the later characters too.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].table.toUpper(), QStringLiteral("MAGS"));
        QCOMPARE(asked[0].column.toUpper(), QStringLiteral("DESCRIPTION"));
        QCOMPARE(asked[0].row, qint64(3));
        QCOMPARE(asked[0].character, QStringLiteral(u"✓"));
        if (!replace) {
            QVERIFY(!done);
            QVERIFY2(done.error().detail.contains(QStringLiteral(u"символ \"✓\" (U+2713)")),
                     qPrintable(done.error().text()));
            QVERIFY2(done.error().text().contains(QStringLiteral(u"Ничего не записано")),
                     qPrintable(done.error().text()));
            // valueOr({"?"}) makes a failed table listing unequal to the empty list, so the check
            // fails rather than passing silently.
            QCOMPARE(dst.tables().valueOr({QStringLiteral("?")}), QStringList());
            return;
        }
        QVERIFY2(done, qPrintable(done.error().text()));
        // Four characters are replaced: ✓ plus α, 📈 and ω. 📈 becomes a single "?", as the expected
        // "? и ? и ?" shows.
        QCOMPARE(done->totalReplaced(), qint64(4));
        QCOMPARE(
            scalar(dst, QStringLiteral("SELECT DESCRIPTION FROM MAGS WHERE FULLPATH = 'REM`'")),
            QVariant(QStringLiteral(u"Ремонты ?")));
        QCOMPARE(scalar(dst, QStringLiteral("SELECT TEXTNOTE FROM EXT1 WHERE RecID = 2")),
                 QVariant(QStringLiteral(u"? и ? и ?")));
    }

    // A stop while a table is copied (the administrator's cancel) rolls that
    // table back; the tables before it stay, and the message says which
    // were copied completely, which was rolled back and which not begun.
    void cancelledExportReportsTables_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        for (const QString &s : servers())
            QTest::addRow("%s", qPrintable(s)) << QStringLiteral("sqlite") << s;
    }
    void cancelledExportReportsTables()
    {
        SOURCE_AND_TARGET();
        Connection &src = source.connection();
        Connection &dst = target.connection();
        auto list = exportTableList(src);
        QVERIFY(list);
        bool historyStarted = false;
        ExportOptions options {0, true};
        // The stop is requested only after HISTORY has reported at least one copied row, so the
        // cancel lands inside that table.
        options.cancelled = [&] { return historyStarted; };
        auto done = exportDatabase(src, dst, *list, options, [&](const ExportProgress &p) {
            // Compared against the exact upper-case name, since this is the name the progress
            // reports.
            if (p.table == QLatin1String("HISTORY") && p.tableDone > 0)
                historyStarted = true;
        });
        QVERIFY(!done);
        QCOMPARE(done.error().message, QStringLiteral(u"Экспорт прерван"));
        const QString detail = done.error().detail;
        // The detail lists the four tables copied before HISTORY, names HISTORY as not copied, and
        // lists the tables not begun.
        QVERIFY2(detail.contains(QStringLiteral(u"Скопированы полностью: MAGS, SQLTOKENS, "
                                                u"CORETABLE, EQUIPMENT.")),
                 qPrintable(detail));
        QVERIFY2(detail.contains(QStringLiteral(u"Таблица HISTORY не скопирована")),
                 qPrintable(detail));
        QVERIFY2(detail.contains(QStringLiteral(u"Не копировались: PERSONS, REFS")),
                 qPrintable(detail));
        QCOMPARE(exportsample::dump(dst, QStringLiteral("MAGS")),
                 exportsample::dump(src, QStringLiteral("MAGS")));
        // The rows of HISTORY copied before the stop are rolled back, while MAGS, copied earlier,
        // stays equal to the source.
        QCOMPARE(count(dst, QStringLiteral("HISTORY")), 0);
    }

    // A value the target column cannot take goes as NULL on a typed server
    // (the row still travels); SQLite keeps every value as it is.
    void valuesTheTargetCannotTake_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::addRow("to sqlite")
            << "sqlite"
            << "sqlite" << QStringLiteral(u"S:x1|S:abc|S:2024-05-06 07:08:09|S:да");
        if (servers().contains(QStringLiteral("mariadb")))
            QTest::addRow("to mariadb")
                << "sqlite"
                << "mariadb" << QStringLiteral("NULL|NULL|D:2024-05-06 07:08:09|NULL");
    }
    void valuesTheTargetCannotTake()
    {
        SOURCE_AND_TARGET();
        QFETCH(QString, expected);
        // Writes values of the wrong type into row 3 of EXT1. RecID itself becomes 'x1', so the
        // row is found afterwards by its empty TXT; the test asserts that exactly one row matches.
        QVERIFY(run(source.connection(),
                    QStringLiteral("UPDATE EXT1 SET RecID = 'x1', AMOUNT = 'abc', WHEN1 = ?, "
                                   "FLAG = ? WHERE RecID = 3"),
                    {QStringLiteral("2024-05-06 07:08:09"), QStringLiteral(u"да")}));
        auto list = exportTableList(source.connection());
        QVERIFY(list);
        auto done = exportDatabase(source.connection(), target.connection(), *list, {});
        QVERIFY2(done, qPrintable(done.error().text()));
        QCOMPARE(exportsample::dump(target.connection(), QStringLiteral("EXT1")).size(), 3);
        auto rows = target.connection().select(
            QStringLiteral("SELECT RecID, AMOUNT, WHEN1, FLAG FROM EXT1 WHERE TXT = ''"));
        // The row is still copied: all three EXT1 rows arrive. MariaDB stores NULL for the text in
        // the integer, float and boolean columns, and keeps the date.
        QVERIFY(rows && rows->count() == 1);
        QStringList cells;
        for (const QVariant &v : rows->rows.first())
            cells << exportsample::valueText(v, target.isMariaDB());
        QCOMPARE(cells.join(QLatin1Char('|')), expected);
    }

    // Unchecked rows: a journal table is still created but stays empty; an
    // extension or reference table is neither created nor copied.
    void uncheckedTables()
    {
        TestDatabase source(QStringLiteral("sqlite"));
        TestDatabase target(QStringLiteral("sqlite"));
        QVERIFY(source.ok() && target.ok());
        QVERIFY(exportsample::fill(source.connection()));
        auto list = exportTableList(source.connection());
        QVERIFY(list);
        // HISTORY and REF1 are unchecked and every other table is checked.
        for (ExportTable &t : *list)
            t.checked = t.name != QLatin1String("HISTORY") && t.name != QLatin1String("REF1");
        auto done = exportDatabase(source.connection(), target.connection(), *list, {});
        QVERIFY2(done, qPrintable(done.error().text()));
        Connection &dst = target.connection();
        // valueOr(false) and valueOr(true) each turn a failed lookup into a failing check.
        QVERIFY(TableExist(QStringLiteral("HISTORY"), dst).valueOr(false));
        QCOMPARE(count(dst, QStringLiteral("HISTORY")), 0);
        QVERIFY(!TableExist(QStringLiteral("REF1"), dst).valueOr(true));
        QCOMPARE(count(dst, QStringLiteral("CORETABLE")), 3);
        // done->tables holds 10 entries for this selection.
        QCOMPARE(done->tables.size(), 10);
    }

    // The dialect words replace the column types of re-created tables (and
    // of the created journal tables), never a column name.
    void dialectTypes_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addRow("Access memo") << 1 << "EXT1"
                                     << "TEXTNOTE"
                                     << "MEMO";
        QTest::addRow("Access picture") << 1 << "EXT1"
                                        << "PIC"
                                        << "LONGBINARY";
        QTest::addRow("Access comment") << 1 << "CORETABLE"
                                        << "COMMENT"
                                        << "MEMO";
        QTest::addRow("SQL Server picture") << 2 << "EXT1"
                                            << "PIC"
                                            << "IMAGE";
        QTest::addRow("Paradox date") << 3 << "EXT1"
                                      << "WHEN1"
                                      << "TIMESTAMP";
        QTest::addRow("Paradox boolean") << 3 << "EXT1"
                                         << "FLAG"
                                         << "BOOLEAN";
        QTest::addRow("Paradox memo") << 3 << "EXT1"
                                      << "TEXTNOTE"
                                      << "BLOB(0,1)";
        QTest::addRow("Paradox picture") << 3 << "EXT1"
                                         << "PIC"
                                         << "BLOB(0,2)";
        QTest::addRow("char") << 3 << "EXT1"
                              << "TXT"
                              << "CHAR(20)";
        QTest::addRow("float") << 1 << "EXT1"
                               << "AMOUNT"
                               << "FLOAT";
        QTest::addRow("integer") << 1 << "REF1"
                                 << "aCode"
                                 << "INTEGER";
        QTest::addRow("reference char") << 1 << "REF1"
                                        << "aValue"
                                        << "CHAR(50)";
    }
    void dialectTypes()
    {
        QFETCH(int, dialect);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, type);
        TestDatabase source(QStringLiteral("sqlite"));
        TestDatabase target(QStringLiteral("sqlite"));
        QVERIFY(source.ok() && target.ok());
        QVERIFY(exportsample::fill(source.connection()));
        auto list = exportTableList(source.connection());
        QVERIFY(list);
        auto done = exportDatabase(
            source.connection(), target.connection(), *list, ExportOptions {dialect, true});
        QVERIFY2(done, qPrintable(done.error().text()));
        QCOMPARE(declaredType(target.connection(), table, column), type);
        QCOMPARE(count(target.connection(), table), count(source.connection(), table));
    }

    // A failure stops with a message naming the table and a detail with the
    // statement; the source is never changed; the failing table keeps its
    // target rows as they were, tables done before stay done.
    void failures_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        // Each server gets the refused, duplicate, same-database and missing-table rows; the
        // invalid-name row runs only from SQLite to SQLite.
        for (const QString &s : servers()) {
            QTest::addRow("%s: row refused", qPrintable(s))
                << QStringLiteral("sqlite") << s << QStringLiteral("refused")
                << QStringLiteral(u"Ошибка экспорта таблицы HISTORY")
                << QStringLiteral(u"Записи 101–200 исходной таблицы\nЗапрос: INSERT INTO ");
            // A bulk load would skip the duplicate rows with a warning: the
            // table is copied row by row and fails as before.
            QTest::addRow("%s: duplicate key", qPrintable(s))
                << QStringLiteral("sqlite") << s << QStringLiteral("duplicate")
                << QStringLiteral(u"Ошибка экспорта таблицы HISTORY")
                << QStringLiteral(u"Записи 1–100 исходной таблицы\nЗапрос: INSERT INTO ");
            QTest::addRow("%s: same database", qPrintable(s))
                << s << s << QStringLiteral("same") << QStringLiteral(u"совпадает с исходной")
                << QString();
            QTest::addRow("%s: missing source table", qPrintable(s))
                << QStringLiteral("sqlite") << s << QStringLiteral("missing")
                << QStringLiteral(u"Ошибка экспорта таблицы EXT9")
                << QStringLiteral(u"Таблица EXT9 не найдена");
        }
        QTest::addRow("invalid table name")
            << QStringLiteral("sqlite") << QStringLiteral("sqlite") << QStringLiteral("invalid")
            << QStringLiteral(u"Недопустимое имя таблицы для экспорта: \"A;B\"") << QString();
    }
    void failures()
    {
        SOURCE_AND_TARGET();
        QFETCH(QString, what);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        Connection &src = source.connection();
        Connection *dst = &target.connection();
        Connection sameAsSource;
        // Every source HISTORY row gets IDX 7, so the target's primary key rejects a duplicate
        // within the first batch. The target also holds a row of its own with IDX 1000.
        if (what == QLatin1String("duplicate")) {
            QVERIFY(run(src, QStringLiteral("UPDATE HISTORY SET IDX = 7")));
            QVERIFY(run(*dst,
                        QStringLiteral("CREATE TABLE HISTORY(IDX INT PRIMARY KEY, RECID INT, "
                                       "DATECREATE DATETIME, UID INT, KIND INT, COMMENT TEXT, "
                                       "RECCONTEXT TEXT, SIGNATURE TEXT)")));
            QVERIFY(run(*dst, QStringLiteral("INSERT INTO HISTORY (IDX) VALUES (1000)")));
        } else if (what == QLatin1String("refused")) {
            // The CHECK rejects IDX 150, which the expected message places in the batch of source
            // rows 101–200. The batch before it succeeds and must be undone.
            QVERIFY(
                run(*dst,
                    QStringLiteral("CREATE TABLE HISTORY(IDX INT CHECK (IDX <> 150), RECID INT, "
                                   "DATECREATE DATETIME, UID INT, KIND INT, COMMENT TEXT, "
                                   "RECCONTEXT TEXT, SIGNATURE TEXT)")));
            QVERIFY(run(*dst, QStringLiteral("INSERT INTO HISTORY (IDX) VALUES (1000)")));
        } else if (what == QLatin1String("same")) {
            // The target is a second connection with the source's own settings, which the export
            // must refuse.
            QVERIFY(sameAsSource.open(source.settings()));
            dst = &sameAsSource;
        } else if (what == QLatin1String("missing")) {
            // EXT9 names an extension table the source does not have.
            QVERIFY(run(
                src, QStringLiteral("UPDATE MAGS SET EXTTABLE = 'EXT9' WHERE FULLPATH = 'REM`'")));
        } else {
            // 'A;B' is refused as a table name before anything is created.
            QVERIFY(run(
                src, QStringLiteral("UPDATE MAGS SET EXTTABLE = 'A;B' WHERE FULLPATH = 'REM`'")));
        }
        const QList<QStringList> before = exportsample::dumpAll(src);
        // The target's table list before the export, to show that the missing-table and
        // invalid-name cases create nothing.
        const QStringList tablesBefore = dst->tables().valueOr({});
        auto list = exportTableList(src);
        QVERIFY(list);

        auto done = exportDatabase(src, *dst, *list, ExportOptions {0, true});
        QVERIFY(!done);
        QVERIFY2(done.error().message.contains(message), qPrintable(done.error().text()));
        QVERIFY2(done.error().detail.contains(detail), qPrintable(done.error().text()));
        QCOMPARE(exportsample::dumpAll(src), before);
        // For refused and duplicate rows, HISTORY returns to just the target's own 1000 row, and
        // MAGS, the first table, stays fully copied.
        if (what == QLatin1String("refused") || what == QLatin1String("duplicate")) {
            QVERIFY2(done.error().detail.contains(
                         QStringLiteral(u"Скопированы полностью: MAGS, SQLTOKENS, CORETABLE, "
                                        u"EQUIPMENT.\nТаблица HISTORY не скопирована")),
                     qPrintable(done.error().text()));
            // "Delete  from" and the rows before the refused batch are undone.
            QCOMPARE(exportsample::dump(*dst, QStringLiteral("HISTORY")),
                     QStringList {QStringLiteral("N:1000|NULL|NULL|NULL|NULL|NULL|NULL|NULL")});
            QCOMPARE(exportsample::dump(*dst, QStringLiteral("MAGS")), before[0]);
        } else if (what != QLatin1String("same")) {
            QCOMPARE(dst->tables().valueOr({}), tablesBefore); // nothing was created
        }
    }

    // A MariaDB source is read in pages: the program's memory during the copy
    // of a 32 MB table stays far below the table's size (the server's client
    // library would otherwise hold the whole result at once).
    void mariadbSourceIsReadInPages()
    {
        if (testsupport::mariadbConnectionString().isEmpty())
            QSKIP("JADMIN_TEST_MARIADB is not set");
        TestDatabase source(QStringLiteral("mariadb"));
        QVERIFY2(source.ok(), qPrintable(source.error()));
        Connection &src = source.connection();
        // 128 statements of 128 rows of about 2000 characters each give 16384 rows and roughly 32
        // MB of comments.
        QVERIFY(createJournalTables(src));
        // 16384 rows of 2 KB, 128 to a statement.
        const QString tuples = QStringList(128, QStringLiteral("(?, 1, 0, REPEAT('x', 2000))"))
                                   .join(QLatin1Char(','));
        for (int i = 0; i < 128; ++i) {
            QVariantList idx;
            // IDX runs i*128 + k, from 1 (i = 0, k = 1) to 16384 (i = 127, k = 128), with no
            // repeats, which the COUNT(DISTINCT IDX) check below relies on.
            for (int k = 1; k <= 128; ++k)
                idx << i * 128 + k;
            QVERIFY(run(src,
                        QStringLiteral("INSERT INTO HISTORY (IDX, RECID, KIND, COMMENT) VALUES ")
                            + tuples,
                        idx));
        }
        QCOMPARE(count(src, QStringLiteral("HISTORY")), 16384);
        TestDatabase target(QStringLiteral("sqlite"));
        QVERIFY(target.ok());
        QList<ExportTable> list;
        // One entry per journal table, with the third field true only for HISTORY, so that is the
        // table carrying the 16384 rows.
        for (const QString &t : journalTableNames())
            list.append(ExportTable {t, false, t == QLatin1String("HISTORY")});

        // glibc's mallinfo2: uordblks counts bytes in use from the heap arena, and hblkhd counts
        // bytes in mmapped blocks, so their sum is the allocated memory.
        const auto heap = [] {
            const struct mallinfo2 m = mallinfo2();
            return qint64(m.uordblks + m.hblkhd);
        };
        // Rows the server reads from this database's HISTORY, by table scans
        // and handler reads, whichever connection reads them (the export
        // reads on a connection of its own).
        QVERIFY(run(src, QStringLiteral("SET GLOBAL userstat = 1")));
        const auto rowsRead = [&src] {
            return scalar(src,
                          QStringLiteral("SELECT COALESCE(SUM(ROWS_READ), 0) FROM "
                                         "information_schema.TABLE_STATISTICS WHERE "
                                         "TABLE_SCHEMA = DATABASE() AND "
                                         "LOWER(TABLE_NAME) = 'history'"))
                .toLongLong();
        };
        const qint64 readBefore = rowsRead();
        const qint64 base = heap();
        // The peak is sampled at each progress report, so it only sees memory at those moments.
        qint64 peak = base;
        auto done = exportDatabase(
            src, target.connection(), list, ExportOptions {0, false}, [&](const ExportProgress &) {
                peak = qMax(peak, heap());
            });
        QVERIFY2(done, qPrintable(done.error().text()));
        QCOMPARE(done->totalRows(), qint64(16384));
        QCOMPARE(count(target.connection(), QStringLiteral("HISTORY")), 16384);
        QCOMPARE(
            scalar(target.connection(), QStringLiteral("SELECT COUNT(DISTINCT IDX) FROM HISTORY"))
                .toInt(),
            16384);
        const qint64 growth = peak - base;
        qInfo("heap growth during the copy: %lld KB", growth / 1024);
        // The limit is 12 MB, against a table of about 16384 × 2000 ≈ 32 MB.
        QVERIFY2(growth < 12 * 1024 * 1024, qPrintable(QString::number(growth)));
        // Each page goes on where the last one stopped: the table is read once
        // for its count and once for the copy, not again for every page.
        const qint64 read = rowsRead() - readBefore;
        qInfo("rows read by the server: %lld", read);
        // The limit is 3 × 16384 = 49152 rows read, against one count pass plus one copy pass of
        // 16384 rows each.
        QVERIFY2(read < 3 * 16384, qPrintable(QString::number(read)));
    }

    void classifiesColumnTypes_data()
    {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typeText");
        const auto row = [](const char *declared, ColumnKind kind, const char *text) {
            QTest::addRow("%s", declared)
                << QString::fromLatin1(declared) << int(kind) << QString::fromLatin1(text);
        };
        // A sized CHAR keeps its size, with a trailing space in the text. A sized varchar becomes
        // String with TEXT, while VARCHAR without a size is Memo. tinyint(1) and bit(1) are
        // Boolean, tinyint(4) is Integer, and an empty declaration falls to Blob.
        row("CHAR (100)", ColumnKind::String, "CHAR(100) ");
        row("char(8)", ColumnKind::String, "CHAR(8) ");
        row("varchar(300)", ColumnKind::String, "TEXT");
        row("VARCHAR", ColumnKind::Memo, "TEXT");
        row("INT", ColumnKind::Integer, "INTEGER");
        row("int(11) unsigned", ColumnKind::Integer, "INTEGER");
        row("bigint(20)", ColumnKind::Integer, "INTEGER");
        row("tinyint(1)", ColumnKind::Boolean, "BIT");
        row("tinyint(4)", ColumnKind::Integer, "INTEGER");
        row("bit(1)", ColumnKind::Boolean, "BIT");
        row("BOOLEAN", ColumnKind::Boolean, "BIT");
        row("float", ColumnKind::Float, "FLOAT");
        row("decimal(10,2)", ColumnKind::Float, "FLOAT");
        row("datetime", ColumnKind::DateTime, "DATETIME");
        row("TIMESTAMP", ColumnKind::DateTime, "DATETIME");
        row("longtext", ColumnKind::Memo, "TEXT");
        row("MEMO", ColumnKind::Memo, "TEXT");
        row("BLOB(0,1)", ColumnKind::Memo, "TEXT");
        row("BLOB(0,2)", ColumnKind::Blob, "BLOB");
        row("LONGBINARY", ColumnKind::Blob, "BLOB");
        row("IMAGE", ColumnKind::Blob, "BLOB");
        row("mediumblob", ColumnKind::Blob, "BLOB");
        row("", ColumnKind::Blob, "BLOB");
        row("UNSIGNED BIG INT", ColumnKind::Integer, "INTEGER");
        row("enum('a','b')", ColumnKind::Memo, "TEXT");
    }
    void classifiesColumnTypes()
    {
        QFETCH(QString, declared);
        QFETCH(int, kind);
        QFETCH(QString, typeText);
        // Starts at -1, so a classification that stores no size passes -1 on to columnTypeText.
        int size = -1;
        const ColumnKind k = classifyColumnType(declared, &size);
        QCOMPARE(int(k), kind);
        QCOMPARE(columnTypeText(k, size), typeText);
    }
};

// Provides main() with a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
