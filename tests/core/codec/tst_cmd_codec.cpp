/*
 * Drives the built command-line program's sha1 and lzhuf commands as a child process and checks
 * only what comes out of it: the exit code, standard output and standard error. initTestCase fails
 * the suite when the program is not an executable file, because every later case needs it. The
 * sha1 cases expect an uppercase hex digest followed by a newline. The refusal cases expect a
 * positive code, empty output and a "sha1: " prefix on the error stream. The lzhuf case requires
 * the program's packed file to equal lzhuf::pack run in process.
 */
#include "core/codec/lzhuf.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// jadmin-cli sha1 and lzhuf, run as the built program.
class TestCmdCodec : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Stays -1 unless a code is copied in.
        int code = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList &args)
    {
        // The result is copied into the local Run, so the slots depend only on these three fields.
        const testsupport::CliRun r = testsupport::runCli(args, {}, 60000);
        return Run {r.code, r.out, r.err};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(testsupport::cliPath()).isExecutable(),
                 qPrintable(testsupport::cliPath()));
    }

    void sha1_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("abc") << QStringList {QStringLiteral("abc")}
                             << QByteArray("A9993E364706816ABA3E25717850C26C9CD0D89D\n");
        // An empty argument still counts as the one text, so it is hashed as zero bytes rather
        // than refused like the "nothing" row.
        QTest::newRow("empty") << QStringList {QString()}
                               << QByteArray("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709\n");
        // Expected to give the same digest that TSHA::textHash gives for this text in tst_tsha,
        // where the text is hashed as cp1251 bytes.
        QTest::newRow("cp1251 text") << QStringList {QStringLiteral(u"Журнал смены")}
                                     << QByteArray("D511854C8BFB4A134574C4B524DD4A5763FE129B\n");
        // The same text hashed under --sha0 must give a different, SHA-0 digest.
        QTest::newRow("sha0") << QStringList {QStringLiteral("--sha0"), QStringLiteral("abc")}
                              << QByteArray("0164B8A914CD2A5E74C4F7FF082C4D97F1EDF880\n");
        QTest::newRow("file") << QStringList {QStringLiteral("--file"),
                                              testsupport::dataDir()
                                                  + QStringLiteral("/vectors/lzhuf/one_byte.in")}
                              << QByteArray("6DCD4CE23D88E2EE9568BA546C007C63D9131C1B\n");
    }
    void sha1()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, digest);
        const Run r = run(QStringList {QStringLiteral("sha1")} + args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, digest);
    }

    void sha1Refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList {};
        // Each row breaks the argument form in a different way: no source, two sources, a file
        // that cannot be read, a character outside cp1251, or an unknown option.
        QTest::newRow("two texts") << QStringList {QStringLiteral("a"), QStringLiteral("b")};
        // Whether or not /etc/hostname exists, this row must be refused.
        QTest::newRow("text and file") << QStringList {
            QStringLiteral("a"), QStringLiteral("--file"), QStringLiteral("/etc/hostname")};
        QTest::newRow("missing file")
            << QStringList {QStringLiteral("--file"), QStringLiteral("/nonexistent/x")};
        QTest::newRow("outside cp1251") << QStringList {QStringLiteral(u"中")};
        QTest::newRow("unknown option")
            << QStringList {QStringLiteral("--md5"), QStringLiteral("a")};
    }
    void sha1Refused()
    {
        QFETCH(QStringList, args);
        const Run r = run(QStringList {QStringLiteral("sha1")} + args);
        // Any positive code is accepted; only zero and crash-like negative values fail.
        QVERIFY(r.code > 0);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith("sha1: "));
    }

    void lzhufPackAndUnpack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in
            = testsupport::dataDir() + QStringLiteral("/vectors/lzhuf/record_snapshot.in");
        const QString packed = dir.filePath(QStringLiteral("c.lzh"));
        const QString back = dir.filePath(QStringLiteral("back"));
        QCOMPARE(run({QStringLiteral("lzhuf"), QStringLiteral("pack"), in, packed}).code, 0);
        const QByteArray data = testsupport::readFile(in);
        // The program's file must be byte-identical to the library's container; value() assumes
        // pack succeeded.
        QCOMPARE(testsupport::readFile(packed), lzhuf::pack(data).value());
        QCOMPARE(run({QStringLiteral("lzhuf"), QStringLiteral("unpack"), packed, back}).code, 0);
        QCOMPARE(testsupport::readFile(back), data);

        // A damaged container: an error and no output file.
        QFile cut(dir.filePath(QStringLiteral("cut")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // Dropping the last 5 bytes leaves a header that claims more data than the stream holds.
        cut.write(testsupport::readFile(packed).chopped(5));
        cut.close();
        const QString none = dir.filePath(QStringLiteral("none"));
        const Run r
            = run({QStringLiteral("lzhuf"), QStringLiteral("unpack"), cut.fileName(), none});
        // Damaged data exits with 1, while the usage errors below exit with 2.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral(u"Сжатые данные повреждены").toUtf8()));
        // No partial output file may be left behind.
        QVERIFY(!QFileInfo::exists(none));

        // An unknown subcommand and a missing output path are both usage errors.
        QCOMPARE(run({QStringLiteral("lzhuf"), QStringLiteral("squeeze"), in, none}).code, 2);
        QCOMPARE(run({QStringLiteral("lzhuf"), QStringLiteral("pack"), in}).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestCmdCodec)
#include "tst_cmd_codec.moc"
