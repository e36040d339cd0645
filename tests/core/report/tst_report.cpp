// The report engine: the expression language with the journal functions,
// band layout, storage and every export read back with a real reader.
#include "core/codec/cp1251.h"
#include "core/dfm/textstream.h"
#include "core/report/expression.h"
#include "core/report/preparedfile.h"
#include "core/report/reportengine.h"
#include "core/report/reportexport.h"
#include "core/report/reportstorage.h"
#include "core/storedforms/tdbstream.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace report;

namespace {

// Turns UTF-8 literals into a QStringList for short expected values in comparisons.
QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out << QString::fromUtf8(s);
    return out;
}

/// Evaluates names from a table; STARTDATE and ENDDATE as the report module gives them.
class TableContext : public EvalContext
{
public:
    // Keys must be stored in upper case: resolveName upper-cases the name it is asked for, so "n"
    // and "N" both find "N".
    QHash<QString, QVariant> names;
    // Returns false for an unknown name and leaves *value untouched, which lets the evaluator
    // report the name as unknown.
    bool resolveName(const QString &name, QVariant *value) override
    {
        auto it = names.find(name.toUpper());
        if (it == names.end())
            return false;
        *value = *it;
        return true;
    }
};

// Builds a text object at x with width w at the top of its band, 5 mm high unless given. Word wrap
// is off, so each object prints as a single item.
ReportObject text(const QString &name, double x, double w, const QString &content, double h = 5)
{
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = QRectF(x, 0, w, h);
    o.text = content;
    o.wordWrap = false;
    return o;
}

// A MasterData band is bound to the records dataset here, because the templates in these tests
// read from that one source. Other kinds get no dataset.
ReportBand band(
    BandKind kind, const QString &name, double top, double height, QList<ReportObject> objects = {})
{
    ReportBand b;
    b.kind = kind;
    b.name = name;
    b.top = top;
    b.height = height;
    b.objects = std::move(objects);
    if (kind == BandKind::MasterData)
        b.dataset = kRecordsDataset;
    return b;
}

// Builds a page 210 mm wide with the given height, always named Page1.
ReportPage page(double height, QList<ReportBand> bands)
{
    ReportPage p;
    p.name = QStringLiteral("Page1");
    p.size = QSizeF(210, height);
    p.bands = std::move(bands);
    return p;
}

/// Texts of the items of a page, by band kind.
QStringList texts(const PreparedPage &page, BandKind kind)
{
    // Keeps the page's item order, so tests can compare texts in print order.
    QStringList out;
    for (const PreparedItem &i : page.items) {
        if (i.band == kind)
            out << i.text;
    }
    return out;
}

/// The shift journal's rows: shift, the equipment path, a number.
MemorySource shiftRows()
{
    // Six rows in three shifts of 2, 1 and 3 rows, with sums 15, 7 and 6. Paths are levels ended
    // by a backtick. The last three level-2 names hold ";", a double quote and angle brackets, so
    // each export must escape them.
    return MemorySource(
        {QStringLiteral("SHIFT"), QStringLiteral("OBJECT"), QStringLiteral("AMOUNT")},
        {{1, QStringLiteral(u"ПС-1`Т-1`"), 10},
         {1, QStringLiteral(u"ПС-1`Т-2`"), 5},
         {2, QStringLiteral(u"ПС-2`В-1`"), 7},
         {3, QStringLiteral(u"ПС-3`Ш;1`"), 1},
         {3, QStringLiteral(u"ПС-3`\"Л\"`"), 2},
         {3, QStringLiteral(u"ПС-3`<Р>`"), 3}});
}

// Builds a title, a group header, a data band, a group footer and a summary. The data band prints
// the line number, level 2 of OBJECT (e.g. "Т-1" from "ПС-1`Т-1`") and AMOUNT through the
// qualified name DM.GRQuery.AMOUNT.
ReportTemplate shiftTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("Shifts");
    t.title = QStringLiteral(u"Сводка смен");
    t.pages.append(
        page(297,
             {band(BandKind::ReportTitle,
                   QStringLiteral("Title"),
                   0,
                   10,
                   {text(QStringLiteral("T1"), 0, 100, QStringLiteral(u"Сводка смен"))}),
              band(BandKind::GroupHeader,
                   QStringLiteral("GH"),
                   20,
                   8,
                   {text(QStringLiteral("G1"), 0, 60, QStringLiteral(u"Смена [SHIFT]"))}),
              band(BandKind::MasterData,
                   QStringLiteral("Data"),
                   30,
                   6,
                   {text(QStringLiteral("D1"), 0, 20, QStringLiteral("[LINE#]")),
                    text(QStringLiteral("D2"), 20, 60, QStringLiteral("[GETLEVEL(OBJECT, 2)]")),
                    text(QStringLiteral("D3"), 80, 30, QStringLiteral("[DM.GRQuery.AMOUNT]"))}),
              band(BandKind::GroupFooter,
                   QStringLiteral("GF"),
                   40,
                   8,
                   {text(QStringLiteral("F1"), 0, 60, QStringLiteral(u"Записей: [COUNT()]")),
                    text(QStringLiteral("F2"), 80, 30, QStringLiteral("[SUM(AMOUNT)]"))}),
              band(BandKind::ReportSummary,
                   QStringLiteral("Sum"),
                   50,
                   8,
                   {text(QStringLiteral("S1"), 0, 60, QStringLiteral(u"Всего: [COUNT()]"))})}));
    // band() takes no group condition, so it is set here. Index 1 is the group header only while
    // the band list keeps its order above.
    t.pages[0].bands[1].groupCondition = QStringLiteral("SHIFT");
    return t;
}

// Returns an empty string when the program is not on PATH.
QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Gives an empty array if the program does not finish within 60 seconds or exits with a non-zero
// code. Only standard output is returned.
QByteArray runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

