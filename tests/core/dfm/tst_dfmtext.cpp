// The text form of component streams (".frm"): the shared vectors both ways,
// the lenient spellings a reader must accept, and clear errors.
#include "core/dfm/binarystream.h"
#include "core/dfm/decimalfloat.h"
#include "core/dfm/textstream.h"
#include "testsupport.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <clocale>

using namespace dfm;

namespace {

QString vectorDir()
{
    return testsupport::dataDir() + QStringLiteral("/vectors/dfm");
}

// Each case is a base name with three files here: .bin holds the binary stream, while .frm and
// .txt are two text spellings of it, and for canonical cases the .frm is the writer's exact
// output.
QByteArray vector(const QString &name, const char *ext)
{
    return testsupport::readFile(vectorDir() + QLatin1Char('/') + name + QLatin1String(ext));
}

/// The cases and whether each is canonical, from the table of the vectors' README.
QList<std::pair<QString, bool>> vectorCases()
{
    QList<std::pair<QString, bool>> out;
    const QString readme
        = QString::fromUtf8(testsupport::readFile(vectorDir() + QStringLiteral("/README.md")));
    // The pattern is static, so it compiles once. MultilineOption lets ^ match at every line
    // start, so only table rows count whose first cell is a backquoted word and whose second is
    // canonical or lenient; other rows and prose are skipped.
    static const QRegularExpression row(QStringLiteral("^\\| `(\\w+)` \\| (canonical|lenient) \\|"),
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(readme); it.hasNext();) {
        const auto m = it.next();
        // Cases keep the table's order; if no row matches, the list is empty.
        out.append({m.captured(1), m.captured(2) == QLatin1String("canonical")});
    }
    return out;
}

void addVectorRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("canonical");
    const auto cases = vectorCases();
    // A floor of 22 rows catches a missing or reworded table, since an empty case list would make
    // every data-driven test run no rows and pass.
    QVERIFY2(cases.size() >= 22, "the case table of vectors/dfm/README.md was not found");
    for (const auto &[name, canonical] : cases)
        QTest::newRow(qPrintable(name)) << name << canonical;
}

