#include "core/dbtools/export.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
#include "core/dbtools/bulkload.h"
#include "core/journal/journalpath.h"
#include "core/journal/schema.h"
#include "core/sql/sqldialect.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace {

/// Values per INSERT statement: SQLite builds older than 3.32 refuse more
/// than 999 bound values.
constexpr int kMaxValuesPerStatement = 999;
constexpr int kMaxBatchRows = 100;
/// Rows are gathered into a batch up to about this much data; larger rows go
/// one by one, where the per-row cost is small beside the data itself.
constexpr qint64 kMaxBatchBytes = 1 << 20;
/// Longest CHAR column the dialects hold.
constexpr int kMaxCharSize = 255;

QString sqlErrorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = QStringLiteral(u"Ошибка выполнения запроса");
    return t;
}

/// The failure of one table: the message names it, the detail carries the
/// server's text, the rows concerned (if any) and the statement.
Error tableError(const QString &table,
                 const QString &statement,
                 const QString &serverText,
                 qint64 firstRow = 0,
                 qint64 lastRow = 0)
{
    QString detail = serverText;
    if (firstRow > 0) {
        detail
            += firstRow == lastRow || lastRow <= 0
                   ? QStringLiteral(u"\nЗапись %1 исходной таблицы").arg(firstRow)
                   : QStringLiteral(u"\nЗаписи %1–%2 исходной таблицы").arg(firstRow).arg(lastRow);
    }
    if (!statement.isEmpty())
        detail += QStringLiteral(u"\nЗапрос: ") + statement;
    return makeError(QStringLiteral(u"Ошибка экспорта таблицы %1").arg(table), detail);
}

Error tableError(const QString &table, const QString &statement, const Error &e)
{
    return tableError(table, statement, e.text());
}

const QStringList kSql92Words = {QStringLiteral("TEXT"),
                                 QStringLiteral("DATETIME"),
                                 QStringLiteral("BLOB"),
                                 QStringLiteral("BIT")};

TSQLWords dialectWords(int dialect)
{
    TSQLWords words;
    const QStringList set = dialectTokenSet(dialect).split(QLatin1Char(';'));
    for (int i = 0; i < kSql92Words.size() && i < set.size(); ++i)
        words.pairs.append({kSql92Words[i], set[i]});
    return words;
}

/// The class of a column the driver describes only by its value type.
ExportColumn columnFromField(const QSqlField &f)
{
    ExportColumn c;
    c.name = f.name();
    switch (f.metaType().id()) {
    case QMetaType::QString:
        if (f.length() > 0 && f.length() <= kMaxCharSize) {
            c.kind = ColumnKind::String;
            c.size = f.length();
        } else {
            c.kind = ColumnKind::Memo;
        }
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        c.kind = ColumnKind::Integer;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        c.kind = ColumnKind::Float;
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        c.kind = ColumnKind::DateTime;
        break;
    case QMetaType::QByteArray:
        c.kind = ColumnKind::Blob;
        break;
    case QMetaType::Bool:
        c.kind = ColumnKind::Boolean;
        break;
    default:
        c.kind = ColumnKind::Memo;
        break;
    }
    return c;
}

QDateTime parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    for (Qt::DateFormat f : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime d = QDateTime::fromString(t, f);
        if (d.isValid())
            return d;
    }
    static const char *const kFormats[] = {"yyyy-MM-dd HH:mm:ss.zzz",
                                           "yyyy-MM-dd HH:mm:ss",
                                           "yyyy-MM-dd HH:mm",
                                           "dd.MM.yyyy H:mm:ss",
                                           "dd.MM.yyyy H:mm"};
    for (const char *f : kFormats) {
        const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    for (const char *f : {"yyyy-MM-dd", "dd.MM.yyyy"}) {
        const QDate d = QDate::fromString(t, QLatin1String(f));
        if (d.isValid())
            return d.startOfDay();
    }
    return QDateTime();
}

bool isNumber(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

/// The value as a column of `kind` on a typed server takes it; an invalid
/// QVariant (bound as NULL) for a value the column cannot take, so one bad
/// value does not stop the row. Texts go as they are; bytes for a text column
/// are Windows-1251 text, and text for a binary column its Windows-1251 bytes.
QVariant assignable(const QVariant &v, ColumnKind kind)
{
    if (v.isNull())
        return QVariant();
    const int t = v.typeId();
    const bool text = t == QMetaType::QString || t == QMetaType::QByteArray;
    switch (kind) {
    case ColumnKind::Integer: {
        if (text) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (ok)
                return n;
            const double d = s.toDouble(&ok);
            if (ok && std::isfinite(d) && std::fabs(d) < 9.0e18)
                return static_cast<qlonglong>(std::llround(d));
            return QVariant();
        }
        if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = v.toDouble();
            if (std::isfinite(d) && std::fabs(d) < 9.0e18)
                return static_cast<qlonglong>(std::llround(d));
            return QVariant();
        }
        return isNumber(t) ? QVariant(v.toLongLong()) : QVariant();
    }
    case ColumnKind::Float: {
        if (text) {
            bool ok = false;
            const double d = v.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return isNumber(t) ? QVariant(v.toDouble()) : QVariant();
    }
    case ColumnKind::Boolean: {
        if (text) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("1") || s == QLatin1String("true"))
                return 1;
            if (s == QLatin1String("0") || s == QLatin1String("false"))
                return 0;
            return QVariant();
        }
        return isNumber(t) ? QVariant(v.toDouble() != 0 ? 1 : 0) : QVariant();
    }
    case ColumnKind::DateTime: {
        if (t == QMetaType::QDateTime)
            return v;
        if (t == QMetaType::QDate)
            return v.toDate().startOfDay();
        if (t == QMetaType::QTime) // a time of day is a time on day zero
            return QDateTime(QDate(1899, 12, 30), v.toTime());
        if (text) {
            const QDateTime d = parseDateTime(v.toString());
            return d.isValid() ? QVariant(d) : QVariant();
        }
        return QVariant();
    }
    case ColumnKind::String:
    case ColumnKind::Memo:
        if (t == QMetaType::QByteArray)
            return cp1251::decode(v.toByteArray());
        return v;
    case ColumnKind::Blob:
        if (t == QMetaType::QString)
            return cp1251::encode(v.toString());
        return v;
    }
    return v;
}

/// A boolean column's value as a number: MariaDB/MySQL hand a BIT value over
/// as its raw bits, a one-character text "\x00" or "\x01".
QVariant booleanValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.size() == 1 && s[0].unicode() <= 1)
            return int(s[0].unicode());
    } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        if (b.size() == 1 && static_cast<unsigned char>(b[0]) <= 1)
            return int(b[0]);
    }
    return v;
}

qint64 approximateSize(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray().size();
    case QMetaType::QString:
        return 2 * v.toString().size();
    default:
        return 8;
    }
}

/// Checks a table name before any statement is built from it.
Status checkTableName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return makeError(QStringLiteral(u"Не указано имя таблицы для экспорта"));
    if (!IsValidIdentifier(name))
        return makeError(
            QStringLiteral(u"Недопустимое имя таблицы для экспорта: \"%1\"").arg(name));
    return {};
}

/// Rows a page of a MariaDB/MySQL source holds at first, and the size a page
/// is aimed at once the rows' size is known.
constexpr int kFirstPageRows = 1000;
constexpr qint64 kPageBytes = 4 << 20;

