/*
 * Tests record signing end to end: building the text that is signed and its SHA-1 digest, packing
 * a record snapshot into a Base64 context and back, and signing, checking, revoking and loading
 * signed records against a seeded journal database. Fixture builds a fresh database per test row,
 * seeds it and opens the data module's connection to it, so every test starts from the same
 * records and keys. Data-driven tests add a "server" column through servers() or
 * testsupport::addServerRows(), and the FIXTURE macro fetches it, so each case runs on SQLite and,
 * when a MariaDB connection string is set, on MariaDB too. The test reaches the database in two
 * ways: c() for seeding and tampering directly, and server() for the code under test.
 */
#include "core/codec/lzhuf.h"
#include "core/dfm/base64stream.h"
#include "core/records/records.h"
#include "core/records/recordsign.h"
#include "core/session/tdm.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetstream.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using testsupport::TestDatabase;
using namespace testschema;

namespace {

// Secret and public key text made from one pass phrase.
struct KeyPair
{
    QString secret;
    QString pub;
};

// The pass phrase is set before MakeKeys, and both keys are read only after MakeKeys has run.
KeyPair keysOf(const QString &passPhrase)
{
    TEllipticCurve ec;
    ec.setPassPhrase(passPhrase);
    ec.MakeKeys();
    return {ec.keySecret(), ec.keyPublic()};
}

/// The keys of the signers 5 ("Иванов") and 6 ("Петров").
const KeyPair &ivanov()
{
    // A function-local static is built once per process on first use, so every Fixture seeds
    // PERSONS with the same public key whose secret sign() later uses, and key generation runs
    // only once.
    static const KeyPair k = keysOf(QStringLiteral(u"ключ Иванова"));
    return k;
}
const KeyPair &petrov()
{
    static const KeyPair k = keysOf(QStringLiteral(u"ключ Петрова"));
    return k;
}

// The CRLF inside the comment passes unchanged into the signed text, as the signedText
// expectations show.
const QString kComment = QStringLiteral(u"Разрешить\r\nбез замечаний");

// SQLite is always listed; MariaDB is added only when its connection string is not empty, which
// doubles the rows of tests built from this list.
QStringList servers()
{
    QStringList s {QStringLiteral("sqlite")};
    if (!testsupport::mariadbConnectionString().isEmpty())
        s << QStringLiteral("mariadb");
    return s;
}

/// A journal database: journal J` with the extension table JX (NUM named
/// "Номер", STATE bound to the reference REF1) and journal K` without one;
/// record 1 in J` with its JX row, record 2 in K`; users 5 "Иванов" and
/// 6 "Петров" with their public keys and 7 "Сидоров" without one. The data
/// module is connected to it.
struct Fixture
{
    // The && chain stops at the first failing step and leaves ok false, which FIXTURE reports with
    // db.error(); a failed OpenConnection instead fails the test with the status text. REF1 is
    // announced to the data module only after seed() has created that table.
    explicit Fixture(const QString &server)
        : db(server)
    {
        ok = db.ok() && createJournalTables(c()) && seed();
        if (!ok)
            return;
        const Status st = dm.OpenConnection(db.settings());
        ok = st.ok();
        if (!ok) {
            QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
            return;
        }
        dm.referenceAdded(QStringLiteral("REF1"));
    }

