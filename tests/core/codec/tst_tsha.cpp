/*
 * Tests the TSHA hasher for SHA-1 and SHA-0 against known digests and against itself. vectors
 * parses the shared tab-separated file into cases whose input is given either in hex or as one
 * byte repeated. sharedVectors runs every case once with hardware allowed and once without, and
 * cleanup re-allows it after each test so the setting never leaks into the next. Other cases
 * compare one-shot hashing with byte-by-byte and split feeding, check that finish() starts over,
 * and resume from a saved midstate to reach a bit count above 32 bits cheaply.
 */
#include "core/codec/tsha.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

// Known answers: tests/data/vectors/sha/vectors.tsv (published FIPS 180 vectors
// for "abc" and the 448-bit message, the rest computed independently), and for
// the 64-bit count Python's hashlib.sha1(b"\0" * 2**29 + b"abc").
class TestTSHA : public QObject
{
    Q_OBJECT

    struct Case
    {
        QString name;
        QByteArray input;
        // Expected digests are kept as uppercase hex text, the form TSHA::toHex returns.
        QString sha1;
        QString sha0;
    };

    static QList<Case> vectors()
    {
        const QByteArray tsv = testsupport::readFile(testsupport::dataDir()
                                                     + QStringLiteral("/vectors/sha/vectors.tsv"));
        QList<Case> cases;
        // Compiled once; it captures the repeated byte as two hex digits and the repeat count.
        static const QRegularExpression repeat(
            QStringLiteral(R"(^\(the byte ([0-9A-Fa-f]{2}) repeated (\d+) times\)$)"));
        for (const QByteArray &line : tsv.split('\n')) {
            // Blank lines and lines starting with '#' are comments in the file.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> f = line.split('\t');
            // Rows without exactly four fields are skipped silently; the size check in
            // sharedVectors_data catches a file that loses too many.
            if (f.size() != 4)
                continue;
            Case c;
            c.name = QString::fromLatin1(f[0]);
            const auto m = repeat.match(QString::fromLatin1(f[1]));
            if (m.hasMatch())
                c.input = QByteArray(m.captured(2).toInt(),
                                     static_cast<char>(m.captured(1).toInt(nullptr, 16)));
            else
                c.input = QByteArray::fromHex(f[1]);
            // trimmed() drops a trailing carriage return or spaces that would break the
            // comparison.
            c.sha1 = QString::fromLatin1(f[2]).trimmed();
            c.sha0 = QString::fromLatin1(f[3]).trimmed();
            cases << c;
        }
        return cases;
    }

    static QString digestOf(THashType type, const QByteArray &data)
    {
        // A fresh hasher is used for every call, so no state carries over between digests.
        TSHA sha(type);
        sha.addBlock(data);
        return TSHA::toHex(sha.finish());
    }

private slots:
    // Runs after every test function, including one that failed midway.
    void cleanup() { TSHA::setHardwareAllowed(true); }

    void sharedVectors_data()
    {
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("sha1");
        QTest::addColumn<QString>("sha0");
        const QList<Case> cases = vectors();
        // Requiring at least 14 cases keeps a mangled file from passing with only a few rows.
        QVERIFY(cases.size() >= 14);
        for (const Case &c : cases) {
            QTest::addRow("%s", qPrintable(c.name)) << true << c.input << c.sha1 << c.sha0;
            QTest::addRow("%s-portable", qPrintable(c.name))
                << false << c.input << c.sha1 << c.sha0;
        }
    }
    void sharedVectors()
    {
        QFETCH(bool, hardware);
        QFETCH(QByteArray, input);
        QFETCH(QString, sha1);
        QFETCH(QString, sha0);
        TSHA::setHardwareAllowed(hardware);
        QCOMPARE(digestOf(THashType::htSHA1, input), sha1);
        QCOMPARE(digestOf(THashType::htSHA, input), sha0);
        // hashText without a type hashes as SHA-1.
        QCOMPARE(TSHA::hashText(input), sha1);
        QCOMPARE(TSHA::hashText(input, THashType::htSHA), sha0);
    }

