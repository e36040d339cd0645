#pragma once

#include "core/codec/tsha.h"
#include "core/common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;
class Dataset;
class JournalRecords;
class QSettings;
class JournalRecords;

/// Electronic signatures of journal records.
///
/// A signature is a HISTORY row of kind 100 holding a snapshot of the record
/// (`RECCONTEXT`), the signer's resolution (`COMMENT`) and the signature of
/// the row's own fields (`SIGNATURE`); revoking it makes the row kind 101.
///
/// The signed text of a row is "DATECREATE,UID,FIO,COMMENT,RECCONTEXT" as
/// texts (SignedText); its digest is the SHA-1 of its Windows-1251 bytes. A
/// row verifies when `SIGNATURE` checks against the signer's `PUBLICKEY` for
/// that digest. Whether the record changed since is a separate question: its
/// current context compared, as text, with the row's `RECCONTEXT`.
///
/// The private key text is taken as an argument, used by a signature engine
/// of the call's own and cleared from it before returning; it is never
/// logged or stored.

/// Texts of the signature list's check columns.
namespace signcheck {
inline const QString kOk = QStringLiteral("OK");
inline const QString kFailed = QStringLiteral(u"Ошибка");
inline const QString kChanged = QStringLiteral(u"Изменена");
} // namespace signcheck

/// The messages of signing and of the signature dialog.
namespace signtext {
inline const QString kNotRegistered = QStringLiteral(u"ОШИБКА - Вы не зарегистрировались как "
                                                     u"пользователь ОИК");
inline const QString kInsertToken = QStringLiteral(u"Вставьте в считыватель брелок с Вашим "
                                                   u"секретным ключом и нажмите \"OK\"");
inline const QString kNoSecretKey = QStringLiteral(u"Секретный ключ недоступен, подпись "
                                                   u"невозможна");
inline const QString kNoPublicKey = QStringLiteral(u"Публичный ключ недоступен, подпись "
                                                   u"невозможна");
inline const QString kWrongSecretKey = QStringLiteral(u"Секретный ключ неверен, подпись "
                                                      u"невозможна");
inline const QString kKeyCheckFailed = QStringLiteral(u"Во время проверки секретного ключа "
                                                      u"произошла ошибка, подпись невозможна");
inline const QString kForeignSignature = QStringLiteral(u"Вы не можете отозвать чужую подпись");
inline const QString kConfirmTitle = QStringLiteral(u"Подтвердите");
inline const QString kConfirmRevoke = QStringLiteral(u"Вы на самом деле хотите отозвать свою "
                                                     u"подпись?");
} // namespace signtext

// --- Record context -------------------------------------------------------

/// The record's current row as a dataset stream (datasetstream.h): "select *
/// from CoreTable", joined by "left join" with the extension table `extTable`
/// on RecID when it is not empty, "where CoreTable.RecID=" the record id
/// (bound). A record that does not exist gives a stream of no rows.
Result<QByteArray> recordSnapshot(Connection &connection, const QString &extTable, qint64 recId);

/// The text form of a snapshot: the "!HZL" LZHUF container of the stream,
/// as Base64 text.
Result<QString> encodeRecordContext(QByteArrayView snapshot);

/// The snapshot of a context text; damaged text, a damaged container or a
/// length that disagrees gives an error, never a crash.
Result<QByteArray> decodeRecordContext(const QString &context);

/// The context (`RECCONTEXT`) of a record as it is now.
Result<QString> RecordContext(Connection &connection, const QString &extTable, qint64 recId);

/// Loads a context into `dataset` as the signed record: decoded, given the
/// journal fields' display names and the looked-up fields of the family of
/// its FULLPATH (the first identifier of the path followed by "`"), loaded
/// again and made read-only. Returns the record's FULLPATH.
Result<QString> LoadSignedRecord(JournalRecords &records, const QString &context, Dataset &dataset);

// --- Signed text and check ------------------------------------------------

/// DATECREATE in the signed text: "dd.MM.yyyy H:mm:ss", the same on every
/// computer whatever its regional settings.
QString signedDateTimeText(const QDateTime &when);

/// The signed text of a row of a dataset (`sourceRow` as for
/// Dataset::sourceValue): the values of DATECREATE, UID, FIO, COMMENT and
/// RECCONTEXT, in that order, as text; a field the dataset lacks is skipped;
/// a "," goes before a value when the text so far is not empty. A date-time
/// held as text (SQLite) is read as a date-time.
QString SignedText(const Dataset &rows, int sourceRow);