/// Reads the rows of one source table in order, each once. A forward-only
/// query streams on SQLite. The MariaDB/MySQL client library stores a whole
/// result in memory, so there the table is walked with a table handler
/// (HANDLER ... READ NEXT) in pages of about 4 MB: each page goes on where
/// the last one stopped, so the whole read costs one pass over the table
/// whatever its size. InnoDB reads through a handler use the read view of
/// the transaction the export runs in, like a SELECT. Where the server has
/// no handler for the table, pages of LIMIT/OFFSET inside the same read
/// transaction are the fallback (each page skips the rows before it).
class SourceReader
{
public:
    /// `columns` are the table's columns in their order; `pick` the positions
    /// among them to return (all when empty).
    SourceReader(Connection &source,
                 const QString &table,
                 const QList<ExportColumn> &columns,
                 const QList<int> &pick = {})
        : m_source(source)
        , m_query(source.database())
        , m_table(source.quoteIdentifier(table))
        , m_paged(source.kind() == ServerKind::MySQL)
    {
        m_query.setForwardOnly(true);
        QStringList names;
        for (int i : pick)
            names << source.quoteIdentifier(columns.value(i).name);
        m_pick = pick;
        m_sql = QStringLiteral("SELECT ")
                + (names.isEmpty() ? QStringLiteral("*") : names.join(QStringLiteral(", ")))
                + QStringLiteral(" FROM ") + m_table;
    }
    ~SourceReader()
    {
        if (m_handler) {
            m_query.finish();
            ignoreResult(
                m_source.exec(QStringLiteral("HANDLER ") + m_table + QStringLiteral(" CLOSE")),
                "the server closes the handler with the connection; the rows are read");
        }
    }
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    /// Runs the query (its first page); the error carries the server's text.
    Status start()
    {
        if (m_paged) {
            const QString open = QStringLiteral("HANDLER ") + m_table + QStringLiteral(" OPEN");
            m_handler = m_source.exec(open).ok();
            if (!m_handler)
                qCDebug(lcJadmin) << "export: no table handler, reading in LIMIT/OFFSET pages:"
                                  << m_table;
        }
        return run();
    }
    /// Values of the columns marked true are returned as the server's text
    /// view, without the connection's mapping (for a copy to a target whose
    /// columns keep the same bytes).
    void keepServerText(const QList<bool> &raw) { m_raw = raw; }
    int columnCount() const
    {
        return static_cast<int>(m_pick.isEmpty() || !m_handler ? m_columns : m_pick.size());
    }
    /// The next row into `row` (values as the connection maps them to text);
    /// false at the end.
    Result<bool> next(QVariantList &row)
    {
        for (;;) {
            if (m_query.next()) {
                const bool picking = m_handler && !m_pick.isEmpty();
                const int n = picking ? static_cast<int>(m_pick.size()) : m_columns;
                row.resize(n);
                for (int i = 0; i < n; ++i) {
                    const QVariant v = m_query.value(picking ? m_pick[i] : i);
                    row[i] = m_raw.value(i) ? v : m_source.fromServer(v);
                    m_pageBytes += approximateSize(row[i]);
                }
                ++m_inPage;
                return true;
            }
            if (m_query.lastError().isValid())
                return makeError(sqlErrorText(m_query.lastError()));
            // A page that came back full may have a next one.
            if (!m_paged || m_inPage < m_pageRows)
                return false;
            const qint64 perRow = qMax<qint64>(1, m_pageBytes / qMax<qint64>(1, m_inPage));
            m_offset += m_inPage;
            m_pageRows = static_cast<int>(qBound(qint64(50), kPageBytes / perRow, qint64(20000)));
            if (Status st = run(); !st)
                return st.error();
        }
    }
    /// The statement of the current page.
    QString statement() const { return m_current; }

private:
    Status run()
    {
        m_inPage = 0;
        m_pageBytes = 0;
        if (m_handler)
            m_current = QStringLiteral("HANDLER %1 READ %2 LIMIT %3")
                            .arg(m_table,
                                 m_offset == 0 ? QStringLiteral("FIRST") : QStringLiteral("NEXT"))
                            .arg(m_pageRows);
        else if (m_paged)
            m_current = m_sql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageRows).arg(m_offset);
        else
            m_current = m_sql;
        m_query.finish();
        if (!m_query.exec(m_source.textToServer(m_current)))
            return makeError(sqlErrorText(m_query.lastError()));
        m_columns = m_query.record().count();
        return {};
    }

    Connection &m_source;
    QSqlQuery m_query;
    QString m_table; ///< quoted
    QString m_sql;
    QString m_current;
    QList<int> m_pick;
    QList<bool> m_raw;
    bool m_paged = false;
    bool m_handler = false;
    int m_columns = 0;
    int m_pageRows = kFirstPageRows;
    qint64 m_offset = 0;
    qint64 m_inPage = 0;
    qint64 m_pageBytes = 0;
};

/// The first character of `text` (from `at`) the target cannot store, as one
/// character (a surrogate pair kept whole).
QString characterAt(const QString &text, qsizetype at)
{
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate())
        return text.mid(at, 2);
    return text.mid(at, 1);
}

/// Replaces every character the target cannot store by one "?" (a surrogate
/// pair by one) and returns how many were replaced.
qint64 replaceUnstorable(const Connection &target, QString &text)
{
    qsizetype at = target.firstUnstorable(text);
    if (at < 0)
        return 0;
    qint64 count = 0;
    QString out = text.left(at);
    while (at < text.size()) {
        if (target.firstUnstorable(text.mid(at, 1)) >= 0) {
            const QString ch = characterAt(text, at);
            out += QLatin1Char('?');
            at += ch.size();
            ++count;
        } else {
            out += text[at++];
        }
    }
    text = out;
    return count;
}

Error unstorableError(const UnstorableText &u, bool beforeWriting)
{
    return makeError(QStringLiteral(u"Текст не может быть сохранён в базе данных, в которую "
                                    u"экспортируются данные: она хранит текст в кодировке "
                                    u"Windows-1251.")
                         + (beforeWriting ? QStringLiteral(u" Ничего не записано.") : QString()),
                     u.describe());
}

Error cancelledError()
{
    return makeError(QStringLiteral(u"Экспорт прерван"));
}

/// A chosen table with what the source says of it.
struct Planned
{
    ExportTable table;
    QList<ExportColumn> columns;
    qint64 rows = 0;
};

Status recreate(Connection &target, const Planned &p, int dialect)
{
    const QString name = p.table.name;
    auto exists = TableExist(name, target);
    if (!exists)
        return tableError(name, QStringLiteral("table exists: ") + name, exists.error());
    if (*exists) {
        const QString drop = QStringLiteral("DROP TABLE ") + target.quoteIdentifier(name);
        if (Status st = target.exec(drop); !st)
            return tableError(name, drop, st.error());
    }
    const QString create = exportCreateStatement(target, name, p.columns, dialect);
    if (Status st = target.exec(create); !st)
        return tableError(name, create, st.error());
    return {};
}

bool isText(ColumnKind kind)
{
    return kind == ColumnKind::String || kind == ColumnKind::Memo;
}

/// How the rows of one table are turned into the values the target takes:
/// the boolean bits as numbers, on a typed server each value as its column
/// takes it, text the target cannot store found (or replaced), and the
/// target's text mapping. Runs where the rows are read (the reader thread);
/// it uses only the target's text rules, never its connection.
class RowConverter
{
public:
    RowConverter(const Connection &target,
                 const QString &table,
                 const QList<ExportColumn> &sourceColumns,
                 const QList<ExportColumn> &targetColumns,
                 int width,
                 bool replaceUnstorable)
        : m_target(target)
        , m_table(table)
        , m_sourceColumns(sourceColumns)
        , m_targetColumns(targetColumns)
        , m_width(width)
        , m_typed(!target.dialect().keepsValuesAsGiven())
        , m_limited(target.storesLegacyText())
        , m_replace(replaceUnstorable)
    {
        // Text of a legacy latin1 column going to a legacy latin1 column
        // travels as the server's own text view: the same bytes, every one a
        // Windows-1251 character the target stores, so neither mapping nor
        // check is needed.
        for (int i = 0; i < m_width; ++i) {
            const ExportColumn &from = m_sourceColumns.at(i);
            const ExportColumn &to = m_targetColumns.at(i);
            m_raw << (from.legacyText && to.legacyText && isText(from.kind) && isText(to.kind));
        }
    }

    /// Columns whose values pass as the servers' text view (see above).
    const QList<bool> &rawColumns() const { return m_raw; }

    /// The target row of source row number `rowNumber` (from 1); `bytes`
    /// grows by its approximate size.
    Result<QVariantList>
    convert(const QVariantList &sourceRow, qint64 rowNumber, qint64 &bytes, bool mapText = true)
    {
        const int available = static_cast<int>(qMin<qsizetype>(m_width, sourceRow.size()));
        QVariantList row(m_width);
        for (int i = 0; i < available; ++i) {
            if (m_raw.value(i)) {
                bytes += approximateSize(sourceRow[i]);
                row[i] = sourceRow[i];
                continue;
            }
            auto v = convertValue(i, sourceRow[i], rowNumber, mapText);
            if (!v)
                return v.error();
            bytes += approximateSize(*v);
            row[i] = std::move(*v);
        }
        return row;
    }

