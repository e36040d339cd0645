// jadmin-cli report ...: the stored reports of a journal database, and a
// report rendered headless to a file (a scheduled shift report).
#include "cli/cli.h"
#include "core/journal/journaltree.h"
#include "core/report/reportexport.h"
#include "core/report/reportrunner.h"
#include "core/report/reportstorage.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/storedforms/tdbstream.h"

#include <QCommandLineParser>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The two action forms. usage() prints each line prefixed with "  jadmin-cli ".
const QString kUsage = QStringLiteral(
    "report list --db CONNECTION [--path PATH]\n"
    "report render --db CONNECTION --path PATH --name NAME --format pdf|xlsx|html|csv|txt|rtf\n"
    "              [--start TEXT] [--end TEXT] OUT");

// Prints the context and message, then the detail indented once. Unlike the fail helpers of the
// other commands, newlines inside the detail are not re-indented.
int fail(QTextStream &err, const QString &context, const Error &e)
{
    err << "jadmin-cli: " << context << ": " << e.message << '\n';
    if (!e.detail.isEmpty())
        err << "  " << e.detail << '\n';
    return kExitFailed;
}

int usage(QTextStream &err, const QString &problem)
{
    err << "jadmin-cli report: " << problem << "\nusage:\n";
    for (const QString &line : kUsage.split(QLatin1Char('\n')))
        err << "  jadmin-cli " << line << '\n';
    return kExitUsage;
}

// Dispatches on the first argument. list prints the stored reports below a path; render loads one
// stored report, runs it over the journal and exports it to the OUT file.
int runReport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty())
        return usage(err, QStringLiteral("an action is required (list or render)"));
    // The action is read from args before parsing and left out of the parser's input.
    const QString action = args[0];
    if (action != QLatin1String("list") && action != QLatin1String("render"))
        return usage(err,
                     QStringLiteral("unknown report action '%1' (list or render)").arg(action));
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("CONNECTION"));
    const QCommandLineOption path(QStringLiteral("path"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption start(QStringLiteral("start"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption end(QStringLiteral("end"), QString(), QStringLiteral("TEXT"));
    parser.addOptions({db, path, name, format, start, end});
    // Prepends the command name, because the parser skips the first element as the program name.
    if (!parser.parse(QStringList {QStringLiteral("report")} + args.mid(1)))
        return usage(err, parser.errorText());
    // Only presence is checked here, not whether the text is blank.
    if (!parser.isSet(db))
        return usage(err, QStringLiteral("--db CONNECTION is required"));
    const bool list = action == QLatin1String("list");
    report::ExportFormat exportFormat = report::ExportFormat::Pdf;
    // list rejects an OUT argument, --name and --format. render needs a path, a non-blank name, a
    // recognised format and exactly one OUT file.
    if (list) {
        if (!parser.positionalArguments().isEmpty() || parser.isSet(name) || parser.isSet(format))
            return usage(err, QStringLiteral("report list takes --db and --path only"));
    } else {
        if (parser.value(path).isEmpty())
            return usage(err, QStringLiteral("--path PATH is required"));
        if (parser.value(name).trimmed().isEmpty())
            return usage(err, QStringLiteral("--name NAME is required"));
        if (!report::exportFormatFromName(parser.value(format), &exportFormat))
            return usage(err, QStringLiteral("--format must be pdf, xlsx, html, csv, txt or rtf"));
        if (parser.positionalArguments().size() != 1)
            return usage(err, QStringLiteral("one OUT file is required"));
    }
    auto settings = ConnectionSettings::fromText(parser.value(db));
    if (!settings)
        return fail(err, QStringLiteral("--db"), settings.error());
    // TDM owns the connection that listing, report loading, tree loading and the session below all
    // use.
    TDM dm;
    if (Status st = dm.OpenConnection(*settings); !st)
        return fail(err, settings->describe(), st.error());

    if (list) {
        // listStoredForms returns stored forms of every kind below the path. Only reports are
        // printed, as path and name separated by a tab.
        auto items = listStoredForms(dm.connection(), parser.value(path));
        if (!items)
            return fail(err, QStringLiteral("report list"), items.error());
        for (const StoredFormInfo &i : *items) {
            if (i.kind == FormKind::Report)
                out << i.path << '\t' << i.name << '\n';
        }
        return 0;
    }

    const QString journalPath = parser.value(path);
    const QString reportName = parser.value(name);
    // The result separates a failed read (an error) from a journal with no report of that name (an
    // empty optional), and the two are reported separately.
    auto tpl = report::loadStoredReport(dm.connection(), journalPath, reportName);
    if (!tpl)
        return fail(err, QStringLiteral("report render"), tpl.error());
    if (!tpl->has_value())
        return fail(
            err,
            QStringLiteral("report render"),
            makeError(
                QStringLiteral("journal %1 has no report '%2'").arg(journalPath, reportName)));
    // The journal's extension table from the journal tree.
    JournalTree tree;
    JournalSigns images;
    // The journal tree is loaded to find the node for the path and read its extension table.
    if (Status st = LoadJournalTree(tree, dm.connection(), images); !st)
        return fail(err, QStringLiteral("report render"), st.error());
    const JournalNode *node = FindNodeByPath(tree.firstNode(), journalPath);
    if (!node)
        return fail(err,
                    QStringLiteral("report render"),
                    makeError(QStringLiteral("no journal has the path %1").arg(journalPath)));
    // The session's start: tables, tokens and the reference and equipment
    // lists the records' looked-up fields (S_, E_) are read from.
    Session session(dm);
    // Fails both on an error and when prepare yields false. The false case is reported as a
    // database without journal tables.
    if (Result<bool> ready = session.prepare(); !ready || !*ready)
        return fail(err,
                    QStringLiteral("report render"),
                    ready ? makeError(QStringLiteral("the database has no journal tables"))
                          : ready.error());
    report::JournalReportRun run;
    run.journalPath = journalPath;
    run.extTable = node->info.ExtTable;
    run.startDate = parser.value(start);
    run.endDate = parser.value(end);
    // **tpl unwraps the Result and then the optional checked above.
    auto prepared = report::runJournalReport(dm.records(), run, **tpl);
    if (!prepared)
        return fail(err, QStringLiteral("report render"), prepared.error());
    // The OUT file is the single positional argument checked before the connection was opened.
    const QString outFile = parser.positionalArguments().first();
    if (Status st = report::exportReport(*prepared, exportFormat, outFile); !st)
        return fail(err, QStringLiteral("report render"), st.error());
    // The page count goes to err, so render writes nothing to stdout.
    err << "jadmin-cli: report '" << reportName << "': " << prepared->pages.size()
        << " page(s) written to " << outFile << '\n';
    return 0;
}

const CliRegistration reportCommand(CliCommand {QStringLiteral("report"), kUsage, runReport});

} // namespace
