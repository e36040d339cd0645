#include "core/dbtools/export.h"

#include "core/codec/cp1251.h"
#include "core/common/log.h"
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

#include <cmath>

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

/// Copies the rows of one table (see the comment of the header for how).
class TableCopy
{
public:
    TableCopy(Connection &source,
              Connection &target,
              const Planned &plan,
              ExportProgress &progress,
              const ExportProgressFn &report)
        : m_source(source)
        , m_target(target)
        , m_plan(plan)
        , m_progress(progress)
        , m_report(report)
    {}

    Status run(bool clear)
    {
        const QString name = m_plan.table.name;
        auto targetColumns = ExportTableColumns(m_target, name);
        if (!targetColumns)
            return tableError(name, QString(), targetColumns.error());
        m_columns = *targetColumns;
        m_width = static_cast<int>(qMin(m_plan.columns.size(), m_columns.size()));
        if (m_width == 0)
            return tableError(name, QString(), QStringLiteral(u"Таблица не содержит столбцов"));
        m_typed = !m_target.dialect().keepsValuesAsGiven();

        QStringList names;
        for (int i = 0; i < m_width; ++i)
            names << m_target.quoteIdentifier(m_columns[i].name);
        const QString head = QStringLiteral("INSERT INTO ") + m_target.quoteIdentifier(name)
                             + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                             + QStringLiteral(") VALUES ");
        QStringList marks(m_width, QStringLiteral("?"));
        const QString tuple
            = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        m_batchRows = qBound(1, kMaxValuesPerStatement / m_width, kMaxBatchRows);
        m_singleSql = head + tuple;
        m_batchSql = head + QStringList(m_batchRows, tuple).join(QStringLiteral(", "));
        m_selectSql = QStringLiteral("SELECT * FROM ") + m_source.quoteIdentifier(name);

        return m_target.transaction([&]() -> Status { return copyRows(clear); });
    }

private:
    Status copyRows(bool clear)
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

        QSqlQuery in(m_source.database());
        in.setForwardOnly(true);
        if (!in.exec(m_source.textToServer(m_selectSql)))
            return tableError(name, m_selectSql, sqlErrorText(in.lastError()));
        const int available = qMin(m_width, in.record().count());

        QList<QVariantList> pending;
        qint64 pendingBytes = 0;
        qint64 read = 0;
        auto flush = [&]() -> Status {
            const qint64 first = m_progress.tableDone + 1;
            if (pending.size() == m_batchRows && m_batchRows > 1) {
                int k = 0;
                for (const QVariantList &row : std::as_const(pending))
                    for (const QVariant &v : row)
                        batch.bindValue(k++, v);
                // The message shows the one-row form of the statement (the
                // batch repeats its VALUES tuple) and the rows of the batch.
                if (!batch.exec())
                    return tableError(name,
                                      m_singleSql,
                                      sqlErrorText(batch.lastError()),
                                      first,
                                      first + pending.size() - 1);
            } else {
                qint64 rowNumber = first;
                for (const QVariantList &row : std::as_const(pending)) {
                    for (int i = 0; i < m_width; ++i)
                        single.bindValue(i, row[i]);
                    if (!single.exec())
                        return tableError(
                            name, m_singleSql, sqlErrorText(single.lastError()), rowNumber);
                    ++rowNumber;
                }
            }
            m_progress.tableDone += pending.size();
            m_progress.totalDone += pending.size();
            pending.clear();
            pendingBytes = 0;
            if (m_report)
                m_report(m_progress);
            return {};
        };

        while (in.next()) {
            ++read;
            QVariantList row(m_width);
            for (int i = 0; i < available; ++i) {
                QVariant v = m_source.fromServer(in.value(i));
                if (m_plan.columns[i].kind == ColumnKind::Boolean)
                    v = booleanValue(v);
                if (m_typed)
                    v = assignable(v, m_columns[i].kind);
                pendingBytes += approximateSize(v);
                row[i] = m_target.toServer(v);
            }
            pending.append(std::move(row));
            if (pending.size() == m_batchRows || pendingBytes > kMaxBatchBytes) {
                if (Status st = flush(); !st)
                    return st;
            }
        }
        if (in.lastError().isValid())
            return tableError(name, m_selectSql, sqlErrorText(in.lastError()), read + 1);
        if (!pending.isEmpty()) {
            if (Status st = flush(); !st)
                return st;
        }
        return {};
    }

    Connection &m_source;
    Connection &m_target;
    const Planned &m_plan;
    ExportProgress &m_progress;
    const ExportProgressFn &m_report;
    QList<ExportColumn> m_columns;
    int m_width = 0;
    int m_batchRows = 1;
    bool m_typed = false;
    QString m_singleSql;
    QString m_batchSql;
    QString m_selectSql;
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

Result<QList<ExportColumn>> ExportTableColumns(Connection &connection, const QString &table)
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
        out.append(c);
    }
    if (out.isEmpty())
        return makeError(QStringLiteral(u"Таблица %1 не найдена").arg(table));
    return out;
}

Result<QList<ExportTable>> ExportTableList(Connection &source)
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

Result<bool> SameDatabase(Connection &first, Connection &second)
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
        auto columns = ExportTableColumns(source, t.name);
        if (!columns)
            return tableError(t.name, QString(), columns.error());
        if (Status st = recreate(target, Planned {t, *columns, 0}, dialect); !st)
            return st;
    }
    return {};
}

Result<ExportSummary> ExportDatabase(Connection &source,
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
    auto same = SameDatabase(source, target);
    if (!same)
        return same.error();
    if (*same)
        return makeError(QStringLiteral(u"База данных, в которую экспортируются данные, "
                                        u"совпадает с исходной"),
                         target.settings().describe());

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
        auto columns = ExportTableColumns(source, t.name);
        if (!columns)
            return tableError(t.name, QString(), columns.error());
        const QString countSql
            = QStringLiteral("SELECT COUNT(*) FROM ") + source.quoteIdentifier(t.name);
        auto count = source.select(countSql);
        if (!count)
            return tableError(t.name, countSql, count.error());
        plan.append(Planned {
            t, *columns, count->isEmpty() ? 0 : count->rows.first().value(0).toLongLong()});
    }

    if (Status st = CreateJournalTables(options.dialect, target); !st)
        return makeError(QStringLiteral(u"Ошибка создания таблиц журналов в базе данных, "
                                        u"в которую экспортируются данные"),
                         st.error().text());
    for (const Planned &p : std::as_const(plan)) {
        if (p.table.recreate) {
            if (Status st = recreate(target, p, options.dialect); !st)
                return st.error();
        }
    }

    ExportProgress state;
    state.tableCount = static_cast<int>(plan.size());
    for (const Planned &p : std::as_const(plan))
        state.totalRows += p.rows;
    ExportSummary summary;
    for (int i = 0; i < plan.size(); ++i) {
        const Planned &p = plan[i];
        state.table = p.table.name;
        state.tableIndex = i;
        state.tableRows = p.rows;
        state.tableDone = 0;
        state.tableFinished = false;
        const qint64 doneBefore = state.totalDone;
        if (progress)
            progress(state);
        TableCopy copy(source, target, p, state, progress);
        if (Status st = copy.run(options.clearTargets); !st) {
            qCDebug(lcJadmin) << "export failed:" << st.error().text();
            return st.error();
        }
        state.tableFinished = true;
        if (progress)
            progress(state);
        summary.tables.append({p.table.name, state.totalDone - doneBefore});
    }
    return summary;
}
