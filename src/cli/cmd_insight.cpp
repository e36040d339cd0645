// jadmin-cli sign audit, doctor and rights: the administrator's insight tools
// for scripts. Exit codes: 0 all good, 1 findings, 2 error.
#include "cli/cli.h"
#include "cli/clipassword.h"
#include "core/insight/doctor.h"
#include "core/insight/effectiverights.h"
#include "core/insight/insightcsv.h"
#include "core/insight/signaudit.h"
#include "core/sql/connection.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <memory>

namespace {

// These exit codes are shared by sign, doctor and rights. Every usage or runtime error maps to
// kExitError, so a script can tell a finding (1) from a failure (2).
constexpr int kExitClean = 0;
constexpr int kExitFindings = 1;
constexpr int kExitError = 2;

// Prints "jadmin-cli: command: message". When the error has a detail, it is printed indented by
// two spaces, with every embedded newline followed by the same indent so multi-line server text
// stays under the message. Always returns kExitError, so callers can return its result directly.
int fail(QTextStream &err, const QString &command, const Error &e)
{
    err << "jadmin-cli: " << command << ": " << e.message << '\n';
    if (!e.detail.isEmpty())
        err << "  " << QString(e.detail).replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << '\n';
    return kExitError;
}

// Prints the problem, then each line of the usage text prefixed with "  jadmin-cli ". A two-line
// usage string therefore gives two indented lines. Returns kExitError like fail.
int usage(QTextStream &err, const QString &command, const QString &problem, const QString &text)
{
    err << "jadmin-cli " << command << ": " << problem << "\nusage:\n";
    for (const QString &line : text.split(QLatin1Char('\n')))
        err << "  jadmin-cli " << line << '\n';
    return kExitError;
}

/// The --db option with its password sources, parsed and opened.
struct DbOptions
{
    // The connection text option has no description, because these commands print their own usage
    // instead of the parser's help.
    QCommandLineOption db {QStringLiteral("db"), QString(), QStringLiteral("CONNECTION")};
    // Built with the JADMIN_PASSWORD environment name and the --db option name. How it chooses
    // among its sources lives in PasswordSource.
    PasswordSource password {QString(), QStringLiteral("JADMIN_PASSWORD"), QStringLiteral("--db")};

    // Must run before parse so the parser knows --db and the password options; an option the
    // parser does not know makes parse fail.
    void addTo(QCommandLineParser &parser)
    {
        parser.addOption(db);
        password.addOptions(parser);
    }

    /// Empty on success, else the usage problem.
    QString take(const QCommandLineParser &parser)
    {
        // A password-option problem is reported before a missing --db. A --db given only as spaces
        // counts as missing.
        if (const QString problem = password.take(parser); !problem.isEmpty())
            return problem;
        if (!parser.isSet(db) || parser.value(db).trimmed().isEmpty())
            return QStringLiteral("--db CONNECTION is required");
        return {};
    }