/// The values of the XLSX cells by reference ("A1"), read by a spreadsheet
/// library (openpyxl): numbers come back as numbers, shown as Python shows them.
QHash<QString, QString> readXlsx(const QString &file)
{
    // Prints one JSON object mapping each non-empty cell's reference to its value. Strings are
    // kept as they are and other values go through repr, so an integer cell 10 reads "10" while a
    // float would read "10.0".
    static const char script[] = R"(import json, sys
import openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in sheet.iter_rows():
    for c in row:
        if c.value is not None:
            cells[c.coordinate] = c.value if isinstance(c.value, str) else repr(c.value)
print(json.dumps(cells))
)";
    QHash<QString, QString> cells;
    // If Python or openpyxl is missing, the output is empty, fromJson gives an empty object and
    // the hash stays empty; the exports test checks for that.
    const QByteArray out = runTool(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), QString::fromLatin1(script), file});
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    for (auto it = json.begin(); it != json.end(); ++it)
        cells.insert(it.key(), it.value().toString());
    return cells;
}

/// CSV rows with ";" separators and double-quoted cells.
QList<QStringList> parseCsv(const QString &text)
{
    // Reads the CSV with a small state machine. Inside quotes, a doubled quote gives one quote
    // character, and ";" or a line break are kept as text. Outside quotes, ";" ends a cell, CR is
    // skipped and LF ends a row. Only rows ended by LF are returned. Example: `"a""b";c` followed
    // by CRLF gives the row ["a\"b", "c"].
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Looks one character ahead to tell an escaped quote from the closing one; ++i
                // skips the second quote.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    return rows;
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private slots:
    void getLevel_data();
    void getLevel();
    void replaceSep_data();
    void replaceSep();
    void journalFunctionNumbers();
    void expressions_data();
    void expressions();
    void expressionErrors_data();
    void expressionErrors();
    void variables();
    void restriction();
    void groupsAndAggregates();
    void childBandFollows();
    void groupHeaderTotals_data();
    void groupHeaderTotals();
    void bandMovesToNextPage();
    void totalPages();
    void emptyDataset();
    void badExpressionNamesObject();
    void storageRoundTrip_data();
    void storageRoundTrip();
    void exports();
    void preparedFile();
    void preparedFileDamaged_data();
    void preparedFileDamaged();
};

// Levels are counted from 1 and ended by backticks. A number out of range, zero, negative or
// pointing at an empty level gives an empty string, and the last level need not be ended.
void TestReport::getLevel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    const QString abc = QStringLiteral("A`B`C`");
    QTest::newRow("first") << abc << 1 << QStringLiteral("A");
    QTest::newRow("second") << abc << 2 << QStringLiteral("B");
    QTest::newRow("third") << abc << 3 << QStringLiteral("C");
    QTest::newRow("beyond") << abc << 4 << QString();
    QTest::newRow("zero") << abc << 0 << QString();
    QTest::newRow("negative") << abc << -1 << QString();
    // In "A``C", level 2 is the empty text between the two backticks, and C is still level 3.
    QTest::newRow("empty level") << QStringLiteral("A``C") << 2 << QString();
    QTest::newRow("after empty level") << QStringLiteral("A``C") << 3 << QStringLiteral("C");
    QTest::newRow("no trailing separator") << QStringLiteral("A`BC") << 2 << QStringLiteral("BC");
    QTest::newRow("empty text") << QString() << 1 << QString();
}

void TestReport::getLevel()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(report::getLevel(text, n), expected);
    // The same through the report language, the number given as text too.
    TableContext ctx;
    ctx.names.insert(QStringLiteral("P"), text);
    // The number goes in as quoted text, e.g. '-1', so GETLEVEL must also accept a number given as
    // text and agree with the direct call.
    auto e = Expression::parse(QStringLiteral("getlevel(P, '%1')").arg(n));
    QVERIFY2(e.ok(), qPrintable(e.error().text()));
    auto v = e->evaluate(ctx);
    QVERIFY(v.ok());
    QCOMPARE(v->toString(), expected);
}

void TestReport::replaceSep_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("expected");
    // Every backtick is replaced by the separator, including a trailing one.
    QTest::newRow("blank slash blank")
        << QStringLiteral("A`B`") << QStringLiteral(" / ") << QStringLiteral("A / B / ");
    QTest::newRow("slash") << QStringLiteral("A`B`") << QStringLiteral("/")
                           << QStringLiteral("A/B/");
    // The output is not scanned again: backticks that come from the replacement stay, so "A`B"
    // with "``" gives "A``B".
    QTest::newRow("no rescan") << QStringLiteral("A`B") << QStringLiteral("``")
                               << QStringLiteral("A``B");
    QTest::newRow("empty replacement")
        << QStringLiteral("A`B`") << QString() << QStringLiteral("AB");
    QTest::newRow("no separator") << QStringLiteral("AB") << QStringLiteral("-")
                                  << QStringLiteral("AB");
}

void TestReport::replaceSep()
{
    QFETCH(QString, text);
    QFETCH(QString, sep);
    QFETCH(QString, expected);
    QCOMPARE(report::replaceSep(text, sep), expected);
    TableContext ctx;
    ctx.names.insert(QStringLiteral("P"), text);
    ctx.names.insert(QStringLiteral("S"), sep);
    auto e = Expression::parse(QStringLiteral("REPLACESEP(P, S)"));
    QVERIFY(e.ok());
    QCOMPARE(e->evaluate(ctx)->toString(), expected);
}

void TestReport::journalFunctionNumbers()
{
    // The lookup ignores case and knows only the two journal functions; UPPER belongs to the
    // general language and gets -1 here.
    QCOMPARE(JournalFunctionLibrary::functionNumber(QStringLiteral("GETLEVEL")), 0);
    QCOMPARE(JournalFunctionLibrary::functionNumber(QStringLiteral("replacesep")), 1);
    QCOMPARE(JournalFunctionLibrary::functionNumber(QStringLiteral("UPPER")), -1);
    // Any other number yields the integer 0 and evaluates nothing.
    bool evaluated = false;
    // Arguments are callbacks that the function runs only when it needs a value; this one records
    // whether it was ever run.
    const JournalFunctionLibrary::Argument arg = [&]() -> Result<QVariant> {
        evaluated = true;
        return QVariant(QStringLiteral("A`"));
    };
    // Function number 2 is not a journal function. The call still succeeds, returns the LongLong
    // 0, and never runs either argument.
    auto v = JournalFunctionLibrary::call(2, {arg, arg});
    QVERIFY(v.ok());
    QCOMPARE(v->typeId(), int(QMetaType::LongLong));
    QCOMPARE(v->toLongLong(), 0);
    QVERIFY(!evaluated);
    // The category and the descriptions the designer shows.
    const QList<FunctionInfo> f = JournalFunctionLibrary::functions();
    // Each description is the signature and the help text joined by "/", as the designer shows
    // them.
    QCOMPARE(f.size(), 2);
    QCOMPARE(f[0].category, QStringLiteral(u"Для журналов"));
    QCOMPARE(f[0].description,
             QStringLiteral(u"GETLEVEL(<Текст>,<Число>)/Возвращает указанный уровень из полного "
                            u"названия оборудования или журнала"));
    QCOMPARE(f[1].description,
             QStringLiteral(u"REPLACESEP(<Текст>,<Текст>)/Заменяет знаки-разделители уровней "
                            u"оборудования(или журналов) на указанный текст"));
}