    // Seeds the rows the tests compare against: record 1 in J` with NUM 10, STATE 1 and JX row
    // DOCNO 77; record 2 in K` with nulls; CONFORMS gives NUM its label and binds STATE to REF1,
    // whose code 1 is the text later read from S_STATE.
    bool seed()
    {
        return run(c(),
                   QStringLiteral(
                       "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) "
                       "VALUES ('J`', ?, ?, 'JX'), ('K`', 'K`', 'K', NULL)"),
                   {QStringLiteral(u"Журнал`"), QStringLiteral(u"Журнал")})
               && run(c(),
                      QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, REFNAME) "
                                     "VALUES ('J`', 'NUM', ?, NULL), ('J`', 'STATE', NULL, ?)"),
                      {QStringLiteral(u"Номер"), QStringLiteral(u"REF1 (Состояния)")})
               && run(c(), QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue CHAR (50))"))
               && run(c(),
                      QStringLiteral("INSERT INTO REF1 VALUES (1, ?)"),
                      {QStringLiteral(u"Открыта")})
               && run(
                   c(),
                   QStringLiteral("CREATE TABLE JX (RecID INTEGER, DOCNO INTEGER, TXT CHAR (20))"))
               && run(
                   c(),
                   QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, DATE1, OBJECT, COMMENT, "
                                  "NUM, STATE) "
                                  "VALUES (1, 'J`', ?, 'TP1`', ?, 10, 1), "
                                  "(2, 'K`', NULL, NULL, NULL, NULL, 0)"),
                   {QDateTime(QDate(2024, 3, 1), QTime(8, 30)), QStringLiteral(u"Смена принята")})
               && run(c(),
                      QStringLiteral("INSERT INTO JX VALUES (1, 77, ?)"),
                      {QStringLiteral(u"поле")})
               && run(c(),
                      QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PUBLICKEY) VALUES "
                                     "(5, 1, ?, ?), (6, 1, ?, ?), (7, 1, ?, NULL)"),
                      {QStringLiteral(u"Иванов"),
                       ivanov().pub,
                       QStringLiteral(u"Петров"),
                       petrov().pub,
                       QStringLiteral(u"Сидоров")});
    }

    // c() is the test's own connection for seeding and tampering; server() is the data module's
    // connection that the code under test uses.
    Connection &c() { return db.connection(); }
    Connection &server() { return dm.connection(); }

    /// Signs record 1 as user 5.
    Result<qint64> sign(const QString &secret = ivanov().secret, int uid = 5)
    {
        // Builds the request for record 1 with the shared comment and extension table JX; the
        // result is the IDX of the new history row.
        return SignRecord(
            server(), SignatureRequest {1, uid, kComment, QStringLiteral("JX")}, secret);
    }

    /// `SignCheck` of the history rows of a record, in IDX order.
    QList<int> historyChecks(qint64 recId)
    {
        // Returns -99 when the history cannot be opened and -98 for a row whose SignCheck is null,
        // so neither sentinel can match the 1, 0 or -1 the tests expect.
        QList<int> out;
        if (!dm.records().openHistory(recId))
            return {-99};
        Dataset &h = *dm.historyQ();
        for (int r = 0; r < h.recordCount(); ++r) {
            h.moveTo(r);
            const QVariant v = h.value(QStringLiteral("SignCheck"));
            out << (v.isNull() ? -98 : v.toInt());
        }
        return out;
    }

    // Members are built in declaration order and destroyed in reverse, so db exists before dm and
    // dm is torn down first.
    TestDatabase db;
    TDM dm;
    bool ok = false;
};

// Needs a "server" column in the matching _data function; QVERIFY2 returns from the test when the
// fixture failed.
#define FIXTURE(f)                                                                                 \
    QFETCH(QString, server);                                                                       \
    Fixture f(server);                                                                             \
    QVERIFY2(f.ok, qPrintable(f.db.error()))

// The snapshot file is read from the source tree, so the tests depend on JADMIN_SOURCE_DIR
// pointing at it.
QByteArray goldenSnapshot()
{
    return testsupport::readFile(QStringLiteral(JADMIN_SOURCE_DIR)
                                 + QStringLiteral("/tests/data/records/record_snapshot_small.jds"));
}

