// jadmin-cli invisible-keys: the invisible primary keys a MariaDB cluster
// needs, added to the keyless tables of an existing journal database.
#include "cli/cli.h"
#include "cli/clipassword.h"
#include "core/journal/invisiblekeys.h"
#include "core/sql/connection.h"

#include <QCommandLineParser>

namespace {

// In this command, a runtime failure exits 1, a usage error exits 2, and success exits 0.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Prints the message, then the detail with its embedded newlines re-indented by two spaces.
// Returns kExitFailed.
int fail(QTextStream &err, const Error &e)
{
    err << "jadmin-cli: invisible-keys: " << e.message << '\n';
    if (!e.detail.isEmpty())
        err << "  " << QString(e.detail).replace(QLatin1Char('\n'), QStringLiteral("\n  ")) << '\n';
    return kExitFailed;
}

// Adds invisible keys to the keyless journal tables, or with --check only lists those tables. Both
// paths print one table name per line and return 0 on success.
int runKeys(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    // Lets a single dash take a whole word, so "-db" is read as "--db" rather than as the letters
    // d and b.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("CONNECTION"));
    const QCommandLineOption check(QStringLiteral("check"));
    parser.addOptions({db, check});
    PasswordSource password(QString(), QStringLiteral("JADMIN_PASSWORD"), QStringLiteral("--db"));
    password.addOptions(parser);
    // A usage error prints one line pointing at the help command instead of the usage text, and
    // returns kExitUsage.
    const auto usage = [&err](const QString &problem) {
        err << "jadmin-cli: " << problem << " (see 'jadmin-cli help')\n";
        return kExitUsage;
    };
    // The command name is prepended because the parser skips the first element as the program
    // name.
    if (!parser.parse(QStringList {QStringLiteral("invisible-keys")} + args))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // The password options are checked before --db, so their problem is reported first. A --db of
    // only spaces counts as missing.
    if (const QString problem = password.take(parser); !problem.isEmpty())
        return usage(problem);
    if (!parser.isSet(db) || parser.value(db).trimmed().isEmpty())
        return usage(QStringLiteral("--db CONNECTION is required"));
    auto settings = ConnectionSettings::fromText(parser.value(db));
    if (!settings)
        return fail(err, settings.error());
    if (Status st = password.apply(*settings, err); !st)
        return fail(err, st.error());
    Connection connection;
    if (Status st = connection.open(*settings); !st)
        return fail(err,
                    makeError(QStringLiteral(u"Невозможно установить соединение с сервером ")
                                  + st.error().text(),
                              settings->describe()));
    // --check changes nothing and exits 0 even when keyless tables are listed.
    if (parser.isSet(check)) {
        auto keyless = keylessJournalTables(connection);
        if (!keyless)
            return fail(err, keyless.error());
        for (const QString &t : std::as_const(*keyless))
            out << t << '\n';
        return 0;
    }
    // The returned list names the changed tables, printed one per line. An empty list prints
    // nothing and still exits 0.
    auto changed = addInvisibleKeys(connection);
    if (!changed)
        return fail(err, changed.error());
    for (const QString &t : std::as_const(*changed))
        out << t << '\n';
    return 0;
}

const CliRegistration keysCommand(CliCommand {
    QStringLiteral("invisible-keys"),
    QStringLiteral("invisible-keys --db CONNECTION [--check]   give every keyless journal table "
                   "an invisible primary key column JADMIN_ROWID (MariaDB; for a Galera "
                   "cluster) and list the tables changed; --check only lists the keyless "
                   "tables\n"
                   "invisible-keys ... [--password-file FILE | --password-prompt]"),
    runKeys});

} // namespace
