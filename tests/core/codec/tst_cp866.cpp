/*
 * Checks the cp866 codec in three ways. Fixed pairs of text and bytes must map in both directions
 * and count as encodable. All 256 bytes must decode and encode back unchanged. toAnsi must turn
 * cp866 bytes into text, keeping the characters that cp1251 also has.
 */
#include "core/codec/cp866.h"

#include <QTest>

/// Code page 866, checked against the bytes Python's "cp866" codec gives.
class TestCp866 : public QObject
{
    Q_OBJECT
private slots:
    void knownBytes_data();
    void knownBytes();
    void everyByteRoundTrips();
    void toAnsiKeepsWhat1251Holds();
};

void TestCp866::knownBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Expected bytes are written in hex; the ascii row checks that ASCII passes through unchanged.
    QTest::addRow("name") << u"Иванов И.И."_qs << QByteArray::fromHex("88a2a0adaea220882e882e");
    QTest::addRow("yo and numero") << u"ёЁ№"_qs << QByteArray::fromHex("f1f0fc");
    QTest::addRow("split lower half") << u"пря"_qs << QByteArray::fromHex("afe0ef");
    QTest::addRow("ascii") << u"RBS-1"_qs << QByteArray("RBS-1");
}

void TestCp866::knownBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(cp866::encode(text), bytes);
    // Each row is checked in both directions, so a table that is wrong one way only still fails.
    QCOMPARE(cp866::decode(bytes), text);
    QVERIFY(cp866::canEncode(text));
}

void TestCp866::everyByteRoundTrips()
{
    QByteArray all(256, '\0');
    // Byte i sits at index i, so the decoded text must be exactly 256 characters long.
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = cp866::decode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(cp866::encode(text), all);
    // 1251 letters that 866 lacks are refused, and encode as '?'.
    QVERIFY(!cp866::canEncode(u"Ђ"_qs));
    QCOMPARE(cp866::encode(u"aЂb"_qs), QByteArray("a?b"));
}

void TestCp866::toAnsiKeepsWhat1251Holds()
{
    // Cyrillic letters pass, box-drawing signs (0xB3, 0xC4) become '?'.
    QCOMPARE(cp866::toAnsi(QByteArray::fromHex("8fe0a8a2a5e2b3c4")), u"Привет??"_qs);
}

QTEST_APPLESS_MAIN(TestCp866)
#include "tst_cp866.moc"
