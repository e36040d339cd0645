// jadmin-cli export: what a migration script relies on (the copy, the table
// choice, clear messages and non-zero exits). Runs the built program.
#include "exportsample.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testsupport::TestDatabase;

namespace {

// exitCode starts at -1, so a Run that was never filled in cannot pass for a success.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The export subcommand is put in front, so callers pass only its options; the CliRun result is
// flattened into exit code and both streams as text.
Run run(const QStringList &args)
{
    const testsupport::CliRun r
        = testsupport::runCli(QStringList {QStringLiteral("export")} + args);
    return Run {r.code, r.outText(), r.errText()};
}

// SQLite is always tested. MariaDB is added only when a connection string for it is set, so on a
// machine without that server the rows reduce to sqlite.
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!testsupport::mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    return s;
}

} // namespace

class TestCmdExport : public QObject
{
    Q_OBJECT
private slots:
    // Every case starts the built command line program, so a missing or non-executable binary
    // fails here once, with its path, instead of in each row.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(testsupport::cliPath()).isExecutable(),
                 qPrintable(testsupport::cliPath()));
    }

    // One row per available server copies every table. One more row, on SQLite only, names two
    // tables, and its checks expect ext1 to select the EXT1 table.
    void exports_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("tables");
        for (const QString &s : servers())
            QTest::addRow("all tables to %s", qPrintable(s)) << s << QString();
        QTest::addRow("two tables") << QStringLiteral("sqlite") << QStringLiteral("CORETABLE,ext1");
    }
    void exports()
    {
        QFETCH(QString, to);
        QFETCH(QString, tables);
        // The source is always SQLite filled with the sample journal; the target is an empty
        // database on the row's server.
        TestDatabase source(QStringLiteral("sqlite"));
        TestDatabase target(to);
        QVERIFY(source.ok());
        QVERIFY2(target.ok(), qPrintable(target.error()));
        QVERIFY(exportsample::fill(source.connection()));
        // --dialect 0 is the only dialect the command accepts, as the bad dialect row in refuses
        // shows; --clear is passed on every row.
        QStringList args {QStringLiteral("--from"),
                          source.connectionText(),
                          QStringLiteral("--to"),
                          target.connectionText(),
                          QStringLiteral("--dialect"),
                          QStringLiteral("0"),
                          QStringLiteral("--clear")};
        if (!tables.isEmpty())
            args << QStringLiteral("--tables") << tables;
        const Run r = run(args);
        // A non-zero exit shows the command's stderr as the failure message.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        Connection &src = source.connection();
        Connection &dst = target.connection();
        if (tables.isEmpty()) {
            // The sample holds twelve tables with 309 rows in all. Every table that
            // exportsample::tables lists must then dump the same on both sides.
            QVERIFY2(r.out.contains(QStringLiteral("exported 12 table(s), 309 row(s)")),
                     qPrintable(r.out));
            for (const QString &t : exportsample::tables())
                QCOMPARE(exportsample::dump(dst, t), exportsample::dump(src, t));
        } else {
            // Only the two named tables are copied. EXT1 matches the source, CORETABLE has 3 rows
            // and HISTORY has none. valueOr(true) makes a failed existence check on REF1 count as
            // present, so the test fails in that case too.
            QVERIFY2(r.out.contains(QStringLiteral("exported 2 table(s), 6 row(s)")),
                     qPrintable(r.out));
            QCOMPARE(exportsample::dump(dst, QStringLiteral("EXT1")),
                     exportsample::dump(src, QStringLiteral("EXT1")));
            QCOMPARE(testschema::count(dst, QStringLiteral("CORETABLE")), 3);
            QCOMPARE(testschema::count(dst, QStringLiteral("HISTORY")), 0);
            QVERIFY(!dst.tableExists(QStringLiteral("REF1")).valueOr(true));
        }
    }

    // Each row names a problem that refuses sets up, the exit code expected for it and a piece of
    // stderr. Code 2 marks misuse of the options; code 1 marks failures met while working on the
    // databases.
    void refuses_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addRow("no target") << "no target" << 2 << "--to CONNECTION is required";
        QTest::addRow("bad dialect") << "bad dialect" << 2 << "--dialect must be 0";
        QTest::addRow("unknown table")
            << "unknown table" << 2 << "not in the export list of the source: NOSUCH";
        QTest::addRow("missing source")
            << "missing source" << 1 << QStringLiteral(u"Исходная база данных не найдена");
        QTest::addRow("target folder missing")
            << "target folder missing" << 1
            << QStringLiteral(u"Невозможно установить соединение с сервером");
        QTest::addRow("same database")
            << "same database" << 1 << QStringLiteral(u"совпадает с исходной");
        QTest::addRow("source without journal tables")
            << "source without journal tables" << 1
            << QStringLiteral(u"Не удалось составить список таблиц для экспорта");
        QTest::addRow("row refused")
            << "row refused" << 1
            << QStringLiteral(u"Ошибка экспорта таблицы HISTORY\n  CHECK constraint failed");
    }
    // Each problem changes only what it needs from a good baseline: a filled SQLite source, and a
    // target copy.db not yet created in a fresh temporary folder.
    void refuses()
    {
        QFETCH(QString, problem);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        TestDatabase source(QStringLiteral("sqlite"));
        QVERIFY(source.ok());
        QVERIFY(exportsample::fill(source.connection()));
        QString from = source.connectionText();
        QString to = dir.filePath(QStringLiteral("copy.db"));
        QStringList extra {QStringLiteral("--dialect"), QStringLiteral("0")};
        if (problem == QLatin1String("no target")) {
            // The --to option is left out altogether, since an empty target is not added to the
            // arguments below.
            to.clear();
        } else if (problem == QLatin1String("bad dialect")) {
            extra = QStringList {QStringLiteral("--dialect"), QStringLiteral("4")};
        } else if (problem == QLatin1String("unknown table")) {
            extra << QStringLiteral("--tables") << QStringLiteral("MAGS,NOSUCH");
        } else if (problem == QLatin1String("missing source")) {
            from = dir.filePath(QStringLiteral("none.db"));
        } else if (problem == QLatin1String("target folder missing")) {
            // The target's parent folder does not exist, so the connection cannot be opened.
            to = dir.filePath(QStringLiteral("none/copy.db"));
        } else if (problem == QLatin1String("same database")) {
            to = from;
        } else if (problem == QLatin1String("source without journal tables")) {
            // A fresh SQLite file with one unrelated table: the source opens, but it has no
            // journal tables to list.
            from = dir.filePath(QStringLiteral("empty.db"));
            Connection c;
            QVERIFY(c.open(*ConnectionSettings::fromText(from)));
            QVERIFY(testschema::run(c, QStringLiteral("CREATE TABLE OTHER(X INT)")));
        } else {
            // row refused: copy.db is made in advance with a HISTORY table whose CHECK rejects IDX
            // values of 9 or more. The export then fails while inserting history rows into a
            // target that existed before the run.
            Connection c;
            QVERIFY(c.open(*ConnectionSettings::fromText(to)));
            QVERIFY(testschema::run(
                c, QStringLiteral("CREATE TABLE HISTORY(IDX INT CHECK (IDX < 9))")));
        }
        // The source is dumped before the run, to show below that a failed export leaves it
        // unchanged.
        const QList<QStringList> before = exportsample::dumpAll(source.connection());
        QStringList args {QStringLiteral("--from"), from};
        if (!to.isEmpty())
            args << QStringLiteral("--to") << to;
        const Run r = run(args + extra);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // none.db is the missing source; opening it must not create it.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none.db"))));
        // A target file the command created is gone again; one that was
        // there before stays.
        if (problem != QLatin1String("row refused") && problem != QLatin1String("same database")) {
            // The copy.db* pattern also catches side files that start with the same name, such as
            // SQLite journal files.
            QVERIFY2(!QFileInfo::exists(dir.filePath(QStringLiteral("copy.db"))),
                     qPrintable(problem));
            QVERIFY(QDir(dir.path()).entryList({QStringLiteral("copy.db*")}).isEmpty());
        } else {
            // For same database, to is the source file itself; for row refused, the file was made
            // before the run.
            QVERIFY(QFileInfo::exists(to));
        }
        if (problem != QLatin1String("source without journal tables"))
            QCOMPARE(exportsample::dumpAll(source.connection()), before);
    }
};

QTEST_GUILESS_MAIN(TestCmdExport)
#include "tst_cmd_export.moc"
