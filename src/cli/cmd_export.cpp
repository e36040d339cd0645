// jadmin-cli export: the journal database copied into another database, as
// the export wizard does it, for scripted backups and migrations.
#include "cli/cli.h"
#include "cli/clipassword.h"
#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <variant>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ExportArgs
{
    QString from;
    QString to;
    // Accepted only when dialectTokenSet returns a non-empty set for it, so any number without
    // tokens is rejected at parse time.
    int dialect = 0;
    bool clear = false;
    bool replaceUnstorable = false; ///< "?" for text the target cannot store
    // Names are trimmed but keep their case; runExport matches them against the source's export
    // list without regard to case.
    QStringList tables; ///< empty: every table of the list
    // The source and target each get their own PasswordSource, with a distinct option prefix and
    // environment variable, so the two passwords are taken and applied independently.
    PasswordSource fromPassword {
        QStringLiteral("from-"), QStringLiteral("JADMIN_FROM_PASSWORD"), QStringLiteral("--from")};
    PasswordSource toPassword {
        QStringLiteral("to-"), QStringLiteral("JADMIN_TO_PASSWORD"), QStringLiteral("--to")};
};

// Returns either fully checked arguments or the usage error text; the caller tells the two apart
// with std::get_if.
std::variant<ExportArgs, QString> parseArgs(const QStringList &args)
{
    QCommandLineParser parser;
    // With this mode, single-dash words such as -from are read as the long option --from.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("CONNECTION"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("CONNECTION"));
    const QCommandLineOption dialect(QStringLiteral("dialect"), QString(), QStringLiteral("N"));
    const QCommandLineOption clear(QStringLiteral("clear"));
    const QCommandLineOption tables(QStringLiteral("tables"), QString(), QStringLiteral("LIST"));
    const QCommandLineOption replace(QStringLiteral("replace-unstorable"));
    parser.addOptions({from, to, dialect, clear, tables, replace});
    ExportArgs a;
    a.fromPassword.addOptions(parser);
    a.toPassword.addOptions(parser);
    // QCommandLineParser::parse skips the first element as the program name, so a dummy "export"
    // is prepended to keep every real argument.
    if (!parser.parse(QStringList {QStringLiteral("export")} + args))
        return parser.errorText();
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first());
    // The first problem ends parsing, so the target's password options are not checked when the
    // source's are bad.
    for (PasswordSource *p : {&a.fromPassword, &a.toPassword}) {
        if (const QString problem = p->take(parser); !problem.isEmpty())
            return problem;
    }
    // A value of only blanks counts as missing, the same as an absent option.
    if (!parser.isSet(from) || parser.value(from).trimmed().isEmpty())
        return QStringLiteral("--from CONNECTION is required");
    if (!parser.isSet(to) || parser.value(to).trimmed().isEmpty())
        return QStringLiteral("--to CONNECTION is required");
    a.from = parser.value(from);
    a.to = parser.value(to);
    bool ok = false;
    // An absent option, a non-number ("--dialect x" leaves ok false) and an unknown number all
    // produce the same message.
    a.dialect = parser.value(dialect).toInt(&ok);
    if (!parser.isSet(dialect) || !ok || dialectTokenSet(a.dialect).isEmpty())
        return QStringLiteral("--dialect must be 0 (SQL-92), 1 (MS Jet SQL), 2 (Transact SQL) "
                              "or 3 (Local SQL)");
    a.clear = parser.isSet(clear);
    a.replaceUnstorable = parser.isSet(replace);
    if (parser.isSet(tables)) {
        // Empty pieces are skipped: "--tables A,,B" yields A and B, while "--tables ,," yields
        // nothing and is rejected rather than meaning every table.
        for (const QString &t : parser.value(tables).split(QLatin1Char(','), Qt::SkipEmptyParts))
            a.tables << t.trimmed();
        if (a.tables.isEmpty())
            return QStringLiteral("--tables needs at least one table name");
    }
    return a;
}

// Detail lines are each indented by two spaces: a detail of "a\nb" prints as "  a" and "  b" on
// separate lines.
int fail(QTextStream &err, const Error &e)
{
    err << "jadmin-cli: export: " << e.message << '\n';
    if (!e.detail.isEmpty())
        err << "  " << QString(e.detail).replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << '\n';
    return kExitFailed;
}

