// Binary component streams: the shared vectors (vectors/dfm, made by an
// independent implementation of the format) read and write back byte for
// byte; damaged streams give clear errors.
#include "core/dfm/binarystream.h"
#include "testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace dfm;

namespace {

// Vectors live under the shared test data directory.
QString vectorDir()
{
    return testsupport::dataDir() + QStringLiteral("/vectors/dfm");
}

// Only *.bin files count, and chopped(4) drops the ".bin" so row names are bare vector names.
QStringList vectorNames()
{
    QStringList names;
    for (const QString &f : QDir(vectorDir()).entryList({QStringLiteral("*.bin")}, QDir::Files))
        names << f.chopped(4);
    return names;
}

// Data setup fails when fewer than 22 vectors are found, so a missing data directory cannot pass
// with zero rows.
void addVectorRows()
{
    QTest::addColumn<QString>("name");
    const QStringList names = vectorNames();
    QVERIFY2(names.size() >= 22, qPrintable(QStringLiteral("vectors missing in ") + vectorDir()));
    for (const QString &n : names)
        QTest::newRow(qPrintable(n)) << n;
}

/// The bytes of a literal, embedded NULs included.
template<size_t N>
QByteArray raw(const char (&s)[N])
{
    // N - 1 drops the literal's terminating NUL but keeps embedded ones. For example, raw("F\0\0")
    // is 3 bytes, where the const char* constructor would stop at the first NUL.
    return QByteArray(s, N - 1);
}

QByteArray shortStr(const QByteArray &s)
{
    // One length byte comes before the bytes, so shortStr("F") is 2 bytes and shortStr("Caption")
    // is 8. Only names under 256 bytes fit the length byte.
    return char(s.size()) + s;
}

/// "TPF0" + a root TUForm "F" with the given property bytes (each a
/// shortStr(name) + value) and child bytes.
QByteArray stream(const QByteArray &props, const QByteArray &children = {})
{
    // A zero byte follows the properties and another follows the children. stream({}) is 4 + 7 + 2
    // + 1 + 1 = 15 bytes.
    return "TPF0" + shortStr("TUForm") + shortStr("F") + props + '\0' + children + '\0';
}

QByteArray le32(quint32 v)
{
    // For example, le32(2) yields the bytes 02 00 00 00.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

} // namespace

class TestDfmBinary : public QObject
{
    Q_OBJECT
private slots:
    void vectorsRoundTrip_data() { addVectorRows(); }
    // Reading then writing each vector must give back exactly the file's bytes.
    void vectorsRoundTrip()
    {
        QFETCH(QString, name);
        const QByteArray bin
            = testsupport::readFile(vectorDir() + QLatin1Char('/') + name + QStringLiteral(".bin"));
        auto tree = readBinary(bin);
        QVERIFY2(tree.ok(), qPrintable(tree.error().text()));
        auto written = writeBinary(**tree);
        QVERIFY2(written.ok(), qPrintable(written.error().text()));
        QCOMPARE(*written, bin);
    }

    // Every proper prefix of every vector is a damaged stream: a clear error
    // with a byte offset, never a crash or an over-read (run under ASan too).
    void everyTruncationFails_data() { addVectorRows(); }
    // n runs from 0 (empty input) to size - 1, so the full vector itself is never tried.
    void everyTruncationFails()
    {
        QFETCH(QString, name);
        const QByteArray bin
            = testsupport::readFile(vectorDir() + QLatin1Char('/') + name + QStringLiteral(".bin"));
        for (qsizetype n = 0; n < bin.size(); ++n) {
            // A detached copy of exactly n bytes, so reading past it is caught by tools.
            const QByteArray cut(bin.constData(), n);
            auto r = readBinary(cut);
            QVERIFY2(!r.ok(), qPrintable(QStringLiteral("prefix of %1 bytes was accepted").arg(n)));
            const QString text = r.error().text();
            // Prefixes shorter than 4 bytes fail on the signature alone, so only longer ones must
            // name an offset.
            if (n >= 4)
                QVERIFY2(text.contains(QStringLiteral(u"смещение")), qPrintable(text));
        }
    }