// Expressions are evaluated with N = 42, S = "  Mixed ", D = 5 March 2024 07:09 and the field
// DM.GRQUERY.NUM = 7. Results are compared as toText prints them.
void TestReport::expressions_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("expected");
    QTest::newRow("precedence") << "1 + 2 * 3"
                                << "7";
    QTest::newRow("parentheses") << "(1 + 2) * 3"
                                 << "9";
    // "/" divides as real numbers: 7 / 2 gives 3.5, not 3.
    QTest::newRow("division") << "7 / 2"
                              << "3.5";
    QTest::newRow("mod") << "7 mod 3"
                         << "1";
    QTest::newRow("unary minus") << "-N + 1"
                                 << "-41";
    // "+" joins when one side is text, and the number 42 is printed as "42".
    QTest::newRow("concatenation") << "'Смена ' + N"
                                   << "Смена 42";
    QTest::newRow("quote in literal") << "'it''s'"
                                      << "it's";
    // Booleans print as True and False.
    QTest::newRow("comparison") << "N >= 42"
                                << "True";
    QTest::newRow("text comparison") << "S <> 'abc'"
                                     << "True";
    QTest::newRow("logic") << "(N > 1) and not (N > 100) or 1 = 0"
                           << "True";
    QTest::newRow("iif") << "IIF(N > 40, 'много', 'мало')"
                         << "много";
    // IIF evaluates only the branch it picks: evaluating 1 / 0 would end in the division-by-zero
    // error.
    QTest::newRow("iif lazy") << "IIF(1 = 1, 1, 1 / 0)"
                              << "1";
    QTest::newRow("formatfloat") << "FORMATFLOAT('0.00', 2.5)"
                                 << "2.50";
    QTest::newRow("formatfloat thousands") << "FORMATFLOAT('#,##0', 1234567)"
                                           << "1,234,567";
    QTest::newRow("formatdatetime") << "FORMATDATETIME('dd.mm.yyyy hh:nn', D)"
                                    << "05.03.2024 07:09";
    // "mm" right after "hh" means minutes, as "nn" does, so both formats show 07:09 rather than
    // the month.
    QTest::newRow("formatdatetime minutes after h") << "FORMATDATETIME('hh:mm', D)"
                                                    << "07:09";
    // UPPER and LENGTH keep the leading and trailing spaces of S: two before and one after "Mixed"
    // make 8.
    QTest::newRow("upper") << "UPPER(S)"
                           << "  MIXED ";
    QTest::newRow("lower") << "LOWER('АБВ')"
                           << "абв";
    QTest::newRow("trim") << "TRIM(S)"
                          << "Mixed";
    QTest::newRow("length") << "LENGTH(S)"
                            << "8";
    // COPY starts at position 1: from character 4 of "Подстанция", 6 characters give "станци".
    QTest::newRow("copy") << "COPY('Подстанция', 4, 6)"
                          << "станци";
    QTest::newRow("copy beyond") << "COPY('abc', 5, 2)"
                                 << "";
    // A double-quoted field name is read without its quotes and resolves to the upper-case key
    // DM.GRQUERY.NUM.
    QTest::newRow("field with quotes") << "DM.GRQuery.\"NUM\" + 1"
                                       << "8";
    // DATE with and without parentheses is the same function, so both sides have the same value.
    QTest::newRow("date function") << "DATE = DATE()"
                                   << "True";
}

void TestReport::expressions()
{
    QFETCH(QString, expr);
    QFETCH(QString, expected);
    TableContext ctx;
    ctx.names.insert(QStringLiteral("N"), 42);
    ctx.names.insert(QStringLiteral("S"), QStringLiteral("  Mixed "));
    ctx.names.insert(QStringLiteral("D"), QDateTime(QDate(2024, 3, 5), QTime(7, 9)));
    ctx.names.insert(QStringLiteral("DM.GRQUERY.NUM"), 7);
    auto e = Expression::parse(expr);
    QVERIFY2(e.ok(), qPrintable(e.error().text()));
    auto v = e->evaluate(ctx);
    QVERIFY2(v.ok(), qPrintable(v.error().text()));
    QCOMPARE(toText(*v), expected);
}

// Each row gives an expression and the error fragment expected. Some fail when parsed and others
// only when evaluated, such as the unknown name, the division by zero, text in arithmetic and SUM
// outside a report.
void TestReport::expressionErrors_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("unclosed") << "(1 + 2" << QString::fromUtf16(u"ожидается «)»");
    QTest::newRow("unclosed quote") << "'abc" << QString::fromUtf16(u"не закрыта кавычка");
    QTest::newRow("trailing") << "1 2" << QString::fromUtf16(u"лишний текст");
    QTest::newRow("unknown name") << "NOSUCH + 1"
                                  << QString::fromUtf16(u"неизвестное имя «NOSUCH»");
    QTest::newRow("unknown function") << "FOO(1)" << QString::fromUtf16(u"неизвестная функция FOO");
    QTest::newRow("division by zero") << "1 / 0" << QString::fromUtf16(u"деление на ноль");
    QTest::newRow("arity") << "IIF(1, 2)" << QString::fromUtf16(u"функции IIF нужно аргументов: 3");
    QTest::newRow("not a number") << "'a' * 2" << QString::fromUtf16(u"«a» не число");
    QTest::newRow("aggregate outside report")
        << "SUM(1)" << QString::fromUtf16(u"итог SUM здесь не считается");
    QTest::newRow("bad character") << "1 ? 2" << QString::fromUtf16(u"недопустимый знак «?»");
}