// Runs parse, source settings and password, source file check, target settings, opening the source
// and then the target, table selection and export, in that order. It returns 0 on success, 1 on
// failure and 2 for bad usage.
int runExport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const auto parsed = parseArgs(args);
    if (const auto *problem = std::get_if<QString>(&parsed)) {
        err << "jadmin-cli: " << *problem << " (see 'jadmin-cli help')\n";
        return kExitUsage;
    }
    const ExportArgs &a = std::get<ExportArgs>(parsed);

    // The source is fully checked before the --to text is read, so problems with --from are always
    // reported first.
    auto fromSettings = ConnectionSettings::fromText(a.from);
    if (!fromSettings)
        return fail(err, fromSettings.error());
    if (Status st = a.fromPassword.apply(*fromSettings, err); !st)
        return fail(err, st.error());
    // A missing SQLite file would be created empty: say so instead.
    if (fromSettings->kind == ServerKind::SQLite && !QFileInfo(fromSettings->database).isFile())
        return fail(err,
                    makeError(QStringLiteral(u"Исходная база данных не найдена: %1")
                                  .arg(fromSettings->database)));
    auto toSettings = ConnectionSettings::fromText(a.to);
    if (!toSettings)
        return fail(err, toSettings.error());
    if (Status st = a.toPassword.apply(*toSettings, err); !st)
        return fail(err, st.error());
    // A SQLite target file this run creates goes again when the export fails.
    QString createdFile;
    // The path is recorded only when no file exists before the run, so an existing target file is
    // never removed by the cleanup.
    if (toSettings->kind == ServerKind::SQLite && !QFileInfo::exists(toSettings->database))
        createdFile = QFileInfo(toSettings->database).absoluteFilePath();
    Connection source;
    // This failure uses plain fail because the target has not been opened yet and there is nothing
    // to clean up.
    if (Status st = source.open(*fromSettings); !st)
        return fail(err,
                    makeError(QStringLiteral(u"Невозможно установить соединение с сервером ")
                                  + st.error().text(),
                              fromSettings->describe()));
    Connection target;
    // Every failure from the target's open onward goes through here. The target is closed before
    // its files are removed, so the connection no longer holds them.
    const auto failAfterOpen = [&](const Error &e) {
        target.close();
        if (!createdFile.isEmpty()) {
            // SQLite's companion files go with it.
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(createdFile + QLatin1String(suffix));
        }
        return fail(err, e);
    };
    if (Status st = target.open(*toSettings); !st)
        return failAfterOpen(makeError(
            QStringLiteral(u"Невозможно установить соединение с сервером ") + st.error().text(),
            toSettings->describe()));

    auto list = exportTableList(source);
    if (!list)
        return failAfterOpen(list.error());
    // Requested names are upper-cased into a set. Each table removes its own name from the set, so
    // only unknown names remain. For example, wanted {A, B} against a list holding "a" checks a
    // and leaves {B}, which is reported. Duplicate names in --tables collapse into one.
    if (!a.tables.isEmpty()) {
        QSet<QString> wanted;
        for (const QString &t : a.tables)
            wanted.insert(t.toUpper());
        for (ExportTable &t : *list) {
            // Every entry is overwritten, so tables that were not requested end up unchecked
            // whatever exportTableList set.
            t.checked = wanted.remove(t.name.toUpper());
        }
        if (!wanted.isEmpty()) {
            QStringList unknown(wanted.begin(), wanted.end());
            unknown.sort();
            // This still closes the target and removes a created file, but its exit code 1 is
            // dropped in favour of 2, because an unknown table name is treated as a usage problem.
            failAfterOpen(makeError(QStringLiteral("not in the export list of the source: ")
                                    + unknown.join(QStringLiteral(", "))));
            return kExitUsage;
        }
    }

    ExportOptions options(a.dialect, a.clear);
    if (a.replaceUnstorable)
        options.replaceUnstorable = [](const UnstorableText &) { return true; };
    auto done = exportDatabase(source, target, *list, options);
    if (!done)
        return failAfterOpen(done.error());
    // Prints one line per exported table, with the two members of each pair separated by a tab.
    for (const auto &t : done->tables)
        out << t.first << '\t' << t.second << '\n';
    for (const auto &t : done->replaced)
        out << "replaced by '?' in " << t.first << ": " << t.second << " character(s)\n";
    // The closing summary names the target through describe().
    out << "exported " << done->tables.size() << " table(s), " << done->totalRows() << " row(s) to "
        << toSettings->describe() << '\n';
    return 0;
}

// The help text includes the promise made by failAfterOpen: a target file created by this command
// is removed when the export fails.
const CliRegistration exportCommand(CliCommand {
    QStringLiteral("export"),
    QStringLiteral(
        "export --from CONNECTION --to CONNECTION --dialect 0|1|2|3 [--clear] "
        "[--tables T1,T2,...] [--replace-unstorable]   copy the journal database into another "
        "one (text a Windows-1251 target cannot hold refuses the export, or with "
        "--replace-unstorable becomes '?' and is counted); a target file the "
        "command created is removed when the export fails\n"
        "export ... [--from-password-file FILE | --from-password-prompt] "
        "[--to-password-file FILE | --to-password-prompt]"),
    runExport});

} // namespace