/// A dataset of one signature row with the given DATECREATE and COMMENT.
void fillSignatureRow(Dataset &d, const QVariant &date, const QVariant &comment, bool withFio)
{
    // Builds one row with IDX 7 and UID 5; the optional FIO column sits between UID and COMMENT,
    // so the no-FIO case checks that SignedText copes with that column being absent.
    QList<DatasetField> fields {
        DatasetField::of(QStringLiteral("IDX"), QMetaType::Int),
        DatasetField::of(QStringLiteral("DATECREATE"), QMetaType::QDateTime),
        DatasetField::of(QStringLiteral("UID"), QMetaType::Int)};
    QVariantList row {7, date, 5};
    if (withFio) {
        fields << DatasetField::of(QStringLiteral("FIO"), QMetaType::QString);
        row << QStringLiteral(u"Иванов");
    }
    fields << DatasetField::of(QStringLiteral("COMMENT"), QMetaType::QString)
           << DatasetField::of(QStringLiteral("RECCONTEXT"), QMetaType::QString)
           << DatasetField::of(QStringLiteral("SIGNATURE"), QMetaType::QString);
    // Of this row, the expected text holds DATECREATE, UID, FIO, COMMENT and RECCONTEXT in that
    // order; IDX 7 and the SIGNATURE value do not appear in it.
    row << comment << QStringLiteral("IUhaTA==") << QStringLiteral("r:s");
    d.loadRows(fields, {row});
}

} // namespace