    // Requires take() to have succeeded. It parses the connection text, lets the password source
    // fill the settings (with err for its messages), refuses a SQLite path that is not an existing
    // file, and then opens. A connection failure comes back with the server's text appended to the
    // message and the settings' description as the detail.
    Status open(const QCommandLineParser &parser, Connection &connection, QTextStream &err) const
    {
        auto settings = ConnectionSettings::fromText(parser.value(db));
        if (!settings)
            return settings.error();
        if (Status st = password.apply(*settings, err); !st)
            return st;
        // A missing SQLite file would be created empty: say so instead.
        if (settings->kind == ServerKind::SQLite && !QFileInfo(settings->database).isFile())
            return makeError(QStringLiteral(u"База данных не найдена: %1").arg(settings->database));
        if (Status st = connection.open(*settings); !st)
            return makeError(QStringLiteral(u"Невозможно установить соединение с сервером ")
                                 + st.error().text(),
                             settings->describe());
        return {};
    }
};

// --- sign audit -------------------------------------------------------------

const QString kSignUsage = QStringLiteral(
    "sign audit --db CONNECTION [--path PATH] [--format csv|text]   check every signature of "
    "the journal PATH and the journals below it (or of the whole database): exit 0 when all "
    "are valid, 1 when any is not, 2 on error\n"
    "sign audit ... [--password-file FILE | --password-prompt]");

// Handles "sign audit": the first argument must be the action and the rest are options. It prints
// one row per audited signature as CSV or tab-separated text, and the exit code follows the
// audit's allValid().
int runSign(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString cmd = QStringLiteral("sign");
    if (args.isEmpty() || args.first() != QLatin1String("audit"))
        return usage(err, cmd, QStringLiteral("the action 'audit' is required"), kSignUsage);
    QCommandLineParser parser;
    DbOptions db;
    db.addTo(parser);
    const QCommandLineOption path(QStringLiteral("path"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    parser.addOptions({path, format});
    // QCommandLineParser treats the first list element as the program name, so the command name is
    // put in front of the options that follow "audit". Without it, the first real option would be
    // skipped.
    if (!parser.parse(QStringList {cmd} + args.mid(1)))
        return usage(err, cmd, parser.errorText(), kSignUsage);
    // No positional arguments are accepted; only the first stray one is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return usage(
            err,
            cmd,
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()),
            kSignUsage);
    // Every usage check runs before a connection is opened, so a bad command line never reaches
    // the database.
    if (const QString problem = db.take(parser); !problem.isEmpty())
        return usage(err, cmd, problem, kSignUsage);
    // Without --format the output is text. Any other value, including csv or text in another
    // letter case, is a usage error.
    const QString fmt = parser.isSet(format) ? parser.value(format) : QStringLiteral("text");
    if (fmt != QLatin1String("csv") && fmt != QLatin1String("text"))
        return usage(err, cmd, QStringLiteral("--format must be csv or text"), kSignUsage);

    Connection connection;
    if (Status st = db.open(parser, connection, err); !st)
        return fail(err, QStringLiteral("sign audit"), st.error());
    SignatureAuditOptions options;
    // An unset --path gives an empty string, which the usage text describes as auditing the whole
    // database.
    options.path = parser.value(path);
    auto audit = auditSignatures(connection, options);
    if (!audit)
        return fail(err, QStringLiteral("sign audit"), audit.error());
    if (fmt == QLatin1String("csv")) {
        out << signatureAuditCsv(audit->rows);
    } else {
        // Writes one tab-separated line per signature: state code, journal path, record id, index,
        // uid, signer and ISO signing time, left empty when the time is invalid. The detail column
        // is added only when non-empty, so a line has seven or eight fields.
        for (const SignatureAuditRow &r : std::as_const(audit->rows)) {
            out << signatureStateCode(r.state) << '\t' << r.journalPath << '\t' << r.recId << '\t'
                << r.idx << '\t' << r.uid << '\t' << r.signer << '\t'
                << (r.signedAt.isValid() ? r.signedAt.toString(Qt::ISODate) : QString());
            if (!r.detail.isEmpty())
                out << '\t' << r.detail;
            out << '\n';
        }
        // The summary has a count for every state from allSignatureStates, zeros included: the
        // total, " signature(s): ", then one "count code" pair per state joined by ", ".
        QStringList counts;
        for (SignatureState s : allSignatureStates())
            counts << QStringLiteral("%1 %2").arg(audit->count(s)).arg(signatureStateCode(s));
        out << audit->rows.size() << " signature(s): " << counts.join(QStringLiteral(", ")) << '\n';
    }
    // Both output formats share this exit rule: 0 when allValid() holds, otherwise 1.
    return audit->allValid() ? kExitClean : kExitFindings;
}

const CliRegistration signCommand(CliCommand {QStringLiteral("sign"), kSignUsage, runSign});

// --- doctor -----------------------------------------------------------------

const QString kDoctorUsage = QStringLiteral(
    "doctor --db CONNECTION [--fix CHECK,...]   check the journal database (numbering, "
    "records, references, equipment, rights, stored forms, users) and print the findings; "
    "--fix runs the safe repairs of the named checks first, each in one transaction, written to "
    "the repair log: exit 0 when nothing is found (after the repairs), 1 on findings, 2 on "
    "error\n"
    "doctor ... [--password-file FILE | --password-prompt]");

// Runs the repairs named by --fix, then the full set of checks, and prints the findings. The exit
// code reflects only the findings left after the repairs.
int runDoctor(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString cmd = QStringLiteral("doctor");
    QCommandLineParser parser;
    DbOptions db;
    db.addTo(parser);
    const QCommandLineOption fix(QStringLiteral("fix"), QString(), QStringLiteral("CHECKS"));
    parser.addOption(fix);
    // Unlike sign, doctor takes no action word, so all arguments follow the command name.
    if (!parser.parse(QStringList {cmd} + args))
        return usage(err, cmd, parser.errorText(), kDoctorUsage);
    if (!parser.positionalArguments().isEmpty())
        return usage(
            err,
            cmd,
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()),
            kDoctorUsage);
    if (const QString problem = db.take(parser); !problem.isEmpty())
        return usage(err, cmd, problem, kDoctorUsage);
    // --fix may be repeated and comma-separated. For example, "--fix a,b --fix c" joins to "a,b,c"
    // and splits into three ids, and empty pieces such as in "a,,b" are dropped. Each id is
    // trimmed, looked up and required to have a safe repair before the database is opened. A
    // repeated id stays in the list twice.
    QStringList fixes;
    for (const QString &id :
         parser.values(fix).join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const DoctorCheck *check = findDoctorCheck(id.trimmed());
        if (!check)
            return usage(
                err, cmd, QStringLiteral("unknown check '%1'").arg(id.trimmed()), kDoctorUsage);
        if (!check->repairable)
            return usage(err,
                         cmd,
                         QStringLiteral("check '%1' has no safe repair").arg(check->id),
                         kDoctorUsage);
        // The check's own id is stored rather than the typed text, so surrounding spaces never
        // reach planRepair or the output.
        fixes << check->id;
    }
    Connection connection;
    if (Status st = db.open(parser, connection, err); !st)
        return fail(err, cmd, st.error());
    // One log file path serves every repair of this run.
    const QString log = doctorLogFile();
    for (const QString &id : std::as_const(fixes)) {
        // Each repair is planned against the database as the earlier repairs of this run left it.
        // A failure in planning or applying returns at once, and the later fixes are not run.
        auto plan = planRepair(connection, id);
        if (!plan)
            return fail(err, cmd, plan.error());
        // An empty plan is reported and skipped without calling applyRepair.
        if (plan->isEmpty()) {
            out << "fix " << id << ": nothing to repair\n";
            continue;
        }
        if (Status st = applyRepair(connection, *plan, false, log); !st)
            return fail(err, cmd, st.error());
        // After a successful repair, the change count and each change line are printed, the lines
        // indented by two spaces.
        out << "fix " << id << ": " << plan->changes.size() << " change(s), logged in " << log
            << '\n';
        for (const QString &line : std::as_const(plan->changes))
            out << "  " << line << '\n';
    }
    // The checks run after all repairs, so the report shows the state the repairs left behind.
    auto findings = RunDoctor(connection);
    if (!findings)
        return fail(err, cmd, findings.error());
    out << doctorReportText(*findings);
    // Sums the rows of all findings for the summary line. For example, two findings with 3 and 4
    // rows print "2 finding(s), 7 row(s)".
    int rows = 0;
    for (const DoctorFinding &f : std::as_const(*findings))
        rows += int(f.rows.size());
    out << findings->size() << " finding(s), " << rows << " row(s)\n";
    return findings->isEmpty() ? kExitClean : kExitFindings;
}

