/*
 * Runs the built command-line program's "ec" subcommand as a separate process and checks its exit
 * codes and its key=value output. Every test goes through run(), which puts "ec" before the given
 * arguments and copies the exit code, stdout and stderr into a Run. Run::value then picks single
 * fields such as secret, public or signature out of stdout. keysSignVerify chains the calls: keys
 * from a pass phrase, sign with the printed secret, and verify with the printed public key, once
 * per text mode. Exit code 0 means success, 1 means a signature that does not match, and 2 means
 * refused input with nothing on stdout.
 */
#include "testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// jadmin-cli ec, run as the built program.
class TestCmdEc : public QObject
{
    Q_OBJECT

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
        // Returns the text after "key=" on the first stdout line that starts with it, so key
        // "valid" on the line "valid=true" gives "true". Because the '=' is part of the prefix,
        // "sec" cannot match "secret=". A key that appears on no line gives an empty string.
        QString value(const char *key) const
        {
            const QString prefix = QLatin1String(key) + QLatin1Char('=');
            for (const QString &line : out.split(QLatin1Char('\n'))) {
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            return {};
        }
    };

    // Puts the subcommand word first, so each test lists only what follows it, and copies the exit
    // code and both output texts into a Run.
    Run run(const QStringList &args)
    {
        const testsupport::CliRun r
            = testsupport::runCli(QStringList {QStringLiteral("ec")} + args, {}, 60000);
        return Run {r.code, r.outText(), r.errText()};
    }

    // Twenty bytes written as 40 hex digits. The "short digest" row shows that a shorter digest is
    // refused with code 2.
    static const QString kDigest;

private slots:
    void initTestCase()
    {
        // When the program is missing or not executable, this stops the suite at once and names
        // the path, instead of letting every test fail on its own.
        QVERIFY2(QFileInfo(testsupport::cliPath()).isExecutable(),
                 qPrintable(testsupport::cliPath()));
    }

    void params()
    {
        const Run r = run({QStringLiteral("params")});
        QCOMPARE(r.code, 0);
        // The whole stdout is compared, including the order of the lines and the final newline, so
        // any change to the printed format fails here.
        QCOMPARE(
            r.out,
            QStringLiteral("poly=0x8003\nc=3\nb=0xE\n"
                           "gx=0x73C46AE184905E30912A2BA78F9EC424E4392257D98CAE29165ADEFC81F18808\n"
                           "gy=0x75EAFF16B051501B0D54B4F6F7CECC4845D91E10896D93C2A73D9951D5D08688\n"
                           "n=0x1004010040100401004010040100400FD6B68CE9B8D254A2F86D65C253111\n"));
    }

    void keysSignVerify_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("Base64") << QStringList {};
        QTest::newRow("Hex") << QStringList {QStringLiteral("--hex")};
    }
    void keysSignVerify()
    {
        // Each row repeats the whole chain in one text mode: the Base64 row adds no option, and
        // the Hex row adds --hex to every call.
        QFETCH(QStringList, mode);
        const Run keys = run(QStringList {QStringLiteral("keys"), QStringLiteral(u"тест")} + mode);
        QCOMPARE(keys.code, 0);
        // Only the hex row has fixed expectations. They are the same texts as the "тест"
        // key-derivation vector in tst_tellipticcurve.cpp.
        if (!mode.isEmpty()) {
            QCOMPARE(
                keys.value("secret"),
                QStringLiteral("2C967CA0191323973E8D9ED008D2376B39B6499E827FB4E928052F42AEE8"));
            QCOMPARE(
                keys.value("public"),
                QStringLiteral("9111A593632A78831C7DEE6D0070A5996E5FD62E97A663C32BAFB1766D5076BC"));
        }
        const Run sign = run(QStringList {QStringLiteral("sign"),
                                          QStringLiteral("--secret"),
                                          keys.value("secret"),
                                          QStringLiteral("--digest"),
                                          kDigest}
                             + mode);
        QCOMPARE(sign.code, 0);
        const QString sig = sign.value("signature");
        // r and s come back as one value with exactly one colon between them, and verify below
        // takes that text unchanged.
        QCOMPARE(sig.count(QLatin1Char(':')), 1);

        const QStringList check {QStringLiteral("verify"),
                                 QStringLiteral("--public"),
                                 keys.value("public"),
                                 QStringLiteral("--signature"),
                                 sig};
        Run v = run(check + QStringList {QStringLiteral("--digest"), kDigest} + mode);
        QCOMPARE(v.code, 0);
        QCOMPARE(v.out, QStringLiteral("valid=true\n"));
        QString other = kDigest;
        // Setting the first digit to '0' turns "23CF…" into "03CF…". The length stays the same, so
        // the input is accepted and the answer must be valid=false with exit code 1, not the code
        // 2 of refused input.
        other[0] = QLatin1Char('0');
        v = run(check + QStringList {QStringLiteral("--digest"), other} + mode);
        QCOMPARE(v.code, 1);
        QCOMPARE(v.out, QStringLiteral("valid=false\n"));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no subcommand") << QStringList {};
        QTest::newRow("unknown subcommand") << QStringList {QStringLiteral("encrypt")};
        // A missing pass phrase is refused, and so is one whose characters the row name places
        // outside cp1251.
        QTest::newRow("keys without pass phrase") << QStringList {QStringLiteral("keys")};
        QTest::newRow("pass phrase outside cp1251")
            << QStringList {QStringLiteral("keys"), QStringLiteral(u"中文")};
        QTest::newRow("sign without digest") << QStringList {
            QStringLiteral("sign"), QStringLiteral("--secret"), QStringLiteral("AAAA")};
        QTest::newRow("short digest") << QStringList {QStringLiteral("sign"),
                                                      QStringLiteral("--secret"),
                                                      QStringLiteral("AAAA"),
                                                      QStringLiteral("--digest"),
                                                      QStringLiteral("ABCD")};
        // Three hex digits cannot be read in --hex mode. The digest here is valid, so only the
        // secret can cause the refusal.
        QTest::newRow("unreadable secret") << QStringList {QStringLiteral("sign"),
                                                           QStringLiteral("--secret"),
                                                           QStringLiteral("abc"),
                                                           QStringLiteral("--digest"),
                                                           kDigest,
                                                           QStringLiteral("--hex")};
        // '*' lies outside the Base64 alphabet of the default mode.
        QTest::newRow("unreadable signature") << QStringList {QStringLiteral("verify"),
                                                              QStringLiteral("--public"),
                                                              QStringLiteral("AAEA"),
                                                              QStringLiteral("--signature"),
                                                              QStringLiteral("AA*A:AAEA"),
                                                              QStringLiteral("--digest"),
                                                              kDigest};
        QTest::newRow("option without value")
            << QStringList {QStringLiteral("verify"), QStringLiteral("--public")};
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        // Every refused row must give exit code 2, print nothing on stdout and print some message
        // on stderr.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }
};

const QString TestCmdEc::kDigest = QStringLiteral("23CFAE3369D0484078FC023C5800E838F6E6054D");

QTEST_GUILESS_MAIN(TestCmdEc)
#include "tst_cmd_ec.moc"
