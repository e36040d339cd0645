// jadmin-cli report list|render over the demo database's reports.
#include "core/codec/cp1251.h"
#include "core/dbtools/demo.h"
#include "core/report/demoreports.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests the report commands of the command-line tool against a demo database, once for each server
// row. Each row builds the journal tables, demo journals and demo reports, then lists the reports
// and renders them into a temporary directory. The helpers wrap testsupport::runCli, so each check
// takes a plain argument list and reads back the exit code, stdout and stderr as text in a Run.
// The test reads back CSV, text and (when pdftotext exists) PDF output, and checks exit codes for
// two error cases.
struct Run
{
    // Starts at -1 so an unset Run differs from the exit codes 0, 1 and 2 checked below.
    int code = -1;
    QString out;
    QString err;
};

// Narrow literals are taken as UTF-8, so Cyrillic text passed to cli keeps its characters.
QString arg(const char *text)
{
    return QString::fromUtf8(text);
}
QString arg(const QString &text)
{
    return text;
}

Run run(const QStringList &args)
{
    const testsupport::CliRun r = testsupport::runCli(args);
    return Run {r.code, r.outText(), r.errText()};
}

// Each argument goes through an arg overload, so literals and QStrings can be mixed: cli("report",
// "list") yields the list {"report", "list"}.
template<typename... A>
Run cli(const A &...args)
{
    return run(QStringList {arg(args)...});
}

} // namespace

class TestReportCli : public QObject
{
    Q_OBJECT

private slots:
    // testsupport::addServerRows supplies the rows, and render runs once for each, reading the
    // row's server value.
    void render_data() { testsupport::addServerRows(); }
    void render();
};

void TestReportCli::render()
{
    QFETCH(QString, server);
    testsupport::TestDatabase db(server);
    // Any setup step that fails stops this row, with the error text shown where one is available.
    QVERIFY2(db.ok(), qPrintable(db.error()));
    QVERIFY(testschema::createJournalTables(db.connection()));
    QVERIFY(createDemoJournals(db.connection()).ok());
    const Status st = report::createDemoReports(db.connection());
    QVERIFY2(st.ok(), qPrintable(st.error().text()));

    Run list = cli("report", "list", "--db", db.connectionText());
    QCOMPARE(list.code, 0);
    // A listed report appears as its path, a tab and its name; both demo reports must be present.
    QVERIFY2(list.out.contains(QStringLiteral(u"OPER`\tСводка по сменам")), qPrintable(list.out));
    QVERIFY(list.out.contains(QStringLiteral(u"ZAYAV`\tСписок заявок")));

    // Every output file goes in this directory, which is removed when dir leaves scope.
    QTemporaryDir dir;
    // The shift summary as CSV: grouped by shift, counted, GETLEVEL columns.
    const QString csvFile = dir.filePath(QStringLiteral("shift.csv"));
    Run r = cli("report",
                "render",
                "--db",
                db.connectionText(),
                "--path",
                "OPER`",
                "--name",
                QStringLiteral(u"Сводка по сменам"),
                "--format",
                "csv",
                csvFile);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // The CSV is CP1251 text with CRLF line ends; SkipEmptyParts drops the empty piece after the
    // final CRLF.
    const QStringList lines = cp1251::decode(testsupport::readFile(csvFile))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral(u"Оперативный журнал: сводка по сменам"));
    QCOMPARE(lines.value(1), QStringLiteral(u"№;Время;Подстанция;Оборудование;Запись;Исполнитель"));
    // Rows are grouped by shift: a group heading, then the entries, then a per-shift count. Counts
    // of 2 and 1 occur, and the last line holds the total of 5.
    QCOMPARE(lines.value(2), QStringLiteral(u"Смена: SMENA1"));
    QCOMPARE(lines.value(3),
             QStringLiteral(u"1;12.01.2026 08:00;ПС 110 кВ Северная;Трансформатор Т-1;Принял "
                            u"смену. Схема нормальная.;Иванов И.И."));
    QVERIFY(lines.contains(QStringLiteral(u"Записей за смену: 2")));
    QVERIFY(lines.contains(QStringLiteral(u"Записей за смену: 1")));
    QCOMPARE(lines.last(), QStringLiteral(u"Всего записей: 5"));

    // The same report as PDF, read back.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    const QString pdfFile = dir.filePath(QStringLiteral("shift.pdf"));
    r = cli("report",
            "render",
            "--db",
            db.connectionText(),
            "--path",
            "OPER`",
            "--name",
            QStringLiteral(u"Сводка по сменам"),
            "--format",
            "pdf",
            pdfFile);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Without pdftotext on the PATH, only the PDF exit code is checked.
    if (!pdftotext.isEmpty()) {
        QProcess p;
        // The "-" argument sends the extracted text to stdout.
        p.start(pdftotext, {pdfFile, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral(u"Всего записей: 5")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral(u"Страница 1 из 1")));
    }

    // The request list in every other format.
    for (const char *format : {"xlsx", "html", "txt", "rtf"}) {
        // Only a nonzero file size is checked for each format; the txt file is also read back
        // below.
        const QString out = dir.filePath(QStringLiteral("requests.") + QLatin1String(format));
        r = cli("report",
                "render",
                "--db",
                db.connectionText(),
                "--path",
                "ZAYAV`",
                "--name",
                QStringLiteral(u"Список заявок"),
                "--format",
                format,
                out);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(out).size() > 0);
    }
    const QString txt
        = cp1251::decode(testsupport::readFile(dir.filePath(QStringLiteral("requests.txt"))));
    QVERIFY2(txt.contains(QStringLiteral(u"ПС 35 кВ Заречная / Фидер 10 кВ №3 /")),
             qPrintable(txt));

    // Errors: a missing report, a bad format.
    r = cli("report",
            "render",
            "--db",
            db.connectionText(),
            "--path",
            "OPER`",
            "--name",
            "none",
            "--format",
            "pdf",
            dir.filePath(QStringLiteral("x.pdf")));
    // A report name with no match exits with 1 and names the missing report on stderr.
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(QStringLiteral("no report 'none'")));
    r = cli("report",
            "render",
            "--db",
            db.connectionText(),
            "--path",
            "OPER`",
            "--name",
            "x",
            "--format",
            "doc",
            dir.filePath(QStringLiteral("x.doc")));
    // An unknown format such as "doc" exits with 2, which is kept apart from the missing-report
    // code.
    QCOMPARE(r.code, 2);
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_reportcli.moc"
