/*
 * Checks the SQL line helpers used by the editor. sqlLineTokens must split a line into kinded
 * tokens that cover it with no gaps. Every word listed by sqlReservedWords and sqlTableWords must
 * be recognised in any letter case. sqlTabTarget must pick the column a tab moves to, and
 * sqlAutoIndent must pick the indent for a new line. Each data-driven slot pairs a _data table
 * with a body that fetches its columns and compares the result of one call.
 */
#include "core/sql/sqlsyntax.h"

#include <QTest>

namespace {

/// The tokens of a line written as "kind:text" with kinds s (space), y
/// (symbol), n (number), t (string), i (identifier), r (reserved), b (table);
/// blanks left out.
QStringList describe(const QString &line)
{
    QStringList out;
    for (const SqlToken &t : sqlLineTokens(line)) {
        // Each kind takes its letter from this string by index; for example, Reserved takes index
        // 6, which is 'r'.
        const char *kinds = "synt irb";
        QChar k;
        switch (t.kind) {
        // Space tokens are skipped here, so the expected lists hold no blanks; tokens() checks
        // separately that the blanks are still covered.
        case SqlTokenKind::Space:
            continue;
        case SqlTokenKind::Symbol:
            k = QLatin1Char(kinds[1]);
            break;
        case SqlTokenKind::Number:
            k = QLatin1Char(kinds[2]);
            break;
        case SqlTokenKind::String:
            k = QLatin1Char(kinds[3]);
            break;
        case SqlTokenKind::Identifier:
            k = QLatin1Char(kinds[5]);
            break;
        case SqlTokenKind::Reserved:
            k = QLatin1Char(kinds[6]);
            break;
        case SqlTokenKind::Table:
            k = QLatin1Char(kinds[7]);
            break;
        }
        // The text is cut from the line by start and length, so a two-word token such as 'group
        // by' keeps its inner blanks.
        out << QString(k) + QLatin1Char(':') + line.mid(t.start, t.length);
    }
    return out;
}

} // namespace

