// jadmin-cli frm / form: what an administrator's backup script relies on
// (exact bytes both ways, clear errors, non-zero exits on bad input). Runs
// the built program; JADMIN_CLI may name it.
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

QString cliPath()
{
    const QByteArray env = qgetenv("JADMIN_CLI");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/jadmin-cli");
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

Run run(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(cliPath(), args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return Run {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(),
                QString::fromUtf8(p.readAllStandardError())};
}

QString word(const char *text)
{
    return QString::fromUtf8(text);
}
QString word(const QString &text)
{
    return text;
}
/// A command line of literal words and texts.
template<typename... Words>
QStringList words(const Words &...w)
{
    return QStringList {word(w)...};
}

QString vector(const char *file)
{
    return dataDir() + QStringLiteral("/vectors/dfm/") + QLatin1String(file);
}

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
    void initTestCase()
    {
        if (!QFileInfo(cliPath()).isExecutable())
            QSKIP("jadmin-cli is not built (build it, or set JADMIN_CLI)");
    }

    void convertsFiles()
    {
        QTemporaryDir dir;
        const QString frm = dir.filePath(QStringLiteral("a.frm"));
        const QString bin = dir.filePath(QStringLiteral("a.bin"));
        Run r
            = run({QStringLiteral("frm"), QStringLiteral("totext"), vector("list_form.bin"), frm});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(frm), readFile(vector("list_form.frm")));
        r = run({QStringLiteral("frm"), QStringLiteral("tobinary"), vector("list_form.txt"), bin});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(bin), readFile(vector("list_form.bin")));
        // Standard input and output.
        r = run({QStringLiteral("frm"),
                 QStringLiteral("totext"),
                 QStringLiteral("-"),
                 QStringLiteral("-")},
                readFile(vector("cyrillic.bin")));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, readFile(vector("cyrillic.frm")));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString frm = vector("edit_form.frm");
        QTest::newRow("text given to totext")
            << words("frm", "totext", frm, "-") << 1 << QStringLiteral("no TPF0 signature");
        QTest::newRow("binary given to tobinary")
            << words("frm", "tobinary", vector("edit_form.bin"), "-") << 1
            << QStringLiteral("already a binary component stream");
        QTest::newRow("missing file") << words("frm", "totext", "/nonexistent.bin", "-") << 1
                                      << QStringLiteral("cannot read /nonexistent.bin");
        QTest::newRow("wrong action") << words("frm", "convert", frm, "-") << 2
                                      << QStringLiteral("usage: frm totext|tobinary IN OUT");
        QTest::newRow("no --db") << words("form", "list") << 2
                                 << QStringLiteral("--db CONNECTION is required");
        QTest::newRow("bad kind") << words(
            "form", "get", "--db", "x.db", "--path", "A`", "--kind", "4", "-")
                                  << 2 << QStringLiteral("--kind must be 1");
        QTest::newRow("report without name")
            << words("form", "put", "--db", "x.db", "--path", "A`", "--kind", "3", frm) << 2
            << QStringLiteral("--name NAME is required for reports");
        QTest::newRow("unknown option")
            << words("form", "list", "--db", "x.db", "--bogus") << 2 << QStringLiteral("bogus");
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Run r = run(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // A class name the binary form cannot hold is refused, and nothing is
    // written (it used to exit 0 with a stream no reader takes).
    void tobinaryRefusesLongClassNames()
    {
        QTemporaryDir dir;
        const QString frm = dir.filePath(QStringLiteral("long.frm"));
        const QString bin = dir.filePath(QStringLiteral("long.bin"));
        for (int length : {239, 240, 255}) {
            const QByteArray cls = 'T' + QByteArray(length - 1, 'x');
            QVERIFY(writeFile(frm, "object F: " + cls + "\r\nend\r\n"));
            QFile::remove(bin);
            const Run r = run({QStringLiteral("frm"), QStringLiteral("tobinary"), frm, bin});
            if (length < 240) {
                QCOMPARE(r.exitCode, 0);
                QVERIFY(QFileInfo(bin).size() > length);
                continue;
            }
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(QStringLiteral(u"длиннее 239 байт")), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(bin));
        }
    }

    void backupAndRestore_data() { addServerRows(); }
    void backupAndRestore()
    {
        QFETCH(QString, server);
        TestDatabase tdb(server);
        QVERIFY2(tdb.ok(), qPrintable(tdb.error()));
        QVERIFY(
            tdb.connection()
                .exec(QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, SEQID "
                                     "INT, FORMNAME CHAR (100), FORMBLOB TEXT)"))
                .ok());
        const QString db = tdb.connectionText();
        QTemporaryDir dir;
        const QString path = QStringLiteral(u"Смена`Ночь`");
        const QString reportName = QStringLiteral(u"Итоги 'смены'");
        QByteArray report(100000, Qt::Uninitialized);
        for (qsizetype i = 0; i < report.size(); ++i)
            report[i] = static_cast<char>(i * 7 + i / 251);
        const QString reportFile = dir.filePath(QStringLiteral("report.frf"));
        QVERIFY(writeFile(reportFile, report));

        auto form = [&](const QStringList &args) {
            return run(QStringList {QStringLiteral("form")} + args.mid(0, 1)
                       + QStringList {QStringLiteral("--db"), db} + args.mid(1));
        };
        Run r = form(words("put", "--path", path, "--kind", "1", vector("edit_form.bin")));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = form(words("put", "--path", path, "--kind", "2", "--text", vector("list_form.txt")));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = form(words("put", "--path", path, "--kind", "3", "--name", reportName, reportFile));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("in 5 row(s)"));
        // A form the journal client could not open is refused.
        r = form(
            words("put", "--path", path, "--kind", "1", "--text", vector("inherited_inline.frm")));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral(u"Класс TJournalFrame не найден")),
                 qPrintable(r.err));

        const QString out = dir.filePath(QStringLiteral("out"));
        r = form(words("get", "--path", path, "--kind", "1", out));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), readFile(vector("edit_form.bin")));
        r = form(words("get", "--path", path, "--kind", "2", "--text", out));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), readFile(vector("list_form.frm")));
        r = form(words("get", "--path", path, "--kind", "3", "--name", reportName, out));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(out), report);
        r = form(words("get", "--path", QStringLiteral(u"Смена`"), "--kind", "1", out));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains(QStringLiteral("no stored item")));

        r = form(words("list", "--path", QStringLiteral(u"Смена`")));
        QCOMPARE(r.exitCode, 0);
        const QStringList lines
            = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(
            lines[2].startsWith(QStringLiteral("3\t") + path + QStringLiteral("\t'") + reportName),
            qPrintable(lines[2]));
    }
};

QTEST_GUILESS_MAIN(TestDfmCli)
#include "tst_dfmcli.moc"