class TestRecordSign : public QObject
{
    Q_OBJECT
private slots:
    // The date is written as day.month.year with an hour without a leading zero but two-digit
    // minutes and seconds: 8:30:15 at 08:30:15, and 23:05:09 at 23:05:09. ISO text and text with a
    // blank give the same result as a QDateTime. A null comment leaves an empty field between two
    // commas, while a null date drops both the date and its comma.
    void signedText_data()
    {
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QVariant>("comment");
        QTest::addColumn<bool>("withFio");
        QTest::addColumn<QString>("expected");
        const QDateTime when(QDate(2024, 3, 1), QTime(8, 30, 15));
        const QString full = QStringLiteral(u"01.03.2024 8:30:15,5,Иванов,Разрешить\r\n"
                                            u"без замечаний,IUhaTA==");
        QTest::addRow("date-time") << QVariant(when) << QVariant(kComment) << true << full;
        QTest::addRow("date-time as ISO text")
            << QVariant(QStringLiteral("2024-03-01T08:30:15.000")) << QVariant(kComment) << true
            << full;
        QTest::addRow("date-time as text with a blank")
            << QVariant(QStringLiteral("2024-03-01 08:30:15")) << QVariant(kComment) << true
            << full;
        QTest::addRow("two-digit hour")
            << QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 5, 9))) << QVariant(kComment)
            << true
            << QStringLiteral(u"31.12.2024 23:05:09,5,Иванов,Разрешить\r\nбез замечаний,IUhaTA==");
        QTest::addRow("null comment")
            << QVariant(when) << QVariant(QMetaType(QMetaType::QString)) << true
            << QStringLiteral(u"01.03.2024 8:30:15,5,Иванов,,IUhaTA==");
        // The "," goes only after a text that is not empty.
        QTest::addRow("null date")
            << QVariant(QMetaType(QMetaType::QDateTime)) << QVariant(kComment) << true
            << QStringLiteral(u"5,Иванов,Разрешить\r\nбез замечаний,IUhaTA==");
        QTest::addRow("no FIO field")
            << QVariant(when) << QVariant(kComment) << false
            << QStringLiteral(u"01.03.2024 8:30:15,5,Разрешить\r\nбез замечаний,IUhaTA==");
    }
    // Each row is one record of a fresh Dataset, read at row 0.
    void signedText()
    {
        QFETCH(QVariant, date);
        QFETCH(QVariant, comment);
        QFETCH(bool, withFio);
        QFETCH(QString, expected);
        Dataset d(QStringLiteral("rows"));
        fillSignatureRow(d, date, comment, withFio);
        QCOMPARE(SignedText(d, 0), expected);
    }

    // The digest is SHA-1 of the Windows-1251 bytes (value from Python's
    // hashlib over the text encoded as cp1251).
    void signedTextDigest()
    {
        // The expected digest is 40 upper-case hex digits, the 20 bytes of SHA-1.
        const QString text = QStringLiteral(u"01.03.2024 8:30:15,5,Иванов,Разрешить\r\n"
                                            u"без замечаний,IUhaTA==");
        QCOMPARE(TSHA::toHex(SignedTextDigest(text)),
                 QStringLiteral("60AE1AF6BCEAC70AD3772777C90320958E4D11F6"));
    }

    // The context of the golden snapshot: "!HZL", its length, the LZHUF
    // stream; as Base64 text, decoded back to the same bytes.
    void goldenSnapshotContext()
    {
        // The expected container is built by hand: the four bytes "!HZL", the snapshot size as
        // four little-endian bytes, then the LZHUF stream. The round trip must give back the exact
        // snapshot bytes.
        const QByteArray snapshot = goldenSnapshot();
        auto context = encodeRecordContext(snapshot);
        QVERIFY2(context, qPrintable(context.error().text()));
        QByteArray header("!HZL", 4);
        char length[4];
        // Writes the size as little-endian bytes whatever the byte order of the host.
        qToLittleEndian(quint32(snapshot.size()), length);
        header.append(length, 4);
        QCOMPARE(decodeBase64(context->toLatin1()), header + lzhuf::encode(snapshot));
        auto back = decodeRecordContext(*context);
        QVERIFY2(back, qPrintable(back.error().text()));
        QCOMPARE(*back, snapshot);
    }

    void damagedContext_data()
    {
        QTest::addColumn<QString>("context");
        // Every damaged case starts from a valid context; "longer" copies its container and
        // overwrites the length at offset 4 with the size plus one, so the declared length exceeds
        // what the stream decodes to.
        const QString good = *encodeRecordContext(goldenSnapshot());
        const QByteArray container = decodeBase64(good.toLatin1());
        QByteArray longer = container;
        qToLittleEndian(quint32(goldenSnapshot().size() + 1), longer.data() + 4);
        QTest::addRow("empty") << QString();
        QTest::addRow("not Base64") << QStringLiteral(u"Подпись***");
        QTest::addRow("a foreign character inside")
            << good.left(20) + QLatin1Char('!') + good.mid(20);
        // Valid Base64, but the bytes do not start with the "!HZL" header.
        QTest::addRow("no container") << QString::fromLatin1(encodeBase64("JDST plain stream"));
        // Dropping the last 12 characters cuts the Base64 text, and with it the stream.
        QTest::addRow("cut short") << good.left(good.size() - 12);
        QTest::addRow("length one more") << QString::fromLatin1(encodeBase64(longer));
        // Declares the largest 32-bit length with no stream after the header.
        QTest::addRow("length of 4 GiB")
            << QString::fromLatin1(encodeBase64(QByteArray("!HZL\xff\xff\xff\xff", 8)));
    }
    // Both the decoder and LoadSignedRecord must give the same damaged-snapshot message, the
    // latter with a TDM that has no open connection.
    void damagedContext()
    {
        QFETCH(QString, context);
        auto snapshot = decodeRecordContext(context);
        QVERIFY(!snapshot);
        QCOMPARE(snapshot.error().message, QStringLiteral(u"Снимок записи повреждён"));
        TDM dm;
        Dataset record(QStringLiteral("record"));
        auto loaded = LoadSignedRecord(dm.records(), context, record);
        QVERIFY(!loaded);
        QCOMPARE(loaded.error().message, QStringLiteral(u"Снимок записи повреждён"));
    }

    void recordContext_data() { testsupport::addServerRows(); }
    // The context of a record is the same on every call and decodes to recordSnapshot's bytes.
    // With JX the snapshot joins core and extension fields, so RECID appears twice; with an empty
    // table name it holds the core fields only and gives another context. Record 99 gives an empty
    // dataset rather than an error, and a table name containing ";" is rejected.
    void recordContext()
    {
        FIXTURE(f);
        auto context = RecordContext(f.server(), QStringLiteral("JX"), 1);
        QVERIFY2(context, qPrintable(context.error().text()));
        // The same record gives the same text every time.
        QCOMPARE(*RecordContext(f.server(), QStringLiteral("JX"), 1), *context);
        auto snapshot = recordSnapshot(f.server(), QStringLiteral("JX"), 1);
        QVERIFY(snapshot);
        QCOMPARE(*decodeRecordContext(*context), *snapshot);

        Dataset d(QStringLiteral("record"));
        QVERIFY(loadDatasetFromStream(*snapshot, d));
        QCOMPARE(d.recordCount(), 1);
        QCOMPARE(d.text(QStringLiteral("FULLPATH")).trimmed(), QStringLiteral("J`"));
        QCOMPARE(d.text(QStringLiteral("COMMENT")), QStringLiteral(u"Смена принята"));
        QCOMPARE(d.value(QStringLiteral("NUM")).toInt(), 10);
        QCOMPARE(d.value(QStringLiteral("DOCNO")).toInt(), 77);
        QCOMPARE(d.text(QStringLiteral("TXT")).trimmed(), QStringLiteral(u"поле"));
        // RecID of both tables.
        int recIds = 0;
        for (const DatasetField &field : d.fields())
            recIds += field.name.compare(QStringLiteral("RECID"), Qt::CaseInsensitive) == 0;
        QCOMPARE(recIds, 2);

        auto coreOnly = recordSnapshot(f.server(), QString(), 1);
        QVERIFY(coreOnly && loadDatasetFromStream(*coreOnly, d));
        QVERIFY(!d.hasField(QStringLiteral("DOCNO")));
        QVERIFY(*RecordContext(f.server(), QString(), 1) != *context);

        auto missing = recordSnapshot(f.server(), QStringLiteral("JX"), 99);
        QVERIFY(missing && loadDatasetFromStream(*missing, d));
        QCOMPARE(d.recordCount(), 0);

        auto badTable = RecordContext(f.server(), QStringLiteral("JX;drop"), 1);
        QVERIFY(!badTable);
    }

    // Each case changes one thing after signing. Changes to record data keep the signature valid
    // but mark the record as changed; changes to signed history fields, keys or the signer's FIO
    // make the check fail. The FIO case fails because the FIO is part of the signed text, as
    // signedText shows.
    void signatureChecks_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("signCheck");
        QTest::addColumn<QString>("recDiffers");
        QTest::addColumn<int>("historyCheck");
        const QString ok = QStringLiteral("OK");
        const QString failed = QStringLiteral(u"Ошибка");
        const QString changed = QStringLiteral(u"Изменена");
        const struct
        {
            const char *change;
            QString sign;
            QString rec;
            int history;
        } rows[] = {
            {"nothing", ok, ok, 1},
            {"core field", ok, changed, 1},
            {"extension field", ok, changed, 1},
            {"COMMENT", failed, ok, 0},
            {"RECCONTEXT", failed, changed, 0},
            {"DATECREATE", failed, ok, 0},
            {"SIGNATURE damaged", failed, ok, 0},
            {"SIGNATURE missing", failed, ok, 0},
            {"another user's key", failed, ok, 0},
            {"public key missing", failed, ok, 0},
            {"another user's public key", failed, ok, 0},
            {"signer renamed", failed, ok, 0},
        };
        for (const QString &server : servers()) {
            for (const auto &r : rows) {
                QTest::addRow("%s: %s", qPrintable(server), r.change)
                    << server << QString::fromLatin1(r.change) << r.sign << r.rec << r.history;
            }
        }
    }
    // The context taken before signing must equal the RECCONTEXT stored with the signature.
    void signatureChecks()
    {
        FIXTURE(f);
        QFETCH(QString, change);
        QFETCH(QString, signCheck);
        QFETCH(QString, recDiffers);
        QFETCH(int, historyCheck);

        const QString before = *RecordContext(f.server(), QStringLiteral("JX"), 1);
        // Only in this case is the secret user 6's while the uid stays 5; signing still succeeds,
        // and only the later check fails.
        auto idx = f.sign(change == QLatin1String("another user's key") ? petrov().secret
                                                                        : ivanov().secret);
        QVERIFY2(idx, qPrintable(idx.error().text()));
        QCOMPARE(*idx, qint64(1));
        auto stored = f.c().select(QStringLiteral("SELECT RECID, KIND, UID, COMMENT, RECCONTEXT, "
                                                  "SIGNATURE, DATECREATE FROM HISTORY"));
        QVERIFY(stored && stored->count() == 1);
        const QVariantList row = stored->rows.first();
        QCOMPARE(row[0].toInt(), 1);
        // The signature row is stored with KIND 100 for record 1 and user 5, and its SIGNATURE
        // text holds exactly one ':'.
        QCOMPARE(row[1].toInt(), 100);
        QCOMPARE(row[2].toInt(), 5);
        QCOMPARE(row[3].toString(), kComment);
        QCOMPARE(row[4].toString(), before);
        QCOMPARE(row[5].toString().count(QLatin1Char(':')), 1);

        const QVariantList one {*idx};
        if (change == QLatin1String("core field"))
            QVERIFY(run(f.c(), QStringLiteral("UPDATE CORETABLE SET NUM=11 WHERE RECID=1")));
        else if (change == QLatin1String("extension field"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE JX SET TXT=? WHERE RECID=1"),
                        {QStringLiteral(u"иное")}));
        else if (change == QLatin1String("COMMENT"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE HISTORY SET COMMENT=? WHERE IDX=?"),
                        {QStringLiteral(u"Отказать"), *idx}));
        else if (change == QLatin1String("RECCONTEXT"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE HISTORY SET RECCONTEXT=? WHERE IDX=?"),
                        {*RecordContext(f.server(), QString(), 2), *idx}));
        else if (change == QLatin1String("DATECREATE"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE HISTORY SET DATECREATE=? WHERE IDX=?"),
                        {QDateTime(QDate(2020, 1, 1), QTime(0, 0)), *idx}));
        else if (change == QLatin1String("SIGNATURE damaged"))
            QVERIFY(run(
                f.c(), QStringLiteral("UPDATE HISTORY SET SIGNATURE='Zz!:@@:' WHERE IDX=?"), one));
        else if (change == QLatin1String("SIGNATURE missing"))
            QVERIFY(
                run(f.c(), QStringLiteral("UPDATE HISTORY SET SIGNATURE=NULL WHERE IDX=?"), one));
        else if (change == QLatin1String("public key missing"))
            QVERIFY(run(f.c(), QStringLiteral("UPDATE PERSONS SET PUBLICKEY=NULL WHERE UID=5")));
        else if (change == QLatin1String("another user's public key"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE PERSONS SET PUBLICKEY=? WHERE UID=5"),
                        {petrov().pub}));
        else if (change == QLatin1String("signer renamed"))
            QVERIFY(run(f.c(),
                        QStringLiteral("UPDATE PERSONS SET FIO=? WHERE UID=5"),
                        {QStringLiteral(u"Иванова")}));

        // The context read after the change is what openSignatureList compares with the stored
        // RECCONTEXT to fill RecDiffers.
        const QString current = *RecordContext(f.server(), QStringLiteral("JX"), 1);
        Dataset list(QStringLiteral("ServerQuery1"));
        const Status st = openSignatureList(list, f.server(), 1, current);
        QVERIFY2(st, qPrintable(st.error().text()));
        QCOMPARE(list.recordCount(), 1);
        QCOMPARE(list.text(QStringLiteral("SignCheck")), signCheck);
        QCOMPARE(list.text(QStringLiteral("RecDiffers")), recDiffers);
        // The history view must give the same verdict as the list: 1 for a valid signature, 0 for
        // a failed one.
        QCOMPARE(f.historyChecks(1), QList<int> {historyCheck});
        // RecSigned stays true in every case, including failed checks, so it does not follow the
        // check result.
        QCOMPARE(*RecSigned(f.server(), 1), true);
    }

    void revokeAndIndexes_data() { testsupport::addServerRows(); }
    void revokeAndIndexes()
    {
        FIXTURE(f);
        // A non-signature history row takes IDX 1 and leaves the record unsigned; in the history
        // view it checks as -1.
        QCOMPARE(*f.dm.records().InsertHistory(1, historykind::kChanged), qint64(1));
        QCOMPARE(*RecSigned(f.server(), 1), false);
        // Two signatures in a row take the next two numbers.
        QCOMPARE(*f.sign(), qint64(2));
        QCOMPARE(*f.sign(), qint64(3));
        QCOMPARE(f.historyChecks(1), (QList<int> {-1, 1, 1}));
        // Record 2 has no signature, whatever record 1 holds.
        QCOMPARE(*RecSigned(f.server(), 2), false);

        const QString current = *RecordContext(f.server(), QStringLiteral("JX"), 1);
        Dataset list(QStringLiteral("ServerQuery1"));
        // Revoking IDX 2 leaves only IDX 3 listed, so the record stays signed until its last
        // signature is revoked.
        QVERIFY(revokeSignature(f.server(), 2));
        QVERIFY(openSignatureList(list, f.server(), 1, current));
        QCOMPARE(list.recordCount(), 1);
        QCOMPARE(list.value(QStringLiteral("IDX")).toInt(), 3);
        QCOMPARE(*RecSigned(f.server(), 1), true);

        QVERIFY(revokeSignature(f.server(), 3));
        QVERIFY(openSignatureList(list, f.server(), 1, current));
        QCOMPARE(list.recordCount(), 0);
        QCOMPARE(*RecSigned(f.server(), 1), false);
        // After both revocations every history row of record 1 checks as -1, the record still
        // lists three history rows, and HISTORY holds two rows of KIND 101.
        QCOMPARE(f.historyChecks(1), (QList<int> {-1, -1, -1}));
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY WHERE KIND=101")), 2);
    }

    void failedSigningWritesNothing_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("extTable");
        for (const QString &server : servers()) {
            QTest::addRow("%s: signer without a PERSONS row", qPrintable(server))
                << server << 8 << ivanov().secret << QStringLiteral("JX");
            QTest::addRow("%s: unreadable private key", qPrintable(server))
                << server << 5 << QStringLiteral("not a key!") << QStringLiteral("JX");
            QTest::addRow("%s: empty private key", qPrintable(server))
                << server << 5 << QString() << QStringLiteral("JX");
            QTest::addRow("%s: missing extension table", qPrintable(server))
                << server << 5 << ivanov().secret << QStringLiteral("NOSUCH");
        }
    }
    // Each failure (no PERSONS row, an unreadable or empty key, a missing extension table) must
    // return a non-empty message and leave HISTORY empty.
    void failedSigningWritesNothing()
    {
        FIXTURE(f);
        QFETCH(int, uid);
        QFETCH(QString, secret);
        QFETCH(QString, extTable);
        auto idx = SignRecord(f.server(), SignatureRequest {1, uid, kComment, extTable}, secret);
        QVERIFY(!idx);
        QVERIFY(!idx.error().message.isEmpty());
        QCOMPARE(count(f.c(), QStringLiteral("HISTORY")), 0);
    }

    void checkSigningKey_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<SigningKeyCheck>("expected");
        QTest::addColumn<QString>("message");
        for (const QString &server : servers()) {
            // Returns a pointer because QTestData cannot be copied and a lambda with a deduced
            // return type would return by value; the callers dereference it to keep chaining <<.
            auto row = [&](const char *name) {
                return &(QTest::addRow("%s: %s", qPrintable(server), name) << server);
            };
            *row("own key") << 5 << ivanov().secret << SigningKeyCheck::Ok << QString();
            *row("another user's key")
                << 5 << petrov().secret << SigningKeyCheck::WrongKey << signtext::kWrongSecretKey;
            *row("unreadable key") << 5 << QStringLiteral("%%%") << SigningKeyCheck::WrongKey
                                   << signtext::kWrongSecretKey;
            *row("key lines of the token") << 6 << petrov().secret + QStringLiteral("\r\n")
                                           << SigningKeyCheck::Ok << QString();
            *row("no public key") << 7 << ivanov().secret << SigningKeyCheck::NoPublicKey
                                  << signtext::kNoPublicKey;
            *row("no such user") << 8 << ivanov().secret << SigningKeyCheck::NoUser
                                 << signtext::kNoPublicKey;
            *row("user listed twice")
                << 9 << QStringLiteral("%%%") << SigningKeyCheck::Skipped << QString();
            *row("public key after line breaks, then more lines")
                << 10 << ivanov().secret << SigningKeyCheck::Ok << QString();
        }
    }
    void checkSigningKey()
    {
        FIXTURE(f);
        QFETCH(int, uid);
        QFETCH(QString, secret);
        QFETCH(SigningKeyCheck, expected);
        QFETCH(QString, message);
        // These rows are added per test row; each row builds a fresh Fixture, so the duplicate UID
        // 9 never meets earlier inserts.
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO PERSONS (UID, FIO, PUBLICKEY) VALUES (9, 'a', "
                                   "NULL), (9, 'b', NULL)")));
        QVERIFY(run(f.c(),
                    QStringLiteral("INSERT INTO PERSONS (UID, FIO, PUBLICKEY) VALUES (10, 'c', ?)"),
                    {QStringLiteral("\r\n\r\n") + ivanov().pub + QStringLiteral("\r\nZZZZ")}));
        auto check = CheckSigningKey(f.server(), uid, secret);
        QVERIFY2(check, qPrintable(check.error().text()));
        QCOMPARE(*check, expected);
        QCOMPARE(signingKeyCheckMessage(*check), message);
    }

    void resolutionComment_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("expected");
        QTest::addRow("dash") << QStringLiteral("-") << QStringLiteral(u"текст");
        QTest::addRow("none") << QString() << QStringLiteral(u"текст");
        QTest::addRow("refuse") << QStringLiteral(u"Отказать")
                                << QStringLiteral(u"Отказать\r\nтекст");
    }
    // "-" and an empty template give the text alone; any other template is put before the text
    // with a CRLF between them, as in "Отказать\r\nтекст".
    void resolutionComment()
    {
        QFETCH(QString, templ);
        QFETCH(QString, expected);
        QCOMPARE(ResolutionComment(templ, QStringLiteral(u"текст")), expected);
    }

    // A fresh ini file in a temporary directory gives the three default templates; once a list is
    // stored, loading returns that list instead.
    void resolutionTemplates()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("jdesk.ini")), QSettings::IniFormat);
        const QStringList defaults {
            QStringLiteral("-"), QStringLiteral(u"Разрешить"), QStringLiteral(u"Отказать")};
        QCOMPARE(loadResolutionTemplates(settings), defaults);
        const QStringList own {QStringLiteral("-"), QStringLiteral(u"Согласовано")};
        storeResolutionTemplates(settings, own);
        QCOMPARE(loadResolutionTemplates(settings), own);
    }

    // What was signed: the snapshot with the family's names and looked-up fields.
    void loadSignedRecord()
    {
        // Runs on SQLite only and reads the signed context straight from HISTORY.
        Fixture f(QStringLiteral("sqlite"));
        QVERIFY(f.ok);
        QVERIFY(f.sign());
        const QString context = f.c()
                                    .select(QStringLiteral("SELECT RECCONTEXT FROM HISTORY"))
                                    ->rows.first()
                                    .first()
                                    .toString();
        // NUM is changed after signing, yet the loaded record shows 10, so LoadSignedRecord reads
        // the snapshot and not the live row.
        QVERIFY(run(f.c(), QStringLiteral("UPDATE CORETABLE SET NUM=11 WHERE RECID=1")));
        Dataset record(QStringLiteral("record"));
        auto path = LoadSignedRecord(f.dm.records(), context, record);
        QVERIFY2(path, qPrintable(path.error().text()));
        // The returned path is the record's FULLPATH; the label comes from CONFORMS, S_STATE from
        // REF1 and DESCRIPTION from MAGS.
        QCOMPARE(*path, QStringLiteral("J`"));
        QCOMPARE(record.recordCount(), 1);
        QCOMPARE(record.value(QStringLiteral("NUM")).toInt(), 10);
        QCOMPARE(record.field(QStringLiteral("NUM"))->label(), QStringLiteral(u"Номер"));
        QCOMPARE(record.text(QStringLiteral("S_STATE")), QStringLiteral(u"Открыта"));
        QCOMPARE(record.text(QStringLiteral("DESCRIPTION")), QStringLiteral(u"Журнал"));
        for (const DatasetField &field : record.fields())
            QVERIFY2(field.readOnly, qPrintable(field.name));
        // edit() succeeds, but every field is read-only, so setting a value fails.
        QVERIFY(record.edit());
        QVERIFY(!record.setValue(QStringLiteral("NUM"), 12));
    }
};

// Runs the tests under a QCoreApplication; the moc include is needed because the QObject class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestRecordSign)
#include "tst_recordsign.moc"
