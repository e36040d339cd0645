// The signature audit (auditSignatures over the whole database) of N signed
// records (100000 by default) against the signature engine's bare
// verification rate: the same N signatures checked with VerifyDigest from
// memory (keys, signatures and digests ready), in the same run. The audit
// also reads the rows, hashes the signed texts and compares every record
// with its signed snapshot; the goal is at least 0.8 of the bare rate.
// SQLite always; MariaDB as well when JADMIN_TEST_MARIADB holds a
// connection string.
//
//     build/bench/bench_signaudit [N]

#include "benchdb.h"
#include "core/insight/signaudit.h"
#include "core/journal/schema.h"
#include "core/records/recordsign.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Records are signed round robin by index i % kSigners, so the PERSONS UIDs run from 1 to 10.
constexpr int kSigners = 10;

// Elapsed seconds on the steady clock, which later changes of the wall clock cannot affect.
double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Three parallel lists, one entry per record: index 0 belongs to record 1; bareRun reads all three
// by the same index.
struct Prepared
{
    QStringList keys; ///< public key per signature
    QStringList signatures;
    QList<TSHA::Digest> digests;
};

/// N records in journal A` (extension table AX), each signed once by one of
/// ten users; the signatures kept for the bare check.
bool populate(Connection &c, int n, Prepared &out)
{
    // Short-circuit order: the first failing step ends populate with false before any record is
    // written.
    if (!check(CreateJournalTables(0, c), "tables")
        || !check(c.exec(QStringLiteral("INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, "
                                        "DESCRIPTION, EXTTABLE) VALUES ('A`', 'A`', 'A', 'AX')")),
                  "mags")
        || !check(c.exec(QStringLiteral("CREATE TABLE AX (RecID INTEGER, DOCNO INTEGER, TXT CHAR "
                                        "(40))")),
                  "ax"))
        return false;
    QStringList secrets;
    QStringList publics;
    // Each signer's key pair is made from its own pass phrase; the secret stays in memory for
    // signing and the public key goes into PERSONS under UID u + 1.
    for (int u = 0; u < kSigners; ++u) {
        TEllipticCurve ec;
        ec.setPassPhrase(QStringLiteral("signer %1").arg(u));
        ec.MakeKeys();
        secrets << ec.keySecret();
        publics << ec.keyPublic();
        if (!check(c.exec(QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PUBLICKEY) VALUES "
                                         "(?, 1, ?, ?)"),
                          {u + 1, QStringLiteral(u"Пользователь %1").arg(u + 1), ec.keyPublic()}),
                   "persons"))
            return false;
    }
    // One timestamp serves every record and every signature, so all signed texts differ only by
    // user and record.
    const QDateTime when(QDate(2025, 6, 1), QTime(9, 15, 30));
    // Everything below runs in one transaction; the first failing Status returned from the lambda
    // is what check reports.
    return check(c.transaction([&]() -> Status {
        // All CORETABLE and AX rows are written before the signing loop, because RecordContext is
        // handed the connection and a record id and builds each record's context from there.
        for (int i = 1; i <= n; ++i) {
            if (Status st = c.exec(QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, DATE1, "
                                                  "OBJECT, COMMENT, NUM, STATE) VALUES (?, 'A`', "
                                                  "?, NULL, ?, ?, 0)"),
                                   {i, when, QStringLiteral(u"Запись смены %1").arg(i), i});
                !st)
                return st;
            if (Status st
                = c.exec(QStringLiteral("INSERT INTO AX (RecID, DOCNO, TXT) VALUES (?, ?, ?)"),
                         {i, i * 7, QStringLiteral(u"поле %1").arg(i)});
                !st)
                return st;
        }
        // One engine is reused for all signatures; Base64 mode makes signature() text that goes
        // straight into HISTORY and into the bare check, which sets the same mode.
        TEllipticCurve ec;
        ec.setIOMode(TEllipticCurve::TMode::Base64);
        for (int i = 1; i <= n; ++i) {
            // Record 1 goes to signer index 1 (UID 2) and record 10 to index 0 (UID 1).
            const int u = i % kSigners;
            auto context = RecordContext(c, QStringLiteral("AX"), i);
            if (!context)
                return context.error();
            const QString comment = QStringLiteral(u"Разрешить");
            const QString fio = QStringLiteral(u"Пользователь %1").arg(u + 1);
            // The digest is built from the same time, UID, name, comment and context that are
            // stored in HISTORY.
            const TSHA::Digest digest
                = SignedTextDigest(signedTextOfValues(when, u + 1, fio, comment, *context));
            // Switching the secret per record makes SignDigest sign with that record's signer.
            ec.setKeySecret(secrets[u]);
            ec.SignDigest(digest);
            out.keys << publics[u];
            out.signatures << ec.signature();
            out.digests << digest;
            if (Status st = c.exec(QStringLiteral("INSERT INTO HISTORY (IDX, RECID, DATECREATE, "
                                                  "KIND, UID, COMMENT, RECCONTEXT, SIGNATURE) "
                                                  "VALUES (?, ?, ?, 100, ?, ?, ?, ?)"),
                                   {i, i, when, u + 1, comment, *context, ec.signature()});
                !st)
                return st;
        }
        // An empty Status is success, which lets the transaction complete.
        return {};
    }),
                 "records");
}