    /// The value of column `i` (as the source connection maps it) as the
    /// target takes it; with `mapText` false, text stays real text (not the
    /// target connection's view of it).
    Result<QVariant> convertValue(int i, QVariant v, qint64 rowNumber, bool mapText = true)
    {
        // An empty value that is not NULL (SQLite hands an empty blob over
        // as a null byte array) stays empty: a bound null array or text is
        // written as NULL.
        if (!v.isNull()) {
            if (v.typeId() == QMetaType::QByteArray && v.toByteArray().isNull())
                v = QByteArray("", 0);
            else if (v.typeId() == QMetaType::QString && v.toString().isNull())
                v = QStringLiteral("");
        }
        if (m_sourceColumns[i].kind == ColumnKind::Boolean)
            v = booleanValue(v);
        if (m_typed)
            v = assignable(v, m_targetColumns[i].kind);
        if (m_limited && v.typeId() == QMetaType::QString) {
            QString text = v.toString();
            if (const qsizetype at = m_target.firstUnstorable(text); at >= 0) {
                // Found here only when the check before writing did not
                // see it (a text value in a column of another type).
                if (!m_replace)
                    return unstorableError(
                        UnstorableText {
                            m_table, m_sourceColumns[i].name, rowNumber, characterAt(text, at)},
                        false);
                m_replaced += replaceUnstorable(m_target, text);
                v = text;
            }
        }
        return mapText ? m_target.toServer(v) : v;
    }
    qint64 replaced() const { return m_replaced; }

private:
    const Connection &m_target;
    QString m_table;
    QList<ExportColumn> m_sourceColumns;
    QList<ExportColumn> m_targetColumns;
    int m_width = 0;
    bool m_typed = false;
    bool m_limited = false;
    bool m_replace = false;
    qint64 m_replaced = 0;
    QList<bool> m_raw;
};

/// Rows of one table on their way from the source to the target: values
/// to bind, or, for a bulk load, the lines the server reads.
struct RowBatch
{
    QList<QVariantList> rows;
    QByteArray lines; ///< bulk load: the rows as lines
    qint64 lineRows = 0; ///< bulk load: rows in `lines`
    /// Bulk load: why the rows from here on cannot go as lines (the table is
    /// then copied row by row instead).
    QString notAsLines;
    /// Bulk load: the character set of the lines' text.
    QByteArray charset;
    qint64 firstRow = 0; ///< source row number of the first row, from 1
    qint64 bytes = 0;
    bool end = false; ///< the table has no more rows
    qint64 replaced = 0; ///< with `end`: characters replaced by "?" in the table
};

/// What the target needs to know of one table before its rows are read.
struct TableRead
{
    QString table;
    QList<ExportColumn> sourceColumns;
    QList<ExportColumn> targetColumns;
    int width = 0;
    int batchRows = 1;
    bool replaceUnstorable = false;
    bool asLines = false; ///< rows as the lines of a bulk load
};

/// Rows of a bulk-load batch, whatever their size (the bytes bound it).
constexpr int kMaxLineRows = 1 << 20;

bulkload::ValueClass valueClass(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
        return bulkload::ValueClass::Text;
    case ColumnKind::Integer:
        return bulkload::ValueClass::Integer;
    case ColumnKind::Float:
        return bulkload::ValueClass::Float;
    case ColumnKind::DateTime:
        return bulkload::ValueClass::DateTime;
    case ColumnKind::Blob:
        return bulkload::ValueClass::Blob;
    case ColumnKind::Boolean:
        return bulkload::ValueClass::Boolean;
    }
    return bulkload::ValueClass::Text;
}

/// How a column read as the server's bytes goes into the lines.
enum class RawColumn {
    Bytes, ///< as they are: the target reads them into the same value
    Text, ///< as text, through the mapping of both connections
};

/// The way of each column when a MariaDB/MySQL source is read as its bytes,
/// from what the server says of the result columns; nothing when a column
/// must be read as a value (a type whose text the target would read
/// otherwise than the value the copy binds).
std::optional<QList<RawColumn>> rawColumns(const TableRead &r,
                                           const QList<bulkload::RawReader::Field> &fields,
                                           const QList<bool> &sameBytes)
{
    using F = bulkload::RawReader::Field;
    if (fields.size() != r.width)
        return std::nullopt;
    QList<RawColumn> out;
    for (int i = 0; i < r.width; ++i) {
        const ColumnKind from = r.sourceColumns[i].kind;
        const ColumnKind to = r.targetColumns[i].kind;
        const F f = fields[i];
        if (isText(from) && isText(to) && f == F::Text)
            out << (sameBytes.value(i) ? RawColumn::Bytes : RawColumn::Text);
        else if (from == ColumnKind::Integer
                 && (to == ColumnKind::Integer || to == ColumnKind::Float) && f == F::Integer)
            out << RawColumn::Bytes;
        else if (from == ColumnKind::Float && to == ColumnKind::Float
                 && (f == F::Float || f == F::Integer))
            out << RawColumn::Bytes;
        else if (from == ColumnKind::DateTime && to == ColumnKind::DateTime && f == F::DateTime)
            out << RawColumn::Bytes;
        else if (from == ColumnKind::Blob && to == ColumnKind::Blob && f == F::Binary)
            out << RawColumn::Bytes;
        else
            return std::nullopt;
    }
    return out;
}

/// Reads one table and hands its rows over in batches of up to `batchRows`
/// rows or about kMaxBatchBytes: as values to bind, or as the lines of a
/// bulk load. Lines of a MariaDB/MySQL source read on a connection of the
/// export's own (`rawRead`) are made from the server's bytes: a column whose
/// bytes the target reads into the same value passes them as they are, text
/// goes through the mapping of both connections as a bound value would;
/// other tables are read as values.
class TableReader
{
public:
    TableReader(Connection &source,
                const Connection &target,
                const TableRead &request,
                bool rawRead = false)
        : m_request(request)
        , m_source(source)
        , m_target(target)
        , m_in(source, request.table, request.sourceColumns)
        , m_convert(target,
                    request.table,
                    request.sourceColumns,
                    request.targetColumns,
                    request.width,
                    request.replaceUnstorable)
        , m_rawRead(rawRead && request.asLines && source.kind() == ServerKind::MySQL)
    {}

    ~TableReader()
    {
        m_raw.reset();
        restoreResults();
    }
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;

    Status start()
    {
        m_latin1 = m_request.asLines && legacyLines();
        if (m_rawRead) {
            if (auto started = startRaw(); !started)
                return started.error();
            else if (*started)
                return {};
        }
        // Lines in latin1 carry the legacy bytes of real text; otherwise a
        // column that keeps its bytes passes as the server's text view.
        if (!m_latin1)
            m_in.keepServerText(m_convert.rawColumns());
        if (Status st = m_in.start(); !st)
            return tableError(m_request.table, m_in.statement(), st.error());
        return {};
    }

    /// The next batch; one with `end` after the last row.
    Status next(RowBatch &batch)
    {
        batch = RowBatch();
        batch.firstRow = m_read + 1;
        if (m_exhausted) {
            batch.end = true;
            batch.replaced = m_convert.replaced();
            return {};
        }
        if (m_request.asLines)
            batch.charset = m_latin1 ? QByteArrayLiteral("latin1") : QByteArrayLiteral("utf8mb4");
        const Status st = m_raw ? nextRawLines(batch)
                                : (m_request.asLines ? nextLines(batch) : nextRows(batch));
        if (!st)
            return st;
        if (batch.rows.isEmpty() && batch.lineRows == 0 && batch.notAsLines.isEmpty()) {
            batch.end = true;
            batch.replaced = m_convert.replaced();
        }
        return {};
    }

private:
    /// Starts reading the server's bytes; false when the table is read as
    /// values instead.
    Result<bool> startRaw()
    {
        auto reader = std::make_unique<bulkload::RawReader>(m_source.database());
        if (!reader->usable())
            return false;
        // The server sends the rows as the writer takes them: a writer kept
        // waiting (a lock on the target) must not make the server give up.
        ignoreResult(m_source.exec(QStringLiteral("SET SESSION net_write_timeout = 3600")),
                     "the server's own wait then applies; the rows are read all the same");
        QStringList names;
        for (int i = 0; i < m_request.width; ++i)
            names << m_source.quoteIdentifier(m_request.sourceColumns[i].name);
        m_rawSql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
                   + QStringLiteral(" FROM ") + m_source.quoteIdentifier(m_request.table);
        const QByteArray sql = m_source.textToServer(m_rawSql).toUtf8();
        auto fields = reader->describe(sql + " LIMIT 0");
        if (!fields)
            return tableError(m_request.table, m_rawSql, fields.error());
        auto plan = rawColumns(m_request, *fields, m_convert.rawColumns());
        if (!plan) {
            qCDebug(lcJadmin) << "export: read as values:" << m_request.table;
            return false;
        }
        // When every text column keeps its legacy bytes, the server sends
        // the stored bytes themselves and the target reads them as latin1:
        // no character set is converted on either side. Otherwise the text
        // travels as UTF-8.
        m_latin1 = m_latin1 && !plan->contains(RawColumn::Text);
        if (m_latin1) {
            if (Status st
                = m_source.exec(QStringLiteral("SET SESSION character_set_results = binary"));
                !st)
                return tableError(m_request.table, QString(), st.error());
            m_binaryResults = true;
        }
        if (Status st = reader->start(sql); !st)
            return tableError(m_request.table, m_rawSql, st.error());
        m_rawPlan = *plan;
        m_raw = std::move(reader);
        return true;
    }