void TestReport::expressionErrors()
{
    QFETCH(QString, expr);
    QFETCH(QString, fragment);
    TableContext ctx;
    auto e = Expression::parse(expr);
    QString message;
    // A parse failure supplies the message; otherwise evaluation must fail and supplies it. Either
    // way, the message must hold the fragment and the whole expression, so users see where the
    // error is.
    if (!e) {
        message = e.error().text();
    } else {
        auto v = e->evaluate(ctx);
        QVERIFY(!v.ok());
        message = v.error().text();
    }
    QVERIFY2(message.contains(fragment), qPrintable(message));
    QVERIFY2(message.contains(expr), qPrintable(message));
}

void TestReport::variables()
{
    // STARTDATE and ENDDATE come from the module's value callback (empty
    // texts); report variables are expressions; PAGE# and LINE# the engine's.
    ReportTemplate t;
    // The report variable Double is an expression over the current row: AMOUNT 5 and 6 give 10 and
    // 12.
    t.variables.append({QStringLiteral("Double"), QStringLiteral("AMOUNT * 2")});
    t.pages.append(page(
        297,
        {band(BandKind::MasterData,
              QStringLiteral("Data"),
              0,
              6,
              {text(QStringLiteral("A"), 0, 50, QStringLiteral("<[STARTDATE]|[ENDDATE]>")),
               text(QStringLiteral("B"), 50, 50, QStringLiteral("[LINE#]/[PAGE#]/[Double]"))})}));
    MemorySource rows({QStringLiteral("AMOUNT")}, {{5}, {6}});
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    QStringList asked;
    // Every name the engine cannot resolve itself reaches this callback and is recorded. STARTDATE
    // and ENDDATE come back as empty strings, so "<[STARTDATE]|[ENDDATE]>" prints "<|>".
    data.valueRequest = [&](const QString &name, QVariant *value) {
        asked << name;
        if (name == QLatin1String("STARTDATE") || name == QLatin1String("ENDDATE")) {
            *value = QString();
            return true;
        }
        return false;
    };
    auto r = ReportEngine::prepare(t, data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    QCOMPARE(r->pages.size(), 1);
    // "1/1/10" is LINE# 1, PAGE# 1 and Double 10 for the first row; the second row gives 2/1/12.
    QCOMPARE(texts(r->pages[0], BandKind::MasterData),
             QStringList({QStringLiteral("<|>"),
                          QStringLiteral("1/1/10"),
                          QStringLiteral("<|>"),
                          QStringLiteral("2/1/12")}));
    QVERIFY(asked.contains(QStringLiteral("STARTDATE")));
    // Compared exactly: another spelling is not the module's name.
    t.pages[0].bands[0].objects[0].text = QStringLiteral("[StartDate]");
    // The callback compares names exactly, so "StartDate" is unresolved and prepare fails with an
    // error naming it.
    r = ReportEngine::prepare(t, data);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().text().contains(QStringLiteral("StartDate")), qPrintable(r.error().text()));
}

void TestReport::restriction()
{
    ReportDictionary dict;
    dict.datasets = {
        QStringLiteral("DM.Query1"), kRecordsDataset, QStringLiteral("DM.Refs"), kHistoryDataset};
    dict.disabledDatasets = {kRecordsDataset};
    // Afterwards only the records and history datasets are enabled, even though the records
    // dataset was listed as disabled before. Every other dataset becomes disabled, in the
    // dictionary's order.
    dict.restrictDatasets();
    QCOMPARE(dict.enabledDatasets(), QStringList({kRecordsDataset, kHistoryDataset}));
    QCOMPARE(dict.disabledDatasets,
             QStringList({QStringLiteral("DM.Query1"), QStringLiteral("DM.Refs")}));

    // A data band over another dataset is refused by name.
    ReportTemplate t;
    t.pages.append(page(297, {band(BandKind::MasterData, QStringLiteral("Data"), 0, 6)}));
    t.pages[0].bands[0].dataset = QStringLiteral("DM.Query1");
    // check refuses the template before any data is given, and names the dataset that is not
    // allowed.
    const Status st = ReportEngine::check(t);
    QVERIFY(!st.ok());
    QVERIFY2(st.error().text().contains(QStringLiteral("DM.Query1")),
             qPrintable(st.error().text()));
    // And a field of a dataset the report was not given is unknown.
    MemorySource rows({QStringLiteral("A")}, {{1}});
    MemorySource other({QStringLiteral("SECRET")}, {{QStringLiteral("x")}});
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    t.pages[0].bands[0].dataset = kRecordsDataset;
    t.pages[0].bands[0].objects
        = {text(QStringLiteral("X"), 0, 10, QStringLiteral("[DM.Query1.SECRET]"))};
    // The field refers to DM.Query1, which is absent from data.datasets, so prepare fails even
    // though the band itself reads the records dataset.
    QVERIFY(!ReportEngine::prepare(t, data).ok());
}