// Populates, then times the bare check, the audit and the bare check again; any failure prints
// nothing more for this server.
void run(const char *server, Connection &c, int n)
{
    Prepared p;
    auto t0 = std::chrono::steady_clock::now();
    if (!populate(c, n, p))
        return;
    std::printf("%s: %d signed records prepared in %.1f s\n", server, n, seconds(t0));

    // The bare rate is measured before and after the audit and averaged, so
    // that a change of the machine's load during the run weighs on both.
    int valid = 0;
    // Each of the two bare runs adds half its time, so after both the totals hold their mean.
    double bareWall = 0;
    double bareCpu = 0;
    const auto bareRun = [&] {
        TEllipticCurve ec;
        ec.setIOMode(TEllipticCurve::TMode::Base64);
        // The count is reset per run, so the printed count is that of the second run.
        valid = 0;
        const auto w0 = std::chrono::steady_clock::now();
        // std::clock gives the process's CPU time, the second figure next to the wall clock.
        const std::clock_t c0 = std::clock();
        for (int i = 0; i < n; ++i) {
            ec.setKeyPublic(p.keys[i]);
            ec.setSignature(p.signatures[i]);
            ec.VerifyDigest(p.digests[i]);
            valid += ec.valid() ? 1 : 0;
        }
        bareCpu += double(std::clock() - c0) / CLOCKS_PER_SEC / 2;
        bareWall += seconds(w0) / 2;
    };
    bareRun();
    const auto w0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    auto audit = auditSignatures(c, {});
    // The audit's CPU and wall times are taken once, between the two bare runs.
    const double auditCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const double auditWall = seconds(w0);
    // The second bare run happens even when the audit failed; the failure is reported only after
    // it.
    bareRun();
    if (!audit) {
        std::fprintf(stderr, "audit: %s\n", qPrintable(audit.error().text()));
        return;
    }
    // The audit rate is taken over the rows it returned, not over n: e.g. 100,000 signatures in 2
    // s bare and 100,000 rows in 2.5 s audit give 50,000/s against 40,000/s, a ratio of 0.80.
    const double rows = double(audit->rows.size());
    std::printf("%s: bare verification  %8.0f signatures/s wall, %8.0f/s process CPU (%d valid)\n",
                server,
                n / bareWall,
                n / bareCpu,
                valid);
    std::printf("%s: signature audit    %8.0f signatures/s wall, %8.0f/s process CPU (%d valid, %d "
                "re-read)\n",
                server,
                rows / auditWall,
                rows / auditCpu,
                audit->count(SignatureState::Valid),
                audit->reread);
    std::printf("%s: ratio audit/bare   %8.2f wall, %8.2f process CPU (goal >= 0.80)\n",
                server,
                (rows / auditWall) / (n / bareWall),
                (rows / auditCpu) / (n / bareCpu));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A missing argument means 100,000; a non-numeric or non-positive one ends with the usage text
    // and exit code 2.
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_signaudit [N]\n");
        return 2;
    }
    {
        // The connection is declared after the directory, so it is destroyed first, before the
        // database file is removed.
        QTemporaryDir dir;
        Connection c;
        ConnectionSettings s;
        s.kind = ServerKind::SQLite;
        s.database = dir.filePath(QStringLiteral("audit.db"));
        // If SQLite cannot be opened its run is skipped and the MariaDB run still follows.
        if (check(c.open(s), "sqlite"))
            run("SQLite", c, n);
    }
    const QString maria = qEnvironmentVariable("JADMIN_TEST_MARIADB");
    if (!maria.isEmpty()) {
        auto s = ConnectionSettings::fromText(maria);
        Connection admin;
        if (!s || !check(admin.open(*s), "mariadb"))
            return 1;
        // The process id in the name keeps two concurrent runs on one server from sharing a
        // database.
        const QString name
            = QStringLiteral("bench_signaudit_%1").arg(QCoreApplication::applicationPid());
        if (!check(admin.exec(QStringLiteral("CREATE DATABASE ") + name), "create database"))
            return 1;
        ConnectionSettings own = *s;
        own.database = name;
        {
            Connection c;
            if (check(c.open(own), "mariadb database"))
                run("MariaDB", c, n);
        }
        ignoreResult(admin.exec(QStringLiteral("DROP DATABASE ") + name), "benchmark clean-up");
    } else {
        std::printf("MariaDB: skipped (JADMIN_TEST_MARIADB is not set)\n");
    }
    return 0;
}
