#include "core/sql/sqlsyntax.h"

#include <QTest>

namespace {

/// The tokens of a line written as "kind:text" with kinds s (space), y
/// (symbol), n (number), t (string), i (identifier), r (reserved), b (table);
/// blanks left out.
QStringList describe(const QString &line)
{
    QStringList out;
    for (const SqlToken &t : SqlLineTokens(line)) {
        const char *kinds = "synt irb";
        QChar k;
        switch (t.kind) {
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
        QTest::addRow("query") << "select * from mags"
                               << QStringList {"r:select", "y:*", "r:from", "b:mags"};
        QTest::addRow("any case") << "SeLeCt X FROM Persons"
                                  << QStringList {"r:SeLeCt", "i:X", "r:FROM", "b:Persons"};
        QTest::addRow("two-word words") << "group  by x order\tby y"
                                        << QStringList {"r:group  by", "i:x", "r:order\tby", "i:y"};
        QTest::addRow("first word alone") << "group x" << QStringList {"i:group", "i:x"};
        QTest::addRow("create table, not create")
            << "create table t; create view v"
            << QStringList {"r:create table", "i:t", "y:;", "i:create", "i:view", "i:v"};
        QTest::addRow("is null, and isnull")
            << "x is null or isnull" << QStringList {"i:x", "r:is null", "r:or", "i:isnull"};
        QTest::addRow("word prefixes are no words")
            << "into inx intox" << QStringList {"r:into", "i:inx", "i:intox"};
        QTest::addRow("numbers") << "1 2.5 .5 1e-3 0x1F 3."
                                 << QStringList {
                                        "n:1", "n:2.5", "n:.5", "n:1e-3", "n:0x1F", "n:3."};
        QTest::addRow("strings") << "'a b' \"c\" 'open"
                                 << QStringList {"t:'a b'", "t:\"c\"", "t:'open"};
        QTest::addRow("mixed quotes in a string") << "'it\"s'" << QStringList {"t:'it\"s'"};
        QTest::addRow("symbols") << "a<>b,(c)"
                                 << QStringList {
                                        "i:a", "y:<", "y:>", "i:b", "y:,", "y:(", "i:c", "y:)"};
        QTest::addRow("Cyrillic identifier")
            << QStringLiteral(u"Поле_1") << QStringList {QStringLiteral(u"i:Поле_1")};
        QTest::addRow("empty") << "" << QStringList {};
    }
    void tokens()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, tokens);
        QCOMPARE(describe(line), tokens);
        // The tokens cover the line without gaps.
        int at = 0;
        for (const SqlToken &t : SqlLineTokens(line)) {
            QCOMPARE(t.start, at);
            QVERIFY(t.length > 0);
            at += t.length;
        }
        QCOMPARE(at, line.size());
    }

    void everyListedWordIsFound()
    {
        for (const QString &w : SqlReservedWords())
            QCOMPARE(describe(w.toLower()), QStringList {QStringLiteral("r:") + w.toLower()});
        for (const QString &w : SqlTableWords())
            QCOMPARE(describe(w.toUpper()), QStringList {QStringLiteral("b:") + w.toUpper()});
    }

    void tab_data()
    {
        QTest::addColumn<QString>("above");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("target");
        QTest::addRow("first stop") << "" << 0 << 8;
        QTest::addRow("second stop") << "" << 8 << 16;
        QTest::addRow("within the stops") << "" << 11 << 16;
        QTest::addRow("under the next word") << "select  x,  y" << 0 << 8;
        QTest::addRow("under a later word") << "select  x,  y" << 8 << 12;
        QTest::addRow("past the line above") << "select x" << 9 << 16;
    }
    void tab()
    {
        QFETCH(QString, above);
        QFETCH(int, column);
        QFETCH(int, target);
        QCOMPARE(SqlTabTarget(above, column), target);
    }

    void autoIndent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("indent");
        QTest::addRow("blanks") << "    where x" << 11 << "    ";
        QTest::addRow("tab and blank") << "\t x" << 3 << "\t ";
        QTest::addRow("break inside the indent") << "    x" << 2 << "  ";
        QTest::addRow("none") << "select" << 6 << "";
        QTest::addRow("blank line") << "   " << 3 << "   ";
    }
    void autoIndent()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, indent);
        QCOMPARE(SqlAutoIndent(line, column), indent);
    }
};

QTEST_GUILESS_MAIN(TestSqlSyntax)
#include "tst_sqlsyntax.moc"