void TestReport::groupsAndAggregates()
{
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(shiftTemplate(), data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    QCOMPARE(r->pages.size(), 1);
    const PreparedPage &p = r->pages[0];
    // One header per SHIFT value, in row order.
    QCOMPARE(
        texts(p, BandKind::GroupHeader),
        QStringList(
            {QStringLiteral(u"Смена 1"), QStringLiteral(u"Смена 2"), QStringLiteral(u"Смена 3")}));
    // Counts and sums reset per group; the summary counts every row.
    QCOMPARE(texts(p, BandKind::GroupFooter),
             QStringList({QStringLiteral(u"Записей: 2"),
                          QStringLiteral("15"),
                          QStringLiteral(u"Записей: 1"),
                          QStringLiteral("7"),
                          QStringLiteral(u"Записей: 3"),
                          QStringLiteral("6")}));
    QCOMPARE(texts(p, BandKind::ReportSummary), QStringList({QStringLiteral(u"Всего: 6")}));
    const QStringList data1 = texts(p, BandKind::MasterData);
    QCOMPARE(data1.mid(0, 3),
             QStringList({QStringLiteral("1"), QStringLiteral(u"Т-1"), QStringLiteral("10")}));
    // Bands follow one another: title, then header, data, footer...
    double lastY = -1;
    int lastRow = -1;
    // Items of one printed band share a row number. Each new row must begin lower on the page than
    // the one before, and -1 lets the first row pass.
    for (const PreparedItem &i : p.items) {
        if (i.row != lastRow) {
            QVERIFY(i.rect.y() > lastY);
            lastY = i.rect.y();
            lastRow = i.row;
        }
    }
}

void TestReport::childBandFollows()
{
    // A child band is printed right after its parent, each time; by itself it
    // prints nothing. A second page of the template runs after the first.
    ReportTemplate t = shiftTemplate();
    // bands[2] is the data band; naming the child makes it print after every data row. The Child
    // band appended below prints nothing on its own.
    t.pages[0].bands[2].childBand = QStringLiteral("Note");
    t.pages[0].bands.append(
        band(BandKind::Child,
             QStringLiteral("Note"),
             35,
             5,
             {text(QStringLiteral("N1"), 0, 60, QStringLiteral("note [AMOUNT]"))}));
    t.pages.append(page(297,
                        {band(BandKind::ReportTitle,
                              QStringLiteral("Title2"),
                              0,
                              10,
                              {text(QStringLiteral("T2"), 0, 60, QStringLiteral("second"))})}));
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(t, data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    QStringList order;
    for (const PreparedItem &i : r->pages[0].items) {
        if (i.object->name == QStringLiteral("D3") || i.object->name == QStringLiteral("N1"))
            order << i.text;
    }
    // D3 and N1 texts alternate: each amount is followed by its note.
    QCOMPARE(order.mid(0, 4),
             QStringList({QStringLiteral("10"),
                          QStringLiteral("note 10"),
                          QStringLiteral("5"),
                          QStringLiteral("note 5")}));
    // Six data rows, each with its note, give 12 texts.
    QCOMPARE(order.size(), 12);
    QCOMPARE(r->pages.size(), 2);
    QCOMPARE(texts(r->pages[1], BandKind::ReportTitle).value(0), QStringLiteral("second"));
}

void TestReport::groupHeaderTotals_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("headers");
    // Each header is "shift: count/sum" for its whole group, known before the group's rows are
    // printed.
    QTest::newRow("all rows") << QString()
                              << QStringList({QStringLiteral("1: 2/15"),
                                              QStringLiteral("2: 1/7"),
                                              QStringLiteral("3: 3/6")});
    // Filtered rows count neither in the header nor in the footer.
    QTest::newRow("filtered") << QStringLiteral("AMOUNT <> 5")
                              << QStringList({QStringLiteral("1: 1/10"),
                                              QStringLiteral("2: 1/7"),
                                              QStringLiteral("3: 3/6")});
}

void TestReport::groupHeaderTotals()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, headers);
    // A group header shows the totals of the group it opens, not what has
    // been added up when it is printed.
    ReportTemplate t = shiftTemplate();
    // bands[1] is the group header; its only text object is replaced by the totals expression.
    t.pages[0].bands[1].objects[0].text = QStringLiteral("[SHIFT]: [COUNT()]/[SUM(AMOUNT)]");
    t.pages[0].bands[2].filter = filter;
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(t, data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    QCOMPARE(texts(r->pages[0], BandKind::GroupHeader), headers);
    // The footers still add up their own group.
    const QStringList footers = texts(r->pages[0], BandKind::GroupFooter);
    QCOMPARE(footers.size(), 6);
    // Footer entries 1, 3 and 5 are the sums. Each must equal the part of the matching header
    // after "/", e.g. "15" from "1: 2/15".
    for (int g = 0; g < 3; ++g)
        QCOMPARE(footers[2 * g + 1], headers[g].section(QLatin1Char('/'), 1));
}