const CliRegistration doctorCommand(CliCommand {QStringLiteral("doctor"), kDoctorUsage, runDoctor});

// --- rights -----------------------------------------------------------------

const QString kRightsUsage = QStringLiteral(
    "rights --db CONNECTION --user UID|--group G|--all [--path PATH]   the effective rights "
    "(read, write, create, sign) of a user, a group or everybody else in every journal and "
    "field below PATH, with the journal, row and key each comes from (CSV, separator ';'): "
    "exit 0, 1 when the subject may do nothing at all, 2 on error\n"
    "rights ... [--password-file FILE | --password-prompt]");

// Prints the effective rights of one subject as CSV with a header row. Exits 1 when no returned
// row grants read or write.
int runRights(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString cmd = QStringLiteral("rights");
    QCommandLineParser parser;
    DbOptions db;
    db.addTo(parser);
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("UID"));
    const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("G"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption path(QStringLiteral("path"), QString(), QStringLiteral("PATH"));
    parser.addOptions({user, group, all, path});
    if (!parser.parse(QStringList {cmd} + args))
        return usage(err, cmd, parser.errorText(), kRightsUsage);
    if (!parser.positionalArguments().isEmpty())
        return usage(
            err,
            cmd,
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()),
            kRightsUsage);
    if (const QString problem = db.take(parser); !problem.isEmpty())
        return usage(err, cmd, problem, kRightsUsage);
    // Exactly one subject option is required. Giving none, or two of them such as --user with
    // --all, is a usage error.
    if (int(parser.isSet(user)) + int(parser.isSet(group)) + int(parser.isSet(all)) != 1)
        return usage(
            err, cmd, QStringLiteral("one of --user, --group or --all is required"), kRightsUsage);
    // ok stays true for --all, where nothing is parsed and number is 0. For --user or --group, a
    // non-integer value such as "abc" sets ok to false.
    bool ok = true;
    const int number = parser.isSet(user)    ? parser.value(user).toInt(&ok)
                       : parser.isSet(group) ? parser.value(group).toInt(&ok)
                                             : 0;
    if (!ok)
        return usage(err, cmd, QStringLiteral("--user and --group take a number"), kRightsUsage);
    Connection connection;
    if (Status st = db.open(parser, connection, err); !st)
        return fail(err, cmd, st.error());
    // The subject stays default-constructed for --all. A user is read from the database through
    // userSubject, which can fail, while a group is built from the number without any lookup.
    RightsSubject subject;
    if (parser.isSet(user)) {
        auto u = userSubject(connection, number);
        if (!u)
            return fail(err, cmd, u.error());
        subject = *u;
    } else if (parser.isSet(group)) {
        subject.kind = RightsSubject::Kind::Group;
        subject.gid = number;
    }
    // An unset --path passes an empty string to EffectiveRights.
    auto rights = EffectiveRights(connection, subject, parser.value(path));
    if (!rights)
        return fail(err, cmd, rights.error());
    // The header row. The rows from effectiveRightsTable are appended below it, and both are
    // written as one CSV table.
    QList<QStringList> table {{QStringLiteral("path"),
                               QStringLiteral("journal"),
                               QStringLiteral("field"),
                               QStringLiteral("read"),
                               QStringLiteral("write"),
                               QStringLiteral("create"),
                               QStringLiteral("sign"),
                               QStringLiteral("transitions"),
                               QStringLiteral("from journal"),
                               QStringLiteral("from row"),
                               QStringLiteral("key"),
                               QStringLiteral("inherited")}};
    table += effectiveRightsTable(*rights);
    out << insight::csvText(table);
    // Only read and write count here. A subject whose rows grant neither exits 1, and so does an
    // empty result.
    bool any = false;
    for (const EffectiveRight &r : std::as_const(*rights))
        any = any || r.read || r.write;
    return any ? kExitClean : kExitFindings;
}

const CliRegistration rightsCommand(CliCommand {QStringLiteral("rights"), kRightsUsage, runRights});

} // namespace