    bool batchFull(const RowBatch &batch, qint64 rows) const
    {
        return rows >= (m_request.asLines ? kMaxLineRows : m_request.batchRows)
               || batch.bytes > kMaxBatchBytes;
    }

    /// Reads rows of the source until the batch is full (`count` tells how
    /// many it holds) or the table ends, handing each to `take`; a `take`
    /// that returns false ends the batch early.
    template<class Count, class Take>
    Status readRows(const RowBatch &batch, Count count, Take take)
    {
        QVariantList sourceRow;
        while (!batchFull(batch, count())) {
            const Result<bool> more = m_in.next(sourceRow);
            if (!more)
                return tableError(
                    m_request.table, m_in.statement(), more.error().text(), m_read + 1);
            if (!*more) {
                m_exhausted = true;
                break;
            }
            ++m_read;
            const Result<bool> goOn = take(sourceRow);
            if (!goOn)
                return goOn.error();
            if (!*goOn)
                break;
        }
        return {};
    }

    Status nextRows(RowBatch &batch)
    {
        return readRows(
            batch,
            [&batch] { return batch.rows.size(); },
            [&](const QVariantList &sourceRow) -> Result<bool> {
                auto row = m_convert.convert(sourceRow, m_read, batch.bytes);
                if (!row)
                    return row.error();
                batch.rows.append(std::move(*row));
                return true;
            });
    }

    Status nextLines(RowBatch &batch)
    {
        qint64 ignored = 0;
        return readRows(
            batch,
            [&batch] { return batch.lineRows; },
            [&](const QVariantList &sourceRow) -> Result<bool> {
                auto row = m_convert.convert(sourceRow, m_read, ignored, !m_latin1);
                if (!row)
                    return row.error();
                for (int i = 0; i < m_request.width; ++i) {
                    if (i > 0)
                        batch.lines.append('\t');
                    const QVariant &v = row->at(i);
                    if (m_latin1 && v.typeId() == QMetaType::QString && !v.toString().isNull()) {
                        // The bytes the legacy server keeps for the text.
                        const QByteArray bytes = cp1251::encode(v.toString());
                        bulkload::appendField(batch.lines, bytes.constData(), bytes.size());
                        continue;
                    }
                    if (!bulkload::appendValue(
                            batch.lines, row->at(i), valueClass(m_request.targetColumns[i].kind))) {
                        notAsLines(batch, i, row->at(i));
                        return false;
                    }
                }
                batch.lines.append('\n');
                batch.bytes = batch.lines.size();
                ++batch.lineRows;
                return true;
            });
    }

    Status nextRawLines(RowBatch &batch)
    {
        while (!batchFull(batch, batch.lineRows)) {
            const Result<bool> more = m_raw->next();
            if (!more)
                return tableError(m_request.table, m_rawSql, more.error().text(), m_read + 1);
            if (!*more) {
                m_exhausted = true;
                m_raw.reset();
                restoreResults();
                break;
            }
            ++m_read;
            for (int i = 0; i < m_request.width; ++i) {
                if (i > 0)
                    batch.lines.append('\t');
                if (m_raw->isNull(i)) {
                    bulkload::appendNull(batch.lines);
                    continue;
                }
                const char *data = m_raw->data(i);
                const qsizetype size = m_raw->size(i);
                // An empty text is empty in every mapping.
                if (m_rawPlan[i] == RawColumn::Bytes || size == 0) {
                    bulkload::appendField(batch.lines, data, size);
                    continue;
                }
                const QVariant text = m_source.fromServer(QString::fromUtf8(data, size));
                auto v = m_convert.convertValue(i, text, m_read);
                if (!v)
                    return v.error();
                if (!bulkload::appendValue(batch.lines, *v, bulkload::ValueClass::Text)) {
                    notAsLines(batch, i, *v);
                    return {};
                }
            }
            batch.lines.append('\n');
            batch.bytes = batch.lines.size();
            ++batch.lineRows;
        }
        return {};
    }

    /// True when the target keeps every text column of the table as legacy
    /// bytes, so the lines may carry those bytes as latin1.
    bool legacyLines() const
    {
        if (!m_target.storesLegacyText())
            return false;
        for (int i = 0; i < m_request.width; ++i) {
            const ExportColumn &c = m_request.targetColumns[i];
            if (isText(c.kind) && !c.legacyText)
                return false;
        }
        return true;
    }

    /// The reader's connection back to the text view it had.
    void restoreResults()
    {
        if (!m_binaryResults)
            return;
        m_binaryResults = false;
        ignoreResult(m_source.exec(QStringLiteral("SET SESSION character_set_results = utf8mb4")),
                     "the next statement on the reader fails and says so");
    }

    void notAsLines(RowBatch &batch, int column, const QVariant &v)
    {
        batch.lines.clear();
        batch.lineRows = 0;
        batch.bytes = 0;
        batch.notAsLines
            = QStringLiteral("row %1, column %2: a value of type %3")
                  .arg(m_read)
                  .arg(m_request.targetColumns[column].name, QString::fromLatin1(v.typeName()));
    }

    TableRead m_request;
    Connection &m_source;
    const Connection &m_target;
    SourceReader m_in;
    RowConverter m_convert;
    bool m_rawRead = false;
    std::unique_ptr<bulkload::RawReader> m_raw;
    QList<RawColumn> m_rawPlan;
    QString m_rawSql;
    bool m_latin1 = false; ///< the lines' text is latin1 (legacy bytes)
    bool m_binaryResults = false; ///< the reader's connection sends stored bytes
    qint64 m_read = 0;
    bool m_exhausted = false;
};

/// The connection the export reads a MariaDB/MySQL source through in its
/// reader thread: the same settings (text encoding included) as the
/// caller's, and one consistent snapshot for everything it reads.
Status beginSnapshot(Connection &reader)
{
    if (reader.kind() != ServerKind::MySQL)
        return {};
    if (Status st
        = reader.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        !st)
        return st;
    return reader.exec(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
}

/// Tells a job on the source to stop (the administrator's cancel, or the
/// export failed on the target).
using StopFn = std::function<bool()>;
using SourceJob = std::function<Status(Connection &source, const StopFn &stop)>;

/// Batches waiting between the reader and the writer, at most this many (and
/// at most about this much data), so memory stays bounded whatever the table.
constexpr int kQueuedBatches = 4;
constexpr qint64 kQueuedBytes = 4 * kMaxBatchBytes;
/// How often a waiting writer looks at the cancel request.
constexpr int kPollMs = 50;

/// The source as the export reads it. Normally a connection of its own,
/// made in a reader thread with the caller's connection settings: the
/// reader reads and converts the rows of the table being copied while the
/// caller's thread writes them, and hands them over through a bounded queue
/// of batches. The caller's own connection is used in the caller's thread
/// (reading one batch after each write) for an ODBC source (whose driver may
/// not take a second connection) and when the second connection cannot be
/// opened (a server that takes no more connections, say).
class SourceSide
{
public:
    SourceSide(Connection &source, const Connection &target, const StopFn &cancelled)
        : m_source(source)
        , m_target(target)
        , m_cancelled(cancelled)
    {}
    ~SourceSide() { stopThread(); }
    SourceSide(const SourceSide &) = delete;
    SourceSide &operator=(const SourceSide &) = delete;

    /// True when the rows are read in a thread of their own.
    bool threaded() const { return m_thread.joinable(); }

    /// Opens the reader's connection in its thread and starts its snapshot.
    /// Where a second connection cannot be used, or cannot be opened, the
    /// caller's connection serves (the reason goes to the debugging log).
    void open()
    {
        if (!canUseSecondConnection(m_source))
            return;
        m_thread = std::thread([this, settings = m_source.settings()] { readerThread(settings); });
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ready; });
        if (!m_openError)
            return;
        lock.unlock();
        stopThread();
        qCDebug(lcJadmin) << "export: reading through the caller's connection:"
                          << m_openError->text();
    }

    /// Runs `job` on the source and waits for it; a cancel while it runs asks
    /// it to stop through its StopFn.
    Status call(const SourceJob &job)
    {
        if (!threaded())
            return job(m_source, m_cancelled ? m_cancelled : StopFn([] { return false; }));
        std::optional<Status> result;
        post([&](Connection &c) {
            Status st = job(c, [this] { return m_stop.load(); });
            std::lock_guard lock(m_mutex);
            result = std::move(st);
        });
        std::unique_lock lock(m_mutex);
        while (!result) {
            if (!m_wake.wait_for(
                    lock, std::chrono::milliseconds(kPollMs), [&] { return result.has_value(); })) {
                lock.unlock();
                pollCancel();
                lock.lock();
            }
        }
        return *result;
    }

    /// Starts reading a table (again, when the last start was the same
    /// table: a read of the table still running is given up); its batches
    /// come from next().
    Status startTable(const TableRead &request)
    {
        if (!threaded()) {
            m_inline.reset();
            m_inline = std::make_unique<TableReader>(m_source, m_target, request);
            return m_inline->start();
        }
        quint64 generation = 0;
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
            m_queuedBytes = 0;
            generation = ++m_generation;
        }
        m_wake.notify_all();
        post([this, request, generation](Connection &c) { readTable(c, request, generation); });
        return {};
    }

    /// The next batch of the table started last (one with `end` after its
    /// last row). A cancel while waiting for it is an error.
    Status next(RowBatch &batch)
    {
        if (!threaded())
            return m_inline->next(batch);
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_queue.empty()) {
                std::variant<RowBatch, Error> item = std::move(m_queue.front());
                m_queue.pop_front();
                if (auto *b = std::get_if<RowBatch>(&item)) {
                    m_queuedBytes -= b->bytes;
                    batch = std::move(*b);
                    lock.unlock();
                    m_wake.notify_all();
                    return {};
                }
                return std::get<Error>(item);
            }
            if (m_wake.wait_for(
                    lock, std::chrono::milliseconds(kPollMs), [this] { return !m_queue.empty(); }))
                continue;
            lock.unlock();
            if (pollCancel())
                return cancelledError();
            lock.lock();
        }
    }