/// The signed text of the five values of a signature row as the server gives
/// them (DATECREATE as a date-time or as text, the others as they are); the
/// same text SignedText makes of a row holding every field.
QString signedTextOfValues(const QVariant &dateCreate,
                           const QVariant &uid,
                           const QVariant &fio,
                           const QVariant &comment,
                           const QVariant &recContext);

/// A date-time as the server gave it: a date-time, a date, or text in ISO
/// form (SQLite keeps date-times as text); invalid when it is none of them.
QDateTime dateTimeOfValue(const QVariant &value);

/// SHA-1 of the Windows-1251 bytes of a signed text.
TSHA::Digest SignedTextDigest(const QString &signedText);

/// True when the row's `SIGNATURE` verifies against its `PUBLICKEY` for the
/// digest of its signed text. A missing or damaged key or signature is
/// simply false.
bool verifySignatureRow(const Dataset &rows, int sourceRow);

/// `SignCheck` of a kind-100 row of the history query: 1 when it verifies,
/// 0 otherwise. The data module installs it with setSignatureCheck.
int historySignatureCheck(const Dataset &history, int sourceRow);

/// "OK" when the row verifies, else "Ошибка" (the column "Проверка").
QString signCheckText(const Dataset &rows, int sourceRow);

/// "OK" when the row's context equals the record's current one, else
/// "Изменена" (the column "Запись").
QString recDiffersText(const QString &rowContext, const QString &currentContext);

// --- The signature list ---------------------------------------------------

/// The list query of the signature dialog: the signatures (kind 100) of a
/// record with the signer's name and key, ordered by IDX.
QString signatureListSql();

/// Opens `list` (on `connection`) with the signatures of `recId` and the
/// calculated text fields `SignCheck` (signCheckText) and `RecDiffers`
/// (against `currentContext`).
Status openSignatureList(Dataset &list,
                         Connection &connection,
                         qint64 recId,
                         const QString &currentContext);

/// True when the record has a signature that is not revoked (`RecSigned`).
Result<bool> RecSigned(Connection &connection, qint64 recId);

// --- Signing --------------------------------------------------------------

/// Outcome of the test of a signing key against the signer's public key.
enum class SigningKeyCheck {
    Ok, ///< the key signs what the public key verifies
    Skipped, ///< several PERSONS rows for the user: not tested
    NoUser, ///< no PERSONS row for the user
    NoPublicKey, ///< the user's PUBLICKEY is empty
    WrongKey, ///< the private key does not match the public key
};

/// Tests a private key before signing: reads "select PUBLICKEY from PERSONS
/// where UID=:UID"; with exactly one row, takes the first line of its key
/// (leading line breaks skipped), signs a fixed test digest with
/// `privateKey` and verifies it. A database error is an error.
Result<SigningKeyCheck> CheckSigningKey(Connection &connection, int uid, const QString &privateKey);

/// The message that refuses signing after a key test, empty for Ok and Skipped.
QString signingKeyCheckMessage(SigningKeyCheck check);

/// The resolution stored as COMMENT: the text alone for the template "-"
/// (or none), else the template + "\r\n" + the text.
QString ResolutionComment(const QString &templateText, const QString &text);

/// What a signature records.
struct SignatureRequest
{
    qint64 recId = 0;
    int uid = 0; ///< the signer
    QString comment; ///< the resolution (ResolutionComment)
    QString extTable; ///< extension table of the record's journal, empty for none
};

/// Signs a record: a new HISTORY row (IDX = maximum + 1, RECID, DATECREATE =
/// now to the second, KIND = 100, UID, COMMENT, RECCONTEXT = the record's
/// context), then its signed text read back from the database, signed with
/// `privateKey`, stored in SIGNATURE. All of it under the number lock and in
/// one transaction, so no row is left without a signature. Returns the IDX.
Result<qint64>
SignRecord(Connection &connection, const SignatureRequest &request, const QString &privateKey);

/// Revokes a signature: "UPDATE HISTORY set Kind=101 where IDX=" the index.
Status revokeSignature(Connection &connection, qint64 idx);

// --- Resolution templates -------------------------------------------------

/// The templates offered when none are stored: "-", "Разрешить", "Отказать".
QStringList defaultResolutionTemplates();
/// The stored template list (the journal client's settings, "Velmora"/"jdesk"),
/// or the defaults when none is stored.
QStringList loadResolutionTemplates(QSettings &settings);
/// Stores the template list.
void storeResolutionTemplates(QSettings &settings, const QStringList &templates);
/// The settings key of the template list.
inline const QString kResolutionTemplatesKey = QStringLiteral("TfrmSignComment/cbTemplate.Items");
