/*
 * Prepares journal tables for servers that replicate by primary key. supportsInvisibleKeys tells
 * whether the server is MariaDB. keylessJournalTables gathers candidate table names from the
 * built-in list and from MAGS and REFS, and keeps the existing ones that have no PRIMARY key.
 * addInvisibleKeys runs both of these checks, then alters each such table in turn. Every database
 * error stops the work and is returned, and the functions keep no state between calls.
 */
#include "core/journal/invisiblekeys.h"

#include "core/journal/journalpath.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QSet>

Result<bool> supportsInvisibleKeys(Connection &connection)
{
    // Only the MySQL kind can turn out to be MariaDB here, so any other kind answers false without
    // a query, and the version text then tells the two servers apart.
    if (connection.kind() != ServerKind::MySQL)
        return false;
    auto rows = connection.select(QStringLiteral("SELECT VERSION()"));
    if (!rows)
        return rows.error();
    // An empty answer to the version query counts as unsupported.
    return !rows->isEmpty()
           && rows->rows.first().first().toString().contains(QLatin1String("MariaDB"),
                                                             Qt::CaseInsensitive);
}

namespace {

/// Names read from one column of a table, trimmed, without empty ones.
Result<QStringList> namesFrom(Connection &connection, const QString &sql)
{
    auto rows = connection.select(sql);
    if (!rows)
        return rows.error();
    QStringList out;
    for (const QVariantList &row : rows->rows) {
        const QString name = row.value(0).toString().trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

} // namespace

Result<QStringList> keylessJournalTables(Connection &connection)
{
    QStringList candidates = journalTableNames();
    auto ext = namesFrom(connection, QStringLiteral("SELECT DISTINCT EXTTABLE FROM MAGS"));
    if (!ext)
        return ext.error();
    auto refs = namesFrom(connection, QStringLiteral("SELECT DISTINCT REFERENCETABLE FROM REFS"));
    if (!refs)
        return refs.error();
    // The same name may come from several sources or in different letter case; the set below keys
    // on the upper-cased name, so the first spelling wins and each table is checked once.
    candidates << *ext << *refs;
    QStringList out;
    QSet<QString> seen;
    for (const QString &table : std::as_const(candidates)) {
        // Names stored in the database are checked before they reach a statement.
        if (!IsValidIdentifier(table) || seen.contains(table.toUpper()))
            continue;
        seen.insert(table.toUpper());
        auto exists = connection.tableExists(table);
        if (!exists)
            return exists.error();
        if (!*exists)
            continue;
        // A table with no row named PRIMARY in SHOW KEYS counts as keyless, whatever other indexes
        // it has.
        auto keys = connection.select(QStringLiteral("SHOW KEYS FROM ")
                                      + connection.quoteIdentifier(table)
                                      + QStringLiteral(" WHERE Key_name = 'PRIMARY'"));
        if (!keys)
            return keys.error();
        if (keys->isEmpty())
            out << table;
    }
    return out;
}

Result<QStringList> addInvisibleKeys(Connection &connection)
{
    auto supported = supportsInvisibleKeys(connection);
    if (!supported)
        return supported.error();
    if (!*supported)
        return makeRefusal(QStringLiteral(u"Невидимые первичные ключи есть только у сервера "
                                          u"MariaDB"));
    auto tables = keylessJournalTables(connection);
    if (!tables)
        return tables.error();
    const QString column = QString::fromUtf16(kInvisibleKeyColumn);
    QStringList changed;
    // Tables are altered one by one. A failure stops at that table, and the tables altered before
    // it stay altered but are not listed in the error. A later call skips them, because they now
    // have a primary key.
    for (const QString &table : std::as_const(*tables)) {
        const QString sql = QStringLiteral("ALTER TABLE ") + connection.quoteIdentifier(table)
                            + QStringLiteral(" ADD COLUMN ") + column
                            + QStringLiteral(" BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE, "
                                             "ADD PRIMARY KEY (")
                            + column + QLatin1Char(')');
        if (Status st = connection.exec(sql); !st)
            return makeError(QStringLiteral(u"Не удалось добавить ключ в таблицу %1").arg(table),
                             st.error().text() + QStringLiteral(u"\nЗапрос: ") + sql);
        changed << table;
    }
    return changed;
}