private:
    void stopThread()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_abandoned = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    static bool canUseSecondConnection(const Connection &source)
    {
        // A SQLite file or a MariaDB/MySQL database reads the same from any
        // connection.
        return source.kind() == ServerKind::MySQL || source.kind() == ServerKind::SQLite;
    }

    /// True (and the reader told to stop) once the caller asked to cancel.
    bool pollCancel()
    {
        if (m_stop.load())
            return true;
        if (m_cancelled && m_cancelled()) {
            m_stop.store(true);
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
            m_wake.notify_all();
            return true;
        }
        return false;
    }

    void post(std::function<void(Connection &)> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    /// Puts one item of the read `generation` into the queue, waiting while
    /// it is full; false when the writer no longer wants its rows.
    bool push(std::variant<RowBatch, Error> item, quint64 generation)
    {
        const qint64 bytes
            = std::holds_alternative<RowBatch>(item) ? std::get<RowBatch>(item).bytes : 0;
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] {
            return m_abandoned || generation != m_generation
                   || (m_queue.size() < kQueuedBatches && m_queuedBytes + bytes <= kQueuedBytes)
                   || m_queue.empty();
        });
        if (m_abandoned || generation != m_generation)
            return false;
        m_queue.push_back(std::move(item));
        m_queuedBytes += bytes;
        lock.unlock();
        m_wake.notify_all();
        return true;
    }

    void readTable(Connection &c, const TableRead &request, quint64 generation)
    {
        TableReader reader(c, m_target, request, true);
        if (Status st = reader.start(); !st) {
            push(st.error(), generation);
            return;
        }
        for (;;) {
            RowBatch batch;
            if (Status st = reader.next(batch); !st) {
                push(st.error(), generation);
                return;
            }
            const bool last = batch.end || !batch.notAsLines.isEmpty();
            if (!push(std::move(batch), generation) || last)
                return;
        }
    }

    void readerThread(const ConnectionSettings &settings)
    {
        Connection c;
        Status st = c.open(settings);
        if (st)
            st = beginSnapshot(c);
        {
            std::lock_guard lock(m_mutex);
            if (!st)
                m_openError = st.error();
            m_ready = true;
        }
        m_wake.notify_all();
        if (!st)
            return;
        for (;;) {
            std::function<void(Connection &)> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                if (m_jobs.empty() || m_quit)
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job(c);
        }
        if (c.kind() == ServerKind::MySQL)
            ignoreResult(c.exec(QStringLiteral("ROLLBACK")),
                         "the read transaction ends with the connection");
    }

    Connection &m_source;
    const Connection &m_target;
    StopFn m_cancelled;
    std::unique_ptr<TableReader> m_inline;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(Connection &)>> m_jobs;
    std::deque<std::variant<RowBatch, Error>> m_queue;
    qint64 m_queuedBytes = 0;
    std::optional<Error> m_openError;
    std::atomic<bool> m_stop {false};
    quint64 m_generation = 0; ///< of the table read last started
    bool m_ready = false;
    bool m_quit = false;
    bool m_abandoned = false;
};

/// The bulk load of a MariaDB/MySQL target: its connection, while the
/// server takes it.
struct BulkTarget
{
    std::unique_ptr<bulkload::Target> connection;
    bool on = false;
};

/// Copies the rows of one table (see the comment of the header for how).
class TableCopy
{
public:
    TableCopy(SourceSide &source,
              Connection &target,
              const Planned &plan,
              ExportProgress &progress,
              const ExportProgressFn &report,
              const ExportOptions &options,
              bool replaceUnstorable,
              BulkTarget &bulk)
        : m_source(source)
        , m_target(target)
        , m_plan(plan)
        , m_progress(progress)
        , m_report(report)
        , m_options(options)
        , m_replace(replaceUnstorable)
        , m_bulk(bulk)
    {}

    /// Characters replaced by "?" in the rows written.
    qint64 replaced() const { return m_replaced; }
    /// True when the rows went as one bulk load.
    bool loadedInBulk() const { return m_loadedInBulk; }

    Status run(bool clear)
    {
        const QString name = m_plan.table.name;
        auto targetColumns = exportTableColumns(m_target, name);
        if (!targetColumns)
            return tableError(name, QString(), targetColumns.error());
        const QList<ExportColumn> columns = *targetColumns;
        const int width = static_cast<int>(qMin(m_plan.columns.size(), columns.size()));
        if (width == 0)
            return tableError(name, QString(), QStringLiteral(u"Таблица не содержит столбцов"));

        QStringList names;
        for (int i = 0; i < width; ++i)
            names << m_target.quoteIdentifier(columns[i].name);
        const QString head = QStringLiteral("INSERT INTO ") + m_target.quoteIdentifier(name)
                             + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                             + QStringLiteral(") VALUES ");
        QStringList marks(width, QStringLiteral("?"));
        const QString tuple
            = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        m_batchRows = qBound(1, kMaxValuesPerStatement / width, kMaxBatchRows);
        m_singleSql = head + tuple;
        m_batchSql = head + QStringList(m_batchRows, tuple).join(QStringLiteral(", "));

        const TableRead request {name, m_plan.columns, columns, width, m_batchRows, m_replace};
        if (m_bulk.on) {
            TableRead lines = request;
            lines.asLines = true;
            QString why;
            if (Status st = copyLines(lines, clear, why); !st)
                return st;
            if (why.isEmpty()) {
                m_loadedInBulk = true;
                return {};
            }
            // Whatever kept the rows from going as lines, the copy row by
            // row writes them, or fails as it always has.
            qCDebug(lcJadmin) << "export: table" << name << "copied row by row:" << why;
        }
        // The reader starts on the table at once; the target's statements
        // are made meanwhile. A transaction the server makes the writer run
        // again reads the table again from its first row.
        return m_target.transaction([&]() -> Status {
            restartProgress();
            if (Status st = m_source.startTable(request); !st)
                return st;
            return copyRows(clear, width);
        });
    }

private:
    /// The progress of the table back at its first row.
    void restartProgress()
    {
        m_progress.totalDone -= m_progress.tableDone;
        m_progress.tableDone = 0;
    }

