/*
 * Builds a database with six signed records, each put into a different signature state, and checks
 * the audit against it. The checks cover a full audit, audits limited by journal path, cancelling
 * through the progress callback, the field-by-field explanation of a changed record, CSV quoting
 * and the command-line "sign audit" command. Signed seeds the journals, adds the records, signs
 * all six and only then alters the data, so every signature covers the data as first written.
 * SIGNED reads the "server" column of the current data row, builds a Signed on that server and
 * stops the test when seeding failed. Each test builds its own database.
 */
#include "core/insight/signaudit.h"
#include "core/records/records.h"
#include "core/records/recordsign.h"
#include "insightfixture.h"

#include <QMap>
#include <QTest>

using namespace insightfixture;
using testschema::run;
using testsupport::TestDatabase;

namespace {

/// Six signed records, one per state:
/// 1 in A`B`C` valid; 2 in A`B` changed afterwards (AX.TXT and COMMENT, with
/// a history row of kind 1); 3 in K` by Петров whose key was replaced since;
/// 4 in K` by Сидоров who has no key; 5 in A` with its SIGNATURE damaged;
/// 6 in A` revoked.
struct Signed
{
    // ok is true only when the database opened, the journals were seeded and build() succeeded;
    // the short-circuit skips build() when seeding already failed.
    explicit Signed(const QString &server)
        : db(server)
    {
        ok = db.ok() && seedJournals(c()) && build();
    }

    Connection &c() { return db.connection(); }

    // Returns the history index of the new signature row. On failure it records a test failure at
    // this point and returns -1, so build() can stop without going on.
    qint64 sign(qint64 recId, int uid, const QString &secret, const QString &ext)
    {
        // The signer is taken from uid, but the secret is passed separately. That lets record 4 be
        // signed under uid 7 with uid 5's secret, which makes the key-missing case. The last field
        // is "AX" only for records in A` journals.
        auto idx = SignRecord(
            c(), SignatureRequest {recId, uid, QStringLiteral(u"Разрешить"), ext}, secret);
        if (!idx) {
            QTest::qFail(qPrintable(idx.error().text()), __FILE__, __LINE__);
            return -1;
        }
        return *idx;
    }

    // Order matters: all six records are signed before any table is touched, so the later edits
    // make signatures that are already stored differ from the current data.
    bool build()
    {
        const QString ax = QStringLiteral("AX");
        if (!addRecord(c(), 1, QStringLiteral("A`B`C`"), QStringLiteral(u"первая"))
            || !addRecord(c(), 2, QStringLiteral("A`B`"), QStringLiteral(u"вторая"))
            || !addRecord(c(), 3, QStringLiteral("K`"), QStringLiteral(u"третья"))
            || !addRecord(c(), 4, QStringLiteral("K`"), QStringLiteral(u"четвёртая"))
            || !addRecord(c(), 5, QStringLiteral("A`"), QStringLiteral(u"пятая"))
            || !addRecord(c(), 6, QStringLiteral("A`"), QStringLiteral(u"шестая")))
            return false;
        // idx1 and idx2 are kept because the explanation test later compares an unchanged record
        // with a changed one.
        idx1 = sign(1, 5, ivanov().secret, ax);
        idx2 = sign(2, 5, ivanov().secret, ax);
        const qint64 idx3 = sign(3, 6, petrov().secret, QString());
        const qint64 idx4 = sign(4, 7, ivanov().secret, QString());
        const qint64 idx5 = sign(5, 5, ivanov().secret, ax);
        const qint64 idx6 = sign(6, 5, ivanov().secret, ax);
        // If any signature failed, build() returns false and ok stays false.
        if (idx1 < 0 || idx2 < 0 || idx3 < 0 || idx4 < 0 || idx5 < 0 || idx6 < 0)
            return false;
        // The edits, in order: record 2's AX.TXT and COMMENT are changed (Changed); a kind-1
        // history row by uid 6 is added with IDX idx6 + 1, one past the last signature's index;
        // uid 6's public key is replaced (KeyChanged for record 3); record 5's SIGNATURE is
        // overwritten (Unreadable); record 6 is revoked (Revoked).
        return run(c(),
                   QStringLiteral("UPDATE AX SET TXT=? WHERE RecID=2"),
                   {QStringLiteral(u"подделка")})
               && run(c(),
                      QStringLiteral("UPDATE CORETABLE SET COMMENT=? WHERE RecID=2"),
                      {QStringLiteral(u"исправлено")})
               && run(c(),
                      QStringLiteral("INSERT INTO HISTORY (IDX, RECID, DATECREATE, UID, KIND, "
                                     "COMMENT) VALUES (?, 2, ?, 6, 1, NULL)"),
                      {idx6 + 1, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))})
               && run(c(),
                      QStringLiteral("UPDATE PERSONS SET PUBLICKEY=? WHERE UID=6"),
                      {stranger().pub})
               && run(c(), QStringLiteral("UPDATE HISTORY SET SIGNATURE='@@@' WHERE IDX=?"), {idx5})
               && revokeSignature(c(), idx6).ok();
    }

    TestDatabase db;
    qint64 idx1 = 0;
    qint64 idx2 = 0;
    bool ok = false;
};

