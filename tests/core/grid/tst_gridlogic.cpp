/*
 * Qt Test suite for the grid's model-free logic: summaries, cell texts, value comparison, stable
 * sorting, filtering, filter choices, grouping, incremental search, band layout and collections
 * read from stored grid properties. The functions work on lists of row indexes and reach cells
 * through callbacks indexed by row and column. Table supplies those callbacks over a five-row
 * sample whose row 2 is all nulls, so each case can check how blanks are handled. Expected orders
 * and texts below are traced from that sample.
 */
#include "core/grid/gridbands.h"
#include "core/grid/gridrows.h"
#include "core/grid/gridstored.h"
#include "core/grid/gridsummary.h"
#include "core/grid/gridtexts.h"

#include <QDateTime>
#include <QTest>

using namespace grid;

namespace {

/// A small table: column 0 a name, column 1 a number, column 2 a date-time.
struct Table
{
    // One QVariantList per row, indexed by column.
    QList<QVariantList> rows;
    CellValue value() const
    {
        // The lambda captures `this`, so the Table must outlive the callback. Each slot keeps its
        // Table in a local for the whole call.
        return [this](int r, int c) { return rows[r][c]; };
    }
    CellText text() const
    {
        // Passes each value through cellText, so filters, groups and searches see the same text
        // the grid shows.
        return [this](int r, int c) { return cellText(rows[r][c]); };
    }
    QList<int> all() const
    {
        // The identity list 0 … n − 1, meaning every row in stored order.
        QList<int> a;
        for (int i = 0; i < rows.size(); ++i)
            a << i;
        return a;
    }
};

Table sample()
{
    // Sample rows: 0 Бета, 10, d1; 1 альфа, 2.5, d2; 2 null; 3 Бета, −1, d2; 4 Альфа, 7, d1. The
    // names differ in case, and the numbers mix ints and a double.
    const QDateTime d1(QDate(2024, 3, 1), QTime(9, 5));
    const QDateTime d2(QDate(2023, 12, 31), QTime(23, 0));
    return Table {{{QStringLiteral(u"Бета"), 10, d1},
                   {QStringLiteral(u"альфа"), 2.5, d2},
                   {QVariant(), QVariant(), QVariant()},
                   {QStringLiteral(u"Бета"), -1, d2},
                   {QStringLiteral(u"Альфа"), 7, d1}}};
}

} // namespace

class TestGridLogic : public QObject
{
    Q_OBJECT
private slots:
    void summaries_data()
    {
        // Column 1 of the sample: sum 10 + 2.5 − 1 + 7 = 18.5. The average covers only the four
        // numbers, 18.5/4 = 4.625, while count includes the null row and gives 5. Text around the
        // number pattern in a format is kept. Minimum and maximum of dates are shown as cell
        // texts. Kind identifiers ignore case.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::addRow("sum") << QStringLiteral("cstSum") << QStringLiteral("0.00") << 1
                             << QStringLiteral("18.50");
        QTest::addRow("sum, format with text")
            << QStringLiteral("cstSum") << QStringLiteral(u"Сумма=0.0") << 1
            << QStringLiteral(u"Сумма=18.5");
        QTest::addRow("count counts every row")
            << QStringLiteral("cstCount") << QStringLiteral(u"(Количество=0)") << 1
            << QStringLiteral(u"(Количество=5)");
        QTest::addRow("average of numbers only")
            << QStringLiteral("cstAvg") << QStringLiteral("0.000") << 1 << QStringLiteral("4.625");
        QTest::addRow("min") << QStringLiteral("cstMin") << QString() << 1 << QStringLiteral("-1");
        QTest::addRow("max, case ignored")
            << QStringLiteral("CSTMAX") << QString() << 1 << QStringLiteral("10");
        QTest::addRow("min of dates")
            << QStringLiteral("cstMin") << QString() << 2 << QStringLiteral("31.12.2023 23:00:00");
        QTest::addRow("max of dates")
            << QStringLiteral("cstMax") << QString() << 2 << QStringLiteral("01.03.2024 9:05:00");
        QTest::addRow("average of texts is empty")
            << QStringLiteral("cstAvg") << QString() << 0 << QString();
        QTest::addRow("sum of texts is zero")
            << QStringLiteral("cstSum") << QStringLiteral("0") << 0 << QStringLiteral("0");
        QTest::addRow("none") << QStringLiteral("cstNone") << QString() << 1 << QString();
        QTest::addRow("unknown") << QStringLiteral("cstMedian") << QString() << 1 << QString();
    }
    void summaries()
    {
        QFETCH(QString, type);
        QFETCH(QString, format);
        QFETCH(int, column);
        QFETCH(QString, expected);
        const Table t = sample();
        // summaryKind maps the identifier to a kind, with unknown ones such as cstMedian becoming
        // None, which yields empty text.
        const SummaryDefinition summary {summaryKind(type), format};
        // summaryText receives the row count and a getter per row, so it does not depend on the
        // Table type.
        QCOMPARE(summaryText(summary,
                             static_cast<int>(t.rows.size()),
                             [&](int i) { return t.rows[i][column]; }),
                 expected);
    }

