// jadmin-cli frm / form: what an administrator's backup script relies on
// (exact bytes both ways, clear errors, non-zero exits on bad input). Runs
// the built program.
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Passes the arguments, the optional standard input and 60000 to runCli, then repacks its exit
// code, raw output bytes and error text into a Run.
Run run(const QStringList &args, const QByteArray &input = {})
{
    const testsupport::CliRun r = testsupport::runCli(args, input, 60000);
    return Run {r.code, r.out, r.errText()};
}

// Builds the path of a named reference file under dataDir()/vectors/dfm/; the file is read as
// given and is not checked for existence here.
QString vector(const char *file)
{
    return dataDir() + QStringLiteral("/vectors/dfm/") + QLatin1String(file);
}

// True only if the file opens and every byte is written. WriteOnly truncates an existing file,
// which tobinaryRefusesLongClassNames relies on when it rewrites long.frm on each pass of its
// loop.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestDfmCli : public QObject
{
    Q_OBJECT
private slots:
    // Stops the whole run with the program path as the message when the built program is missing
    // or not executable, instead of letting each test fail on an unexplained exit code.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(testsupport::cliPath()).isExecutable(),
                 qPrintable(testsupport::cliPath()));
    }

    // Each conversion is checked byte for byte against a reference file, first from file to file
    // in both directions, then through standard input and output.
    void convertsFiles()
    {
        QTemporaryDir dir;
        const QString frm = dir.filePath(QStringLiteral("a.frm"));
        const QString bin = dir.filePath(QStringLiteral("a.bin"));
        Run r
            = run({QStringLiteral("frm"), QStringLiteral("totext"), vector("list_form.bin"), frm});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(frm), readFile(vector("list_form.frm")));
        // The text input here is list_form.txt, not the list_form.frm that totext produces, and it
        // must still give exactly the bytes of list_form.bin.
        r = run({QStringLiteral("frm"), QStringLiteral("tobinary"), vector("list_form.txt"), bin});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(bin), readFile(vector("list_form.bin")));
        // Standard input and output.
        r = run({QStringLiteral("frm"),
                 QStringLiteral("totext"),
                 QStringLiteral("-"),
                 QStringLiteral("-")},
                readFile(vector("cyrillic.bin")));
        // With "-" for both paths the binary comes from the input argument of run, and the text is
        // compared from r.out rather than from a file.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, readFile(vector("cyrillic.frm")));
    }

    // Each row gives the arguments, the expected exit code and a substring of standard error. In
    // these rows exit 1 goes with bad or unreadable data and exit 2 with wrong arguments.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // One valid text file serves as the wrong input for totext and as an ordinary input in the
        // usage rows, so those rows can fail only on their arguments.
        const QString frm = vector("edit_form.frm");
        QTest::newRow("text given to totext") << QStringList {QStringLiteral("frm"),
                                                              QStringLiteral("totext"),
                                                              frm,
                                                              QStringLiteral("-")}
                                              << 1 << QStringLiteral("no TPF0 signature");
        QTest::newRow("binary given to tobinary")
            << QStringList {QStringLiteral("frm"),
                            QStringLiteral("tobinary"),
                            vector("edit_form.bin"),
                            QStringLiteral("-")}
            << 1 << QStringLiteral("already a binary component stream");
        QTest::newRow("missing file") << QStringList {QStringLiteral("frm"),
                                                      QStringLiteral("totext"),
                                                      QStringLiteral("/nonexistent.bin"),
                                                      QStringLiteral("-")}
                                      << 1 << QStringLiteral("cannot read /nonexistent.bin");
        QTest::newRow("wrong action") << QStringList {QStringLiteral("frm"),
                                                      QStringLiteral("convert"),
                                                      frm,
                                                      QStringLiteral("-")}
                                      << 2 << QStringLiteral("usage: frm totext|tobinary IN OUT");
        // Without --db the form command must stop with exit 2 before anything else is checked.
        QTest::newRow("no --db") << QStringList {QStringLiteral("form"), QStringLiteral("list")}
                                 << 2 << QStringLiteral("--db CONNECTION is required");
        // Only kinds 1, 2 and 3 are used elsewhere in these tests. x.db is never created, so this
        // row expects the kind check to reject the arguments with exit 2 and only the start of the
        // message is matched.
        QTest::newRow("bad kind") << QStringList {QStringLiteral("form"),
                                                  QStringLiteral("get"),
                                                  QStringLiteral("--db"),
                                                  QStringLiteral("x.db"),
                                                  QStringLiteral("--path"),
                                                  QStringLiteral("A`"),
                                                  QStringLiteral("--kind"),
                                                  QStringLiteral("4"),
                                                  QStringLiteral("-")}
                                  << 2 << QStringLiteral("--kind must be 1");
        // Kind 3 is the kind that needs --name, as backupAndRestore also shows by storing its
        // report with kind 3 and a name.
        QTest::newRow("report without name")
            << QStringList {QStringLiteral("form"),
                            QStringLiteral("put"),
                            QStringLiteral("--db"),
                            QStringLiteral("x.db"),
                            QStringLiteral("--path"),
                            QStringLiteral("A`"),
                            QStringLiteral("--kind"),
                            QStringLiteral("3"),
                            frm}
            << 2 << QStringLiteral("--name NAME is required for reports");
        // Only the option name is matched, so the wording around it may change without breaking
        // the row.
        QTest::newRow("unknown option") << QStringList {QStringLiteral("form"),
                                                        QStringLiteral("list"),
                                                        QStringLiteral("--db"),
                                                        QStringLiteral("x.db"),
                                                        QStringLiteral("--bogus")}
                                        << 2 << QStringLiteral("bogus");
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // These runs get no standard input, so a path of "-" here would read an empty stream.
        const Run r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        // A substring match lets the message carry more context; the full error text is printed
        // when the check fails.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // A class name the binary form cannot hold is refused, and nothing is
    // written (it used to exit 0 with a stream no reader takes).
    void tobinaryRefusesLongClassNames()
    {
        // Class names of 239, 240 and 255 bytes are built as 'T' plus length - 1 'x' characters.
        // 239 is the longest that must convert; 240 and 255 must exit 1 and leave no output file.
        QTemporaryDir dir;
        const QString frm = dir.filePath(QStringLiteral("long.frm"));
        const QString bin = dir.filePath(QStringLiteral("long.bin"));
        for (int length : {239, 240, 255}) {
            const QByteArray cls = 'T' + QByteArray(length - 1, 'x');
            QVERIFY(writeFile(frm, "object F: " + cls + "\r\nend\r\n"));
            // Removing the output before each run means the final existence check sees only what
            // this run wrote, not the file left by the successful 239-byte case.
            QFile::remove(bin);
            const Run r = run({QStringLiteral("frm"), QStringLiteral("tobinary"), frm, bin});
            if (length < 240) {
                QCOMPARE(r.exitCode, 0);
                // The binary must be longer than the class name, so a 239-byte name gives a file
                // of at least 240 bytes; this shows the full name was written.
                QVERIFY(QFileInfo(bin).size() > length);
                continue;
            }
            QCOMPARE(r.exitCode, 1);
            // The error is in Russian and must name the 239-byte limit.
            QVERIFY2(r.err.contains(QStringLiteral(u"длиннее 239 байт")), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(bin));
        }
    }

    // addServerRows adds one row per database server, fetched below as the server column.
    void backupAndRestore_data() { addServerRows(); }
    void backupAndRestore()
    {
        QFETCH(QString, server);
        TestDatabase tdb(server);
        QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
        // Creates the USERFORMS table in a fresh test database; every put and get below goes
        // through this table.
        QVERIFY(
            tdb.connection()
                .exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, SEQID "
                                     "INT, FORMNAME CHAR (100), FORMBLOB TEXT)"))
                .ok());
        const QString db = tdb.connectionText();
        QTemporaryDir dir;
        const QString path = QStringLiteral(u"Смена`Ночь`");
        const QString reportName = QStringLiteral(u"Итоги 'смены'");
        // 100000 bytes from i * 7 + i / 251 cut to char cover every byte value, zero included, and
        // are not valid text. For example i = 1 gives 7, and i = 251 gives 1757 + 1 = 1758, which
        // is 222 as a byte. The get below must return them unchanged.
        QByteArray report(100000, Qt::Uninitialized);
        for (qsizetype i = 0; i < report.size(); ++i)
            report[i] = static_cast<char>(i * 7 + i / 251);
        const QString reportFile = dir.filePath(QStringLiteral("report.frf"));
        QVERIFY(writeFile(reportFile, report));

        // Puts the subcommand first, then "--db" and the connection text, then the rest: {"put",
        // "--path", p} runs as "form put --db <db> --path p".
        auto form = [&](const QStringList &args) {
            return run(QStringList {QStringLiteral("form")} + args.mid(0, 1)
                       + QStringList {QStringLiteral("--db"), db} + args.mid(1));
        };
        // The three stored items share one path: kind 1 from a binary file, kind 2 from a text
        // file with --text, kind 3 as a named report from raw bytes.
        Run r = form({QStringLiteral("put"),
                      QStringLiteral("--path"),
                      path,
                      QStringLiteral("--kind"),
                      QStringLiteral("1"),
                      vector("edit_form.bin")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = form({QStringLiteral("put"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("2"),
                  QStringLiteral("--text"),
                  vector("list_form.txt")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = form({QStringLiteral("put"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("3"),
                  QStringLiteral("--name"),
                  reportName,
                  reportFile});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The put output must report that the 100000-byte report took 5 rows.
        QVERIFY(r.out.contains("in 5 row(s)"));
        // A form the journal client could not open is refused.
        r = form({QStringLiteral("put"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("1"),
                  QStringLiteral("--text"),
                  vector("inherited_inline.frm")});
        // Exit 1 with the missing class named; the list below finds only three items, so this
        // refused put stored nothing.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral(u"Класс TJournalFrame не найден")),
                 qPrintable(r.err));

        // The same output file is reused and overwritten by each get.
        const QString out = dir.filePath(QStringLiteral("out"));
        r = form({QStringLiteral("get"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("1"),
                  out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), readFile(vector("edit_form.bin")));
        r = form({QStringLiteral("get"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("2"),
                  QStringLiteral("--text"),
                  out});
        // The kind 2 item was stored from list_form.txt, yet reading it as text must give
        // list_form.frm.
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), readFile(vector("list_form.frm")));
        r = form({QStringLiteral("get"),
                  QStringLiteral("--path"),
                  path,
                  QStringLiteral("--kind"),
                  QStringLiteral("3"),
                  QStringLiteral("--name"),
                  reportName,
                  out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), report);
        // "Смена`" is only a prefix of the stored path "Смена`Ночь`"; get must not match by prefix
        // and fails with exit 1.
        r = form({QStringLiteral("get"),
                  QStringLiteral("--path"),
                  QStringLiteral(u"Смена`"),
                  QStringLiteral("--kind"),
                  QStringLiteral("1"),
                  out});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("no stored item")));

        // Unlike get, list with the shorter path must return the three items stored under the
        // longer one, one line each.
        r = form({QStringLiteral("list"), QStringLiteral("--path"), QStringLiteral(u"Смена`")});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines
            = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The report line holds the kind, a tab, the path, a tab and then a quote before the name.
        // The name's own quotes are matched as they are.
        QVERIFY2(
            lines[2].startsWith(QStringLiteral("3\t") + path + QStringLiteral("\t'") + reportName),
            qPrintable(lines[2]));
    }
};

QTEST_GUILESS_MAIN(TestDfmCli)
#include "tst_dfmcli.moc"
