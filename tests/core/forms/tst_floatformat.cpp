/*
 * Tests formatFloat under the Russian locale with pictures built from 0, #, point and comma
 * placeholders, semicolon-separated sections and quoted literals. Expected strings are written
 * with plain spaces, which formats() turns into no-break spaces before comparing, to match the
 * locale's group separator.
 */
#include "core/forms/floatformat.h"

#include <QTest>

using namespace forms;

class TestFloatFormat : public QObject
{
    Q_OBJECT
private slots:
    void formats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::addRow("count") << QStringLiteral(u"(Количество=0)") << 3.0
                               << QStringLiteral(u"(Количество=3)");
        // A point in the picture prints the locale's decimal separator, so 49.5 with 0.00 gives
        // 49,50.
        QTest::addRow("sum") << QStringLiteral(u"Сумма=0.00") << 49.5
                             << QStringLiteral(u"Сумма=49,50");
        // 2.005001 rounds up at two places to 2,01.
        QTest::addRow("rounded") << QStringLiteral("0.00") << 2.005001 << QStringLiteral("2,01");
        QTest::addRow("optional decimals")
            << QStringLiteral("0.##") << 2.5 << QStringLiteral("2,5");
        // A # before the point drops a zero integer part, so 0.25 gives ,25.
        QTest::addRow("no integer zero") << QStringLiteral("#.00") << 0.25 << QStringLiteral(",25");
        QTest::addRow("padded") << QStringLiteral("000") << 7.0 << QStringLiteral("007");
        QTest::addRow("thousands")
            << QStringLiteral("#,##0") << 1234567.0 << QStringLiteral("1 234 567");
        QTest::addRow("negative") << QStringLiteral("0.0") << -1.25 << QStringLiteral("-1,3");
        // The second section is used for negatives and adds no minus sign, so -4 with 0;(0) gives
        // (4).
        QTest::addRow("negative section")
            << QStringLiteral("0;(0)") << -4.0 << QStringLiteral("(4)");
        // 0.0001 rounds to 0 under the picture, so the third section, the quoted text, is used.
        QTest::addRow("zero section")
            << QStringLiteral("0;(0);'nil'") << 0.0001 << QStringLiteral("nil");
        QTest::addRow("quoted digits") << QStringLiteral("'0#'0") << 5.0 << QStringLiteral("0#5");
        // -0.2 rounds to 0 and prints without a minus sign.
        QTest::addRow("rounds to zero") << QStringLiteral("0") << -0.2 << QStringLiteral("0");
        QTest::addRow("no placeholders") << QStringLiteral("x") << 5.0 << QStringLiteral("x");
        // An empty format still prints the value, with the locale's decimal comma.
        QTest::addRow("empty format") << QString() << 2.5 << QStringLiteral("2,5");
    }
    void formats()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(format, value, QLocale(QLocale::Russian)),
                 expected.replace(QLatin1Char(' '), QChar(0xA0)));
    }
};

QTEST_GUILESS_MAIN(TestFloatFormat)
#include "tst_floatformat.moc"
