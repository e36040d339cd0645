#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QList>
#include <QString>

#include <functional>

/// The export of the journal database into another database: the journal
/// tables are created there in a chosen SQL dialect, the chosen extension and
/// reference tables are re-created from the source's columns, and the rows of
/// every chosen table are copied.
///
/// How rows travel: the source is read on a connection of its own, made in
/// a reader thread with the caller's connection settings (its text encoding
/// included), while the caller's thread writes; batches of rows go from the
/// reader to the writer through a queue of at most a few batches of about
/// 1 MB, so memory stays flat whatever the tables. On a MariaDB/MySQL source
/// the reader starts one consistent snapshot (REPEATABLE READ, START
/// TRANSACTION WITH CONSISTENT SNAPSHOT) before it reads anything: the
/// columns, the counts, the check of the text and every row come from the
/// database as it was at that moment (a SQLite file is read table by table,
/// outside any transaction). An ODBC source, or a source that takes no
/// second connection, is read through the caller's connection in its own
/// thread (a MariaDB/MySQL one inside one read transaction).
///
/// Each table is read once, in order: with one forward-only query, or, from
/// a MariaDB/MySQL server, whose client library would hold a whole result in
/// memory, through a table handler in pages of about 4 MB, each page going
/// on where the last stopped, so memory stays flat and the time grows with
/// the rows. Text of a legacy latin1 column bound for a legacy latin1
/// column passes as the server's own text, byte for byte. The target
/// receives the rows through two prepared statements made once per table
/// and reused for every row: a multi-row INSERT of up to 100 rows (and at
/// most 999 values, the lowest limit of the servers we meet) for full
/// batches and a one-row INSERT for the rest. Each table is written inside
/// one transaction where the target has them, so a failing table leaves the
/// target's rows of that table as they were. A failure on either side stops
/// both and is reported once; a cancel is seen while the writer waits for
/// rows as well as between batches. Values are always bound. The source is
/// only ever read, and a target that is the source itself is refused before
/// anything is written.
///
/// A MariaDB/MySQL target (not a cluster node) takes the rows of each table
/// as one "LOAD DATA LOCAL INFILE" statement instead, on a connection the
/// export makes for it, in a transaction of its own: the lines are made in
/// the reader thread and streamed from memory. From a MariaDB/MySQL source
/// the lines are made of the server's own bytes where the target reads them
/// back into the same values (text kept as the legacy bytes, numbers, times,
/// binary data); other columns go through the same conversion as bound
/// values. Whenever the bulk load cannot give what the INSERTs would (the
/// server refuses it, a warning, a row not taken, a value without a
/// faithful text, connection options the export's own connection does not
/// speak) the table is rolled back and copied row by row.

/// The class of a column as the export re-creates it, from the data type the
/// source reports for it.
enum class ColumnKind { String, Float, Integer, DateTime, Memo, Blob, Boolean };

/// One column of a table, as the server's catalogue describes it.
struct ExportColumn
{
    QString name;
    ColumnKind kind = ColumnKind::Memo;
    int size = 0; ///< characters of a String column
    /// A text column of a legacy latin1 database: it holds Windows-1251
    /// characters only, every one of which a legacy target stores.
    bool legacyText = false;
};

/// One row of the export list: a table and its check mark. Rows with
/// `recreate` (the extension and reference tables, after the ten journal
/// tables) are dropped and created again on the target.
struct ExportTable
{
    QString name;
    bool recreate = false;
    bool checked = true;
};

/// A character of the source's text that the target cannot store (a legacy
/// latin1 server holds the Windows-1251 characters only), and where it is.
struct UnstorableText
{
    QString table;
    QString column;
    qint64 row = 0; ///< from 1, in the source's reading order
    QString character; ///< one character (two UTF-16 units for a surrogate pair)
    /// "Таблица T, столбец C, запись N: символ «x» (U+XXXX)".
    QString describe() const;
};

/// Whether to go on when the target cannot store a character: true replaces
/// every such character by "?" (and counts them), false refuses the export.
using UnstorableTextFn = std::function<bool(const UnstorableText &)>;

/// What one export does besides the table list.
struct ExportOptions
{
    ExportOptions() = default;
    ExportOptions(int dialectIndex, bool clear)
        : dialect(dialectIndex)
        , clearTargets(clear)
    {}

    int dialect = 0; ///< 0..3, as in the database creation dialog
    bool clearTargets = false; ///< "Delete  from" each target table before its copy
    /// Asked once, for the first character the target cannot store, before
    /// anything is written; without it such text refuses the export.
    UnstorableTextFn replaceUnstorable;
    /// Polled while copying: true stops the export (the table being copied
    /// is rolled back; the tables copied before it stay).
    std::function<bool()> cancelled;
};