    /// The copy as one "LOAD DATA LOCAL INFILE" statement on the bulk
    /// connection, inside a transaction of its own, the lines streamed from
    /// the reader. `why` is set (and the target's table left as it was) when
    /// the table is to be copied row by row instead: the server refused the
    /// statement, took the rows otherwise than an INSERT would (it reads
    /// them as if told to ignore errors, so any warning counts), or a value
    /// cannot go as text.
    Status copyLines(const TableRead &request, bool clear, QString &why)
    {
        bulkload::Target &bulk = *m_bulk.connection;
        const QString name = request.table;
        const QString table = m_target.quoteIdentifier(name);
        QStringList columns;
        QStringList sets;
        for (int i = 0; i < request.width; ++i) {
            const QString column = m_target.quoteIdentifier(request.targetColumns[i].name);
            if (request.targetColumns[i].kind == ColumnKind::Boolean) {
                // A bit column takes the number, not the text's bytes.
                columns << QStringLiteral("@v%1").arg(i);
                sets << column + QStringLiteral(" = @v%1 + 0").arg(i);
            } else {
                columns << column;
            }
        }
        const auto text
            = [this](const QString &sql) { return m_target.textToServer(sql).toUtf8(); };
        const auto giveUp = [&](const QString &reason) -> Status {
            if (!bulk.exec(QByteArrayLiteral("ROLLBACK")))
                m_bulk.on = false; // the connection is gone with its transaction
            restartProgress();
            why = reason;
            return {};
        };

        restartProgress();
        if (Status st = m_source.startTable(request); !st)
            return st;
        if (Status st = bulk.exec(QByteArrayLiteral("START TRANSACTION")); !st) {
            m_bulk.on = false;
            return giveUp(st.error().text());
        }
        if (clear) {
            const QString del = QStringLiteral("Delete  from ") + table;
            if (Status st = bulk.exec(text(del)); !st)
                return giveUp(st.error().text());
        }
        // Into an empty table without unique keys or foreign keys the
        // server loads without logging each row for its undoing (the whole
        // table is undone at once) once told that no key needs checking,
        // which holds there.
        auto quick = bulk.value(
            text(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM ") + table
                 + QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS "
                                  "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1' AND "
                                  "NON_UNIQUE = 0) AND NOT EXISTS (SELECT 1 FROM "
                                  "information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                  "CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = '%1')")
                       .arg(name)));
        if (!quick)
            return giveUp(quick.error().text());
        const bool unchecked = *quick == "1";

        RowBatch batch;
        qsizetype offset = 0;
        qint64 sent = 0;
        qint64 replaced = 0;
        bool ended = false;
        std::optional<Error> stop;
        QString notAsLines;
        // The next batch into `batch`: false when the load is to stop.
        const auto pull = [&]() -> bool {
            if (batch.lineRows > 0) {
                m_progress.tableDone += batch.lineRows;
                m_progress.totalDone += batch.lineRows;
                batch.lineRows = 0;
                if (m_report)
                    m_report(m_progress);
            }
            Status st = m_options.cancelled && m_options.cancelled() ? Status(cancelledError())
                                                                     : m_source.next(batch);
            offset = 0;
            if (!st) {
                stop = st.error();
                return false;
            }
            if (!batch.notAsLines.isEmpty()) {
                notAsLines = batch.notAsLines;
                return false;
            }
            if (batch.end) {
                ended = true;
                replaced = batch.replaced;
            }
            sent += batch.lineRows;
            return true;
        };
        const auto rollBack = [&]() {
            if (!bulk.exec(QByteArrayLiteral("ROLLBACK")))
                m_bulk.on = false;
        };
        // The reader tells in its first batch in which character set its
        // lines are.
        if (!pull()) {
            if (stop) {
                rollBack();
                return *stop;
            }
            return giveUp(notAsLines);
        }
        const QString load
            = QStringLiteral("LOAD DATA LOCAL INFILE '")
              + QString::fromLatin1(bulkload::Target::streamName())
              + QStringLiteral("' INTO TABLE ") + table + QStringLiteral(" CHARACTER SET ")
              + QString::fromLatin1(batch.charset)
              + QStringLiteral(" FIELDS TERMINATED BY '\\t' "
                               "ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' (")
              + columns.join(QStringLiteral(", ")) + QLatin1Char(')')
              + (sets.isEmpty() ? QString()
                                : QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")));
        const bulkload::Target::Feed feed = [&](char *buffer, int size, QString &error) -> int {
            while (offset >= batch.lines.size()) {
                if (ended)
                    return 0;
                if (!pull()) {
                    error = stop ? stop->message : notAsLines;
                    return -1;
                }
            }
            const int n = static_cast<int>(qMin<qsizetype>(size, batch.lines.size() - offset));
            std::memcpy(buffer, batch.lines.constData() + offset, static_cast<size_t>(n));
            offset += n;
            return n;
        };
        // Unchecked for this one statement only: nothing returns between
        // here and the checks turned on again.
        if (unchecked) {
            if (Status st = bulk.exec("SET SESSION unique_checks = 0, foreign_key_checks = 0"); !st)
                return giveUp(st.error().text());
        }
        bulkload::Target::Loaded loaded;
        const Status st = bulk.load(text(load), feed, loaded);
        const bool serverAnswered = st || bulk.lastErrorFromServer();
        if (unchecked && serverAnswered
            && !bulk.exec("SET SESSION unique_checks = 1, foreign_key_checks = 1")) {
            m_bulk.on = false; // the next table would go unchecked
        }
        if (stop) {
            rollBack();
            return *stop;
        }
        if (!notAsLines.isEmpty())
            return giveUp(notAsLines);
        if (!st) {
            // A server that does not take the statement at all is not asked
            // again.
            if (!loaded.streamAsked)
                m_bulk.on = false;
            return giveUp(st.error().text());
        }
        if (loaded.warnings > 0)
            return giveUp(bulk.firstWarning());
        if (loaded.rows != sent)
            return giveUp(QStringLiteral("%1 rows taken of %2").arg(loaded.rows).arg(sent));
        if (Status c = bulk.exec(QByteArrayLiteral("COMMIT")); !c) {
            // A refused commit undid the rows; on a lost connection whether
            // the server kept them is not known, and copying them again
            // could double them.
            if (bulk.lastErrorFromServer())
                return giveUp(c.error().text());
            m_bulk.on = false;
            return tableError(name, QStringLiteral("COMMIT"), c.error());
        }
        m_replaced = replaced;
        return {};
    }

    Status copyRows(bool clear, int width)
    {
        const QString name = m_plan.table.name;
        if (clear) {
            const QString del = QStringLiteral("Delete  from ") + m_target.quoteIdentifier(name);
            if (Status st = m_target.exec(del); !st)
                return tableError(name, del, st.error());
        }
        // The statements are prepared once and reused for every row; the
        // values pass the connection's text mapping like any bound value.
        QSqlQuery single(m_target.database());
        if (!single.prepare(m_target.textToServer(m_singleSql)))
            return tableError(name, m_singleSql, sqlErrorText(single.lastError()));
        QSqlQuery batch(m_target.database());
        if (m_batchRows > 1 && !batch.prepare(m_target.textToServer(m_batchSql)))
            return tableError(name, m_batchSql, sqlErrorText(batch.lastError()));

        RowBatch rows;
        for (;;) {
            if (Status st = m_source.next(rows); !st)
                return st;
            if (rows.end) {
                m_replaced = rows.replaced;
                return {};
            }
            if (m_options.cancelled && m_options.cancelled())
                return cancelledError();
            const qint64 first = rows.firstRow;
            if (rows.rows.size() == m_batchRows && m_batchRows > 1) {
                int k = 0;
                for (const QVariantList &row : std::as_const(rows.rows))
                    for (int i = 0; i < width; ++i)
                        batch.bindValue(k++, row[i]);
                // The message shows the one-row form of the statement (the
                // batch repeats its VALUES tuple) and the rows of the batch.
                if (!batch.exec())
                    return tableError(name,
                                      m_singleSql,
                                      sqlErrorText(batch.lastError()),
                                      first,
                                      first + rows.rows.size() - 1);
            } else {
                qint64 rowNumber = first;
                for (const QVariantList &row : std::as_const(rows.rows)) {
                    for (int i = 0; i < width; ++i)
                        single.bindValue(i, row[i]);
                    if (!single.exec())
                        return tableError(
                            name, m_singleSql, sqlErrorText(single.lastError()), rowNumber);
                    ++rowNumber;
                }
            }
            m_progress.tableDone += rows.rows.size();
            m_progress.totalDone += rows.rows.size();
            if (m_report)
                m_report(m_progress);
        }
    }

    SourceSide &m_source;
    Connection &m_target;
    const Planned &m_plan;
    ExportProgress &m_progress;
    const ExportProgressFn &m_report;
    const ExportOptions &m_options;
    bool m_replace = false;
    BulkTarget &m_bulk;
    bool m_loadedInBulk = false;
    qint64 m_replaced = 0;
    int m_batchRows = 1;
    QString m_singleSql;
    QString m_batchSql;
};

} // namespace

int ExportProgress::percent() const
{
    if (totalRows <= 0)
        return tableCount > 0 ? (tableIndex + (tableFinished ? 1 : 0)) * 100 / tableCount : 0;
    return static_cast<int>(qBound(qint64(0), totalDone * 100 / totalRows, qint64(100)));
}