    void emptyMessage()
    {
        TSHA sha;
        QCOMPARE(sha.hashType(), THashType::htSHA1);
        sha.finish();
        QCOMPARE(sha.digestText(), QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
        QCOMPARE(sha.digestText().size(), 40);
        // The digest text must be uppercase.
        QCOMPARE(sha.digestText(), sha.digestText().toUpper());
        // finish() starts over: the same empty message again.
        QCOMPARE(TSHA::toHex(sha.finish()),
                 QStringLiteral("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"));
        // After finish() the hasher is empty again, so switching type here hashes the empty
        // message as SHA-0.
        sha.setHashType(THashType::htSHA);
        QCOMPARE(TSHA::toHex(sha.finish()),
                 QStringLiteral("F96CEA198AD1DD5617AC084A3D92C6107708C0EF"));
    }

    void textIsHashedAsCp1251()
    {
        // "Журнал смены" is the cyrillic-cp1251 case of the shared vectors.
        QCOMPARE(TSHA::textHash(QStringLiteral(u"Журнал смены")),
                 QStringLiteral("D511854C8BFB4A134574C4B524DD4A5763FE129B"));
        TSHA sha;
        sha.addText(QStringLiteral(u"Журнал "));
        sha.addText(QStringLiteral(u"смены"));
        QCOMPARE(TSHA::toHex(sha.finish()),
                 QStringLiteral("D511854C8BFB4A134574C4B524DD4A5763FE129B"));
        // A change of case of one letter changes the password hash.
        QVERIFY(TSHA::textHash(QStringLiteral(u"Пароль"))
                != TSHA::textHash(QStringLiteral(u"пароль")));
    }

    // Every way of cutting a message crossing several blocks gives one digest.
    void splitsAtEveryOffset_data()
    {
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<int>("type");
        QTest::newRow("sha1") << true << int(THashType::htSHA1);
        QTest::newRow("sha1-portable") << false << int(THashType::htSHA1);
        QTest::newRow("sha0") << true << int(THashType::htSHA);
    }
    void splitsAtEveryOffset()
    {
        QFETCH(bool, hardware);
        QFETCH(int, type);
        TSHA::setHardwareAllowed(hardware);
        const auto t = static_cast<THashType>(type);
        QByteArray msg(300, Qt::Uninitialized);
        for (int i = 0; i < msg.size(); ++i)
            msg[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        // Every length from 0 to 140 is tried, covering the block and padding boundaries, then
        // lengths 177, 214, 251 and 288; the next step, 325, passes 300 and stops the loop.
        for (int len = 0; len <= msg.size(); len += (len < 140 ? 1 : 37)) {
            const QByteArray m = msg.left(len);
            const QString whole = digestOf(t, m);
            TSHA bytes(t);
            for (char c : m)
                bytes.addByte(static_cast<std::uint8_t>(c));
            QCOMPARE(TSHA::toHex(bytes.finish()), whole);
            // Every cut is tried, including an empty first or second piece.
            for (int cut = 0; cut <= len; ++cut) {
                TSHA two(t);
                two.addBlock(m.left(cut));
                two.addBlock(m.mid(cut));
                QCOMPARE(TSHA::toHex(two.finish()), whole);
            }
        }
    }

    void millionAInRandomPieces()
    {
        const QByteArray a(1000000, 'a');
        TSHA sha;
        TSHA sha0(THashType::htSHA);
        QRandomGenerator rng(42);
        qsizetype pos = 0;
        while (pos < a.size()) {
            // Pieces are 1 to 4999 bytes long, and the last one is clamped to what remains.
            const qsizetype n = std::min<qsizetype>(a.size() - pos, rng.bounded(1, 5000));
            sha.addBlock(a.constData() + pos, static_cast<std::size_t>(n));
            sha0.addBlock(a.constData() + pos, static_cast<std::size_t>(n));
            pos += n;
        }
        // byteCount counts bytes, not bits.
        QCOMPARE(sha.byteCount(), quint64(1000000));
        QCOMPARE(TSHA::toHex(sha.finish()),
                 QStringLiteral("34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"));
        QCOMPARE(TSHA::toHex(sha0.finish()),
                 QStringLiteral("3232AFFA48628A26653B5AAA44541FD90D690603"));
    }

    // The bit count of a message of 2^29 + 3 bytes needs more than 32 bits.
    // Instead of hashing 512 MiB, continue from the state after 2^29 zero bytes
    // (taken once from a full run, whose digest matched hashlib).
    void bitCountIs64Bits()
    {
        TSHA::Midstate mid;
        mid.h = {0x37E93356u, 0x4A9B314Fu, 0xAF5C629Eu, 0x5591A029u, 0x551C87C7u};
        // 2^29 bytes is 2^32 bits, so adding "abc" pushes the bit count past 32 bits.
        mid.bytes = std::uint64_t {1} << 29;
        TSHA sha;
        QVERIFY(sha.setMidstate(mid));
        sha.addBlock(QByteArrayView("abc"));
        QCOMPARE(sha.byteCount(), (quint64(1) << 29) + 3);
        QCOMPARE(TSHA::toHex(sha.finish()),
                 QStringLiteral("3E4927B5945989E0210757E9CB6621F257AE7674"));

        TSHA::Midstate odd;
        // Three bytes leaves a partial block, and setMidstate must refuse it.
        odd.bytes = 3;
        QVERIFY(!sha.setMidstate(odd));
    }

    void midstateRoundTrip()
    {
        QByteArray msg(640, 'x');
        TSHA a;
        // 320 bytes is five whole 64-byte blocks, so a midstate can be taken here.
        a.addBlock(msg.left(320));
        TSHA::Midstate mid;
        QVERIFY(a.midstate(&mid));
        a.addByte(1);
        // After one more byte a midstate may be refused; if it is given, its count must still be a
        // multiple of 64.
        QVERIFY(!a.midstate(&mid) || mid.bytes % 64 == 0);
        TSHA b;
        TSHA::Midstate m2;
        TSHA c;
        c.addBlock(msg.left(320));
        QVERIFY(c.midstate(&m2));
        // b resumes from c's state; feeding it the second half must match hashing the whole
        // message at once.
        QVERIFY(b.setMidstate(m2));
        b.addBlock(msg.mid(320));
        QCOMPARE(TSHA::toHex(b.finish()), TSHA::hashText(msg));
    }
};

QTEST_GUILESS_MAIN(TestTSHA)
#include "tst_tsha.moc"