void TestReport::bandMovesToNextPage()
{
    // A page of 100 mm with 10 mm margins holds 80 mm: a 10 mm header and
    // page footer leave 60 mm, so three data bands of 18 mm fit, the fourth
    // goes to the top of the next page below the header.
    ReportTemplate t;
    t.pages.append(
        page(100,
             {band(BandKind::PageHeader,
                   QStringLiteral("PH"),
                   0,
                   10,
                   {text(QStringLiteral("H"), 0, 50, QStringLiteral("Header [PAGE#]"))}),
              band(BandKind::MasterData,
                   QStringLiteral("Data"),
                   20,
                   18,
                   {text(QStringLiteral("D"), 0, 50, QStringLiteral("[N]"))}),
              band(BandKind::PageFooter,
                   QStringLiteral("PF"),
                   60,
                   10,
                   {text(QStringLiteral("F"), 0, 50, QStringLiteral("Rows [COUNT()]"))})}));
    QList<QVariantList> list;
    // Seven rows at three per page give pages of 3, 3 and 1 rows.
    for (int i = 1; i <= 7; ++i)
        list.append(QVariantList {i});
    MemorySource rows({QStringLiteral("N")}, list);
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(t, data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    QCOMPARE(r->pages.size(), 3);
    QCOMPARE(texts(r->pages[0], BandKind::MasterData), strings({"1", "2", "3"}));
    QCOMPARE(texts(r->pages[1], BandKind::MasterData), strings({"4", "5", "6"}));
    QCOMPARE(texts(r->pages[2], BandKind::MasterData), strings({"7"}));
    QCOMPARE(texts(r->pages[1], BandKind::PageHeader), strings({"Header 2"}));
    // Page footers count the rows of their own page, at the page's foot.
    QCOMPARE(texts(r->pages[0], BandKind::PageFooter), strings({"Rows 3"}));
    QCOMPARE(texts(r->pages[2], BandKind::PageFooter), strings({"Rows 1"}));
    for (const PreparedPage &p : r->pages) {
        for (const PreparedItem &i : p.items) {
            if (i.band == BandKind::MasterData) {
                // Data bands lie between the header's bottom at 20 and the footer's top at 80 on
                // every page; 1e-9 allows for rounding.
                QVERIFY(i.rect.y() >= 20 - 1e-9);
                QVERIFY(i.rect.y() + 18 <= 80 + 1e-9);
            }
            // The footer sits at the page's foot: 100 minus 10 mm margin minus 10 mm footer gives
            // 80, even on the last page with one row.
            if (i.band == BandKind::PageFooter)
                QCOMPARE(i.rect.y(), 80.0);
        }
    }
    // On page 2 the first item is the page header at the top margin of 10 mm.
    QCOMPARE(r->pages[1].items.first().rect.y(), 10.0);
    // A band taller than a page is still placed (at the top), never looping.
    t.pages[0].bands[1].height = 200;
    r = ReportEngine::prepare(t, data);
    QVERIFY(r.ok());
    QCOMPARE(r->pages.size(), 7);
}

void TestReport::totalPages()
{
    ReportTemplate t;
    t.pages.append(page(
        60,
        {band(BandKind::MasterData,
              QStringLiteral("Data"),
              0,
              15,
              {text(QStringLiteral("D"), 0, 50, QStringLiteral("[N]"))}),
         band(BandKind::PageFooter,
              QStringLiteral("PF"),
              60,
              5,
              {text(
                  QStringLiteral("F"), 0, 50, QStringLiteral(u"Стр. [PAGE#] из [TOTALPAGES]"))})}));
    // Five rows at two per page give 3 pages: 2, 2 and 1.
    QList<QVariantList> list;
    for (int i = 1; i <= 5; ++i)
        list.append(QVariantList {i});
    MemorySource rows({QStringLiteral("N")}, list);
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(t, data);
    QVERIFY2(r.ok(), qPrintable(r.error().text()));
    // 40 mm between the margins less 5 mm of footer: two rows a page.
    QCOMPARE(r->pages.size(), 3);
    // The first page's footer already shows the final page count of 3.
    QCOMPARE(texts(r->pages[0], BandKind::PageFooter),
             QStringList({QStringLiteral(u"Стр. 1 из 3")}));
    QCOMPARE(texts(r->pages[2], BandKind::PageFooter),
             QStringList({QStringLiteral(u"Стр. 3 из 3")}));
}

void TestReport::emptyDataset()
{
    MemorySource rows({QStringLiteral("SHIFT"), QStringLiteral("OBJECT"), QStringLiteral("AMOUNT")},
                      {});
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    ReportTemplate t = shiftTemplate();
    // With no rows and printIfEmpty unset, the report has no pages at all.
    auto r = ReportEngine::prepare(t, data);
    QVERIFY(r.ok());
    QCOMPARE(r->pages.size(), 0);
    t.printIfEmpty = true;
    // With printIfEmpty set, one page is printed and the summary's COUNT is 0.
    r = ReportEngine::prepare(t, data);
    QVERIFY(r.ok());
    QCOMPARE(r->pages.size(), 1);
    QCOMPARE(texts(r->pages[0], BandKind::ReportSummary),
             QStringList({QStringLiteral(u"Всего: 0")}));
}

void TestReport::badExpressionNamesObject()
{
    ReportTemplate t = shiftTemplate();
    // The comma between the arguments is gone, so parsing fails. check finds this without data and
    // names the object D2, its band Data and the expression text.
    t.pages[0].bands[2].objects[1].text = QStringLiteral("[GETLEVEL(OBJECT 2)]");
    const Status st = ReportEngine::check(t);
    QVERIFY(!st.ok());
    QVERIFY2(st.error().text().contains(QStringLiteral(u"Объект «D2» полосы «Data»")),
             qPrintable(st.error().text()));
    QVERIFY2(st.error().text().contains(QStringLiteral("GETLEVEL(OBJECT 2)")),
             qPrintable(st.error().text()));
    // An unknown field is named when the report runs.
    t = shiftTemplate();
    // An unknown field parses and is caught only when prepare evaluates it against the rows; the
    // message still names the object.
    t.pages[0].bands[2].objects[1].text = QStringLiteral("[NOFIELD]");
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(t, data);
    QVERIFY(!r.ok());
    QVERIFY2(r.error().text().contains(QStringLiteral(u"«D2»"))
                 && r.error().text().contains(QStringLiteral("NOFIELD")),
             qPrintable(r.error().text()));
}

void TestReport::storageRoundTrip_data()
{
    testsupport::addServerRows();
}

void TestReport::storageRoundTrip()
{
    QFETCH(QString, server);
    ReportTemplate t = shiftTemplate();
    // The template is widened with every property the storage must keep: a variable, landscape, a
    // picture with binary bytes, a zero-height line with fractional coordinates, and font,
    // alignment and display format on D3.
    t.variables.append({QStringLiteral("Total"), QStringLiteral("SUM(AMOUNT)")});
    t.pages[0].landscape = true;
    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.name = QStringLiteral("Logo");
    pic.rect = QRectF(150, 0, 20, 10.5);
    pic.picture = QByteArray("\x89PNG\r\n\x1a\n-not-really", 20);
    t.pages[0].bands[0].objects.append(pic);
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = QStringLiteral("L1");
    line.rect = QRectF(0, 9.75, 190, 0);
    t.pages[0].bands[0].objects.append(line);
    t.pages[0].bands[2].objects[2].font.bold = true;
    t.pages[0].bands[2].objects[2].align = HAlign::Right;
    t.pages[0].bands[2].objects[2].displayFormat = QStringLiteral("0.00");

    auto bytes = saveTemplate(t);
    QVERIFY2(bytes.ok(), qPrintable(bytes.error().text()));
    // The stream begins with the TPF0 signature. Loading it gives an equal template, and saving
    // that again gives the same bytes.
    QVERIFY(bytes->startsWith("TPF0"));
    auto back = loadTemplate(*bytes);
    QVERIFY2(back.ok(), qPrintable(back.error().text()));
    QVERIFY(*back == t);
    QCOMPARE(*saveTemplate(*back), *bytes);
    // The text form shows the classes of the report and the version.
    auto text = dfm::binaryToText(*bytes);
    QVERIFY(text.ok());
    // The text form is decoded as CP1251 and shows the report's class name, its format version and
    // band kinds by name.
    const QString shown = cp1251::decode(*text);
    QVERIFY2(shown.contains(QStringLiteral("object Shifts: TJReport")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("FormatVersion = 1")));
    QVERIFY(shown.contains(QStringLiteral("BandType = bkGroupHeader")));
    // A later version is refused.
    QByteArray later = *bytes;
    // 13 is the length of "FormatVersion", so at is the byte after the property name, which holds
    // the value-type tag. The byte after it holds the version, raised to 9 so the load must refuse
    // it.
    const qsizetype at = later.indexOf("FormatVersion") + 13;
    QCOMPARE(later[at], char(0x02)); // vaInt8
    later[at + 1] = 9;
    QVERIFY(!loadTemplate(later).ok());
    // A stream with the right signature and a broken body is refused too.
    QVERIFY(!loadTemplate(QByteArray("TPF0garbage")).ok());

    // Through USERFORMS, RTYPE 3, byte for byte.
    testsupport::TestDatabase db(server);
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(testschema::createJournalTables(db.connection()));
    const QString path = QStringLiteral("OPER`");
    // The apostrophe in the name makes the store and the lookups cope with quotes in values.
    const QString name = QStringLiteral(u"Сводка 'смен'");
    QVERIFY(storeReport(db.connection(), path, name, t).ok());
    TDBStream stream;
    QVERIFY(stream.LoadForm(db.connection(), path, name, FormKind::Report).ok());
    // The raw stored bytes equal saveTemplate's output.
    QCOMPARE(stream.data(), *bytes);
    auto loaded = loadStoredReport(db.connection(), path, name);
    QVERIFY(loaded.ok() && loaded->has_value());
    QVERIFY(**loaded == t);
    // A missing report is not an error: the result is ok and holds an empty optional.
    auto missing = loadStoredReport(db.connection(), path, QStringLiteral("none"));
    QVERIFY(missing.ok() && !missing->has_value());
}

void TestReport::exports()
{
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto r = ReportEngine::prepare(shiftTemplate(), data);
    QVERIFY(r.ok());
    QTemporaryDir dir;
    const auto file = [&](const char *name) { return dir.filePath(QString::fromLatin1(name)); };
    // Level-2 names of all six rows; every export must give them back exactly, including the ones
    // with ";", a quote and angle brackets.
    const QStringList objects = {QStringLiteral(u"Т-1"),
                                 QStringLiteral(u"Т-2"),
                                 QStringLiteral(u"В-1"),
                                 QStringLiteral(u"Ш;1"),
                                 QStringLiteral(u"\"Л\""),
                                 QStringLiteral(u"<Р>")};

    // CSV: the rows, ";" between cells, quoted where needed.
    QVERIFY(exportReport(*r, ExportFormat::Csv, file("r.csv")).ok());
    // The CSV is CP1251. Row 0 is the title, row 1 the first group header and row 2 the first data
    // row.
    const QList<QStringList> csv = parseCsv(cp1251::decode(testsupport::readFile(file("r.csv"))));
    QCOMPARE(csv.first(), QStringList({QStringLiteral(u"Сводка смен")}));
    QCOMPARE(csv[1], QStringList({QStringLiteral(u"Смена 1")}));
    QCOMPARE(csv[2],
             QStringList({QStringLiteral("1"), QStringLiteral(u"Т-1"), QStringLiteral("10")}));
    QStringList csvObjects;
    for (const QStringList &row : csv) {
        // Data rows are the only three-cell rows with a first cell; the group footers print two
        // cells.
        if (row.size() == 3 && row[0] != QString())
            csvObjects << row[1];
    }
    QCOMPARE(csvObjects, objects);
    QCOMPARE(csv.last(), QStringList({QStringLiteral(u"Всего: 6")}));

    // HTML: a table, read with an XML reader.
    QVERIFY(exportReport(*r, ExportFormat::Html, file("r.html")).ok());
    // Reading HTML with an XML reader also requires well-formed markup, so "<Р>" must arrive
    // escaped. Each tr starts a row, and the td texts must match the CSV rows one for one.
    QXmlStreamReader html(cp1251::decode(testsupport::readFile(file("r.html"))));
    QList<QStringList> table;
    while (!html.atEnd()) {
        html.readNext();
        if (html.isStartElement() && html.name() == QLatin1String("tr"))
            table.append(QStringList());
        else if (html.isStartElement() && html.name() == QLatin1String("td"))
            table.last() << html.readElementText();
    }
    QVERIFY2(!html.hasError(), qPrintable(html.errorString()));
    QCOMPARE(table.size(), csv.size());
    for (int i = 0; i < table.size(); ++i)
        QCOMPARE(table[i], csv[i]);

    // XLSX, read by a spreadsheet library; numbers stay numbers.
    QVERIFY(exportReport(*r, ExportFormat::Xlsx, file("r.xlsx")).ok());
    const QHash<QString, QString> cells = readXlsx(file("r.xlsx"));
    QVERIFY2(!cells.isEmpty(), "the XLSX file could not be read (python3-openpyxl)");
    QCOMPARE(cells.value(QStringLiteral("A1")), QStringLiteral(u"Сводка смен"));
    QCOMPARE(cells.value(QStringLiteral("B3")), QStringLiteral(u"Т-1"));
    QCOMPARE(cells.value(QStringLiteral("C3")), QStringLiteral("10"));
    // Cell c of CSV row i must be at column 'A' + c, row i + 1, of the sheet; this covers only
    // columns A to Z.
    for (int i = 0; i < csv.size(); ++i) {
        for (int c = 0; c < csv[i].size(); ++c)
            QCOMPARE(cells.value(QString(QLatin1Char(char('A' + c))) + QString::number(i + 1)),
                     csv[i][c]);
    }

    // Text and RTF keep every value.
    QVERIFY(exportReport(*r, ExportFormat::Text, file("r.txt")).ok());
    const QString txt = cp1251::decode(testsupport::readFile(file("r.txt")));
    QVERIFY(txt.contains(QStringLiteral(u"Записей: 3")));
    QVERIFY(exportReport(*r, ExportFormat::Rtf, file("r.rtf")).ok());
    const QByteArray rtf = testsupport::readFile(file("r.rtf"));
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QString rtfDecoded;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf.mid(i, 2) == "\\u" && i + 2 < rtf.size()
            && (std::isdigit(rtf[i + 2]) || rtf[i + 2] == '-')) {
            qsizetype j = i + 2;
            while (j < rtf.size() && (std::isdigit(rtf[j]) || rtf[j] == '-'))
                ++j;
            rtfDecoded += QChar(ushort(rtf.mid(i + 2, j - i - 2).toShort()));
            // After the assignment, the loop's ++i moves past the last byte of the fallback, j +
            // 3.
            i = j + 3; // the fallback \'xx
        } else {
            rtfDecoded += QLatin1Char(rtf[i]);
        }
    }
    for (const QString &o : objects)
        QVERIFY2(rtfDecoded.contains(o), qPrintable(o));

    // PDF: the text as pdftotext reads it.
    QVERIFY(exportReport(*r, ExportFormat::Pdf, file("r.pdf")).ok());
    const QString pdftotext = findTool("pdftotext");
    // The PDF export itself is checked before the skip; only the reading back needs pdftotext.
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const QString pdf = QString::fromUtf8(
        runTool(pdftotext, {QStringLiteral("-layout"), file("r.pdf"), QStringLiteral("-")}));
    QVERIFY2(pdf.contains(QStringLiteral(u"Сводка смен")), qPrintable(pdf));
    for (const QString &o : objects)
        QVERIFY2(pdf.contains(o), qPrintable(pdf));
    QVERIFY(pdf.contains(QStringLiteral(u"Записей: 2")));
    QVERIFY(pdf.contains(QStringLiteral(u"Всего: 6")));
}

