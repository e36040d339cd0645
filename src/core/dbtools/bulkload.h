#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

/// The bulk way of the export into a MariaDB/MySQL server: rows as the
/// lines of a "LOAD DATA LOCAL INFILE" statement, streamed from memory (no
/// file is ever read or written), and a source table read as the server's
/// own bytes. Everything here speaks the server's client library directly.
namespace bulkload {

/// The lines the server reads: fields separated by a tab, rows ended by a
/// newline, a backslash escaping the bytes that would end a field or a row,
/// "\N" a NULL.
void appendField(QByteArray &line, const char *data, qsizetype size);
void appendNull(QByteArray &line);

/// How a value as the export would bind it goes into a line, for a column of
/// the given class: texts as UTF-8, bytes as they are, numbers and times as
/// the server reads them back into the same value. False (and nothing
/// written) for a value whose text the server could take differently from
/// the bound value (a floating number for a column that is no number, a time
/// outside the years 1–9999, a number that is no number).
enum class ValueClass { Text, Integer, Float, DateTime, Blob, Boolean };
bool appendValue(QByteArray &line, const QVariant &value, ValueClass column);

/// Reads the rows of one query as the server's bytes (its text view over a
/// utf8mb4 connection), one at a time, on the client-library handle of an
/// open MariaDB/MySQL connection of this thread. Nothing else may use that
/// connection until the reader is gone.
class RawReader
{
public:
    /// The class of a result column as the server describes it.
    enum class Field { Integer, Float, DateTime, Text, Binary, Other };

    explicit RawReader(const QSqlDatabase &db);
    ~RawReader();
    RawReader(const RawReader &) = delete;
    RawReader &operator=(const RawReader &) = delete;

    /// True when the connection is a MariaDB/MySQL one whose handle is at hand.
    bool usable() const { return m_handle != nullptr; }
    /// The classes of the columns of `sql` without reading a row.
    Result<QList<Field>> describe(const QByteArray &sql);
    /// Starts streaming the rows of `sql`.
    Status start(const QByteArray &sql);
    /// The next row; false at the end.
    Result<bool> next();
    bool isNull(int column) const;
    const char *data(int column) const;
    qsizetype size(int column) const;

private:
    void finish();

    void *m_handle = nullptr; ///< MYSQL*
    void *m_result = nullptr; ///< MYSQL_RES*
    char **m_row = nullptr;
    unsigned long *m_lengths = nullptr;
};

/// A connection of its own to the server a target connection uses, made
/// with the client library: the only one of the program that lets the
/// server ask for "local" data, and then only for the stream of the
/// statement it runs itself (any other request of the server is refused).
class Target
{
public:
    /// Feeds the server's request: fills up to `size` bytes, answers how
    /// many (0 at the end of the data, -1 to stop with `error` set).
    using Feed = std::function<int(char *buffer, int size, QString &error)>;

    ~Target();
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;

    /// Opens the connection to the server and database `target` uses; an
    /// error when it cannot be made the same way (connection options this
    /// connection does not speak).
    static Result<std::unique_ptr<Target>> open(const Connection &target);

    /// Runs a statement without rows.
    Status exec(const QByteArray &sql);
    /// The first value of the first row of a query ("" for NULL or no row).
    Result<QByteArray> value(const QByteArray &sql);
    /// True when the last failure came from the server (which then undid
    /// what it says), false when the connection failed (what the server did
    /// is not known).
    bool lastErrorFromServer() const;

    struct Loaded
    {
        qint64 rows = 0; ///< rows the server took
        unsigned warnings = 0;
        bool streamAsked = false; ///< the server asked for the data
        QString feedError; ///< set when the feed stopped the statement
    };
    /// Runs a "LOAD DATA LOCAL INFILE" statement whose file name is
    /// streamName(), the server's request answered by `feed`. A refused
    /// statement is an error; `out` tells what happened either way.
    Status load(const QByteArray &sql, const Feed &feed, Loaded &out);
    /// The first warning of the last statement ("" when none).
    QString firstWarning();

    /// The file name the statements name.
    static QByteArray streamName();

private:
    Target() = default;
    QString errorText() const;
    static int initStream(void **stream, const char *name, void *self);
    static int readStream(void *stream, char *buffer, unsigned int size);
    static void endStream(void *stream);
    static int streamError(void *stream, char *message, unsigned int size);

    void *m_handle = nullptr; ///< MYSQL*
    const Feed *m_feed = nullptr; ///< set while load() runs
    bool m_asked = false;
    QString m_feedError;
};

} // namespace bulkload