// Needs a "server" column in the test's data; on failure it reports the database's own error text.
#define SIGNED(f)                                                                                  \
    QFETCH(QString, server);                                                                       \
    Signed f(server);                                                                              \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// Keyed by record id, so the comparison does not depend on row order. If two rows had the same
// record id, the later row would overwrite the earlier one.
QMap<qint64, SignatureState> statesByRecord(const SignatureAudit &audit)
{
    QMap<qint64, SignatureState> out;
    for (const SignatureAuditRow &r : audit.rows)
        out.insert(r.recId, r.state);
    return out;
}

} // namespace

class TestSignAudit : public QObject
{
    Q_OBJECT
private slots:
    void everyState_data() { testsupport::addServerRows(); }
    // Empty options audit every signed record on the server.
    void everyState()
    {
        SIGNED(f);
        auto audit = auditSignatures(f.c(), {});
        QVERIFY2(audit, qPrintable(audit ? QString() : audit.error().text()));
        const QMap<qint64, SignatureState> expected {{1, SignatureState::Valid},
                                                     {2, SignatureState::Changed},
                                                     {3, SignatureState::KeyChanged},
                                                     {4, SignatureState::KeyMissing},
                                                     {5, SignatureState::Unreadable},
                                                     {6, SignatureState::Revoked}};
        QCOMPARE(statesByRecord(*audit), expected);
        // Five of the six rows are not Valid, so allValid() has to be false.
        QVERIFY(!audit->allValid());
        QVERIFY(!audit->cancelled);
        // Only the changed record is read on its own: the bulk read agrees.
        QCOMPARE(audit->reread, 1);
        // The first row is record 1, signed by uid 5. The journal is reported by its full
        // description, not by its A`B`C` path.
        const SignatureAuditRow &first = audit->rows.first();
        QCOMPARE(first.signer, QStringLiteral(u"Иванов"));
        QCOMPARE(first.journal, QStringLiteral(u"Журнал`Смена`Участок`"));
        QVERIFY(first.signedAt.isValid());
    }

