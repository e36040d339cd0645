/*
 * Table-driven tests of the journal helpers that need no database. They cover identifier
 * validation, transliteration of names into identifiers, lookups in comma-separated lists,
 * splitting journal paths, and the object-identifier check with its uniqueness callback. Each slot
 * feeds its rows straight into one function and compares the result; the identifier check also
 * records which paths its callback was asked about.
 */
#include "core/journal/journalpath.h"
#include "testsupport.h"

#include <QTest>

class TestJournalPath : public QObject
{
    Q_OBJECT
private slots:
    // The accepted rows show that letters, digits, '_' and the punctuation - ( ) $ # @ [ ] = + '
    // pass. Blanks, '.', '%', ';', '\', '"', the ` separator, control characters, non-Latin
    // letters and characters above 'z' fail.
    void identifier_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addRow("latin, digit, underscore") << QStringLiteral("ab_1") << true;
        // An empty identifier passes here. Refusing emptiness is left to callers such as
        // CheckObjectIdentifier, whose "empty" row gets its own message.
        QTest::addRow("empty passes") << QString() << true;
        QTest::addRow("minus, parentheses, dollar, brackets")
            << QStringLiteral("a-(b)$#@[]=+") << true;
        QTest::addRow("single quote") << QStringLiteral("O'Brien") << true;
        QTest::addRow("z is the last allowed") << QStringLiteral("xyz") << true;
        QTest::addRow("blank") << QStringLiteral("a b") << false;
        QTest::addRow("full stop") << QStringLiteral("a.b") << false;
        QTest::addRow("cyrillic") << QStringLiteral(u"Журнал") << false;
        // '{' and '~' come right after 'z' in ASCII, so these rows pin the upper bound at 'z'.
        QTest::addRow("brace above z") << QStringLiteral("a{") << false;
        QTest::addRow("tilde above z") << QStringLiteral("a~") << false;
        QTest::addRow("percent") << QStringLiteral("a%") << false;
        QTest::addRow("semicolon") << QStringLiteral("a;DROP") << false;
        QTest::addRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::addRow("double quote") << QStringLiteral("a\"b") << false;
        QTest::addRow("separator") << QStringLiteral("a`b") << false;
        QTest::addRow("newline") << QStringLiteral("a\nb") << false;
        QTest::addRow("nul") << QString(QChar(0)) << false;
        // Each character of the string becomes its own row. The characters are all ASCII, so
        // toLatin1() names the row correctly.
        for (const QChar ch : QStringLiteral("/\\:*?\"<>|.& ;,!^"))
            QTest::addRow("forbidden %c", ch.toLatin1()) << (QStringLiteral("x") + ch) << false;
    }
    void identifier()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidIdentifier(text), valid);
    }

    // The rows show that only the first five characters of the name are used, with dropped ones
    // still counted, and that each Cyrillic letter becomes upper-case Latin, sometimes two
    // letters. "Щит 10": Щ→SH, и→I, т→T, the blank is dropped, 1 is kept; the fifth character is
    // the 1, so the result is SHIT1. "цчшщю" gives ten letters from five characters.
    void transliterate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addRow("first five only")
            << QStringLiteral(u"Журнал смены") << QStringLiteral("JURNA");
        QTest::addRow("blank dropped, digit kept")
            << QStringLiteral(u"Щит 10") << QStringLiteral("SHIT1");
        QTest::addRow("minus dropped") << QStringLiteral(u"АЭС-2") << QStringLiteral("AES2");
        QTest::addRow("ya") << QStringLiteral(u"Я") << QStringLiteral("YA");
        // The soft and hard signs map to nothing, so a name made only of them gives an empty
        // identifier.
        QTest::addRow("soft and hard signs") << QStringLiteral(u"ьъ") << QString();
        QTest::addRow("latin keeps case") << QStringLiteral("Test") << QStringLiteral("Test");
        QTest::addRow("lower case gives upper")
            << QStringLiteral(u"цчшщю") << QStringLiteral("TSCHSHSHYU");
        QTest::addRow("yo and yery") << QStringLiteral(u"Ёжы") << QStringLiteral("EJY");
        // Latin letters, '[' and '_' are kept, while '@', quote, '%' and ';' are dropped, so
        // "'%_;1" becomes "_1".
        QTest::addRow("at sign dropped, bracket kept")
            << QStringLiteral("@[a") << QStringLiteral("[a");
        QTest::addRow("punctuation dropped") << QStringLiteral("'%_;1") << QStringLiteral("_1");
        QTest::addRow("empty") << QString() << QString();
    }
    void transliterate()
    {
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QCOMPARE(Transliterate(name), identifier);
    }

    // Items are counted from zero. An empty item between two commas is the empty string, and an
    // index out of range, including a negative one, also yields empty. IndexInList matches whole
    // items only, so "c" does not match "cd".
    void lists()
    {
        const QString list = QStringLiteral("a,,b,cd");
        QCOMPARE(ItemOfList(0, list), QStringLiteral("a"));
        QCOMPARE(ItemOfList(1, list), QString());
        QCOMPARE(ItemOfList(3, list), QStringLiteral("cd"));
        QCOMPARE(ItemOfList(4, list), QString());
        QCOMPARE(ItemOfList(-1, list), QString());
        QCOMPARE(IndexInList(QStringLiteral("b"), list), 2);
        QCOMPARE(IndexInList(QString(), list), 1);
        QCOMPARE(IndexInList(QStringLiteral("c"), list), -1);
        // Only the first 101 items are looked at.
        QStringList items;
        // Items "0" to "101": "100" sits at index 100, the last one searched, while "101" at index
        // 101 is past the limit.
        for (int i = 0; i < 102; ++i)
            items << QString::number(i);
        QCOMPARE(IndexInList(QStringLiteral("100"), items.join(QLatin1Char(','))), 100);
        QCOMPARE(IndexInList(QStringLiteral("101"), items.join(QLatin1Char(','))), -1);
    }

    // ParentPath, RootPath and lastIdentifier still split invalid paths ("A`B" gives parent A` and
    // last B). Only isValidPath needs the trailing separator, non-empty segments and valid
    // identifiers.
    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("valid");
        QTest::addRow("top level") << "A`"
                                   << ""
                                   << "A`"
                                   << "A" << true;
        QTest::addRow("three levels") << "A`B`C`"
                                      << "A`B`"
                                      << "A`"
                                      << "C" << true;
        QTest::addRow("empty") << ""
                               << ""
                               << ""
                               << "" << false;
        QTest::addRow("no trailing separator") << "A`B"
                                               << "A`"
                                               << "A`"
                                               << "B" << false;
        QTest::addRow("empty segment") << "A``"
                                       << "A`"
                                       << "A`"
                                       << "" << false;
        QTest::addRow("invalid segment") << "A`B C`"
                                         << "A`"
                                         << "A`"
                                         << "B C" << false;
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        QFETCH(QString, root);
        QFETCH(QString, last);
        QFETCH(bool, valid);
        QCOMPARE(ParentPath(path), parent);
        QCOMPARE(RootPath(path), root);
        QCOMPARE(lastIdentifier(path), last);
        QCOMPARE(isValidPath(path), valid);
    }

    void checkObjectIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("message"); ///< the refusal, empty when accepted
        QTest::addRow("empty") << "" << QStringLiteral(u"Не указан идентификатор объекта");
        QTest::addRow("invalid") << "a b"
                                 << QStringLiteral(u"Идентификатор может содержать только буквы "
                                                   u"латинского алфавита и цифры");
        QTest::addRow("duplicate") << "DUP" << QStringLiteral(u"Идентификатор не уникален");
        QTest::addRow("fresh") << "NEW" << QString();
    }
    // The callback plays the uniqueness lookup: it records every path it is asked about and
    // reports only ROOT`DUP` as taken.
    void checkObjectIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, message);
        const QString path = QStringLiteral("ROOT`") + identifier + QLatin1Char('`');
        QStringList asked;
        const Status st = CheckObjectIdentifier(identifier, path, [&](const QString &p) {
            asked << p;
            return p == QLatin1String("ROOT`DUP`");
        });
        // An empty message means the identifier should be accepted. Every refusal must carry the
        // exact text and be flagged as a refusal.
        QCOMPARE(st.ok(), message.isEmpty());
        if (!st) {
            QCOMPARE(st.error().text(), message);
            QVERIFY(st.error().isRefusal());
        }
        // For a non-empty valid identifier, the callback must be asked exactly once, with the full
        // path and not the bare identifier.
        if (IsValidIdentifier(identifier) && !identifier.isEmpty())
            QCOMPARE(asked, QStringList {path});
    }
};

QTEST_GUILESS_MAIN(TestJournalPath)
#include "tst_journalpath.moc"
