/*
 * Tests three pieces of editor logic without widgets. The first is the Calculator key machine. The
 * second is mruInsert for most-recently-used lists. The third is editStyleFrom with
 * editStyleSheet, which turn form properties into an EditStyle and that into a Qt style sheet.
 * Calculator rows feed keys one at a time through press, then compare display and hasValue.
 */
#include "core/forms/calculator.h"
#include "core/forms/editstyle.h"

#include <QTest>

using namespace forms;

class TestEditorLogic : public QObject
{
    Q_OBJECT
private slots:
    void calculator_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("display");
        // Keys are written as one space-separated string and split into key names, so
        // multi-character keys such as CE stay whole.
        auto keys = [](const char16_t *k) { return QString::fromUtf16(k).split(QLatin1Char(' ')); };
        // The start text accepts a decimal comma and is shown with a point: 12,5 displays 12.5.
        QTest::addRow("starts from the editor's number")
            << QStringLiteral("12,5") << QStringList {} << QStringLiteral("12.5");
        QTest::addRow("non-number starts from zero")
            << QStringLiteral("abc") << QStringList {} << QStringLiteral("0");
        QTest::addRow("adds to the start")
            << QStringLiteral("10") << keys(u"+ 5 =") << QStringLiteral("15");
        // The first digit after construction replaces the start value instead of appending to it,
        // so 3 * 4 from a start of 10 gives 12.
        QTest::addRow("digits replace the start")
            << QStringLiteral("10") << keys(u"3 * 4 =") << QStringLiteral("12");
        // There is no operator precedence: 2 + 3 gives 5, then * 4 gives 20.
        QTest::addRow("chain evaluates left to right")
            << QString() << keys(u"2 + 3 * 4 =") << QStringLiteral("20");
        // The comma and point keys both enter the decimal point, so 1.5 + 0.25 gives 1.75.
        QTest::addRow("decimals") << QString() << keys(u"1 . 5 + 0 , 2 5 =")
                                  << QStringLiteral("1.75");
        // A second point key is ignored.
        QTest::addRow("one decimal point only")
            << QString() << keys(u"1 . . 5") << QStringLiteral("1.5");
        QTest::addRow("division") << QString() << keys(u"7 / 2 =") << QStringLiteral("3.5");
        // Division by zero shows the error text instead of a number.
        QTest::addRow("division by zero")
            << QString() << keys(u"7 / 0 =") << QStringLiteral(u"Ошибка");
        // Once in error, the operator, point, percent, sign and equals keys are all ignored.
        QTest::addRow("error ignores operators")
            << QString() << keys(u"7 / 0 = + . % ± =") << QStringLiteral(u"Ошибка");
        QTest::addRow("a digit after an error starts again")
            << QString() << keys(u"7 / 0 = 4 + 1 =") << QStringLiteral("5");
        // ± negates the current entry: -5 - 2 gives -7.
        QTest::addRow("sign") << QString() << keys(u"5 ± - 2 =") << QStringLiteral("-7");
        // Percent turns the entry into that share of the first operand: 10 % of 200 is 20, so 200
        // + 20 gives 220.
        QTest::addRow("percent of the first operand")
            << QString() << keys(u"2 0 0 + 1 0 % =") << QStringLiteral("220");
        QTest::addRow("backspace") << QString() << keys(u"1 2 3 ←") << QStringLiteral("12");
        QTest::addRow("backspace to nothing is zero")
            << QString() << keys(u"7 ←") << QStringLiteral("0");
        // CE clears only the entry and keeps the pending operation, so 8 + 2 gives 10.
        QTest::addRow("clear entry keeps the operation")
            << QString() << keys(u"8 + 5 CE 2 =") << QStringLiteral("10");
        // C resets everything to 0, the start value included.
        QTest::addRow("clear all") << QStringLiteral("9") << keys(u"+ 1 C") << QStringLiteral("0");
        // Unrecognised keys such as x and ^ are ignored, and = without an operation leaves 4.
        QTest::addRow("unknown keys ignored")
            << QString() << keys(u"4 x ^ =") << QStringLiteral("4");
        QTest::addRow("no leading zeros") << QString() << keys(u"0 0 7") << QStringLiteral("7");
    }
    void calculator()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, display);
        Calculator c(start);
        for (const QString &k : keys)
            c.press(k);
        QCOMPARE(c.display(), display);
        // hasValue is false exactly when the display shows the error text.
        QCOMPARE(c.hasValue(), display != QStringLiteral(u"Ошибка"));
    }

    void mru_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("expected");
        const QStringList abc {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // mruInsert puts the text first and drops any earlier copy, so inserting c into a,b,c
        // gives c,a,b.
        QTest::addRow("new text first") << abc << QStringLiteral("d") << 10
                                        << QStringList {QStringLiteral("d"),
                                                        QStringLiteral("a"),
                                                        QStringLiteral("b"),
                                                        QStringLiteral("c")};
        QTest::addRow("known text moves up")
            << abc << QStringLiteral("c") << 10
            << QStringList {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
        // With max 2 the list is cut after insertion: d,a,b,c becomes d,a.
        QTest::addRow("capped, oldest dropped")
            << abc << QStringLiteral("d") << 2
            << QStringList {QStringLiteral("d"), QStringLiteral("a")};
        // Matching is case-sensitive, so A is added beside a.
        QTest::addRow("case counts") << abc << QStringLiteral("A") << 10
                                     << QStringList {QStringLiteral("A"),
                                                     QStringLiteral("a"),
                                                     QStringLiteral("b"),
                                                     QStringLiteral("c")};
        QTest::addRow("empty text changes nothing") << abc << QString() << 10 << abc;
        // A max below one still keeps the new text, alone.
        QTest::addRow("max below one keeps the new text")
            << abc << QStringLiteral("z") << 0 << QStringList {QStringLiteral("z")};
    }
    void mru()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QStringList, expected);
        QCOMPARE(mruInsert(items, text, max), expected);
    }

    void editStyles_data()
    {
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<bool>("hot");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<QStringList>("lacks");
        // Border names are matched regardless of case. A flat border draws a 1px frame in the
        // colour passed to editStyleFrom (red) over the background passed to editStyleSheet
        // (white).
        QTest::addRow("flat, red frame")
            << QStringLiteral("xbsFlat") << QString() << false << QStringLiteral("QLineEdit")
            << QStringList {QStringLiteral(
                   "QLineEdit { border: 1px solid #ff0000; background-color: #ffffff; }")}
            << QStringList {QStringLiteral(":hover")};
        QTest::addRow("none") << QStringLiteral("XBSNONE") << QString() << false
                              << QStringLiteral("QLineEdit")
                              << QStringList {QStringLiteral("border: none")} << QStringList {};
        QTest::addRow("thick") << QStringLiteral("xbsThick") << QString() << false
                               << QStringLiteral("QLineEdit")
                               << QStringList {QStringLiteral("2px solid")} << QStringList {};
        QTest::addRow("3D") << QStringLiteral("xbs3D") << QString() << false
                            << QStringLiteral("QLineEdit")
                            << QStringList {QStringLiteral("2px inset")} << QStringList {};
        // HotTrack adds a :hover and :focus rule in the last colour given to editStyleSheet
        // (blue).
        QTest::addRow("hot tracking")
            << QString() << QString() << true << QStringLiteral("QLineEdit")
            << QStringList {QStringLiteral(
                   "QLineEdit:hover, QLineEdit:focus { border-color: #0000ff; }")}
            << QStringList {};
        // Button styles target the sub-controls of the named widget class: drop-down for
        // QComboBox, up-button and down-button for QDoubleSpinBox.
        QTest::addRow("combo buttons flat")
            << QString() << QStringLiteral("btsFlat") << false << QStringLiteral("QComboBox")
            << QStringList {QStringLiteral("QComboBox::drop-down { border-left: 1px solid")}
            << QStringList {};
        QTest::addRow("spin buttons 3D")
            << QString() << QStringLiteral("bts3D") << false << QStringLiteral("QDoubleSpinBox")
            << QStringList {QStringLiteral(
                   "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { border: 2px outset")}
            << QStringList {};
        // btsDefault must leave the drop-down without any rule.
        QTest::addRow("default buttons leave buttons alone")
            << QString() << QStringLiteral("btsDefault") << false << QStringLiteral("QComboBox")
            << QStringList {} << QStringList {QStringLiteral("drop-down")};
    }
    void editStyles()
    {
        QFETCH(QString, border);
        QFETCH(QString, buttons);
        QFETCH(bool, hot);
        QFETCH(QString, widget);
        QFETCH(QStringList, contains);
        QFETCH(QStringList, lacks);
        // Only the properties a row names are set; the rest fall back to editStyleFrom's defaults.
        dfm::PropertyList p;
        if (!border.isEmpty())
            p.set(QStringLiteral("BorderStyle"), dfm::Value::ident(border));
        if (!buttons.isEmpty())
            p.set(QStringLiteral("ButtonStyle"), dfm::Value::ident(buttons));
        if (hot)
            p.set(QStringLiteral("HotTrack"), dfm::Value::boolean(true));
        const EditStyle s = editStyleFrom(p, QColor(Qt::red));
        const QString css = editStyleSheet(s, widget, QColor(Qt::white), QColor(Qt::blue));
        // The checks are substring matches, and the whole sheet is printed on failure.
        for (const QString &c : contains)
            QVERIFY2(css.contains(c), qPrintable(css));
        for (const QString &c : lacks)
            QVERIFY2(!css.contains(c), qPrintable(css));
    }

    void editStyleDefaults()
    {
        // With no properties and an invalid colour, the style has a single border, default
        // buttons, no hot tracking and no shadow.
        const EditStyle s = editStyleFrom({}, QColor());
        QCOMPARE(s.border, EditStyle::Border::Single);
        QCOMPARE(s.buttons, EditStyle::Buttons::Default);
        QVERIFY(!s.hotTrack);
        QVERIFY(!s.shadow);
    }
};

QTEST_GUILESS_MAIN(TestEditorLogic)
#include "tst_editorlogic.moc"