qint64 ExportSummary::totalRows() const
{
    qint64 n = 0;
    for (const auto &t : tables)
        n += t.second;
    return n;
}

ColumnKind classifyColumnType(const QString &declared, int *size)
{
    if (size)
        *size = 0;
    using T = FieldType;
    switch (SqlDialect::classify(declared)) {
    case T::String:
    case T::FixedChar:
    case T::WideString: {
        const int n = DeclaredType::parse(declared).arguments.value(0);
        if (n <= 0)
            return ColumnKind::Memo;
        if (size)
            *size = n;
        return ColumnKind::String;
    }
    case T::Memo:
    case T::FmtMemo:
    case T::Guid:
    case T::Variant:
    case T::Cursor:
        return ColumnKind::Memo;
    case T::Blob:
    case T::Graphic:
    case T::Bytes:
    case T::VarBytes:
    case T::ParadoxOle:
    case T::DBaseOle:
    case T::TypedBinary:
    case T::OraBlob:
        return ColumnKind::Blob;
    case T::Date:
    case T::Time:
    case T::DateTime:
        return ColumnKind::DateTime;
    case T::Boolean:
        return ColumnKind::Boolean;
    case T::Smallint:
    case T::Integer:
    case T::Word:
    case T::AutoInc:
    case T::Largeint:
        return ColumnKind::Integer;
    case T::Float:
    case T::Currency:
    case T::BCD:
        return ColumnKind::Float;
    default:
        break;
    }
    // Other names: as SQLite gives them affinity.
    const QString base = declared.simplified().toUpper();
    if (base.isEmpty())
        return ColumnKind::Blob;
    if (base.contains(QLatin1String("INT")))
        return ColumnKind::Integer;
    if (base.contains(QLatin1String("BLOB")))
        return ColumnKind::Blob;
    if (base.contains(QLatin1String("REAL")) || base.contains(QLatin1String("FLOA"))
        || base.contains(QLatin1String("DOUB")))
        return ColumnKind::Float;
    return ColumnKind::Memo; // text holds any value
}

QString columnTypeText(ColumnKind kind, int size)
{
    switch (kind) {
    case ColumnKind::String:
        if (size > 0 && size <= kMaxCharSize)
            return QStringLiteral("CHAR(%1) ").arg(size);
        return QStringLiteral("TEXT");
    case ColumnKind::Float:
        return QStringLiteral("FLOAT");
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnKind::Memo:
        return QStringLiteral("TEXT");
    case ColumnKind::Blob:
        return QStringLiteral("BLOB");
    case ColumnKind::Boolean:
        return QStringLiteral("BIT");
    }
    return QStringLiteral("TEXT");
}

Result<QList<ExportColumn>> exportTableColumns(Connection &connection, const QString &table)
{
    if (Status st = checkTableName(table); !st)
        return st.error();
    if (!connection.isOpen())
        return makeError(QStringLiteral(u"Соединение с базой данных не установлено"));
    QList<ExportColumn> out;
    auto columns = connection.dialect().columns(table);
    if (!columns)
        return makeError(QStringLiteral(u"Не удалось прочитать столбцы таблицы %1").arg(table),
                         columns.error().text());
    for (const CatalogColumn &col : std::as_const(*columns)) {
        ExportColumn c;
        if (col.declaredType.isEmpty() && col.metaType.isValid()) {
            QSqlField f(col.name, col.metaType);
            f.setLength(col.length);
            c = columnFromField(f);
        } else {
            c.kind = classifyColumnType(col.declaredType, &c.size);
        }
        c.name = col.name;
        c.legacyText = connection.storesLegacyText()
                       && col.collation.startsWith(QLatin1String("latin1_"), Qt::CaseInsensitive);
        out.append(c);
    }
    if (out.isEmpty())
        return makeError(QStringLiteral(u"Таблица %1 не найдена").arg(table));
    return out;
}

Result<QList<ExportTable>> exportTableList(Connection &source)
{
    QList<ExportTable> list;
    QSet<QString> seen;
    for (const QString &t : journalTableNames()) {
        list.append(ExportTable {t, false, true});
        seen.insert(t.toUpper());
    }
    const QString queries[]
        = {QStringLiteral("select distinct EXTTABLE from MAGS order by EXTTABLE"),
           QStringLiteral("select distinct REFERENCETABLE from REFS order by REFERENCETABLE")};
    for (const QString &sql : queries) {
        auto rows = source.select(sql);
        if (!rows)
            return makeError(QStringLiteral(u"Не удалось составить список таблиц для экспорта"),
                             rows.error().text() + QStringLiteral(u"\nЗапрос: ") + sql);
        for (const QVariantList &r : std::as_const(rows->rows)) {
            const QString name = r.value(0).toString().trimmed();
            if (name.isEmpty() || seen.contains(name.toUpper()))
                continue;
            seen.insert(name.toUpper());
            list.append(ExportTable {name, true, true});
        }
    }
    return list;
}

Result<bool> sameDatabase(Connection &first, Connection &second)
{
    if (!first.isOpen() || !second.isOpen() || first.kind() != second.kind())
        return false;
    // The servers themselves tell where they keep the database: the same
    // one may be reached by different host names, a socket or a link.
    auto a = first.dialect().databaseIdentity();
    if (!a)
        return a.error();
    auto b = second.dialect().databaseIdentity();
    if (!b)
        return b.error();
    return !a->isEmpty() && *a == *b;
}

QString exportCreateStatement(Connection &target,
                              const QString &table,
                              const QList<ExportColumn> &columns,
                              int dialect)
{
    const TSQLWords words = dialectWords(dialect);
    QStringList parts;
    for (const ExportColumn &c : columns) {
        // Only the type takes the dialect's word: a column named MYTEXT or
        // TEXTNOTE keeps its name.
        parts << target.quoteIdentifier(c.name) + QLatin1Char(' ')
                     + words.word(columnTypeText(c.kind, c.size));
    }
    return QStringLiteral("CREATE TABLE  ") + target.quoteIdentifier(table) + QStringLiteral(" ( ")
           + parts.join(QStringLiteral(", ")) + QStringLiteral(" )");
}

Status CreateExtTables(Connection &source,
                       Connection &target,
                       const QList<ExportTable> &tables,
                       int dialect)
{
    for (const ExportTable &t : tables) {
        if (!t.checked || !t.recreate)
            continue;
        auto columns = exportTableColumns(source, t.name);
        if (!columns)
            return tableError(t.name, QString(), columns.error());
        if (Status st = recreate(target, Planned {t, *columns, 0}, dialect); !st)
            return st;
    }
    return {};
}

