/*
 * Builds a record's context (its current row as a dataset stream, LZHUF-packed and
 * Base64-encoded), signs HISTORY rows with an elliptic-curve key, and verifies them again.
 * SignRecord claims an IDX under the number lock, inserts the row with the context, reads the row
 * back through the PERSONS join, signs the digest of its SignedText and stores SIGNATURE.
 * Verification and the signature list rebuild the same text from the row's fields, so SignedText,
 * signedValueText and signedDateTimeText must stay stable for stored signatures to keep checking.
 * Resolution templates are kept in QSettings.
 */
#include "core/records/recordsign.h"

#include "core/codec/cp1251.h"
#include "core/codec/lzhuf.h"
#include "core/common/log.h"
#include "core/dfm/base64stream.h"
#include "core/journal/journalpath.h"
#include "core/records/records.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetstream.h"
#include "core/sql/numberlock.h"
#include "core/sql/sqldialect.h"

#include <QSettings>

#include <array>

namespace {

// Column names shared by the signed text, the date-time reread and the list hook; they must match
// the column names the HISTORY and PERSONS queries below return.
const QString kDateCreate = QStringLiteral("DATECREATE");
const QString kSignature = QStringLiteral("SIGNATURE");
const QString kPublicKey = QStringLiteral("PUBLICKEY");
const QString kRecContext = QStringLiteral("RECCONTEXT");

/// A context's decoded container is never near this size; a larger length in
/// a damaged header is refused before anything is allocated for it.
constexpr qint64 kMaxSnapshotLength = qint64 {64} * 1024 * 1024;

/// The constant digest that a private key signs, and its public key verifies,
/// before a record is signed.
constexpr std::array<std::uint8_t, 20> kTestDigest
    = {0x4A, 0x44, 0x45, 0x53, 0x4B, 0x2D, 0x4B, 0x45, 0x59, 0x2D,
       0x54, 0x45, 0x53, 0x54, 0x2D, 0x30, 0x31, 0x32, 0x33, 0x34};

QVariant nullIfEmpty(const QString &text)
{
    // A typed null makes an empty resolution go into COMMENT as NULL; textOf reads NULL back as
    // empty text, so the signed text is the same either way.
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

QDateTime dateTimeOfValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    if (value.typeId() != QMetaType::QString)
        return {};
    QString text = value.toString().trimmed();
    // Text in the form "yyyy-MM-dd hh:mm:ss" has its separator at index 10, and the ISO parse
    // needs a 'T' there.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // The form with milliseconds is tried first; plain ISO is the fallback, and invalid is
    // returned when both fail.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    return dt;
}

namespace {

/// Opens a query dataset whose DATECREATE the server may hand over as text:
/// such a field becomes a date-time field and the dataset is read once more.
Status openWithDateCreate(Dataset &dataset)
{
    if (Status st = dataset.open(); !st)
        return st;
    // Only a DATECREATE typed as text is retyped; the second open reads the rows with the changed
    // field type.
    if (DatasetField *f = dataset.field(kDateCreate); f && f->type.id() == QMetaType::QString) {
        f->type = QMetaType(QMetaType::QDateTime);
        return dataset.open();
    }
    return {};
}

QString textOf(const QVariant &value)
{
    // NULL and empty text give the same signed text.
    return value.isNull() ? QString() : value.toString();
}

Error contextDamaged(const QString &detail)
{
    return makeError(QStringLiteral(u"Снимок записи повреждён"), detail);
}

} // namespace

// --- Record context -------------------------------------------------------

Result<QByteArray> recordSnapshot(Connection &connection, const QString &extTable, qint64 recId)
{
    const QString ext = extTable.trimmed();
    QString sql = QStringLiteral("select * from CoreTable");
    if (!ext.isEmpty()) {
        // The table name is pasted into the SQL, so it is checked as an identifier and then
        // quoted; the record id is always bound.
        if (!IsValidIdentifier(ext))
            return makeError(QStringLiteral(u"Недопустимое имя таблицы: \"%1\"").arg(ext));
        const QString t = connection.quoteIdentifier(ext);
        // The left join keeps the core row even when the extension table has no row for the
        // record; its columns then come back NULL.
        sql += QStringLiteral("\r\nleft join ") + t + QStringLiteral("\r\non CoreTable.RecID=") + t
               + QStringLiteral(".RecID");
    }
    sql += QStringLiteral("\r\nwhere CoreTable.RecID=?");
    Dataset snapshot(QStringLiteral("RecordSnapshot"));
    snapshot.setConnection(&connection);
    snapshot.setSql(sql, {recId});
    if (Status st = snapshot.open(); !st)
        return st.error();
    return saveDatasetToStream(snapshot);
}

Result<QString> encodeRecordContext(QByteArrayView snapshot)
{
    // A packing failure ends the encode; the Base64 output is ASCII, so reading it as Latin-1 is
    // lossless.
    auto packed = lzhuf::pack(snapshot);
    if (!packed)
        return packed.error();
    return QString::fromLatin1(encodeBase64(*packed));
}

Result<QByteArray> decodeRecordContext(const QString &context)
{
    Base64Report report;
    const QByteArray packed = decodeBase64(context.toUtf8(), &report);
    // Any irregularity the Base64 report records rejects the context before unpacking is tried.
    if (!report.isClean())
        return contextDamaged(report.describe());
    // The cap stops a damaged length header from asking for a huge buffer.
    auto snapshot = lzhuf::unpack(packed, kMaxSnapshotLength);
    if (!snapshot)
        return contextDamaged(snapshot.error().text());
    return snapshot;
}

Result<QString> RecordContext(Connection &connection, const QString &extTable, qint64 recId)
{
    auto snapshot = recordSnapshot(connection, extTable, recId);
    if (!snapshot)
        return snapshot.error();
    return encodeRecordContext(*snapshot);
}

Result<QString> LoadSignedRecord(JournalRecords &records, const QString &context, Dataset &dataset)
{
    auto snapshot = decodeRecordContext(context);
    if (!snapshot)
        return snapshot.error();
    // Field definitions left from earlier contents are dropped so the stream defines the fields
    // afresh.
    dataset.clearFields();
    if (Status st = loadDatasetFromStream(*snapshot, dataset); !st)
        return st.error();
    // Without a row there is no FULLPATH to read, and first() would have nothing to stand on.
    if (dataset.isEmpty())
        return contextDamaged(QStringLiteral("the snapshot holds no record"));
    dataset.first();
    const QString fullPath = dataset.text(QStringLiteral("FULLPATH")).trimmed();
    // The family root is the text before the first backtick plus a backtick: "A`B`C" gives "A`"; a
    // path with no backtick gives the whole path plus "`".
    const QString root = fullPath.section(QLatin1Char('`'), 0, 0) + QLatin1Char('`');
    if (Status st = records.AddLookUpFields(root, dataset); !st)
        return st.error();
    // The second load keeps the looked-up fields; the display names set on
    // the first one's fields are carried over by position.
    QList<DatasetField> named = dataset.fields();
    if (Status st = loadDatasetFromStream(*snapshot, dataset); !st)
        return st.error();
    for (int i = 0; i < named.size(); ++i) {
        DatasetField *f = dataset.fieldAt(i);
        // A label is copied only when the field at that position has the same name and is not
        // calculated, so shifted or looked-up fields keep their own labels.
        if (f && !named[i].calculated && f->name == named[i].name)
            f->displayLabel = named[i].displayLabel;
    }
    JournalRecords::AddFields(dataset);
    // Every field, including the looked-up ones, is made read-only, so the signed snapshot cannot
    // be edited through the dataset.
    for (int i = 0; i < dataset.fields().size(); ++i)
        dataset.fieldAt(i)->readOnly = true;
    // The dataset is placed on the first row again after the second load, so callers see the
    // snapshot's record.
    dataset.first();
    return fullPath;
}

// --- Signed text and check ------------------------------------------------

QString signedDateTimeText(const QDateTime &when)
{
    // The fixed pattern ignores the locale; "H" drops the hour's leading zero, so 09:05:07 is
    // written "9:05:07".
    return when.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

namespace {

QString signedValueText(const QString &name, const QVariant &v)
{
    QString value = textOf(v);
    // Only DATECREATE is reformatted; a value that does not parse as a date-time stays as its raw
    // text.
    if (name == kDateCreate && !v.isNull()) {
        const QDateTime dt = dateTimeOfValue(v);
        if (dt.isValid())
            value = signedDateTimeText(dt);
    }
    return value;
}

} // namespace

QString SignedText(const Dataset &rows, int sourceRow)
{
    // The order and names fix the signed text; any change here makes every stored signature fail
    // to verify.
    static const QString names[] = {kDateCreate,
                                    QStringLiteral("UID"),
                                    QStringLiteral("FIO"),
                                    QStringLiteral("COMMENT"),
                                    kRecContext};
    QString text;
    for (const QString &name : names) {
        if (!rows.hasField(name))
            continue;
        // The comma depends on the text so far, not on position: DATECREATE NULL, UID 7, FIO
        // empty, COMMENT "x" give "7,,x".
        if (!text.isEmpty())
            text += QLatin1Char(',');
        text += signedValueText(name, rows.sourceValue(sourceRow, name));
    }
    return text;
}

QString signedTextOfValues(const QVariant &dateCreate,
                           const QVariant &uid,
                           const QVariant &fio,
                           const QVariant &comment,
                           const QVariant &recContext)
{
    // Every value is there, so each but the first follows a ",": the text so
    // far is never empty after DATECREATE unless that one is empty, and the
    // row rule puts no "," before a value while the text is still empty.
    QString text = signedValueText(kDateCreate, dateCreate);
    for (const QVariant &v : {uid, fio, comment, recContext}) {
        if (!text.isEmpty())
            text += QLatin1Char(',');
        // Values other than DATECREATE go through textOf directly, which is what signedValueText
        // does for them in SignedText.
        text += textOf(v);
    }
    return text;
}

TSHA::Digest SignedTextDigest(const QString &signedText)
{
    // Hashing the Windows-1251 bytes makes the digest depend on that byte form of the text.
    return TSHA::hash(cp1251::encode(signedText));
}

bool verifySignatureRow(const Dataset &rows, int sourceRow)
{
    // A dataset without both key and signature columns counts as not verified, without building an
    // engine.
    if (!rows.hasField(kPublicKey) || !rows.hasField(kSignature))
        return false;
    TEllipticCurve ec;
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    ec.setKeyPublic(textOf(rows.sourceValue(sourceRow, kPublicKey)));
    ec.setSignature(textOf(rows.sourceValue(sourceRow, kSignature)));
    // VerifyDigest leaves its outcome in the engine, read through valid().
    ec.VerifyDigest(SignedTextDigest(SignedText(rows, sourceRow)));
    return ec.valid();
}

int historySignatureCheck(const Dataset &history, int sourceRow)
{
    // The history query's SignCheck column takes the verification result as an integer: 1 for
    // verified, 0 otherwise.
    return verifySignatureRow(history, sourceRow) ? 1 : 0;
}

QString signCheckText(const Dataset &rows, int sourceRow)
{
    return verifySignatureRow(rows, sourceRow) ? signcheck::kOk : signcheck::kFailed;
}

QString recDiffersText(const QString &rowContext, const QString &currentContext)
{
    return rowContext == currentContext ? signcheck::kOk : signcheck::kChanged;
}

// --- The signature list ---------------------------------------------------

QString signatureListSql()
{
    return QStringLiteral(
        "select IDX, DATECREATE, PERSONS.UID, PERSONS.FIO, COMMENT, RECCONTEXT,\r\n"
        "SIGNATURE,  PERSONS.PUBLICKEY\r\n"
        "from HISTORY, PERSONS\r\n"
        "where\r\n"
        "(RecID=?) and\r\n"
        "(KIND=100) and\r\n"
        "(HISTORY.UID=PERSONS.UID)\r\n"
        "order by IDX");
}

Status openSignatureList(Dataset &list,
                         Connection &connection,
                         qint64 recId,
                         const QString &currentContext)
{
    // Old fields are cleared before the two calculated ones are added, so reopening a list does
    // not pile up columns.
    list.clearFields();
    list.setConnection(&connection);
    list.addCalculatedField(DatasetField::of(QStringLiteral("SignCheck"), QMetaType::QString, 20));
    list.addCalculatedField(DatasetField::of(QStringLiteral("RecDiffers"), QMetaType::QString, 20));
    // currentContext is captured by value, so the hook does not depend on the caller's string
    // after this returns.
    list.setCalcHook([currentContext](Dataset &d, int row) {
        d.setCalculated(row, QStringLiteral("SignCheck"), signCheckText(d, row));
        d.setCalculated(row,
                        QStringLiteral("RecDiffers"),
                        recDiffersText(textOf(d.sourceValue(row, kRecContext)), currentContext));
    });
    list.setSql(signatureListSql(), {recId});
    // The open may run twice when DATECREATE comes back as text.
    return openWithDateCreate(list);
}

Result<bool> RecSigned(Connection &connection, qint64 recId)
{
    // Only kind 100 counts; a revoked signature becomes kind 101 and no longer makes the record
    // signed.
    auto rows = connection.select(
        QStringLiteral("Select IDX from HISTORY where KIND=100 and RecID=?"), {recId});
    if (!rows)
        return rows.error();
    return !rows->isEmpty();
}

// --- Signing --------------------------------------------------------------

Result<SigningKeyCheck> CheckSigningKey(Connection &connection, int uid, const QString &privateKey)
{
    auto rows
        = connection.select(QStringLiteral("select PUBLICKEY from PERSONS where UID=?"), {uid});
    if (!rows)
        return rows.error();
    if (rows->isEmpty())
        return SigningKeyCheck::NoUser;
    // Several PERSONS rows leave the key untested; signingKeyCheckMessage gives no message for
    // Skipped, so signing is not refused.
    if (rows->count() > 1)
        return SigningKeyCheck::Skipped;
    QString key = textOf(rows->rows.first().value(0));
    qsizetype start = 0;
    // Only the first line of the stored key is used: "\r\nABC\r\nDEF" gives "ABC".
    while (start < key.size()
           && (key[start] == QLatin1Char('\r') || key[start] == QLatin1Char('\n')))
        ++start;
    qsizetype end = start;
    while (end < key.size() && key[end] != QLatin1Char('\r') && key[end] != QLatin1Char('\n'))
        ++end;
    key = key.mid(start, end - start);
    if (key.isEmpty())
        return SigningKeyCheck::NoPublicKey;

    TEllipticCurve ec;
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    ec.setKeyPublic(key);
    ec.setKeySecret(privateKey);
    // The fixed digest is signed with the private key and verified with the public key; valid() is
    // true only when the pair matches.
    ec.SignDigest(kTestDigest);
    ec.VerifyDigest(kTestDigest);
    const bool valid = ec.valid();
    // Keys are cleared from the engine before returning, whichever way the test went.
    ec.ClearKeys();
    return valid ? SigningKeyCheck::Ok : SigningKeyCheck::WrongKey;
}

QString signingKeyCheckMessage(SigningKeyCheck check)
{
    switch (check) {
    case SigningKeyCheck::Ok:
    case SigningKeyCheck::Skipped:
        return {};
    case SigningKeyCheck::NoUser:
    case SigningKeyCheck::NoPublicKey:
        return signtext::kNoPublicKey;
    case SigningKeyCheck::WrongKey:
        return signtext::kWrongSecretKey;
    }
    // Reached only for a value outside the listed cases.
    return signtext::kKeyCheckFailed;
}

QString ResolutionComment(const QString &templateText, const QString &text)
{
    // Template "T" and text "x" give "T\r\nx"; "-" or an empty template gives "x".
    if (templateText.isEmpty() || templateText == QLatin1String("-"))
        return text;
    return templateText + QStringLiteral("\r\n") + text;
}

Result<qint64>
SignRecord(Connection &connection, const SignatureRequest &request, const QString &privateKey)
{
    qint64 idx = 0;
    // Every step runs inside the lock's function, and the first failing step returns its error,
    // which ends the signing.
    const Status st = withNumberLock(connection, [&]() -> Status {
        auto max = connection.select(QStringLiteral("select MAX(IDX) as newIDX from HISTORY"));
        if (!max)
            return max.error();
        // An empty HISTORY table gives a NULL maximum, so the first number asked for is 1; the
        // dialect's claimed number, not the requested one, becomes the IDX.
        const QVariant top = max->isEmpty() ? QVariant() : max->rows.first().value(0);
        auto claimed = connection.dialect().claimNumber(QStringLiteral("HISTORY.IDX"),
                                                        (top.isNull() ? 0 : top.toLongLong()) + 1);
        if (!claimed)
            return claimed.error();
        idx = *claimed;

        // The context is taken while the lock is held, just before the insert that stores it.
        auto context = RecordContext(connection, request.extTable, request.recId);
        if (!context)
            return context.error();
        // Whole seconds: what every server keeps, so the text signed now is the
        // text read back at every check.
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        // The row is inserted without SIGNATURE; the UPDATE at the end fills it in once the
        // signature exists.
        if (Status s
            = connection.exec(QStringLiteral("INSERT INTO HISTORY (IDX,RECID,DATECREATE,KIND,"
                                             "UID,COMMENT,RECCONTEXT) "
                                             "VALUES (?,?,?,?,?,?,?)"),
                              {idx,
                               request.recId,
                               now,
                               historykind::kSigned,
                               request.uid,
                               nullIfEmpty(request.comment),
                               *context});
            !s)
            return s;

        // The signed text as the database gives it back, as every check reads it.
        Dataset row(QStringLiteral("ServerQuery2"));
        row.setConnection(&connection);
        // The inner join with PERSONS supplies UID and FIO as every check reads them, so a signer
        // without a PERSONS row yields no row.
        row.setSql(QStringLiteral("select IDX, DATECREATE, PERSONS.UID, PERSONS.FIO, COMMENT, "
                                  "RECCONTEXT\r\n"
                                  "from HISTORY, PERSONS\r\n"
                                  "where (IDX=?) and (HISTORY.UID=PERSONS.UID)"),
                   {idx});
        if (Status s = openWithDateCreate(row); !s)
            return s;
        if (row.isEmpty())
            return makeError(signtext::kNoPublicKey,
                             QStringLiteral("no PERSONS row for user %1").arg(request.uid));

        TEllipticCurve ec;
        ec.setIOMode(TEllipticCurve::TMode::Base64);
        ec.setKeySecret(privateKey);
        // The digest signed is that of the text rebuilt from the row just read, the same text
        // verifySignatureRow rebuilds later.
        ec.SignDigest(SignedTextDigest(SignedText(row, 0)));
        const QString signature = ec.signature();
        ec.ClearKeys();
        // An empty signature means the private key could not sign, so the unsigned row's update is
        // not made.
        if (signature.isEmpty())
            return makeError(signtext::kWrongSecretKey);
        return connection.exec(QStringLiteral("UPDATE HISTORY set SIGNATURE=? where IDX=?"),
                               {signature, idx});
    });
    if (!st)
        return st.error();
    // Only ids are logged; the key and signature are never written here.
    qCDebug(lcJadmin) << "record" << request.recId << "signed by user" << request.uid
                      << "in history row" << idx;
    return idx;
}

Status revokeSignature(Connection &connection, qint64 idx)
{
    // The row is kept with its signature; only its kind changes, so RecSigned and the signature
    // list, which select kind 100, no longer see it.
    return connection.exec(QStringLiteral("UPDATE HISTORY set Kind=101 where IDX=?"), {idx});
}

// --- Resolution templates -------------------------------------------------

QStringList defaultResolutionTemplates()
{
    return {QStringLiteral("-"), QStringLiteral(u"Разрешить"), QStringLiteral(u"Отказать")};
}

QStringList loadResolutionTemplates(QSettings &settings)
{
    // A missing key or an empty stored list both give the defaults, so storing an empty list
    // brings the defaults back on the next load.
    const QStringList stored = settings.value(kResolutionTemplatesKey).toStringList();
    return stored.isEmpty() ? defaultResolutionTemplates() : stored;
}

void storeResolutionTemplates(QSettings &settings, const QStringList &templates)
{
    settings.setValue(kResolutionTemplatesKey, templates);
}
