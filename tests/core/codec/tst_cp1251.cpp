/*
 * Checks the cp1251 codec as a full 256-entry table. Decoding every byte and encoding the text
 * back must give the same bytes, each character outside the page must encode as one '?', and
 * toByte must return -1 for characters it cannot map.
 */
#include "core/codec/cp1251.h"

#include <QTest>

class TestCp1251 : public QObject
{
    Q_OBJECT
private slots:
    void allBytesRoundTrip()
    {
        QByteArray all;
        // The bytes run from 0 to 255 in order, so each character's index equals its byte value.
        for (int i = 0; i < 256; ++i)
            all.append(static_cast<char>(i));
        const QString text = cp1251::decode(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(cp1251::encode(text), all);
        QCOMPARE(text.at(0xC0), QChar(0x0410));
        QCOMPARE(text.at(0xA8), QChar(0x0401));
        QCOMPARE(text.at(0xB9), QChar(0x2116));
        // Byte 0x98 decodes to U+0098, so this byte round-trips like the others.
        QCOMPARE(text.at(0x98), QChar(0x0098));
    }
    void outsideCharactersBecomeQuestionMarks()
    {
        // € is in the page and encodes to 0x88, while 中 is not and becomes '?'.
        QCOMPARE(cp1251::encode(QStringLiteral(u"Ж€中")), QByteArray("\xC6\x88?"));
        QVERIFY(!cp1251::canEncode(QStringLiteral(u"中")));
    }
    void characterOutsideBasicPlaneIsOneQuestionMark()
    {
        // The emoji takes two UTF-16 units in the QString, yet it yields a single '?'.
        QCOMPARE(cp1251::encode(QStringLiteral(u"a😀b")), QByteArray("a?b"));
        // A lone surrogate is still one unknown character.
        QString lone = QStringLiteral("a");
        lone.append(QChar(0xD800));
        QCOMPARE(cp1251::encode(lone), QByteArray("a?"));
    }
    void everyCharacterMapsBackToItsByte()
    {
        for (int b = 0; b < 256; ++b)
            QCOMPARE(cp1251::toByte(cp1251::toChar(static_cast<unsigned char>(b))), b);
        QCOMPARE(cp1251::toByte(QChar(0x0451)), 0xB8); // ё
        QCOMPARE(cp1251::toByte(QChar(0x20AC)), 0x88); // €
        QCOMPARE(cp1251::toByte(QChar(0x00E9)), -1); // é is not in the code page
    }
};

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