void TestReport::preparedFile()
{
    // A report with a picture field whose bytes are not text, prepared, kept
    // in a file and read back: the same pages, items tied to the template's
    // objects, the picture's bytes unchanged.
    ReportTemplate t = shiftTemplate();
    ReportObject pic;
    pic.kind = ObjectKind::Picture;
    pic.name = QStringLiteral("Photo");
    pic.rect = QRectF(120, 0, 10, 5);
    pic.field = QStringLiteral("PIC");
    t.pages[0].bands[2].objects.append(pic);
    // The bytes include a NUL and bytes above 0x7F, so they would not survive as ordinary text;
    // the second row has an empty picture.
    const QByteArray picture("\x89PNG\x00\x98\xff\x80", 8);
    MemorySource rows({QStringLiteral("SHIFT"),
                       QStringLiteral("OBJECT"),
                       QStringLiteral("AMOUNT"),
                       QStringLiteral("PIC")},
                      {{1, QStringLiteral(u"ПС-1`Т-1`"), 10, picture},
                       {2, QStringLiteral(u"ПС-2`«В»`"), 7, QByteArray()}});
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto prepared = ReportEngine::prepare(t, data);
    QVERIFY2(prepared.ok(), qPrintable(prepared.error().text()));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shifts.frp"));
    QVERIFY(savePreparedFile(file, *prepared).ok());
    auto back = loadPreparedFile(file);
    QVERIFY2(back.ok(), qPrintable(back.error().text()));
    QCOMPARE(back->title, prepared->title);
    QVERIFY(*back->source == t);
    QCOMPARE(back->pages.size(), prepared->pages.size());
    // Every item must match on text, rectangle, band, row and number flag. Its object is matched
    // by name, because the loaded items point into the loaded template.
    for (qsizetype p = 0; p < back->pages.size(); ++p) {
        const PreparedPage &a = prepared->pages[p];
        const PreparedPage &b = back->pages[p];
        QCOMPARE(b.size, a.size);
        QCOMPARE(b.items.size(), a.items.size());
        for (qsizetype i = 0; i < a.items.size(); ++i) {
            QCOMPARE(b.items[i].text, a.items[i].text);
            QCOMPARE(b.items[i].rect, a.items[i].rect);
            QCOMPARE(b.items[i].object->name, a.items[i].object->name);
            QCOMPARE(b.items[i].band, a.items[i].band);
            QCOMPARE(b.items[i].row, a.items[i].row);
            QCOMPARE(b.items[i].hasNumber, a.items[i].hasNumber);
        }
    }
    bool sawPicture = false;
    for (const PreparedItem &i : back->pages[0].items) {
        // The picture item's text holds the raw bytes one per character, so toLatin1 gives them
        // back. Items with empty text come from the row without a picture.
        if (i.object->name == QStringLiteral("Photo") && !i.text.isEmpty()) {
            QCOMPARE(i.text.toLatin1(), picture);
            sawPicture = true;
        }
    }
    QVERIFY(sawPicture);
    // Saved again, the same bytes.
    QCOMPARE(*savePreparedReport(*back), *savePreparedReport(*prepared));

    // A text that the file's encoding cannot hold is refused, not mangled.
    PreparedReport odd = *prepared;
    // A CJK character cannot be encoded in CP1251, so the save fails with an error mentioning
    // 1251.
    odd.pages[0].items[0].text = QStringLiteral(u"смена \u4e2d");
    auto refused = savePreparedReport(odd);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().text().contains(QStringLiteral("1251")),
             qPrintable(refused.error().text()));
    // An item naming an object the template does not have is refused too.
    PreparedReport foreign = *prepared;
    ReportObject stranger;
    // The item points to an object outside the template, so the save cannot name it and refuses.
    foreign.pages[0].items[0].object = &stranger;
    QVERIFY(!savePreparedReport(foreign).ok());
}

