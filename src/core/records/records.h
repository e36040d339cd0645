#pragma once

#include "core/common/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Dataset;
class Connection;
class StructureOps;

/// What the record operations work on: the session's connection, its
/// structure operations and its datasets. The data module fills it in.
struct RecordSources
{
    Connection *connection = nullptr;
    StructureOps *ops = nullptr;
    Dataset *records = nullptr; ///< `GRQuery`
    Dataset *history = nullptr; ///< `HistoryQ`
    Dataset *journals = nullptr; ///< `MagQuery`
    Dataset *conforms = nullptr; ///< `ConformsTable`
    /// The reference dataset of a table ("RefDS" + table); null when absent.
    std::function<Dataset *(const QString &table)> reference;
    /// The equipment dataset ("RefDSEQRef"); null when absent.
    std::function<Dataset *()> equipment;
};
struct TInfo;

/// The journal a record operation works for: a journal node, or the current
/// journal of the main window. `extTable` is the extension table of its
/// family (empty for none).
struct RecordJournal
{
    QString path;
    QString extTable;

    static RecordJournal of(const TInfo &info);
};

/// What OpenUserQuery selects besides the journal's subtree.
struct UserQueryOptions
{
    /// Only records whose OBJECT begins with this text (bound; "%" and "_"
    /// match themselves). Empty: no filter.
    QString objectFilter;
    /// Fields only: the statement that reads no rows stays.
    bool structureOnly = false;
    /// A condition appended after "where (coretable.RecID>0) " unchanged,
    /// such as " and (DATE1>=?)". It is SQL written by the program's own
    /// code: it must never carry text that came from outside (user input,
    /// files, the database). Values go in `parameters`, as "?" placeholders.
    QString extraCondition;
    /// The ORDER BY list ("CORETABLE.NUM desc"), program-written like
    /// `extraCondition`, without placeholders. Empty: the default order.
    QString order;
    /// Values of the "?" placeholders of `extraCondition`, in order.
    QVariantList parameters;
};

/// Kinds of HISTORY rows.
namespace historykind {
inline constexpr int kCreated = 0; ///< "Создана"
inline constexpr int kChanged = 1; ///< "Изменена"
inline constexpr int kLocked = 2; ///< "Заблокирована": the edit form's editing lock
inline constexpr int kSigned = 100; ///< "Подписана"
inline constexpr int kRevoked = 101; ///< "Подпись отозвана"
} // namespace historykind

/// The text shown for a history kind; "???" for an unknown one.
QString historyKindText(int kind);

/// `SignCheck` of a history row that is not a signature (any kind but 100).
inline constexpr int kSignCheckNotSignature = -1;

/// Checks the signature of one kind-100 row of HistoryQ (`sourceRow` is the
/// row index for Dataset::sourceValue): 1 when it verifies, 0 when it does not
/// or the check fails.
using SignatureCheck = std::function<int(const Dataset &history, int sourceRow)>;

/// How the journals show a date-time: day.month.year, a blank and the
/// 24-hour time, as the journal client shows them in the Russian formats.
inline constexpr char16_t kDateTimeFormat[] = u"dd.MM.yyyy H:mm:ss";

/// The records of the journals and their history, on the data module's
/// record dataset `GRQuery` and history query `HistoryQ`.
///
/// A record is one CORETABLE row plus, when the family has an extension
/// table, the row of that table with the same RecID. GRQuery holds the
/// records of a journal and the journals below it, joined, with looked-up
/// text fields; changes are posted to memory and written by UsrModify.
///
/// Values are bound; table and field names are checked and quoted. Numbers
/// (RECID, HISTORY.IDX, next numbers) are taken under withNumberLock.
/// The steps of a save are written to the `jadmin.debug` category.
class JournalRecords
{
public:
    explicit JournalRecords(RecordSources sources);

    /// The record dataset the operations fill (`GRQuery`).
    Dataset *recordDataset() const { return m_src.records; }
    /// The history dataset openHistory fills (`HistoryQ`).
    Dataset *historyDataset() const { return m_src.history; }

    /// The columns of a table except RECID, for a select list: each name
    /// trimmed, quoted for the server and followed by ", ", the last one by
    /// one blank; empty when RECID is the only column.
    Result<QString> ColumnList(const QString &table);

    /// Opens GRQuery for the journal `node` and every journal below it:
    /// RECID, the CORETABLE columns, the extension-table columns and the
    /// looked-up fields; ordered by `options.order`, else by DATE1 when the
    /// extra condition holds "and (DATE1" or "and (DATE2", else by RecID.
    Status OpenUserQuery(const RecordJournal &node, const UserQueryOptions &options = {});

