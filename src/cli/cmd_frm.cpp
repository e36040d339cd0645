// jadmin-cli frm ... / form ...: component-stream conversion and the backup
// and restore of stored forms and reports.
#include "cli/cli.h"
#include "cli/clipassword.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/dfm/textstream.h"
#include "core/formgen/formgen.h"
#include "core/journal/journaltree.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"
#include "core/storedforms/tdbstream.h"

#include <QCommandLineParser>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <variant>

namespace {

// Exit status 1 is a failed operation and 2 is bad usage, as reported through usage().
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/// The bytes of a file, or of standard input for "-".
Result<QByteArray> readInput(const QString &path)
{
    // For "-", QFile wraps the process's existing stdin handle; otherwise it opens the named file.
    QFile f;
    bool ok;
    if (path == QLatin1String("-")) {
        ok = f.open(stdin, QIODevice::ReadOnly);
    } else {
        f.setFileName(path);
        ok = f.open(QIODevice::ReadOnly);
    }
    // errorString supplies the detail; for standard input the message reads "cannot read -".
    if (!ok)
        return makeError(QStringLiteral("cannot read %1").arg(path), f.errorString());
    return f.readAll();
}

/// Writes a file whole (or nothing, on failure), or standard output for "-".
Status writeOutput(const QString &path, const QByteArray &data)
{
    if (path == QLatin1String("-")) {
        QFile f;
        if (!f.open(stdout, QIODevice::WriteOnly) || f.write(data) != data.size())
            return makeError(QStringLiteral("cannot write to standard output"), f.errorString());
        return {};
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // leaves an existing file untouched. Output to stdout has no such guarantee: bytes may already
    // be partly written.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        return makeError(QStringLiteral("cannot write %1").arg(path), f.errorString());
    return {};
}

// Unlike the export command's fail, this one takes a context prefix and does not indent the later
// lines of a multi-line detail.
int fail(QTextStream &err, const QString &context, const Error &e)
{
    err << "jadmin-cli: " << context << ": " << e.message << '\n';
    if (!e.detail.isEmpty())
        err << "  " << e.detail << '\n';
    return kExitFailed;
}

int usage(QTextStream &err, const QString &text)
{
    err << "jadmin-cli: " << text << " (see 'jadmin-cli help')\n";
    return kExitUsage;
}

// ------------------------------------------------------------------ frm

int runFrm(const QStringList &args, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(out);
    // Exactly three arguments are accepted: the direction, the input and the output.
    if (args.size() != 3
        || (args[0] != QLatin1String("totext") && args[0] != QLatin1String("tobinary")))
        return usage(err, QStringLiteral("usage: frm totext|tobinary IN OUT"));
    const bool toText = args[0] == QLatin1String("totext");
    auto input = readInput(args[1]);
    if (!input)
        return fail(err, args[1], input.error());
    // Checking the signature gives each input exactly one valid direction: totext needs the
    // signature and tobinary refuses it.
    if (toText && !dfm::hasBinarySignature(*input))
        return fail(err,
                    args[1],
                    makeError(QStringLiteral("not a binary component stream (no TPF0 signature); "
                                             "for a text form use 'frm tobinary'")));
    if (!toText && dfm::hasBinarySignature(*input))
        return fail(err,
                    args[1],
                    makeError(QStringLiteral("already a binary component stream; "
                                             "for its text use 'frm totext'")));
    auto converted = toText ? dfm::binaryToText(*input) : dfm::textToBinary(*input);
    if (!converted)
        return fail(err, args[1], converted.error());
    // Output is written only after the conversion succeeded, so a conversion error never creates
    // or truncates OUT.
    if (Status st = writeOutput(args[2], *converted); !st)
        return fail(err, args[2], st.error());
    return 0;
}

// ------------------------------------------------------------------ form

struct FormArgs
{
    QString action;
    QString db;
    QString path;
    // The kind is optional because form list never sets it; every other action fills it before
    // use.
    std::optional<FormKind> kind;
    QString name;
    bool text = false;
    QString file;
    formgen::FormRequest request; ///< generate
    // The empty prefix means this command's password options carry no prefix, matching the
    // --password-file and --password-prompt in the help text.
    PasswordSource password {QString(), QStringLiteral("JADMIN_PASSWORD"), QStringLiteral("--db")};
};

/// Fills the request of `form generate` from --fields, --options and the
/// --summary rows; an error text for bad usage.
std::variant<FormArgs, QString> parseGenerate(FormArgs a,
                                              const QString &fields,
                                              bool optionsSet,
                                              const QString &options,
                                              const QStringList &summaries)
{
    // Precondition: a.kind holds a value, because parseFormArgs calls this only after validating
    // --kind.
    formgen::FormRequest &r = a.request;
    r.kind = *a.kind;
    for (const QString &n : fields.split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.names << n.trimmed();
    if (r.names.isEmpty())
        return QStringLiteral("--fields NAME,NAME,... is required");
    if (optionsSet) {
        // When --options is given, all five flags start false and only the named ones are turned
        // on, so "--options grouping" enables grouping alone. Without --options, the request keeps
        // the options FormRequest starts with.
        r.options = formgen::GridOptions {false, false, false, false, false};
        for (const QString &o : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString w = o.trimmed().toLower();
            if (w == QLatin1String("autofilter"))
                r.options.autoFilter = true;
            else if (w == QLatin1String("grouping"))
                r.options.grouping = true;
            else if (w == QLatin1String("autosearch"))
                r.options.autoSearch = true;
            else if (w == QLatin1String("autoheight"))
                r.options.rowAutoHeight = true;
            else if (w == QLatin1String("summaries"))
                r.options.summaries = true;
            else
                return QStringLiteral("unknown option '%1' (autofilter, grouping, autosearch, "
                                      "autoheight, summaries)")
                    .arg(o);
        }
    }
    // One summary row per name, as the wizard's grid has; a --summary fills
    // the first row of its column not filled yet.
    for (const QString &n : std::as_const(r.names))
        r.summaries << formgen::SummaryRow {n, QString(), QString(), std::nullopt};
    for (const QString &s : summaries) {
        // Colons after the third part go back into the format, so "S:Amount:1:#,##0:x" gives the
        // format "#,##0:x".
        const QStringList parts = s.split(QLatin1Char(':'));
        if (parts.size() < 3)
            return QStringLiteral("--summary '%1': COLUMN:FIELD:TYPE[:FORMAT] expected").arg(s);
        bool ok = false;
        const int type = parts[2].trimmed().toInt(&ok);
        if (!ok || type < 0 || type > 5)
            return QStringLiteral("--summary '%1': TYPE must be a number from 0 (none) to 5 "
                                  "(average)")
                .arg(s);
        // Finds the first row for this column whose type is still unset. Because type is optional,
        // even TYPE 0 marks a row as filled. With --fields A,A, two --summary options for A fill
        // rows 0 and 1, and a third is rejected.
        int row = -1;
        for (int i = 0; i < r.summaries.size(); ++i) {
            if (r.summaries[i].column == parts[0].trimmed() && !r.summaries[i].type) {
                row = i;
                break;
            }
        }
        if (row < 0)
            return QStringLiteral("--summary '%1': column '%2' is not among --fields (or has a "
                                  "summary already)")
                .arg(s, parts[0]);
        r.summaries[row].field = parts[1].trimmed();
        r.summaries[row].type = type;
        r.summaries[row].format = parts.mid(3).join(QLatin1Char(':'));
    }
    return a;
}

/// Parses `form ACTION options [FILE]`; an error text for bad usage.
std::variant<FormArgs, QString> parseFormArgs(const QStringList &args)
{
    // The action is always the first argument and is not passed to the parser; only the rest is
    // parsed.
    if (args.isEmpty())
        return QStringLiteral("usage: form get|put|list|generate ...");
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("CONNECTION"));
    const QCommandLineOption path(QStringLiteral("path"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption kind(QStringLiteral("kind"), QString(), QStringLiteral("KIND"));
    const QCommandLineOption name(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption text(QStringLiteral("text"));
    const QCommandLineOption fields(QStringLiteral("fields"), QString(), QStringLiteral("NAMES"));
    const QCommandLineOption options(
        QStringLiteral("options"), QString(), QStringLiteral("OPTIONS"));
    const QCommandLineOption summary(
        QStringLiteral("summary"), QString(), QStringLiteral("SUMMARY"));
    parser.addOptions({db, path, kind, name, text, fields, options, summary});
    FormArgs a;
    a.password.addOptions(parser);
    // "form" stands in as the program name, which QCommandLineParser::parse skips.
    if (!parser.parse(QStringList {QStringLiteral("form")} + args.mid(1)))
        return parser.errorText();
    // Password option problems are reported before the action is even checked.
    if (const QString problem = a.password.take(parser); !problem.isEmpty())
        return problem;

    a.action = args[0];
    const bool list = a.action == QLatin1String("list");
    const bool generate = a.action == QLatin1String("generate");
    if (!list && !generate && a.action != QLatin1String("get") && a.action != QLatin1String("put"))
        return QStringLiteral("unknown form action '%1' (get, put, list or generate)")
            .arg(a.action);
    // These options are rejected for other actions rather than ignored.
    if (!generate && (parser.isSet(fields) || parser.isSet(options) || parser.isSet(summary)))
        return QStringLiteral("--fields, --options and --summary belong to form generate");
    if (!parser.isSet(db))
        return QStringLiteral("--db CONNECTION is required");
    a.db = parser.value(db);
    a.path = parser.value(path);
    a.text = parser.isSet(text);
    a.name = parser.value(name);
    const QStringList positional = parser.positionalArguments();
    // List accepts only --db and an optional --path; an absent --path reaches listStoredForms as
    // an empty string.
    if (list) {
        if (!positional.isEmpty() || parser.isSet(kind) || parser.isSet(name) || a.text)
            return QStringLiteral("usage: form list --db CONNECTION [--path PATH]");
        return a;
    }
    // Every action other than list needs a non-empty path.
    if (!parser.isSet(path) || a.path.isEmpty())
        return QStringLiteral("--path PATH is required");
    bool ok = false;
    a.kind = formKindFromInt(parser.value(kind).toInt(&ok));
    // An absent option, a non-number and a number that formKindFromInt does not accept all give
    // the same message.
    if (!parser.isSet(kind) || !ok || !a.kind)
        return QStringLiteral("--kind must be 1 (edit form), 2 (list form) or 3 (report)");
    if (positional.size() != 1)
        return QStringLiteral("one FILE is required (\"-\" for standard %1)")
            .arg(a.action == QLatin1String("get") ? QStringLiteral("output")
                                                  : QStringLiteral("input"));
    // "-" makes readInput or writeOutput use the standard stream instead of a file.
    a.file = positional[0];
    // Generate is settled before the report rules below, and --text stays allowed because it
    // selects the output format.
    if (generate) {
        if (*a.kind == FormKind::Report)
            return QStringLiteral("--kind must be 1 (edit form) or 2 (list form) to generate");
        if (parser.isSet(name))
            return QStringLiteral("--name does not apply to form generate");
        return parseGenerate(a,
                             parser.value(fields),
                             parser.isSet(options),
                             parser.value(options),
                             parser.values(summary));
    }
    // Reports are stored as raw bytes, so there is no text form for them, and each report needs
    // its own name.
    if (*a.kind == FormKind::Report) {
        if (a.text)
            return QStringLiteral("--text applies to forms (kinds 1 and 2), not to reports");
        if (a.name.trimmed().isEmpty())
            return QStringLiteral("--name NAME is required for reports (kind 3)");
    } else if (a.name.trimmed().isEmpty()) {
        // A name made only of blanks is also replaced by the single blank.
        a.name = QStringLiteral(" "); // edit and list forms live under one blank
    }
    return a;
}

// Builds the item description for messages, for example: path 'A', kind 1, name ' '.
QString describeItem(const FormArgs &a)
{
    return QStringLiteral("path '%1', kind %2, name '%3'")
        .arg(a.path)
        .arg(static_cast<int>(*a.kind))
        .arg(a.name);
}

// Gives the label printed by form list; the empty string is returned only for a value outside the
// three kinds.
QString kindLabel(FormKind kind)
{
    switch (kind) {
    case FormKind::EditForm:
        return QStringLiteral(u"Форма редактирования");
    case FormKind::ListForm:
        return QStringLiteral(u"Форма просмотра списком");
    case FormKind::Report:
        return QStringLiteral(u"Отчет");
    }
    return QString();
}

int formGet(Connection &db, const FormArgs &a, QTextStream &out, QTextStream &err)
{
    Q_UNUSED(out);
    TDBStream stream;
    if (Status st = stream.LoadForm(db, a.path, a.name, *a.kind); !st)
        return fail(err, QStringLiteral("form get"), st.error());
    // A load that succeeds with no bytes is reported as a missing item rather than writing an
    // empty file.
    if (stream.size() == 0)
        return fail(err,
                    QStringLiteral("form get"),
                    makeError(QStringLiteral("no stored item with %1").arg(describeItem(a))));
    // Decode damage is only a warning; whatever bytes were recovered are still written.
    const QString damage = stream.lastDecodeReport().describe();
    if (!damage.isEmpty())
        err << "jadmin-cli: warning: " << damage << '\n';
    QByteArray data = stream.data();
    // Form bytes are parsed even without --text, so a damaged form fails before anything is
    // written. Unregistered classes only produce a warning, and reports skip this step.
    if (*a.kind != FormKind::Report) {
        auto tree = dfm::readBinary(data);
        if (!tree)
            return fail(err, QStringLiteral("form get: the stored form is damaged"), tree.error());
        if (Status st = dfm::checkRegisteredClasses(**tree); !st)
            err << "jadmin-cli: warning: " << st.error().text() << '\n';
        if (a.text) {
            auto text = dfm::writeText(**tree);
            if (!text)
                return fail(err, QStringLiteral("form get"), text.error());
            data = *text;
        }
    }
    if (Status st = writeOutput(a.file, data); !st)
        return fail(err, a.file, st.error());
    return 0;
}

int formPut(Connection &db, const FormArgs &a, QTextStream &out, QTextStream &err)
{
    auto input = readInput(a.file);
    if (!input)
        return fail(err, a.file, input.error());
    QByteArray payload = *input;
    // An empty input is refused before the kind is examined, so nothing is ever stored empty.
    if (payload.isEmpty())
        return fail(
            err, a.file, makeError(QStringLiteral("the file is empty; nothing was stored")));
    if (*a.kind != FormKind::Report) {
        // Without --text the input must already be binary; with --text it is converted first, and
        // the result then faces the same readStoredForm check.
        if (!a.text && !dfm::hasBinarySignature(payload))
            return fail(err,
                        a.file,
                        makeError(QStringLiteral("not a binary component stream (no TPF0 "
                                                 "signature); for a .frm text add --text")));
        if (a.text) {
            auto binary = dfm::textToBinary(payload);
            if (!binary)
                return fail(err, a.file, binary.error());
            payload = *binary;
        }
        // Only what the journal client can open is stored.
        if (auto form = readStoredForm(payload); !form)
            return fail(err, a.file, form.error());
    }
    // A failed query and a missing table give different messages: the first carries the query's
    // error, the second is stated directly.
    auto hasTable = db.tableExists(QStringLiteral("USERFORMS"));
    if (!hasTable)
        return fail(err, QStringLiteral("form put"), hasTable.error());
    if (!*hasTable)
        return fail(err,
                    QStringLiteral("form put"),
                    makeError(QStringLiteral("the database has no USERFORMS table")));
    TDBStream stream;
    stream.write(payload);
    if (Status st = stream.SaveForm(db, a.path, a.name, *a.kind); !st)
        return fail(err, QStringLiteral("form put"), st.error());
    // The row count is estimated as four characters per three bytes, rounded up, and then divided
    // by kFormPieceLength, again rounded up. For example, 100 bytes gives 136 characters.
    const qsizetype chars = (payload.size() + 2) / 3 * 4;
    out << "stored " << payload.size() << " bytes in "
        << (chars + kFormPieceLength - 1) / kFormPieceLength << " row(s): " << describeItem(a)
        << '\n';
    return 0;
}

int formList(Connection &db, const FormArgs &a, QTextStream &out, QTextStream &err)
{
    auto items = listStoredForms(db, a.path);
    if (!items)
        return fail(err, QStringLiteral("form list"), items.error());
    // Prints one tab-separated line per item: the kind number, the path, the name quoted (or NULL
    // when the stored name is null) and the kind's label.
    for (const StoredFormInfo &i : *items) {
        out << static_cast<int>(i.kind) << '\t' << i.path << '\t'
            << (i.nullName ? QStringLiteral("NULL")
                           : QString(QLatin1Char('\'') + i.name + QLatin1Char('\'')))
            << '\t' << kindLabel(i.kind) << '\n';
    }
    return 0;
}

// Generate does not use the plain Connection the other actions share. It opens a headless TDM,
// because the generator needs its records and ops, and it loads the journal tree to find the
// journal at --path and that journal's ExtTable.
int formGenerate(const FormArgs &a, QTextStream &err)
{
    auto settings = ConnectionSettings::fromText(a.db);
    if (!settings)
        return fail(err, QStringLiteral("--db"), settings.error());
    if (Status st = a.password.apply(*settings, err); !st)
        return fail(err, QStringLiteral("--db"), st.error());
    TDM dm;
    if (Status st = openHeadless(dm, *settings); !st)
        return fail(err, settings->describe(), st.error());
    JournalTree tree;
    JournalSigns images;
    if (Status st = LoadJournalTree(tree, dm.connection(), images); !st)
        return fail(err, QStringLiteral("form generate"), st.error());
    // The path is looked up starting from the tree's first node; no match is reported as an error.
    const JournalNode *node = FindNodeByPath(tree.firstNode(), a.path);
    if (!node)
        return fail(err,
                    QStringLiteral("form generate"),
                    makeError(QStringLiteral("no journal has the path %1").arg(a.path)));
    auto root
        = formgen::generateForm(dm.records(), dm.ops(), a.path, node->info.ExtTable, a.request);
    if (!root)
        return fail(err, QStringLiteral("form generate"), root.error());
    // --text selects the .frm text output; otherwise the binary stream is written.
    auto bytes = a.text ? dfm::writeText(**root) : dfm::writeBinary(**root);
    if (!bytes)
        return fail(err, QStringLiteral("form generate"), bytes.error());
    if (Status st = writeOutput(a.file, *bytes); !st)
        return fail(err, a.file, st.error());
    return 0;
}

int runForm(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const auto parsed = parseFormArgs(args);
    if (const auto *problem = std::get_if<QString>(&parsed))
        return usage(err, *problem);
    const FormArgs &a = std::get<FormArgs>(parsed);
    // Generate opens its own session, so it branches off before the shared connection is made.
    if (a.action == QLatin1String("generate"))
        return formGenerate(a, err);
    auto settings = ConnectionSettings::fromText(a.db);
    if (!settings)
        return fail(err, QStringLiteral("--db"), settings.error());
    if (Status st = a.password.apply(*settings, err); !st)
        return fail(err, QStringLiteral("--db"), st.error());
    Connection db;
    if (Status st = db.open(*settings); !st)
        return fail(err, settings->describe(), st.error());
    if (a.action == QLatin1String("get"))
        return formGet(db, a, out, err);
    if (a.action == QLatin1String("put"))
        return formPut(db, a, out, err);
    // List is the fallback because parseFormArgs accepts only get, put, list and generate.
    return formList(db, a, out, err);
}

// The help text notes that "-" selects standard input or output for IN and OUT.
const CliRegistration frmCommand(CliCommand {
    QStringLiteral("frm"),
    QStringLiteral(
        "frm totext IN OUT       binary form stream (TPF0) to .frm text (\"-\": stdin/out)\n"
        "frm tobinary IN OUT     .frm text to binary form stream"),
    runFrm});

// The help text lists the summary TYPE numbers 0 to 5 that parseGenerate checks, and the
// JADMIN_PASSWORD variable.
const CliRegistration formCommand(CliCommand {
    QStringLiteral("form"),
    QStringLiteral(
        "form get --db CONNECTION --path PATH --kind 1|2|3 [--name NAME] [--text] FILE\n"
        "form put --db CONNECTION --path PATH --kind 1|2|3 [--name NAME] [--text] FILE\n"
        "form list --db CONNECTION [--path PATH]     (kinds: 1 edit form, 2 list form, "
        "3 report)\n"
        "form generate --db CONNECTION --path PATH --kind 1|2 --fields NAME,... "
        "[--options autofilter,grouping,autosearch,autoheight,summaries] "
        "[--summary COLUMN:FIELD:TYPE:FORMAT ...] [--text] FILE\n"
        "form generate ...       the form the form wizard makes; summary TYPE 0 none, 1 sum, "
        "2 min, 3 max, 4 count, 5 average\n"
        "form ... [--password-file FILE | --password-prompt]   password of --db (or "
        "JADMIN_PASSWORD)"),
    runForm});

} // namespace
