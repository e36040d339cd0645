#pragma once

#include "core/common/result.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class Connection;

/// The signature audit: every signature row (HISTORY kinds 100 and 101) of a
/// journal, of a journal with the journals below it, or of the whole database,
/// checked in one pass.
///
/// The database is read in bulk: the signature rows in batches ordered by
/// IDX, the signers' keys once, the current rows of each journal family once
/// (one joined query per family, as the record snapshot reads them). The
/// record's current snapshot is built from the bulk row and compared, as a
/// dataset stream, with the decoded snapshot of the signature; only a record
/// that seems changed is read again on its own, so that "changed" is exactly
/// what the signature dialog calls "Изменена".

/// What a signature row is found to be.
enum class SignatureState {
    Valid, ///< verifies, the record is as signed
    Changed, ///< verifies, but the record changed since signing
    KeyMissing, ///< the signer has no PERSONS row or no readable public key
    KeyChanged, ///< does not verify against the signer's current key
    Unreadable, ///< the signature text, or the signed snapshot, cannot be read
    Revoked, ///< the row was revoked (kind 101)
};

/// All states, in the order of the enumeration.
QList<SignatureState> allSignatureStates();
/// The Russian caption of a state, as the audit page shows it.
QString signatureStateText(SignatureState state);
/// The short Latin name of a state for the command line and CSV
/// ("valid", "changed", "key-missing", "key-changed", "unreadable", "revoked").
QString signatureStateCode(SignatureState state);
/// A longer explanation of a state for the administrator.
QString signatureStateExplanation(SignatureState state);

/// One signature row of the audit.
struct SignatureAuditRow
{
    qint64 idx = 0; ///< HISTORY.IDX of the signature row
    qint64 recId = 0;
    QString journalPath; ///< the record's FULLPATH, empty when the record is gone
    QString journal; ///< the journal's FULLDESCRIPTION (or its path)
    int uid = 0;
    QString signer; ///< PERSONS.FIO, empty when there is no such user
    QDateTime signedAt;
    SignatureState state = SignatureState::Valid;
    QString detail; ///< why, for the states that are not Valid
};

/// What to audit and how to report progress.
struct SignatureAuditOptions
{
    /// A journal path: that journal and the journals below it; empty: the
    /// whole database (signatures of records that are gone included).
    QString path;
    /// With a path: false limits the audit to that journal alone.
    bool withSubtree = true;
    /// Signature rows read per batch.
    int batchSize = 2000;
    /// Called after each batch with the rows checked and the rows in all;
    /// returning false cancels the audit (the rows checked so far are kept).
    std::function<bool(qint64 done, qint64 total)> progress;
};

/// The outcome of an audit.
struct SignatureAudit
{
    QList<SignatureAuditRow> rows;
    bool cancelled = false;
    /// Records whose bulk-built snapshot differed and that were read again on
    /// their own (the changed ones, when the bulk read matches the record's
    /// own query as it should).
    int reread = 0;
    /// How many rows have the state.
    int count(SignatureState state) const;
    /// True when every row is Valid (revoked rows count as findings: they
    /// are kept for the auditor's eye but are not a valid signature).
    bool allValid() const;
};

/// Audits the signature rows. A database error is an error; a damaged row
/// is a finding, never an error.
Result<SignatureAudit> auditSignatures(Connection &connection,
                                       const SignatureAuditOptions &options);

/// One field of a record that differs between the signed snapshot and now.
struct FieldChange
{
    QString field;
    QString signedValue;
    QString currentValue;
};

/// A HISTORY row of the record written after the signature.
struct HistoryEntry
{
    qint64 idx = 0;
    QDateTime when;
    int uid = 0;
    QString who; ///< PERSONS.FIO, empty when unknown
    int kind = 0;
    QString kindText; ///< historyKindText
    QString comment;
};

/// Why a signature row is "changed".
struct SignatureChanges
{
    QList<FieldChange> fields;
    QList<HistoryEntry> history;
};

/// Compares the signed snapshot of the signature row `idx` with the record as
/// it is now, field by field (a field present on one side only counts as
/// changed; a record that is gone shows every field empty now), and lists
/// the record's HISTORY rows written after the signature row.
Result<SignatureChanges> ExplainSignatureChange(Connection &connection, qint64 idx);

/// The audit rows as CSV: a header line, then one line per row (journal path,
/// journal, RECID, IDX, UID, signer, signing time, state code, state, detail);
/// fields holding ";" quotes or line breaks are quoted. Separator ";".
QString signatureAuditCsv(const QList<SignatureAuditRow> &rows);