    void summaryOfNoRows()
    {
        // With zero rows, count and sum still format 0, while max has nothing to show and gives
        // empty text.
        const auto none = [](int) { return QVariant(); };
        QCOMPARE(summaryText({SummaryKind::Count, QStringLiteral("0")}, 0, none),
                 QStringLiteral("0"));
        QCOMPARE(summaryText({SummaryKind::Sum, QStringLiteral("0.0")}, 0, none),
                 QStringLiteral("0.0"));
        QCOMPARE(summaryText({SummaryKind::Max, QString()}, 0, none), QString());
    }

    // Dates and times are shown in the journal formats whatever the locale.
    void cellTexts_data()
    {
        // Fixed journal formats: dates as dd.MM.yyyy, date-times with an hour without a leading
        // zero (8:00:00). Null gives empty text, and byte arrays give "(BLOB)".
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(14, 7, 9)))
                                   << QStringLiteral("01.03.2024 14:07:09");
        QTest::addRow("morning hour without a leading zero")
            << QVariant(QDateTime(QDate(2024, 12, 25), QTime(8, 0)))
            << QStringLiteral("25.12.2024 8:00:00");
        QTest::addRow("date") << QVariant(QDate(1999, 1, 2)) << QStringLiteral("02.01.1999");
        QTest::addRow("time") << QVariant(QTime(23, 59, 1)) << QStringLiteral("23:59:01");
        QTest::addRow("null") << QVariant() << QString();
        QTest::addRow("bytes") << QVariant(QByteArray("\x01\x02")) << QStringLiteral("(BLOB)");
        QTest::addRow("number") << QVariant(42) << QStringLiteral("42");
    }
    void cellTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // The default locale is saved, the text is checked under the C and US English locales, and
        // then the default is restored so later tests are unaffected.
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        QCOMPARE(cellText(value), expected);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(cellText(value), expected);
        QLocale::setDefault(before);
    }

    void compare_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<int>("expected");
        // Null sorts before every value. Numbers compare by value, so 9 < 10 although "10" < "9"
        // as text. Ints and doubles compare with each other. 2^53 + 1 against 2^53 must compare as
        // integers, since a double cannot tell them apart. Texts compare case-folded, and where
        // they are equal the capital comes first.
        QTest::addRow("null first") << QVariant() << QVariant(1) << -1;
        QTest::addRow("two nulls") << QVariant() << QVariant() << 0;
        QTest::addRow("numbers by value, not text") << QVariant(9) << QVariant(10) << -1;
        QTest::addRow("int against double") << QVariant(3) << QVariant(2.5) << 1;
        QTest::addRow("large integers exactly") << QVariant(qlonglong(9007199254740993LL))
                                                << QVariant(qlonglong(9007199254740992LL)) << 1;
        QTest::addRow("dates by time") << QVariant(QDateTime(QDate(2023, 12, 31), QTime(23, 0)))
                                       << QVariant(QDateTime(QDate(2024, 1, 1), QTime(0, 0))) << -1;
        QTest::addRow("texts, case folded")
            << QVariant(QStringLiteral(u"альфа")) << QVariant(QStringLiteral(u"Бета")) << -1;
        QTest::addRow("texts equal but for case")
            << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral("A")) << 1;
    }
    void compare()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(int, expected);
        QCOMPARE(compareValues(a, b), expected);
        // Swapping the arguments must negate the result, which also covers 0 for equal values.
        QCOMPARE(compareValues(b, a), -expected);
    }

    void sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("expected");
        // Texts equal but for case: the capital first.
        QTest::addRow("names ascending, equal names keep their order")
            << 0 << int(Qt::AscendingOrder) << QList<int> {2, 4, 1, 0, 3};
        // Descending reverses the comparison, so nulls go last and альфа precedes Альфа. The equal
        // Бета rows 0 and 3 still keep their input order.
        QTest::addRow("names descending, still stable")
            << 0 << int(Qt::DescendingOrder) << QList<int> {0, 3, 1, 4, 2};
        QTest::addRow("numbers") << 1 << int(Qt::AscendingOrder) << QList<int> {2, 3, 1, 4, 0};
        // Row 2 holds null and so leads. Rows 1 and 3 share d2, and rows 0 and 4 share d1; each
        // pair stays in input order.
        QTest::addRow("dates") << 2 << int(Qt::AscendingOrder) << QList<int> {2, 1, 3, 0, 4};
    }
    void sorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, expected);
        const Table t = sample();
        QCOMPARE(sortedRows(t.all(), column, Qt::SortOrder(order), t.value()), expected);
    }

    void filtering_data()
    {
        using K = ColumnFilter::Kind;
        // Each filter is {column, kind, text}. Value matches the shown text exactly. Blanks
        // matches empty text, which is only row 2. Several filters must all match: Бета and "-1"
        // leave only row 3. A date is matched by its displayed form.
        QTest::addColumn<QList<ColumnFilter>>("filters");
        QTest::addColumn<QList<int>>("expected");
        QTest::addRow("no filter") << QList<ColumnFilter> {} << QList<int> {0, 1, 2, 3, 4};
        QTest::addRow("a value, exactly")
            << QList<ColumnFilter> {{0, K::Value, QStringLiteral(u"Бета")}} << QList<int> {0, 3};
        QTest::addRow("blanks") << QList<ColumnFilter> {{1, K::Blanks, {}}} << QList<int> {2};
        QTest::addRow("non-blanks")
            << QList<ColumnFilter> {{1, K::NonBlanks, {}}} << QList<int> {0, 1, 3, 4};
        QTest::addRow("two columns") << QList<ColumnFilter> {{0, K::Value, QStringLiteral(u"Бета")},
                                                             {1, K::Value, QStringLiteral("-1")}}
                                     << QList<int> {3};
        QTest::addRow("a date shown")
            << QList<ColumnFilter> {{2, K::Value, QStringLiteral("01.03.2024 9:05:00")}}
            << QList<int> {0, 4};
    }
    void filtering()
    {
        QFETCH(QList<ColumnFilter>, filters);
        QFETCH(QList<int>, expected);
        const Table t = sample();
        QCOMPARE(filteredRows(t.all(), filters, t.text()), expected);
    }

    void filterChoicesDistinctAndOrdered()
    {
        const Table t = sample();
        // Choices are distinct shown texts ordered by value through the comparison above. The case
        // variants stay separate, capital first.
        QCOMPARE(filterChoices(t.all(), 0, t.text(), t.value()),
                 (QStringList {
                     QStringLiteral(u"Альфа"), QStringLiteral(u"альфа"), QStringLiteral(u"Бета")}));
        // Numbers by value, dates by time; the blank row offers nothing.
        QCOMPARE(filterChoices(t.all(), 1, t.text(), t.value()),
                 (QStringList {QStringLiteral("-1"),
                               QStringLiteral("2.5"),
                               QStringLiteral("7"),
                               QStringLiteral("10")}));
        QCOMPARE(filterChoices(t.all(), 2, t.text(), t.value()),
                 (QStringList {QStringLiteral("31.12.2023 23:00:00"),
                               QStringLiteral("01.03.2024 9:05:00")}));
        // The extra argument limits how many choices are returned, and here the result has exactly
        // 2.
        QCOMPARE(filterChoices(t.all(), 1, t.text(), t.value(), 2).size(), 2);
    }

    void grouping()
    {
        const Table t = sample();
        // By name: the blank group first, each group's rows in their order.
        const QList<RowGroup> byName = groupRows({4, 3, 2, 1, 0}, {0}, {}, t.value(), t.text());
        QCOMPARE(byName.size(), 4);
        QCOMPARE(byName[0].text, QString());
        QCOMPARE(byName[0].rows, QList<int> {2});
        QCOMPARE(byName[1].text, QStringLiteral(u"Альфа"));
        QCOMPARE(byName[2].text, QStringLiteral(u"альфа"));
        QCOMPARE(byName[3].rows, (QList<int> {3, 0}));
        // Two levels, the outer one descending.
        const QList<RowGroup> nested
            = groupRows(t.all(), {2, 0}, {Qt::DescendingOrder}, t.value(), t.text());
        QCOMPARE(nested.size(), 3);
        QCOMPARE(nested[0].text, QStringLiteral("01.03.2024 9:05:00"));
        QCOMPARE(nested[0].rows, (QList<int> {0, 4}));
        QCOMPARE(nested[0].groups.size(), 2);
        QCOMPARE(nested[0].groups[0].rows, QList<int> {4});
        QCOMPARE(nested[0].groups[1].rows, QList<int> {0});
        QCOMPARE(nested[2].text, QString());
        // No rows or no grouping columns give no groups.
        QVERIFY(groupRows({}, {0}, {}, t.value(), t.text()).isEmpty());
        QVERIFY(groupRows(t.all(), {}, {}, t.value(), t.text()).isEmpty());
    }

    void incrementalSearch_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("expected");
        const QList<int> all {0, 1, 2, 3, 4};
        // The result is a position in the rows list, not a row number: in {4, 3, 1} "альфа"
        // matches row 4 at position 0. The search starts at the start position itself and wraps
        // past the end. A start beyond the end is clamped to the last position. Case is ignored.
        // An empty prefix or an empty list gives −1.
        QTest::addRow("from the top, case ignored") << all << 0 << QStringLiteral(u"АЛ") << 1;
        QTest::addRow("from the current row on") << all << 2 << QStringLiteral(u"бе") << 3;
        QTest::addRow("wraps to the top") << all << 4 << QStringLiteral(u"бе") << 0;
        QTest::addRow("the current row itself") << all << 1 << QStringLiteral(u"а") << 1;
        QTest::addRow("no match") << all << 0 << QStringLiteral(u"гамма") << -1;
        QTest::addRow("empty prefix") << all << 0 << QString() << -1;
        QTest::addRow("in the shown order")
            << QList<int> {4, 3, 1} << 0 << QStringLiteral(u"альфа") << 0;
        QTest::addRow("start past the end is the last row")
            << all << 99 << QStringLiteral(u"а") << 4;
        QTest::addRow("no rows") << QList<int> {} << 0 << QStringLiteral(u"а") << -1;
    }
    void incrementalSearch()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, start);
        QFETCH(QString, prefix);
        QFETCH(int, expected);
        const Table t = sample();
        QCOMPARE(findIncremental(rows, start, 0, prefix, t.text()), expected);
    }

    void bands_data()
    {
        QTest::addColumn<QList<BandDef>>("bands");
        QTest::addColumn<QList<ColumnPlace>>("columns");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("firsts");
        QTest::addColumn<int>("rows");
        // BandDef is {caption, width} and ColumnPlace is {band, row}. In the expected order,
        // columns are grouped by band, then by row within a band, keeping input order among
        // equals. Bands {1, 0, 1, 0} give {1, 3, 0, 2}, with spans starting at 0 and 2.
        const BandDef a {QStringLiteral("A"), 0};
        const BandDef b {QStringLiteral("B"), 200};
        QTest::addRow("no bands: one band without caption")
            << QList<BandDef> {} << QList<ColumnPlace> {{0, 0}, {3, 0}} << QList<int> {0, 1}
            << QStringList {QString()} << QList<int> {0} << 1;
        QTest::addRow("columns gathered by band")
            << QList<BandDef> {a, b} << QList<ColumnPlace> {{1, 0}, {0, 0}, {1, 0}, {0, 0}}
            << QList<int> {1, 3, 0, 2} << QStringList {QStringLiteral("A"), QStringLiteral("B")}
            << QList<int> {0, 2} << 1;
        QTest::addRow("rows within a band, stable")
            << QList<BandDef> {a} << QList<ColumnPlace> {{0, 1}, {0, 0}, {0, 1}, {0, 0}}
            << QList<int> {1, 3, 0, 2} << QStringList {QStringLiteral("A")} << QList<int> {0} << 2;
        // Band 5 is clamped to the last band and −1 to the first, so the order becomes {1, 0}. Row
        // −3 leaves the band one row deep.
        QTest::addRow("band past the last goes to the last, negative to the first")
            << QList<BandDef> {a, b} << QList<ColumnPlace> {{5, 0}, {-1, -3}} << QList<int> {1, 0}
            << QStringList {QStringLiteral("A"), QStringLiteral("B")} << QList<int> {0, 1} << 1;
        // Band B, which has no columns, gets no span. The column at row 2 makes the band area 3
        // rows deep.
        QTest::addRow("empty band left out")
            << QList<BandDef> {a, b, {QStringLiteral("C"), 0}}
            << QList<ColumnPlace> {{2, 0}, {0, 2}} << QList<int> {1, 0}
            << QStringList {QStringLiteral("A"), QStringLiteral("C")} << QList<int> {0, 1} << 3;
        QTest::addRow("no columns") << QList<BandDef> {a} << QList<ColumnPlace> {} << QList<int> {}
                                    << QStringList {} << QList<int> {} << 1;
    }
    void bands()
    {
        QFETCH(QList<BandDef>, bands);
        QFETCH(QList<ColumnPlace>, columns);
        QFETCH(QList<int>, order);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, firsts);
        QFETCH(int, rows);
        const BandLayout layout = layoutBands(bands, columns);
        QCOMPARE(layout.order, order);
        QStringList gotCaptions;
        QList<int> gotFirsts;
        int counted = 0;
        // The spans must together cover every column exactly once, so the counts add up to the
        // column count.
        for (const BandSpan &s : layout.spans) {
            gotCaptions << s.caption;
            gotFirsts << s.first;
            counted += s.count;
        }
        QCOMPARE(gotCaptions, captions);
        QCOMPARE(gotFirsts, firsts);
        QCOMPARE(counted, columns.size());
        QCOMPARE(layout.bandRows, rows);
        // headerLines never returns fewer than the band rows: it gives the larger of the requested
        // count and bandRows.
        QCOMPARE(headerLines(0, layout), rows);
        QCOMPARE(headerLines(4, layout), std::max(4, rows));
    }

    // The stored collections as the grid and the columns editor read them:
    // captions and widths of the bands (widths kept in range), the summary
    // groups with their items; a missing or wrong-typed property is none.
    void storedCollections()
    {
        using dfm::CollectionItem;
        using dfm::Value;
        dfm::PropertyList grid;
        // An empty property list, or a Bands property that is not a collection, reads as no bands
        // rather than as an error.
        QVERIFY(storedBands(grid).isEmpty());
        QVERIFY(storedSummaryGroups(grid).isEmpty());
        grid.set(QStringLiteral("Bands"), Value::string(QStringLiteral("x")));
        QVERIFY(storedBands(grid).isEmpty());

        CollectionItem first;
        first.properties.set(QStringLiteral("Caption"), Value::string(QStringLiteral("A")));
        first.properties.set(QStringLiteral("Width"), Value::integer(120));
        CollectionItem second;
        // A negative width is raised to 0, and a missing caption reads as empty text.
        second.properties.set(QStringLiteral("Width"), Value::integer(-5));
        grid.set(QStringLiteral("Bands"), Value::collection({first, second}));
        const QList<BandDef> bands = storedBands(grid);
        QCOMPARE(bands.size(), 2);
        QCOMPARE(bands[0].caption, QStringLiteral("A"));
        QCOMPARE(bands[0].width, 120);
        QCOMPARE(bands[1].caption, QString());
        QCOMPARE(bands[1].width, 0);

        CollectionItem sum;
        sum.properties.set(QStringLiteral("ColumnName"), Value::string(QStringLiteral("ClA")));
        sum.properties.set(QStringLiteral("SummaryField"), Value::string(QStringLiteral("A")));
        sum.properties.set(QStringLiteral("SummaryType"), Value::ident(QStringLiteral("cstSum")));
        sum.properties.set(QStringLiteral("SummaryFormat"), Value::string(QStringLiteral("=0")));
        CollectionItem unknown;
        // An unknown SummaryType reads as None, and the item is still kept in the list.
        unknown.properties.set(QStringLiteral("SummaryType"), Value::ident(QStringLiteral("cstX")));
        CollectionItem group;
        group.properties.set(QStringLiteral("Name"), Value::string(QStringLiteral("G")));
        group.properties.set(QStringLiteral("SummaryItems"), Value::collection({sum, unknown}));
        // A group without SummaryItems is still returned, with an empty item list.
        CollectionItem empty;
        empty.properties.set(QStringLiteral("Name"), Value::string(QStringLiteral("E")));
        grid.set(QStringLiteral("SummaryGroups"), Value::collection({group, empty}));
        const QList<StoredSummaryGroup> groups = storedSummaryGroups(grid);
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].name, QStringLiteral("G"));
        QCOMPARE(groups[0].items.size(), 2);
        QCOMPARE(groups[0].items[0].columnName, QStringLiteral("ClA"));
        QCOMPARE(groups[0].items[0].field, QStringLiteral("A"));
        QCOMPARE(groups[0].items[0].summary.kind, SummaryKind::Sum);
        QCOMPARE(groups[0].items[0].summary.format, QStringLiteral("=0"));
        QCOMPARE(groups[0].items[1].summary.kind, SummaryKind::None);
        QCOMPARE(groups[1].name, QStringLiteral("E"));
        QVERIFY(groups[1].items.isEmpty());
        // The identifiers follow the kinds' order.
        for (SummaryKind k : {SummaryKind::None,
                              SummaryKind::Sum,
                              SummaryKind::Min,
                              SummaryKind::Max,
                              SummaryKind::Count,
                              SummaryKind::Average})
            QCOMPARE(summaryKind(summaryKindIdents().at(static_cast<int>(k))), k);
    }
};

// Runs the grid slots under a QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestGridLogic)
#include "tst_gridlogic.moc"