    void damagedStreams_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        const QByteArray caption = shortStr("Caption");
        QTest::newRow("no signature") << raw("TPF1\x06TUForm\x01"
                                             "F\0\0")
                                      << QStringLiteral(u"сигнатуры TPF0");
        QTest::newRow("empty") << QByteArray() << QStringLiteral(u"сигнатуры TPF0");
        // A length of 2147483648 with 3 bytes left must be rejected, and the message quotes the
        // number.
        QTest::newRow("LString length 2^31")
            << stream(caption + '\x0C' + le32(0x80000000u) + "abc")
            << QStringLiteral(u"длина vaLString (2147483648) больше оставшихся данных");
        QTest::newRow("WString count 2^31 (x2 overflows 32 bits)")
            << stream(caption + '\x12' + le32(0x80000000u) + "ab")
            << QStringLiteral(u"длина vaWString");
        // The length 0xFFFFFFFF is reported in decimal as 4294967295.
        QTest::newRow("Binary length 0xFFFFFFFF")
            << stream(shortStr("Glyph.Data") + '\x0A' + le32(0xFFFFFFFFu))
            << QStringLiteral(u"длина vaBinary (4294967295)");
        // The length byte promises 9 bytes but only "F" follows, so the reader must report a
        // cut-off stream rather than read past the end.
        QTest::newRow("short string beyond end") << raw("TPF0\x06TUForm\x09"
                                                        "F")
                                                 << QStringLiteral(u"поток оборван");
        QTest::newRow("unknown value type 0x15")
            << stream(caption + '\x15' + le32(1) + "ab")
            << QStringLiteral(u"неизвестный тип значения 0x15");
        QTest::newRow("unknown value type 0xFF")
            << stream(caption + '\xFF') << QStringLiteral(u"неизвестный тип значения 0xFF");
        // One byte after a complete root is rejected, and the message counts it as 1 byte.
        QTest::newRow("bytes after the root")
            << stream({}) + "x" << QStringLiteral(u"лишние данные (1 байт)");
        // A zero length byte gives an empty class name, which is refused.
        QTest::newRow("empty class name") << raw("TPF0\x00\x01"
                                                 "F\0\0")
                                          << QStringLiteral(u"имя класса не может быть пустым");
        QTest::newRow("collection item without vaList")
            << stream(shortStr("Bands") + raw("\x0E\x02\x01\x06")) << QStringLiteral(u"vaList");
        QTest::newRow("child position not an integer")
            << raw("TPF0\xF2\x06\x01"
                   "a")
                   + shortStr("TPanel") + shortStr("P") + raw("\0\0")
            << QStringLiteral(u"ожидалось целое число");
    }
    void damagedStreams()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        auto r = readBinary(data);
        QVERIFY(!r.ok());
        QVERIFY2(r.error().text().contains(expected), qPrintable(r.error().text()));
    }

    // The error is split in two parts: message carries the byte offset, and detail carries the
    // component and property being read.
    void errorNamesOffsetAndPlace()
    {
        // The unknown type byte sits at offset 4 + 7 + 2 + 8 = 21.
        auto r = readBinary(stream(shortStr("Caption") + '\x16'));
        QVERIFY(!r.ok());
        QVERIFY2(r.error().message.contains(QStringLiteral(u"смещение 21")),
                 qPrintable(r.error().text()));
        QCOMPARE(r.error().detail, QStringLiteral(u"компонент F: TUForm, свойство Caption"));
    }

    // 200 levels stay under the depth cap of 256 named in the message, and 100000 go over it.
    // Nested components and nested lists are each capped.
    void nestingIsCapped_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("lists");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200 components") << 200 << false << true;
        QTest::newRow("100000 components") << 100000 << false << false;
        QTest::newRow("200 lists") << 200 << true << true;
        QTest::newRow("100000 lists") << 100000 << true << false;
    }
    void nestingIsCapped()
    {
        QFETCH(int, levels);
        QFETCH(bool, lists);
        QFETCH(bool, ok);
        QByteArray data;
        if (lists) {
            // The nested lists are written as levels copies of one byte followed by as many zero
            // bytes.
            data = stream(shortStr("L") + QByteArray(levels, '\x01') + QByteArray(levels, '\0'));
        } else {
            QByteArray nested;
            // Each head is a child's class and name with an empty property list. Repeating heads
            // before any closing bytes nests each child in the one before.
            const QByteArray head = shortStr("TPanel") + shortStr("P") + '\0';
            // Each level takes one head plus one closing zero byte, added at the end.
            nested.reserve(levels * (head.size() + 1));
            for (int i = 0; i < levels; ++i)
                nested += head;
            // These zero bytes close the child lists from the innermost outward.
            nested += QByteArray(levels, '\0');
            data = stream({}, nested);
        }
        auto r = readBinary(data);
        QCOMPARE(r.ok(), ok);
        if (!ok)
            QVERIFY2(r.error().text().contains(QStringLiteral(u"вложенность глубже 256")),
                     qPrintable(r.error().text()));
        else
            QCOMPARE(*writeBinary(**r), data);
    }

    // Encodings the component writer would not choose are kept as read.
    void unusualEncodingsAreKept_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("vaInt32 holding 5") << stream(shortStr("Tag") + raw("\x04\x05\0\0\0"));
        QTest::newRow("vaInt64 holding -1")
            << stream(shortStr("Tag") + '\x13' + QByteArray(8, '\xFF'));
        QTest::newRow("vaLString of 2 bytes") << stream(shortStr("Hint") + '\x0C' + le32(2) + "ab");
        QTest::newRow("vaUTF8String")
            << stream(shortStr("Hint") + '\x14' + le32(4) + "\xD0\xA4\xFF!");
        QTest::newRow("single, currency, date")
            << stream(shortStr("S") + raw("\x0F\x00\x00\xC0\x3F") + shortStr("C")
                      + raw("\x10\x08\xE2\x01\x00\x00\x00\x00\x00") + shortStr("D")
                      + raw("\x11\x00\x00\x00\x00\xD0\xD5\xE1\x40"));
        QTest::newRow("Null value, nil, empty ident") << stream(
            shortStr("N") + '\0' + shortStr("P") + '\x0D' + shortStr("I") + raw("\x07\x00"));
        QTest::newRow("unknown prefix bit F8")
            << stream({}, '\xF8' + shortStr("TPanel") + shortStr("P") + raw("\0\0"));
        QTest::newRow("child position as vaInt32") << stream(
            {}, raw("\xF3\x04\x02\0\0\0") + shortStr("TPanel") + shortStr("P") + raw("\0\0"));
        QTest::newRow("collection item index, nested lists, empty binary")
            << stream(shortStr("Bands") + raw("\x0E\x02\x03\x01") + shortStr("L")
                      + raw("\x01\x01\x00\x0A") + le32(0) + raw("\x00\x00\x01\x00\x00"));
        QTest::newRow("lone surrogate in a wide string")
            << stream(shortStr("Caption") + '\x12' + le32(1) + raw("\x00\xD8"));
        // Class and component names hold non-ASCII cp1251 bytes, which must come back unchanged.
        QTest::newRow("cp1251 bytes in names")
            << "TPF0" + shortStr("T\xC0") + shortStr("\xFF") + raw("\0\0");
    }
    // Each stream here must read and write back to exactly the same bytes.
    void unusualEncodingsAreKept()
    {
        QFETCH(QByteArray, data);
        auto r = readBinary(data);
        QVERIFY2(r.ok(), qPrintable(r.error().text()));
        auto w = writeBinary(**r);
        QVERIFY2(w.ok(), qPrintable(w.error().text()));
        QCOMPARE(*w, data);
    }

    // Random damage to real forms: every result is either a tree that writes
    // back to the same bytes or a clear error.
    void mutatedVectorsNeverCrash()
    {
        // The fixed seed makes the same damage happen on every run.
        QRandomGenerator rng(4242);
        const QStringList names = vectorNames();
        for (const QString &name : names) {
            const QByteArray bin = testsupport::readFile(vectorDir() + QLatin1Char('/') + name
                                                         + QStringLiteral(".bin"));
            for (int round = 0; round < 200; ++round) {
                QByteArray m = bin;
                // bounded(3) returns 0 to 2, so each round makes 1 to 3 edits, and the same
                // position may be hit twice.
                const int edits = 1 + rng.bounded(3);
                for (int e = 0; e < edits; ++e)
                    m[rng.bounded(m.size())] = static_cast<char>(rng.bounded(256));
                auto r = readBinary(m);
                // Damage the reader accepts must still write back to the damaged bytes exactly.
                if (r.ok()) {
                    auto w = writeBinary(**r);
                    QVERIFY2(w.ok(), qPrintable(w.error().text()));
                    QCOMPARE(*w, m);
                } else {
                    // A rejection must carry a message, whatever the damage was.
                    QVERIFY(!r.error().message.isEmpty());
                }
            }
        }
    }

    void writerRefusesWhatNoReaderTakes_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty class") << 0 << QStringLiteral(u"имя класса не может быть пустым");
        QTest::newRow("long name") << 1 << QStringLiteral(u"длиннее 255 байт");
        QTest::newRow("non-1251 name") << 2 << QStringLiteral(u"вне кодовой страницы 1251");
        QTest::newRow("Null in a list")
            << 3 << QStringLiteral(u"Null не может быть элементом списка");
        QTest::newRow("empty set element")
            << 4 << QStringLiteral(u"элемент множества не может быть пустым");
        QTest::newRow("empty property name")
            << 5 << QStringLiteral(u"имя свойства не может быть пустым");
    }
    // Each row starts from a valid root and breaks one thing, which the writer must refuse with
    // the expected text.
    void writerRefusesWhatNoReaderTakes()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        Component root(QStringLiteral("TUForm"), QStringLiteral("F"));
        switch (which) {
        case 0:
            root.setClassName(QString());
            break;
        case 1:
            // 256 characters is one more than the 255-byte limit in the expected message.
            root.setName(QString(256, QLatin1Char('a')));
            break;
        case 2:
            // This character has no code in page 1251.
            root.setName(QStringLiteral(u"中"));
            break;
        case 3:
            root.setProperty(QStringLiteral("L"), Value::list({Value::null()}));
            break;
        case 4:
            root.setProperty(QStringLiteral("S"), Value::set({QString()}));
            break;
        case 5:
            root.setProperty(QString(), Value::nil());
            break;
        }
        auto w = writeBinary(root);
        QVERIFY(!w.ok());
        QVERIFY2(w.error().text().contains(expected), qPrintable(w.error().text()));
    }
};

QTEST_GUILESS_MAIN(TestDfmBinary)
#include "tst_dfmbinary.moc"