    // The rows are built here rather than by addServerRows because the table needs path, subtree
    // and expected-record columns. MariaDB rows are added only when a connection string is
    // configured. Records 3 and 4 sit in K`, so they never appear under an A` path.
    void pathLimitsTheAudit_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("subtree");
        QTest::addColumn<QList<qint64>>("records");
        for (const QString &s : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
            if (s == QLatin1String("mariadb") && testsupport::mariadbConnectionString().isEmpty())
                continue;
            QTest::addRow("%s A`", qPrintable(s))
                << s << QStringLiteral("A`") << true << QList<qint64> {1, 2, 5, 6};
            QTest::addRow("%s A`B`", qPrintable(s))
                << s << QStringLiteral("A`B`") << true << QList<qint64> {1, 2};
            QTest::addRow("%s A`B`C`", qPrintable(s))
                << s << QStringLiteral("A`B`C`") << true << QList<qint64> {1};
            // With subtree off, only records filed directly in A` count: 5 and 6, not records 1
            // and 2 in its descendants.
            QTest::addRow("%s A` alone", qPrintable(s))
                << s << QStringLiteral("A`") << false << QList<qint64> {5, 6};
            // A path with no journal gives an empty result, not an error.
            QTest::addRow("%s A`X`", qPrintable(s))
                << s << QStringLiteral("A`X`") << true << QList<qint64> {};
        }
    }
    void pathLimitsTheAudit()
    {
        SIGNED(f);
        QFETCH(QString, path);
        QFETCH(bool, subtree);
        QFETCH(QList<qint64>, records);
        SignatureAuditOptions options;
        options.path = path;
        options.withSubtree = subtree;
        auto audit = auditSignatures(f.c(), options);
        QVERIFY(audit);
        QList<qint64> got;
        for (const SignatureAuditRow &r : audit->rows)
            got << r.recId;
        // The list is compared in order, so the audit must return rows sorted by record id.
        QCOMPARE(got, records);
    }

    void cancelKeepsTheRowsChecked_data() { testsupport::addServerRows(); }
    // With a batch size of 2, the first progress call comes after two rows. Returning false there
    // cancels the audit, and the two rows already checked are kept. seen being {2, 6} shows that
    // the callback ran once and that the total of six was known before checking began.
    void cancelKeepsTheRowsChecked()
    {
        SIGNED(f);
        SignatureAuditOptions options;
        options.batchSize = 2;
        QList<qint64> seen;
        options.progress = [&](qint64 done, qint64 total) {
            seen << done << total;
            return false;
        };
        auto audit = auditSignatures(f.c(), options);
        QVERIFY(audit);
        QVERIFY(audit->cancelled);
        QCOMPARE(audit->rows.size(), 2);
        QCOMPARE(seen, (QList<qint64> {2, 6}));
    }

    void changedRecordIsExplained_data() { testsupport::addServerRows(); }
    // ExplainSignatureChange compares the signed values of signature idx2 with the current row.
    // Field names are upper-cased before comparing, and the list is expected as COMMENT first,
    // then TXT. "текст 2" is the AX.TXT value that the seeding gave record 2.
    void changedRecordIsExplained()
    {
        SIGNED(f);
        auto changes = ExplainSignatureChange(f.c(), f.idx2);
        QVERIFY2(changes, qPrintable(changes ? QString() : changes.error().text()));
        QStringList fields;
        for (const FieldChange &ch : changes->fields)
            fields << ch.field.toUpper() + QLatin1Char('=') + ch.signedValue + QLatin1Char('>')
                          + ch.currentValue;
        QCOMPARE(fields,
                 (QStringList {QStringLiteral(u"COMMENT=вторая>исправлено"),
                               QStringLiteral(u"TXT=текст 2>подделка")}));
        // The one history entry is the kind-1 row inserted in build(). It is reported as kChanged,
        // with uid 6's name as who and its display text as kindText.
        QCOMPARE(changes->history.size(), 1);
        QCOMPARE(changes->history.first().kind, historykind::kChanged);
        QCOMPARE(changes->history.first().who, QStringLiteral(u"Петров"));
        QCOMPARE(changes->history.first().kindText, QStringLiteral(u"Изменена"));

        // An unchanged record has nothing to show.
        auto none = ExplainSignatureChange(f.c(), f.idx1);
        QVERIFY(none);
        QVERIFY(none->fields.isEmpty());
        QVERIFY(none->history.isEmpty());
    }

    // Needs no database. The row has a journal name containing both ';' and '"', and no signing
    // time.
    void csvQuotesWhatNeedsIt()
    {
        SignatureAuditRow r;
        r.journalPath = QStringLiteral("A`");
        r.journal = QStringLiteral(u"Журнал; \"главный\"");
        r.recId = 7;
        r.idx = 9;
        r.uid = 5;
        r.signer = QStringLiteral(u"Иванов");
        r.state = SignatureState::Changed;
        // The export ends every line with CRLF, so a header plus one row splits into three pieces,
        // the last one empty.
        const QStringList lines = signatureAuditCsv({r}).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        // Only the journal field is quoted, with its inner quotes doubled. The empty signing time
        // leaves an empty field between signer and state. The state appears as its keyword
        // "changed" followed by its text.
        QCOMPARE(lines[1],
                 QStringLiteral(u"A`;\"Журнал; \"\"главный\"\"\";7;9;5;Иванов;;changed;Запись "
                                u"изменена после подписи;"));
    }

    // Exit code 0 means every audited signature is valid, 1 means findings, 2 means a usage error.
    // An empty "contains" matches any output, so the bad-format row checks only the code.
    void commandLine_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("contains");
        for (const QString &s : {QStringLiteral("sqlite"), QStringLiteral("mariadb")}) {
            if (s == QLatin1String("mariadb") && testsupport::mariadbConnectionString().isEmpty())
                continue;
            QTest::addRow("%s all valid", qPrintable(s))
                << s << QStringList {QStringLiteral("--path"), QStringLiteral("A`B`C`")} << 0
                << QStringLiteral("1 valid");
            // A finding line is tab-separated and starts with state, journal path and record id.
            QTest::addRow("%s findings", qPrintable(s))
                << s << QStringList {QStringLiteral("--path"), QStringLiteral("A`B`")} << 1
                << QStringLiteral("changed\tA`B`\t2\t");
            QTest::addRow("%s csv", qPrintable(s))
                << s << QStringList {QStringLiteral("--format"), QStringLiteral("csv")} << 1
                << QStringLiteral(";key-missing;");
            QTest::addRow("%s bad format", qPrintable(s))
                << s << QStringList {QStringLiteral("--format"), QStringLiteral("xml")} << 2
                << QString();
        }
    }
    void commandLine()
    {
        SIGNED(f);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, contains);
        // f.db.connectionText() points the command at the same database the fixture built.
        const auto run = testsupport::runCli(QStringList {QStringLiteral("sign"),
                                                          QStringLiteral("audit"),
                                                          QStringLiteral("--db"),
                                                          f.db.connectionText()}
                                             + extra);
        // On failure, stderr and stdout are both printed to help find the cause.
        QVERIFY2(run.code == code, qPrintable(run.errText() + run.outText()));
        QVERIFY2(run.outText().contains(contains), qPrintable(run.outText()));
    }

    // Needs no fixture: a path that cannot be opened has to end with code 2 and an error that
    // names the file.
    void commandLineMissingDatabase()
    {
        const auto run = testsupport::runCli({QStringLiteral("sign"),
                                              QStringLiteral("audit"),
                                              QStringLiteral("--db"),
                                              QStringLiteral("/nonexistent/none.db")});
        QCOMPARE(run.code, 2);
        QVERIFY(run.errText().contains(QStringLiteral("none.db")));
    }
};

QTEST_GUILESS_MAIN(TestSignAudit)
#include "tst_signaudit.moc"