/// The token sequence of a text form after the README's normalisation N1-N5:
/// layout ignored, strings as their character codes, numbers as their 80-bit
/// value, keywords without case, hex data as bytes.
QStringList normalised(const QByteArray &text)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Bounds-checked, so callers may probe one past the end, as the '-' test below does with i +
    // 1.
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    auto skipBlanks = [&] {
        // Every byte up to and including the space counts as layout: tabs, CR and LF, and control
        // bytes too.
        while (i < n && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const char c = text[i];
        // A string run mixes quoted segments and #codes with nothing between them, and a '+' joins
        // further runs across layout. The whole run becomes one S: token of decimal character
        // codes, so 'It''s' and 'It'#39's' both give S:73,116,39,115.
        if (c == '\'' || c == '#') {
            QStringList codes;
            for (;;) {
                while (i < n && (text[i] == '\'' || text[i] == '#')) {
                    if (text[i] == '#') {
                        qsizetype j = ++i;
                        while (isDigit(i))
                            ++i;
                        // The digits are kept as written, not reparsed, so the token carries the
                        // code's decimal spelling.
                        codes << QString::fromLatin1(text.mid(j, i - j));
                        continue;
                    }
                    for (++i; i < n; ++i) {
                        if (text[i] == '\'') {
                            // A doubled quote inside a segment stands for one quote character,
                            // code 39.
                            if (i + 1 < n && text[i + 1] == '\'') {
                                codes << QStringLiteral("39");
                                ++i;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        // Each byte inside quotes counts as its unsigned byte value, whatever
                        // encoding the text uses.
                        codes << QString::number(static_cast<unsigned char>(text[i]));
                    }
                }
                // After a run, look past layout for '+'. If none follows, rewind to save so the
                // outer loop sees the layout and the next token unchanged: 'a' + 'b' end gives
                // S:97,98 then I:end.
                const qsizetype save = i;
                skipBlanks();
                if (i < n && text[i] == '+') {
                    ++i;
                    skipBlanks();
                    continue;
                }
                i = save;
                break;
            }
            out << QStringLiteral("S:") + codes.join(QLatin1Char(','));
        } else if (isDigit(i) || (c == '-' && isDigit(i + 1)) || c == '$') {
            QByteArray literal;
            if (c == '$') {
                const qsizetype j = ++i;
                while (i < n && isxdigit(static_cast<unsigned char>(text[i])))
                    ++i;
                // Hex digits are read as an unsigned 64-bit value and re-spelled in decimal, so
                // $7F becomes 127 and sixteen F digits become 18446744073709551615 before
                // conversion.
                literal = QByteArray::number(text.mid(j, i - j).toULongLong(nullptr, 16));
            } else {
                const qsizetype j = i++;
                // A sign is taken only right after E or e, so 1.5e+3 is one literal while 1-2
                // stops before the '-'. Other letters, such as the s, c and d suffixes, end the
                // literal and come out as separate I: tokens.
                while (i < n
                       && (isDigit(i) || text[i] == '.' || text[i] == 'E' || text[i] == 'e'
                           || ((text[i] == '+' || text[i] == '-')
                               && (text[i - 1] == 'E' || text[i - 1] == 'e'))))
                    ++i;
                literal = text.mid(j, i - j);
            }
            const auto e = decimalToExtended(*parseDecimal(literal));
            // The token is the ten bytes of the 80-bit value in hex, so spellings of one value
            // such as 1500.0 and 1.5e+3 give the same token.
            out << QStringLiteral("N:")
                       + QString::fromLatin1(
                           QByteArray(reinterpret_cast<const char *>(e->bytes.data()), 10).toHex());
        } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const qsizetype j = i;
            while (i < n && (isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                ++i;
            QString word = QString::fromLatin1(text.mid(j, i - j));
            static const QStringList keywords = {QStringLiteral("object"),
                                                 QStringLiteral("inherited"),
                                                 QStringLiteral("inline"),
                                                 QStringLiteral("end"),
                                                 QStringLiteral("item"),
                                                 QStringLiteral("true"),
                                                 QStringLiteral("false"),
                                                 QStringLiteral("nil")};
            // Only the listed keywords lose their case. Other words, Null among them, keep it, so
            // Font and font stay different tokens.
            if (keywords.contains(word.toLower()))
                word = word.toLower();
            out << QStringLiteral("I:") + word;
        } else if (c == '{') {
            const qsizetype j = ++i;
            while (i < n && text[i] != '}')
                ++i;
            QByteArray hex = text.mid(j, i - j);
            // Blanks, CR and LF are dropped before decoding and the bytes are re-encoded in lower
            // case, so {0A 0B} and {0a0b} give the same B: token.
            hex.replace(' ', "").replace('\r', "").replace('\n', "");
            out << QStringLiteral("B:") + QString::fromLatin1(QByteArray::fromHex(hex).toHex());
            // Skips the closing brace; on unclosed data i passes n and the loop ends.
            ++i;
        } else {
            // Every other byte is a one-character token, such as = : . < ( or [.
            out << QStringLiteral("C:") + QLatin1Char(c);
            ++i;
        }
    }
    return out;
}

/// The bytes of a literal, embedded NULs included.
template<size_t N>
QByteArray raw(const char (&s)[N])
{
    // N - 1 drops the terminating NUL the array carries, so raw("a\0b") is three bytes; the const
    // char* constructor would stop at the embedded NUL.
    return QByteArray(s, N - 1);
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

} // namespace

// These are data-driven Qt Test slots: each name_data slot adds rows, and the slot of the same
// name fetches them with QFETCH, one run per row.
class TestDfmText : public QObject
{
    Q_OBJECT
private slots:
    void binaryToText_data() { addVectorRows(); }
    void binaryToText()
    {
        QFETCH(QString, name);
        QFETCH(bool, canonical);
        const QByteArray bin = vector(name, ".bin");
        auto text = dfm::binaryToText(bin);
        QVERIFY2(text.ok(), qPrintable(text.error().text()));
        // Canonical cases must reproduce the .frm bytes exactly and convert back to the same
        // binary. Lenient cases need only give the same normalised tokens as both text files.
        if (canonical)
            QCOMPARE(*text, vector(name, ".frm"));
        QCOMPARE(normalised(*text), normalised(vector(name, ".txt")));
        QCOMPARE(normalised(*text), normalised(vector(name, ".frm")));
        if (canonical)
            QCOMPARE(*dfm::textToBinary(*text), bin);
    }

    void textToBinary_data() { addVectorRows(); }
    void textToBinary()
    {
        QFETCH(QString, name);
        const QByteArray bin = vector(name, ".bin");
        // Both text spellings, lenient ones included, must read to exactly the stored binary.
        for (const char *ext : {".frm", ".txt"}) {
            auto b = dfm::textToBinary(vector(name, ext));
            QVERIFY2(b.ok(), qPrintable(QLatin1String(ext) + b.error().text()));
            QCOMPARE(*b, bin);
        }
    }

    // Every cut of a text before its final "end" is incomplete: an error that
    // names the line and column.
    void everyTruncationFails_data() { addVectorRows(); }
    void everyTruncationFails()
    {
        QFETCH(QString, name);
        const QByteArray frm = vector(name, ".frm");
        // n stops at lastEnd + 2, so the longest prefix ends in "en", one byte short of the final
        // keyword, and n = 0 tries the empty text. lastEnd > 0 requires an end that is not at the
        // very start.
        const qsizetype lastEnd = frm.lastIndexOf("end");
        QVERIFY(lastEnd > 0);
        for (qsizetype n = 0; n < lastEnd + 3; ++n) {
            auto r = readText(QByteArray(frm.constData(), n));
            QVERIFY2(!r.ok(), qPrintable(QStringLiteral("prefix of %1 bytes was accepted").arg(n)));
            // Even the error for the empty prefix must name a line (строка).
            QVERIFY2(r.error().text().contains(QStringLiteral(u"строка")),
                     qPrintable(r.error().text()));
        }
    }

    // Random damage to real texts: a tree (which then converts both ways
    // consistently) or an error with a line, never a crash or a hang.
    void mutatedTextsNeverCrash()
    {
        // A fixed seed makes every run damage the texts the same way, so a failure can be
        // replayed.
        QRandomGenerator rng(1251);
        // These are characters that matter to the syntax, so edits tend to give nearly valid texts
        // that reach deep into the reader. The sizeof - 1 below leaves out the array's NUL.
        const char alphabet[] = "'#+{}<>()[]=:.,-$ \r\n0123456789eEsxz";
        for (const auto &[name, canonical] : vectorCases()) {
            Q_UNUSED(canonical);
            const QByteArray frm = vector(name, ".frm");
            for (int round = 0; round < 150; ++round) {
                QByteArray m = frm;
                // One to three edits, each either overwriting one byte or deleting one to four
                // bytes at a random position.
                const int edits = 1 + rng.bounded(3);
                for (int e = 0; e < edits; ++e) {
                    const qsizetype at = rng.bounded(m.size());
                    if (rng.bounded(2))
                        m[at] = alphabet[rng.bounded(int(sizeof alphabet) - 1)];
                    else
                        m.remove(at, 1 + rng.bounded(4));
                }
                auto tree = readText(m);
                // A rejected text must carry a line position.
                if (!tree) {
                    QVERIFY2(tree.error().text().contains(QStringLiteral(u"строка")),
                             qPrintable(tree.error().text()));
                    continue;
                }
                // An accepted tree must write to binary and read back to an equal tree.
                auto bin = writeBinary(**tree);
                QVERIFY2(bin.ok(), qPrintable(bin.error().text()));
                auto again = readBinary(*bin);
                QVERIFY(again.ok());
                QVERIFY((*again)->equals(**tree));
            }
        }
    }

    void floatsIgnoreLocale()
    {
        // Both the Qt default locale and the C locale switch to ones with a comma as decimal
        // separator. If neither C locale is installed, setlocale returns null and the conversions
        // run under the current one.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const char *c = std::setlocale(LC_ALL, "ru_RU.UTF-8");
        if (!c)
            c = std::setlocale(LC_ALL, "de_DE.UTF-8");
        auto text = dfm::binaryToText(vector(QStringLiteral("floats"), ".bin"));
        auto bin = dfm::textToBinary(vector(QStringLiteral("floats"), ".frm"));
        // Locales are restored before any check, because a failing QVERIFY returns from the slot
        // and would leave them changed for later tests.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(saved);
        QVERIFY(text.ok() && bin.ok());
        QCOMPARE(*text, vector(QStringLiteral("floats"), ".frm"));
        QCOMPARE(*bin, vector(QStringLiteral("floats"), ".bin"));
    }

    // Spellings other writers use read to the same stream as the canonical text.
    void lenientSpellings_data()
    {
        QTest::addColumn<QByteArray>("lenient");
        QTest::addColumn<QByteArray>("canonical");
        // The canonical layout uses CRLF line ends and two-space indentation.
        const QByteArray canon = "object F: TUForm\r\n  Font.Name = 'x'\r\nend\r\n";
        QTest::newRow("LF") << QByteArray("object F: TUForm\n  Font.Name = 'x'\nend\n") << canon;
        QTest::newRow("CR alone") << QByteArray("object F: TUForm\r  Font.Name = 'x'\rend")
                                  << canon;
        QTest::newRow("BOM, tabs")
            << QByteArray("\xEF\xBB\xBFobject F: TUForm\n\tFont.Name = 'x'\nend\n") << canon;
        QTest::newRow("blanks around dots and colon")
            << QByteArray("object F : TUForm Font . Name = 'x' end") << canon;
        QTest::newRow("value on the next line")
            << QByteArray("object F: TUForm\n Font.Name =\n\n 'x'\nend") << canon;
        QTest::newRow("keywords in any case")
            << QByteArray("OBJECT F: TUForm Font.Name = 'x' eNd") << canon;
        QTest::newRow("string joined across lines")
            << QByteArray("object F: TUForm Font.Name = ''\n + 'x' +\n''\nend") << canon;
        QTest::newRow("True False nil in any case")
            << QByteArray("object F: TUForm A = TRUE B = false C = NIL end")
            << QByteArray("object F: TUForm A = True B = False C = nil end");
        // The expected row shows hex literals read as 64-bit two's complement: $80000000 stays
        // positive, while sixteen F digits read as -1.
        QTest::newRow("hex integers")
            << QByteArray(
                   "object F: TUForm A = $7F B = $FFFF C = $80000000 D = $FFFFFFFFFFFFFFFF end")
            << QByteArray("object F: TUForm A = 127 B = 65535 C = 2147483648 D = -1 end");
        QTest::newRow("float spellings")
            << QByteArray("object F: TUForm A = 1.5e+3 B = 5. C = 7.25E-0 D = 1.0E-2 end")
            << QByteArray("object F: TUForm A = 1500.0 B = 5.0 C = 7.25 D = 0.01 end");
        // The high bytes in quotes must read to the same wide characters that the canonical row
        // spells with #codes.
        QTest::newRow("cp1251 bytes in a wide literal")
            << QByteArray("object F: TUForm A = '\xD4\xE0\xE7\xE0 '#945 end")
            << QByteArray("object F: TUForm A = #1060#1072#1079#1072' '#945 end");
        QTest::newRow("doubled quote") << QByteArray("object F: TUForm A = 'It''s' end")
                                       << QByteArray("object F: TUForm A = 'It'#39's' end");
        QTest::newRow("hex data in any case and layout")
            << QByteArray("object F: TUForm G = {\n 0a 0B\n\t0c } end")
            << QByteArray("object F: TUForm G = {0A0B0C} end");
        // This is another converter's spacing: blanks inside empty brackets, values and items on
        // their own lines, and no blank before [2].
        QTest::newRow("reference converter's layout (D5, D7, D8)")
            << QByteArray(
                   "object F: TUForm\n  L = (    )\n  M = (\n    1\n  )\n  B = <    \n    item\n"
                   "    end    \n    item\n    end>\n  inherited P: TPanel[2]\n  end\nend\n")
            << QByteArray("object F: TUForm L = () M = (1) B = <item end item end>\n"
                          "inherited P: TPanel [2] end end");
        // Both columns use a header without a name. Here the lenient one puts the whole form on
        // one line.
        QTest::newRow("child position on a nameless header")
            << QByteArray("object F: TUForm inherited TPanel [1] end end")
            << QByteArray("object F: TUForm\r\n  inherited TPanel [1]\r\n  end\r\nend\r\n");
    }
    void lenientSpellings()
    {
        QFETCH(QByteArray, lenient);
        QFETCH(QByteArray, canonical);
        // Both columns go through textToBinary, so the second need not be in canonical layout;
        // only the two streams must match.
        auto a = dfm::textToBinary(lenient);
        auto b = dfm::textToBinary(canonical);
        QVERIFY2(a.ok(), qPrintable(a.error().text()));
        QVERIFY2(b.ok(), qPrintable(b.error().text()));
        QCOMPARE(*a, *b);
    }

    // Values the reference converter cannot render: binary and text agree
    // both ways, byte for byte.
    void valuesBeyondTheVectors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("value"); // the encoded property value
        // Row names give the value each text stands for; for instance, currency 12.34 is spelled
        // 123400c, ten thousand times the value.
        QTest::newRow("single") << QByteArray("1.5s") << hex("0F0000C03F");
        QTest::newRow("currency 12.34") << QByteArray("123400c") << hex("1008E2010000000000");
        QTest::newRow("date") << QByteArray("36526.5d") << hex("1100000000D0D5E140");
        QTest::newRow("Null") << QByteArray("Null") << hex("00");
        QTest::newRow("item index") << QByteArray("<\r\n    item [3]\r\n      A = 1\r\n    end>")
                                    << hex("0E0203010141020100"
                                           "00");
        QTest::newRow("wide string") << QByteArray("#1060#1072#1079#1072' '#945")
                                     << hex("120600000024043004370430042000B103");
        // A code of 200, though it fits in a byte, still makes the whole string wide.
        QTest::newRow("#200 is wide") << QByteArray("#200'x'") << hex("1202000000C8007800");
        QTest::newRow("#0 inside") << QByteArray("'A'#0'B'") << hex("0603410042");
        QTest::newRow("empty list and binary") << QByteArray("()") << hex("0100");
        QTest::newRow("empty binary") << QByteArray("{}") << hex("0A00000000");
    }
    void valuesBeyondTheVectors()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, value);
        const QByteArray frm = "object F: TUForm\r\n  V = " + text + "\r\nend\r\n";
        // The expected stream holds the header and names, then the value bytes right after the
        // property name, then two zero bytes, so each row checks only its value's encoding. The
        // literal is split after \x01 because a hex escape would otherwise swallow the following
        // F, which is a hex digit.
        const QByteArray bin = raw("TPF0\x06TUForm\x01"
                                   "F\x01V")
                               + value + QByteArray(2, '\0');
        auto b = dfm::textToBinary(frm);
        QVERIFY2(b.ok(), qPrintable(b.error().text()));
        // Comparing hex forms makes a mismatch readable in the failure message.
        QCOMPARE(b->toHex(), bin.toHex());
        // The reverse direction must give the text byte for byte, so these spellings are the
        // writer's canonical output.
        QCOMPARE(*dfm::binaryToText(bin), frm);
    }

    void integralFloatLosesItsKind()
    {
        // As with the classic converter: 100.0 is written "100" and reads back
        // as an integer; values of 1E15 and more keep their exponent.
        auto t = dfm::binaryToText(*dfm::textToBinary("object F: TUForm A = 100.0 B = 1E15 end"));
        QCOMPARE(*t, QByteArray("object F: TUForm\r\n  A = 100\r\n  B = 1E15\r\nend\r\n"));
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        // Layout alone still counts as empty text.
        QTest::newRow("empty") << QByteArray("  \n") << QStringLiteral(u"текст пуст");
        QTest::newRow("no object") << QByteArray("end") << QStringLiteral(u"ожидалось object");
        QTest::newRow("unterminated string")
            << QByteArray("object F: TUForm\r\n  A = 'abc\r\n end")
            << QStringLiteral(u"не закрыта кавычкой до конца строки (строка 2, позиция 7)");
        QTest::newRow(".5") << QByteArray("object F: TUForm A = .5 end")
                            << QStringLiteral(
                                   u"ожидалось значение свойства (строка 1, позиция 22)");
        QTest::newRow("1E") << QByteArray("object F: TUForm A = 1E end")
                            << QStringLiteral(u"показателе степени");
        QTest::newRow("-$10") << QByteArray("object F: TUForm A = -$10 end")
                              << QStringLiteral(u"после «-» ожидалась цифра");
        // One above the largest signed 64-bit integer.
        QTest::newRow("integer overflow")
            << QByteArray("object F: TUForm A = 9223372036854775808 end")
            << QStringLiteral(u"вне допустимого диапазона");
        QTest::newRow("float overflow") << QByteArray("object F: TUForm A = 1E5000 end")
                                        << QStringLiteral(u"вне допустимого диапазона");
        QTest::newRow("code above 65535")
            << QByteArray("object F: TUForm A = #65536 end") << QStringLiteral(u"больше 65535");
        QTest::newRow("odd hex digits")
            << QByteArray("object F: TUForm A = {ABC} end") << QStringLiteral(u"нечётное число");
        // Blanks may separate pairs but not the two digits of one pair, so {A B} fails with the
        // same message as an odd count.
        QTest::newRow("hex digit pair split")
            << QByteArray("object F: TUForm A = {A B} end") << QStringLiteral(u"нечётное число");
        QTest::newRow("property after child")
            << QByteArray("object F: TUForm\n object P: TPanel\n end\n A = 1\nend")
            << QStringLiteral(u"свойство после вложенных компонентов (строка 4");
        QTest::newRow("text after end")
            << QByteArray("object F: TUForm end x") << QStringLiteral(u"лишний текст");
        QTest::newRow("missing end")
            << QByteArray("object F: TUForm A = 1")
            << QStringLiteral(u"ожидалось свойство, вложенный компонент или end");
        QTest::newRow("strange character") << QByteArray("object F: TUForm A = 1 ; end")
                                           << QStringLiteral(u"недопустимый символ «;»");
        QTest::newRow("Null in a list") << QByteArray("object F: TUForm A = (1 Null) end")
                                        << QStringLiteral(u"Null не может быть элементом списка");
        // A name of 301 characters.
        QTest::newRow("name too long") << "object F: TUForm A" + QByteArray(300, 'a') + " = 1 end"
                                       << QStringLiteral(u"длиннее 255");
        // 300 unclosed brackets: the depth limit must trip before the text runs out.
        QTest::newRow("deep nesting") << QByteArray("object F: TUForm A = ") + QByteArray(300, '(')
                                      << QStringLiteral(u"вложенность глубже 256");
        QTest::newRow("plus without string") << QByteArray("object F: TUForm A = 'a' + 1 end")
                                             << QStringLiteral(u"после «+» ожидалась строка");
        QTest::newRow("item expected")
            << QByteArray("object F: TUForm A = < x > end") << QStringLiteral(u"ожидалось item");
    }
    void errors()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        // readText only builds the tree, so these are reader errors. The checks match substrings
        // because messages may carry more, such as a position.
        auto r = readText(text);
        QVERIFY(!r.ok());
        QVERIFY2(r.error().text().contains(expected), qPrintable(r.error().text()));
    }

    void writerRefusals_data()
    {
        QTest::addColumn<QByteArray>("binary");
        QTest::addColumn<QString>("expected");
        // These streams are ones the binary reader accepts but the text writer refuses. The
        // literals are split wherever a hex escape would swallow a following hex digit.
        QTest::newRow("name with a blank") << raw("TPF0\x06TUForm\x03"
                                                  "F F\0\0")
                                           << QStringLiteral(u"не является идентификатором");
        QTest::newRow("infinite float") << raw("TPF0\x06TUForm\x01"
                                               "F\x01V\x05")
                                               + hex("0000000000000080FF7F") + QByteArray(2, '\0')
                                        << QStringLiteral(u"бесконечность или NaN");
        QTest::newRow("broken UTF-8") << raw("TPF0\x06TUForm\x01"
                                             "F\x01V\x14\x01\0\0\0\xFF\0\0")
                                      << QStringLiteral(u"неверные байты UTF-8");
        QTest::newRow("property named end") << raw("TPF0\x06TUForm\x01"
                                                   "F\x03"
                                                   "end\x09\0\0")
                                            << QStringLiteral(u"ключевым словом");
    }
    void writerRefusals()
    {
        QFETCH(QByteArray, binary);
        QFETCH(QString, expected);
        // Checked first, so the failure below can come only from the text writer.
        QVERIFY2(readBinary(binary).ok(), "the test stream itself must be valid");
        auto t = dfm::binaryToText(binary);
        QVERIFY(!t.ok());
        QVERIFY2(t.error().text().contains(expected), qPrintable(t.error().text()));
    }
};

QTEST_GUILESS_MAIN(TestDfmText)
#include "tst_dfmtext.moc"