    /// Gives the date-time fields of a dataset the display format of the
    /// journals (kDateTimeFormat), whatever the machine's locale.
    static void AddFields(Dataset &dataset);

    /// Adds the looked-up fields of a family (`rootPath`: its top-level path)
    /// to a query dataset before it opens, once (OpenUserQuery starts from a
    /// dataset without fields), and installs the calculation hook that fills
    /// them: FULLDESCRIPTION and DESCRIPTION from MagQuery; for every field F
    /// bound in CONFORMS, "E_" + F and "C_" + F from "RefDSEQRef" (equipment)
    /// or "S_" + F (F upper case) from "RefDS" + table. A lookup whose source
    /// dataset does not exist is not added, nor one whose name the dataset
    /// already has. Values are cached when the lookups are added (a closed
    /// source is opened for the reading and closed again); each looked-up
    /// field offers them as its `lookupList` (key and text, in the source's
    /// order), and setting a key field recomputes its looked-up fields at once. Also sets the
    /// display label of every field that has a RUSNAME. Leaves ConformsTable
    /// filtered to the family.
    Status AddLookUpFields(const QString &rootPath, Dataset &dataset);

    /// Starts a new record: sets the new-record flag, appends a row to
    /// GRQuery with FULLPATH = the current journal's path and posts it to
    /// memory.
    Status BeforeInsert(const RecordJournal &current);

    /// Writes the current record of GRQuery: the CORETABLE row, the row of the
    /// current journal's extension table (made when missing) and a HISTORY row
    /// (kind 0 for a new record, else 1; the new state text as comment when
    /// STATE changed). A null STATE is saved as 0. Nothing happens when the
    /// record has no unsaved change.
    ///
    /// All of it (with the numbers of a new record) is one transaction under
    /// the number lock: a failing step undoes the others, never half a
    /// record. The error "Запись не сохранена" carries the failure in its
    /// detail ("CORETABLE: ...", X + ": ", "HISTORY: ", "ERR: " lines), and
    /// the record stays in GRQuery as it was (a new one still new, without
    /// a number), so saving again neither loses nor doubles it. A commit the
    /// server refuses for another writer (on a cluster, another node) is
    /// tried again (SqlDialect::writeTransaction).
    Status UsrModify(const RecordJournal &current);

    /// Creates the current record of GRQuery in the database: a new RECID, the
    /// CORETABLE row and the extension row, DATECREATE, and the next numbers of
    /// the family (NEXTNUMS) — all under the number lock. Run by UsrModify
    /// for a new record.
    Status UsrInsert(const RecordJournal &current);

    /// Copies the fields of the current record into the CORETABLE row
    /// (`core`) and the extension row (`ext`, may be null), both in edit
    /// state: core names to `core`, the rest to `ext`; looked-up fields,
    /// RECID, DESCRIPTION and FULLDESCRIPTION are skipped. Returns one
    /// "ERR: " line per field that could not be copied.
    static QStringList UpdateTables(Dataset &core, Dataset *ext, const Dataset &record);

    /// Writes a HISTORY row: the next IDX, `recId`, `kind`, now (whole
    /// seconds; given back in `written` when asked), `comment` (empty: null)
    /// and the program's user −1. Returns the IDX.
    Result<qint64> InsertHistory(qint64 recId,
                                 int kind,
                                 const QString &comment = {},
                                 QDateTime *written = nullptr);

    /// True between BeforeInsert and the save that creates the record.
    bool newRecord() const { return m_newRecord; }

    /// Opens HistoryQ for a record: its HISTORY rows with the user's name and
    /// key, ordered by IDX, with `KindExplain` and `SignCheck`.
    Status openHistory(qint64 recId);

    /// Installs the signature check used for `SignCheck` of kind-100 rows.
    /// Until one is installed, such rows get a null `SignCheck`: not
    /// checked, never reported as valid.
    void setSignatureCheck(SignatureCheck check) { m_signatureCheck = std::move(check); }

private:
    /// The history row a save wrote, to tell after a lost commit whether
    /// the save was done.
    struct HistoryMark
    {
        qint64 idx = 0;
        qint64 recId = 0;
        int kind = 0;
        QDateTime when;
    };
    Status writeRecord(const RecordJournal &current,
                       bool stateChanged,
                       QStringList &errors,
                       HistoryMark &mark);
    void setupHistoryQuery();

    RecordSources m_src;
    bool m_newRecord = false;
    /// A STATE change of a save that did not happen, for the history row of
    /// the save that does.
    bool m_stateChangePending = false;
    SignatureCheck m_signatureCheck;
};