/// Where a running export is.
struct ExportProgress
{
    QString table; ///< the table being copied
    int tableIndex = 0; ///< its position among the chosen tables, from 0
    int tableCount = 0;
    qint64 tableRows = 0; ///< rows of the table on the source
    qint64 tableDone = 0; ///< rows of the table written so far
    qint64 totalRows = 0; ///< rows of all chosen tables
    qint64 totalDone = 0;
    bool tableFinished = false; ///< the table's copy is complete
    /// Share of all rows written, 0..100.
    int percent() const;
};

/// The rows copied, per chosen table in order.
struct ExportSummary
{
    QList<QPair<QString, qint64>> tables;
    /// Characters replaced by "?" per table, for the tables that had any
    /// (only when the administrator chose to replace them).
    QList<QPair<QString, qint64>> replaced;
    /// The tables whose rows a MariaDB/MySQL target took as one bulk load
    /// (the others went row by row).
    QStringList loadedInBulk;
    qint64 totalRows() const;
    qint64 totalReplaced() const;
};

using ExportProgressFn = std::function<void(const ExportProgress &)>;

/// Classifies a declared column type as the catalogues of the servers write
/// it ("CHAR (100)", "char(100)", "int(11)", "LONGBINARY", "BLOB(0,1)"); for a
/// String, `size` receives its length in characters. Unknown types follow the
/// SQLite affinity rules (a type without a name holds any value: Blob).
ColumnKind classifyColumnType(const QString &declared, int *size = nullptr);

/// The column type text of a re-created column, in SQL-92 words: "CHAR(" +
/// size + ") ", "FLOAT", "INTEGER", "DATETIME", "TEXT", "BLOB" or "BIT". A
/// String without a size, or longer than 255 characters (more than a CHAR
/// column holds in the dialects), becomes "TEXT".
QString columnTypeText(ColumnKind kind, int size);

/// The columns of a table in their order, from the server's catalogue
/// (PRAGMA table_info on SQLite, SHOW COLUMNS on MariaDB/MySQL, the driver's
/// record elsewhere). A table that does not exist is an error naming it.
Result<QList<ExportColumn>> exportTableColumns(Connection &connection, const QString &table);

/// The export list of a source database: the ten journal tables in their
/// order, then every distinct non-empty extension table named in MAGS, then
/// every distinct non-empty reference table of REFS (names trimmed, each
/// table once whatever its case); every row checked.
Result<QList<ExportTable>> exportTableList(Connection &source);

/// True when both connections reach the same database (the same SQLite file,
/// or the same database of the same MariaDB server).
Result<bool> sameDatabase(Connection &first, Connection &second);

/// The statement that re-creates a table on the target: "CREATE TABLE  " +
/// name + " ( " + each column's name, a blank and its type text, joined by
/// ", " + " )", the type words in the dialect's words. Names are quoted for
/// the target; the dialect's words replace only the types, never a column name.
QString exportCreateStatement(Connection &target,
                              const QString &table,
                              const QList<ExportColumn> &columns,
                              int dialect);

/// Re-creates the checked tables marked `recreate` on the target: a table
/// that exists there is dropped first, then created with the source's columns
/// in the dialect.
Status CreateExtTables(Connection &source,
                       Connection &target,
                       const QList<ExportTable> &tables,
                       int dialect);

/// Exports the checked tables of `tables` from `source` to `target`: checks
/// every table name and that each table can be read on the source, creates
/// the missing journal tables on the target in the dialect (rewriting its
/// SQLTOKENS), re-creates the extension and reference tables, then copies the
/// rows of each checked table in order (after "Delete  from" it when
/// `clearTargets`). Values go to the target column at the same position
/// (extra columns on either side are left out). SQLite takes every value as
/// it is; on a typed server a value the target column cannot take (text that
/// is no number for a number column, say) is stored as NULL. Text the target
/// cannot store is found before anything is written (see ExportOptions). The
/// target's SQLTOKENS ends with the dialect's words, whatever was copied into
/// it. A failure stops the export with a message naming the table, and a
/// detail with the server's text, the rows concerned, the statement, and
/// which tables were copied completely and which was rolled back.
Result<ExportSummary> exportDatabase(Connection &source,
                                     Connection &target,
                                     const QList<ExportTable> &tables,
                                     const ExportOptions &options,
                                     const ExportProgressFn &progress = {});