void TestReport::preparedFileDamaged_data()
{
    // cut -1 keeps every byte, -2 drops the last 5, -3 appends "tail", and 0 or more truncates to
    // that many bytes.
    QTest::addColumn<int>("cut"); // bytes kept from the start (-1: all)
    QTest::addColumn<int>("patchAt"); // a byte changed (-1: none)
    QTest::addColumn<char>("patch");
    // The row names give the damage meant: byte 0 breaks the start of the file, and byte 7 is set
    // to 2 for the later-version case.
    QTest::newRow("not a prepared report") << -1 << 0 << 'X';
    QTest::newRow("later version") << -1 << 7 << char(2);
    QTest::newRow("truncated header") << 6 << -1 << char(0);
    QTest::newRow("truncated pages") << -2 << -1 << char(0);
    QTest::newRow("extra bytes") << -3 << -1 << char(0);
}

void TestReport::preparedFileDamaged()
{
    QFETCH(int, cut);
    QFETCH(int, patchAt);
    QFETCH(char, patch);
    MemorySource rows = shiftRows();
    ReportData data;
    data.datasets.insert(kRecordsDataset, &rows);
    auto prepared = ReportEngine::prepare(shiftTemplate(), data);
    QVERIFY(prepared.ok());
    auto bytes = savePreparedReport(*prepared);
    QVERIFY(bytes.ok());
    QByteArray damaged = *bytes;
    if (cut >= 0)
        damaged.truncate(cut);
    else if (cut == -2)
        damaged.chop(5);
    else if (cut == -3)
        damaged.append("tail");
    if (patchAt >= 0)
        damaged[patchAt] = patch;
    // Every damaged form must be refused with a message, never loaded partly or silently.
    auto back = loadPreparedReport(damaged);
    QVERIFY(!back.ok());
    QVERIFY(!back.error().text().isEmpty());
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