class TestSqlSyntax : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("tokens");
        // Table words get kind b, which is distinct from identifiers (i).
        QTest::addRow("query") << "select * from mags"
                               << QStringList {QStringLiteral("r:select"),
                                               QStringLiteral("y:*"),
                                               QStringLiteral("r:from"),
                                               QStringLiteral("b:mags")};
        QTest::addRow("any case") << "SeLeCt X FROM Persons"
                                  << QStringList {QStringLiteral("r:SeLeCt"),
                                                  QStringLiteral("i:X"),
                                                  QStringLiteral("r:FROM"),
                                                  QStringLiteral("b:Persons")};
        // A two-word reserved word is one token that spans its inner blanks or tab.
        QTest::addRow("two-word words") << "group  by x order\tby y"
                                        << QStringList {QStringLiteral("r:group  by"),
                                                        QStringLiteral("i:x"),
                                                        QStringLiteral("r:order\tby"),
                                                        QStringLiteral("i:y")};
        // 'group' without a following 'by' is an identifier, not a reserved word.
        QTest::addRow("first word alone")
            << QStringLiteral("group x")
            << QStringList {QStringLiteral("i:group"), QStringLiteral("i:x")};
        // Only the pair 'create table' is reserved; 'create' before 'view' falls back to an
        // identifier.
        QTest::addRow("create table, not create") << "create table t; create view v"
                                                  << QStringList {QStringLiteral("r:create table"),
                                                                  QStringLiteral("i:t"),
                                                                  QStringLiteral("y:;"),
                                                                  QStringLiteral("i:create"),
                                                                  QStringLiteral("i:view"),
                                                                  QStringLiteral("i:v")};
        // 'is null' is one reserved token, but the fused 'isnull' is an identifier.
        QTest::addRow("is null, and isnull") << QStringLiteral("x is null or isnull")
                                             << QStringList {QStringLiteral("i:x"),
                                                             QStringLiteral("r:is null"),
                                                             QStringLiteral("r:or"),
                                                             QStringLiteral("i:isnull")};
        // Reserved words need a whole-word match, so 'inx' and 'intox' stay identifiers.
        QTest::addRow("word prefixes are no words")
            << QStringLiteral("into inx intox")
            << QStringList {
                   QStringLiteral("r:into"), QStringLiteral("i:inx"), QStringLiteral("i:intox")};
        // Number forms covered: integers, decimals with a leading or trailing dot, signed
        // exponents and hex.
        QTest::addRow("numbers") << "1 2.5 .5 1e-3 0x1F 3."
                                 << QStringList {QStringLiteral("n:1"),
                                                 QStringLiteral("n:2.5"),
                                                 QStringLiteral("n:.5"),
                                                 QStringLiteral("n:1e-3"),
                                                 QStringLiteral("n:0x1F"),
                                                 QStringLiteral("n:3.")};
        // An unclosed quote runs to the end of the line as one string token.
        QTest::addRow("strings") << "'a b' \"c\" 'open"
                                 << QStringList {QStringLiteral("t:'a b'"),
                                                 QStringLiteral("t:\"c\""),
                                                 QStringLiteral("t:'open")};
        QTest::addRow("mixed quotes in a string")
            << QStringLiteral("'it\"s'") << QStringList {QStringLiteral("t:'it\"s'")};
        // '<>' yields two single-character symbols, not one.
        QTest::addRow("symbols") << "a<>b,(c)"
                                 << QStringList {QStringLiteral("i:a"),
                                                 QStringLiteral("y:<"),
                                                 QStringLiteral("y:>"),
                                                 QStringLiteral("i:b"),
                                                 QStringLiteral("y:,"),
                                                 QStringLiteral("y:("),
                                                 QStringLiteral("i:c"),
                                                 QStringLiteral("y:)")};
        QTest::addRow("Cyrillic identifier")
            << QStringLiteral(u"Поле_1") << QStringList {QStringLiteral(u"i:Поле_1")};
        // An empty line yields no tokens, so the coverage loop in tokens() ends at 0, which
        // matches size 0.
        QTest::addRow("empty") << "" << QStringList {};
    }
    void tokens()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, tokens);
        QCOMPARE(describe(line), tokens);
        // The tokens cover the line without gaps.
        int at = 0;
        // Each token must start where the previous one ended and must be non-empty, so lengths
        // that sum to line.size() prove that the tokens cover the whole line.
        for (const SqlToken &t : sqlLineTokens(line)) {
            QCOMPARE(t.start, at);
            QVERIFY(t.length > 0);
            at += t.length;
        }
        QCOMPARE(at, line.size());
    }

    void everyListedWordIsFound()
    {
        // Reserved words are checked in lower case and table words in upper case, so each list
        // must match whatever case its words are written in.
        for (const QString &w : sqlReservedWords())
            QCOMPARE(describe(w.toLower()), QStringList {QStringLiteral("r:") + w.toLower()});
        for (const QString &w : sqlTableWords())
            QCOMPARE(describe(w.toUpper()), QStringList {QStringLiteral("b:") + w.toUpper()});
    }

    void tab_data()
    {
        QTest::addColumn<QString>("above");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("target");
        // With an empty line above, a tab goes to the next multiple of 8 strictly after the
        // column: 0 goes to 8, 8 to 16, and 11 to 16.
        QTest::addRow("first stop") << "" << 0 << 8;
        QTest::addRow("second stop") << "" << 8 << 16;
        QTest::addRow("within the stops") << "" << 11 << 16;
        // In 'select  x,  y' words start at 0, 8 and 12; from column 0 the tab goes to 'x' at 8,
        // and from 8 it goes to 'y' at 12.
        QTest::addRow("under the next word") << "select  x,  y" << 0 << 8;
        QTest::addRow("under a later word") << "select  x,  y" << 8 << 12;
        // Column 9 lies past the end of 'select x' (length 8), so the plain stop 16 is used.
        QTest::addRow("past the line above") << "select x" << 9 << 16;
    }
    void tab()
    {
        QFETCH(QString, above);
        QFETCH(int, column);
        QFETCH(int, target);
        QCOMPARE(sqlTabTarget(above, column), target);
    }

    void autoIndent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("indent");
        // The indent is the line's leading blanks and tabs, copied as they stand.
        QTest::addRow("blanks") << "    where x" << 11 << "    ";
        QTest::addRow("tab and blank") << "\t x" << 3 << "\t ";
        // A break at column 2 inside four leading blanks keeps only the two blanks before the
        // column.
        QTest::addRow("break inside the indent") << "    x" << 2 << "  ";
        QTest::addRow("none") << "select" << 6 << "";
        // A line made only of blanks keeps all of them as the indent.
        QTest::addRow("blank line") << "   " << 3 << "   ";
    }
    void autoIndent()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, indent);
        QCOMPARE(sqlAutoIndent(line, column), indent);
    }
};

QTEST_GUILESS_MAIN(TestSqlSyntax)
#include "tst_sqlsyntax.moc"
