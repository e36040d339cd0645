/*
 * Table-driven Qt tests for two cell-text helpers. EquipmentLevelsText takes a range of
 * backquote-separated levels from a path and joins them with spaces. dateColumnText and
 * timeColumnText split one date-time string into its date and time parts. Each _data slot fills
 * rows, and the matching slot fetches each row and compares the result.
 */
#include "core/forms/celltexts.h"

#include <QTest>

#include <climits>

using namespace forms;

class TestCellTexts : public QObject
{
    Q_OBJECT
private slots:
    void equipmentLevels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("expected");
        const QString abc = QStringLiteral("A`B`C`");
        // Levels count from 0. The result ends in a space only when the range runs to the last
        // level: 0..99 gives "A B C " while 0..1 gives "A B". The input `A`B` gets that trailing
        // space too, even though it has no final separator.
        QTest::addRow("all levels") << abc << 0 << 99 << QStringLiteral("A B C ");
        QTest::addRow("root and next") << abc << 0 << 1 << QStringLiteral("A B");
        QTest::addRow("second alone") << abc << 1 << 1 << QStringLiteral("B");
        QTest::addRow("past the end") << abc << 2 << 5 << QStringLiteral("C ");
        // A first level past the last one, a last level below the first, and a negative first
        // level all give a null string.
        QTest::addRow("beyond the end") << abc << 3 << 5 << QString();
        QTest::addRow("last below first") << abc << 2 << 1 << QString();
        // Text made only of blanks comes back unchanged, even for level 1, which does not exist in
        // it.
        QTest::addRow("blanks unchanged")
            << QStringLiteral("   ") << 1 << 1 << QStringLiteral("   ");
        QTest::addRow("empty") << QString() << 0 << 99 << QString();
        // Empty levels between doubled separators are not counted, so level 1 of A``B` is B.
        QTest::addRow("runs of separators")
            << QStringLiteral("A``B`") << 1 << 1 << QStringLiteral("B");
        QTest::addRow("no trailing separator")
            << QStringLiteral("A`B") << 0 << 99 << QStringLiteral("A B ");
        QTest::addRow("negative first level") << abc << -1 << 1 << QString();
        // INT_MAX as the last level is accepted and behaves like any range past the end.
        QTest::addRow("widest range") << abc << 0 << INT_MAX << QStringLiteral("A B C ");
        QTest::addRow("cyrillic names") << QStringLiteral(u"ПС1`РУ-10`Ячейка 5`") << 1 << 2
                                        << QStringLiteral(u"РУ-10 Ячейка 5");
    }
    void equipmentLevels()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, expected);
        QCOMPARE(EquipmentLevelsText(text, from, to), expected);
    }

    void dateAndTimeColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addRow("date and time") << QStringLiteral("12.03.2024 10:15")
                                       << QStringLiteral("12.03.2024") << QStringLiteral("10:15");
        // Without a time part, the time column is null.
        QTest::addRow("date only")
            << QStringLiteral("12.03.2024") << QStringLiteral("12.03.2024") << QString();
        QTest::addRow("empty") << QString() << QString() << QString();
        // Leading blanks and a run of blanks between the two parts are dropped from both columns.
        QTest::addRow("leading blank") << QStringLiteral(" 12.03.2024  10:15")
                                       << QStringLiteral("12.03.2024") << QStringLiteral("10:15");
    }
    void dateAndTimeColumns()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QCOMPARE(dateColumnText(text), date);
        QCOMPARE(timeColumnText(text), time);
    }
};

QTEST_GUILESS_MAIN(TestCellTexts)
#include "tst_celltexts.moc"