namespace {

/// The first character of the chosen tables' text that the target cannot
/// store, read before anything is written; nothing when all can be stored.
Result<std::optional<UnstorableText>> findUnstorableText(Connection &source,
                                                         const Connection &target,
                                                         const QList<Planned> &plan,
                                                         const StopFn &stop)
{
    if (!target.storesLegacyText())
        return std::optional<UnstorableText>();
    for (const Planned &p : plan) {
        QList<int> text;
        // A latin1 column of a legacy source holds only what a legacy target
        // stores; the copy still checks every value it writes.
        for (int i = 0; i < p.columns.size(); ++i) {
            const ExportColumn &c = p.columns[i];
            if ((c.kind == ColumnKind::String || c.kind == ColumnKind::Memo) && !c.legacyText)
                text << i;
        }
        if (text.isEmpty())
            continue;
        SourceReader in(source, p.table.name, p.columns, text);
        if (Status st = in.start(); !st)
            return tableError(p.table.name, in.statement(), st.error());
        QVariantList row;
        qint64 read = 0;
        for (;;) {
            const Result<bool> more = in.next(row);
            if (!more)
                return tableError(p.table.name, in.statement(), more.error().text(), read + 1);
            if (!*more)
                break;
            ++read;
            if ((read % 1000) == 0 && stop())
                return cancelledError();
            for (int k = 0; k < text.size(); ++k) {
                const QVariant &v = row[k];
                if (v.typeId() != QMetaType::QString)
                    continue;
                const QString s = v.toString();
                if (const qsizetype at = target.firstUnstorable(s); at >= 0)
                    return std::optional<UnstorableText>(UnstorableText {
                        p.table.name, p.columns[text[k]].name, read, characterAt(s, at)});
            }
        }
    }
    return std::optional<UnstorableText>();
}

/// What a failed export leaves: the tables copied completely, the one rolled
/// back and those not begun.
QString failureReport(const QList<Planned> &plan, int failedAt, bool started)
{
    QStringList done;
    QStringList notBegun;
    for (int i = 0; i < plan.size(); ++i) {
        if (i < failedAt)
            done << plan[i].table.name;
        else if (i > failedAt || !started)
            notBegun << plan[i].table.name;
    }
    QString out
        = done.isEmpty()
              ? QStringLiteral(u"Ни одна таблица не скопирована.")
              : QStringLiteral(u"Скопированы полностью: %1.").arg(done.join(QStringLiteral(", ")));
    if (started && failedAt >= 0 && failedAt < plan.size())
        out += QStringLiteral(u"\nТаблица %1 не скопирована: её записи в базе данных, в которую "
                              u"экспортируются данные, восстановлены как были до экспорта.")
                   .arg(plan[failedAt].table.name);
    if (!notBegun.isEmpty())
        out += QStringLiteral(u"\nНе копировались: %1.").arg(notBegun.join(QStringLiteral(", ")));
    return out;
}

Error withReport(Error e, const QString &report)
{
    e.detail += (e.detail.isEmpty() ? QString() : QStringLiteral("\n")) + report;
    return e;
}

Result<ExportSummary> exportRows(SourceSide &source,
                                 Connection &target,
                                 const QList<ExportTable> &tables,
                                 const ExportOptions &options,
                                 const ExportProgressFn &progress)
{
    // Everything about the source is read before the target is touched: a
    // table that cannot be read stops the export with the target unchanged.
    QList<Planned> plan;
    QSet<QString> chosen;
    const QStringList &journal = journalTableNames();
    for (const ExportTable &t : tables) {
        if (!t.checked)
            continue;
        if (Status st = checkTableName(t.name); !st)
            return st.error();
        if (chosen.contains(t.name.toUpper()))
            return makeError(QStringLiteral(u"Таблица %1 указана для экспорта дважды").arg(t.name));
        chosen.insert(t.name.toUpper());
        if (t.recreate && journal.contains(t.name, Qt::CaseInsensitive))
            return makeError(
                QStringLiteral(u"Таблица журналов %1 не может быть создана заново").arg(t.name));
        plan.append(Planned {t, {}, 0});
    }
    // The columns and the rows of each table, read where (and in the
    // snapshot in which) the rows will be read.
    if (Status st = source.call([&plan](Connection &c, const StopFn &) -> Status {
            for (Planned &p : plan) {
                auto columns = exportTableColumns(c, p.table.name);
                if (!columns)
                    return tableError(p.table.name, QString(), columns.error());
                const QString countSql
                    = QStringLiteral("SELECT COUNT(*) FROM ") + c.quoteIdentifier(p.table.name);
                auto count = c.select(countSql);
                if (!count)
                    return tableError(p.table.name, countSql, count.error());
                p.columns = *columns;
                p.rows = count->isEmpty() ? 0 : count->rows.first().value(0).toLongLong();
            }
            return {};
        });
        !st)
        return st.error();

    // Text the target would store altered is found before writing.
    bool replace = false;
    Result<std::optional<UnstorableText>> unstorable = std::optional<UnstorableText>();
    if (target.storesLegacyText()) {
        const Status read = source.call([&](Connection &c, const StopFn &stop) -> Status {
            unstorable = findUnstorableText(c, target, plan, stop);
            return unstorable ? Status() : Status(unstorable.error());
        });
        ignoreResult(read, "the outcome is in `unstorable`");
    }
    if (!unstorable)
        return withReport(unstorable.error(), failureReport(plan, -1, false));
    if (*unstorable) {
        replace = options.replaceUnstorable && options.replaceUnstorable(**unstorable);
        if (!replace)
            return unstorableError(**unstorable, true);
    }

    if (Status st = CreateJournalTables(options.dialect, target); !st)
        return makeError(QStringLiteral(u"Ошибка создания таблиц журналов в базе данных, "
                                        u"в которую экспортируются данные"),
                         st.error().text() + QLatin1Char('\n') + failureReport(plan, -1, false));
    for (const Planned &p : std::as_const(plan)) {
        if (p.table.recreate) {
            if (Status st = recreate(target, p, options.dialect); !st)
                return withReport(st.error(), failureReport(plan, -1, false));
        }
    }

    // A MariaDB/MySQL target takes the rows as one bulk load per table; a
    // cluster node, whose bulk loads the cluster may split into several
    // transactions, takes them row by row.
    BulkTarget bulk;
    if (target.kind() == ServerKind::MySQL && !target.dialect().isCluster()) {
        auto connection = bulkload::Target::open(target);
        if (connection) {
            bulk.connection = std::move(*connection);
            bulk.on = true;
        } else {
            qCDebug(lcJadmin) << "export: rows go row by row:" << connection.error().text();
        }
    }

    ExportProgress state;
    state.tableCount = static_cast<int>(plan.size());
    for (const Planned &p : std::as_const(plan))
        state.totalRows += p.rows;
    ExportSummary summary;
    for (int i = 0; i < plan.size(); ++i) {
        const Planned &p = plan[i];
        if (options.cancelled && options.cancelled())
            return withReport(cancelledError(), failureReport(plan, i, false));
        state.table = p.table.name;
        state.tableIndex = i;
        state.tableRows = p.rows;
        state.tableDone = 0;
        state.tableFinished = false;
        const qint64 doneBefore = state.totalDone;
        if (progress)
            progress(state);
        TableCopy copy(source, target, p, state, progress, options, replace, bulk);
        if (Status st = copy.run(options.clearTargets); !st) {
            qCDebug(lcJadmin) << "export failed:" << st.error().text();
            return withReport(st.error(), failureReport(plan, i, true));
        }
        state.tableFinished = true;
        if (progress)
            progress(state);
        summary.tables.append({p.table.name, state.totalDone - doneBefore});
        if (copy.loadedInBulk())
            summary.loadedInBulk << p.table.name;
        if (copy.replaced() > 0)
            summary.replaced.append({p.table.name, copy.replaced()});
    }
    // The copied rows of SQLTOKENS are the source's words: the target keeps
    // the words of the dialect it was created in.
    if (Status st = writeDialectTokens(options.dialect, target); !st)
        return makeError(QStringLiteral(u"Ошибка записи слов диалекта в таблицу SQLTOKENS"),
                         st.error().text() + QLatin1Char('\n')
                             + failureReport(plan, static_cast<int>(plan.size()), false));
    return summary;
}

} // namespace

Result<ExportSummary> exportDatabase(Connection &source,
                                     Connection &target,
                                     const QList<ExportTable> &tables,
                                     const ExportOptions &options,
                                     const ExportProgressFn &progress)
{
    if (!source.isOpen())
        return makeError(QStringLiteral(u"Нет соединения с базой данных, из которой "
                                        u"экспортируются данные"));
    if (!target.isOpen())
        return makeError(QStringLiteral(u"Нет соединения с базой данных, в которую "
                                        u"экспортируются данные"));
    if (dialectTokenSet(options.dialect).isEmpty())
        return makeError(QStringLiteral(u"Неизвестный диалект SQL: %1").arg(options.dialect));
    auto same = sameDatabase(source, target);
    if (!same)
        return same.error();
    if (*same)
        return makeError(QStringLiteral(u"База данных, в которую экспортируются данные, "
                                        u"совпадает с исходной"),
                         target.settings().describe());
    // The rows are read in a thread of their own, on a connection of their
    // own, while this thread writes them.
    SourceSide reader(source, target, options.cancelled);
    reader.open();
    if (reader.threaded() || source.kind() != ServerKind::MySQL)
        return exportRows(reader, target, tables, options, progress);
    // Read through the caller's connection: pages of one table, and the
    // counts and checks before them, all read one snapshot of the source.
    Result<ExportSummary> out = makeError(QString());
    const Status st = source.transaction([&]() -> Status {
        out = exportRows(reader, target, tables, options, progress);
        return out ? Status() : Status(out.error());
    });
    if (out && !st)
        return st.error();
    return out;
}

QString UnstorableText::describe() const
{
    const char32_t code = character.size() == 2
                              ? QChar::surrogateToUcs4(character[0], character[1])
                              : char32_t(character.isEmpty() ? 0 : character[0].unicode());
    return QStringLiteral(u"Таблица %1, столбец %2, запись %3: символ \"%4\" (U+%5)")
        .arg(table, column)
        .arg(row)
        .arg(character,
             QString::number(static_cast<uint>(code), 16)
                 .toUpper()
                 .rightJustified(4, QLatin1Char('0')));
}

qint64 ExportSummary::totalReplaced() const
{
    qint64 n = 0;
    for (const auto &t : replaced)
        n += t.second;
    return n;
}
