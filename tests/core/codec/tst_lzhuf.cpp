#include "core/codec/lzhuf.h"
#include "testsupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

// Known answers: tests/data/vectors/lzhuf (streams of the published lzhuf.c,
// checked with an independent LHA -lh1- decoder; see the README there). The
// .lzh files hold the bare bit stream; the container adds "!HZL" + length.
class TestLzhuf : public QObject
{
    Q_OBJECT

    static QString dir() { return testsupport::dataDir() + QStringLiteral("/vectors/lzhuf/"); }

    static QStringList names()
    {
        QStringList out;
        for (const QString &f :
             QDir(dir()).entryList({QStringLiteral("*.in")}, QDir::Files, QDir::Name))
            out << f.chopped(3);
        return out;
    }

    static QByteArray input(const QString &name)
    {
        return testsupport::readFile(dir() + name + QStringLiteral(".in"));
    }
    static QByteArray stream(const QString &name)
    {
        return testsupport::readFile(dir() + name + QStringLiteral(".lzh"));
    }

    static QByteArray header(qint64 length)
    {
        QByteArray h("!HZL");
        for (int i = 0; i < 4; ++i)
            h.append(static_cast<char>((length >> (8 * i)) & 0xFF));
        return h;
    }

private slots:
    void vectors_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList all = names();
        QCOMPARE(all.size(), 19);
        for (const QString &n : all)
            QTest::newRow(qPrintable(n)) << n;
    }

    void vectors()
    {
        QFETCH(QString, name);
        const QByteArray in = input(name);
        const QByteArray lzh = stream(name);
        QCOMPARE(lzhuf::encode(in), lzh);
        const auto decoded = lzhuf::decode(lzh, in.size());
        QVERIFY2(decoded.ok(), qPrintable(decoded.error().text()));
        QCOMPARE(*decoded, in);

        const QByteArray container = header(in.size()) + lzh;
        const auto packed = lzhuf::pack(in);
        QVERIFY(packed.ok());
        QCOMPARE(*packed, container);
        const auto unpacked = lzhuf::unpack(container);
        QVERIFY2(unpacked.ok(), qPrintable(unpacked.error().text()));
        QCOMPARE(*unpacked, in);
    }

    // Every cut of a stream (and of its container) is refused.
    void everyTruncationFails_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *n : {"one_byte",
                              "tail_spaces3",
                              "eof_stale_a63",
                              "len061",
                              "record_snapshot",
                              "runs_boundaries",
                              "all_bytes_256"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void everyTruncationFails()
    {
        QFETCH(QString, name);
        const QByteArray in = input(name);
        const QByteArray lzh = stream(name);
        for (qsizetype cut = 0; cut < lzh.size(); ++cut) {
            const auto r = lzhuf::decode(lzh.left(cut), in.size());
            QVERIFY2(!r.ok(), qPrintable(QStringLiteral("cut at %1 accepted").arg(cut)));
            QVERIFY(!r.error().message.isEmpty());
        }
        const QByteArray container = header(in.size()) + lzh;
        for (qsizetype cut = 0; cut < container.size(); ++cut)
            QVERIFY2(!lzhuf::unpack(container.left(cut)).ok(),
                     qPrintable(QStringLiteral("container cut at %1 accepted").arg(cut)));
    }

    void lengthMismatchAndOversizeFail_data() { vectors_data(); }
    void lengthMismatchAndOversizeFail()
    {
        QFETCH(QString, name);
        const QByteArray in = input(name);
        const QByteArray lzh = stream(name);
        // More bytes than the stream holds. The format has no end mark: when the
        // zero bits padding the last byte happen to spell a whole code, the stream
        // is equally the coding of one more byte, and that byte is all it can give.
        const auto longer = lzhuf::unpack(header(in.size() + 1) + lzh);
        if (longer.ok())
            QCOMPARE(longer->left(in.size()), in);
        QVERIFY(!lzhuf::unpack(header(in.size() + 9) + lzh).ok());
        QVERIFY(!lzhuf::unpack(header(in.size() + 100) + lzh).ok());
        // Extra bytes after the stream.
        QVERIFY(!lzhuf::unpack(header(in.size()) + lzh + QByteArray(1, '\0')).ok());
        QVERIFY(!lzhuf::unpack(header(in.size()) + lzh + QByteArray("xyz")).ok());
        // Fewer bytes than the stream holds: refused unless the cut falls where
        // the stream can end (bits left over are then the tail of one code).
        if (in.size() > 0) {
            const auto shorter = lzhuf::unpack(header(in.size() - 1) + lzh);
            if (shorter.ok())
                QCOMPARE(*shorter, in.left(in.size() - 1));
        }
    }

    void badHeaders()
    {
        const QByteArray lzh = stream(QStringLiteral("len061"));
        QVERIFY(!lzhuf::unpack(QByteArray()).ok());
        QVERIFY(!lzhuf::unpack(QByteArray("!HZL")).ok());
        QVERIFY(!lzhuf::unpack(QByteArray("!HZ")).ok());
        QVERIFY(!lzhuf::unpack(QByteArray("HZL!") + header(61).mid(4) + lzh).ok());
        QVERIFY(!lzhuf::unpack(QByteArray("!hzl") + header(61).mid(4) + lzh).ok());
        // The empty container.
        const auto empty = lzhuf::unpack(header(0));
        QVERIFY(empty.ok());
        QVERIFY(empty->isEmpty());
        QVERIFY(!lzhuf::unpack(header(0) + lzh).ok());
        QVERIFY(!lzhuf::decode(lzh, -1).ok());
    }

    // A header claiming gigabytes is refused before anything is allocated.
    void hugeLengthIsCapped()
    {
        const QByteArray lzh = stream(QStringLiteral("zeros_100k"));
        const auto r = lzhuf::unpack(header(0xFFFFFFFFLL) + lzh);
        QVERIFY(!r.ok());
        QVERIFY(!lzhuf::unpack(header(0xFFFFFFFFLL)).ok());
        // Within the stream's reach but above the caller's cap.
        QVERIFY(!lzhuf::decode(lzh, 102400, 1000).ok());
        QVERIFY(lzhuf::decode(lzh, 102400, 102400).ok());
        // A random stream with the largest length it could reach: decoded
        // incrementally until its bits run out, then refused.
        QRandomGenerator rng(7);
        QByteArray noise(4000, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(!lzhuf::decode(noise, qint64 {noise.size()} * 48).ok());
    }

    // Random bytes never crash, hang or read out of bounds (run under the
    // sanitizer build to see the last); most are refused.
    void randomInputs()
    {
        QRandomGenerator rng(20240611);
        int accepted = 0;
        for (int round = 0; round < 3000; ++round) {
            const int size = static_cast<int>(rng.bounded(0, 400));
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &c : bytes)
                c = static_cast<char>(rng.bounded(256));
            const qint64 length = rng.bounded(0, 20000);
            const auto r = lzhuf::decode(bytes, length);
            if (r.ok()) {
                ++accepted;
                QCOMPARE(r->size(), length);
            }
            const auto c = lzhuf::unpack(header(length) + bytes);
            QCOMPARE(c.ok(), r.ok());
        }
        qInfo("random streams accepted: %d of 3000", accepted);
    }

    // Each single bit flipped in a vector's stream: refused or decoded to the
    // stated length, never a crash.
    void bitFlips()
    {
        const QByteArray in = input(QStringLiteral("record_snapshot"));
        const QByteArray lzh = stream(QStringLiteral("record_snapshot"));
        int refused = 0;
        for (qsizetype i = 0; i < lzh.size(); ++i) {
            for (int b = 0; b < 8; ++b) {
                QByteArray bad = lzh;
                bad[i] = static_cast<char>(bad[i] ^ (1 << b));
                const auto r = lzhuf::decode(bad, in.size());
                if (!r.ok())
                    ++refused;
                else
                    QCOMPARE(r->size(), in.size());
            }
        }
        qInfo("bit flips refused: %d of %lld", refused, static_cast<long long>(lzh.size() * 8));
    }

    void roundTripsOfOwnData()
    {
        QRandomGenerator rng(99);
        for (int round = 0; round < 40; ++round) {
            const int size = static_cast<int>(rng.bounded(0, 20000));
            QByteArray data(size, Qt::Uninitialized);
            const int alphabet = static_cast<int>(rng.bounded(1, 257));
            for (char &c : data)
                c = static_cast<char>(rng.bounded(alphabet));
            const auto packed = lzhuf::pack(data);
            QVERIFY(packed.ok());
            const auto back = lzhuf::unpack(*packed);
            QVERIFY2(back.ok(), qPrintable(back.error().text()));
            QCOMPARE(*back, data);
        }
    }
};

QTEST_GUILESS_MAIN(TestLzhuf)
#include "tst_lzhuf.moc"
