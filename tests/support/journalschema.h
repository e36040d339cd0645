#pragma once

// Small helpers for tests over a journal database.

#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QStringList>
#include <QTest>

namespace testschema {

/// Creates the ten journal tables as the program does (dialect "Чистый SQL92");
/// false, with the test failed, on error.
inline bool createJournalTables(Connection &c)
{
    const Status st = CreateJournalTables(0, c);
    if (!st)
        QTest::qFail(qPrintable(st.error().text()), __FILE__, __LINE__);
    return st.ok();
}

/// Runs one statement of the test's own; fails the test on error.
inline bool run(Connection &c, const QString &sql, const QVariantList &params = {})
{
    const Status st = c.exec(sql, params);
    if (!st)
        QTest::qFail(
            qPrintable(st.error().text() + QStringLiteral(" in ") + sql), __FILE__, __LINE__);
    return st.ok();
}

/// One value of a one-row, one-column query (invalid on error or no row).
inline QVariant scalar(Connection &c, const QString &sql, const QVariantList &params = {})
{
    auto rows = c.select(sql, params);
    if (!rows || rows->isEmpty())
        return QVariant();
    return rows->rows.first().value(0);
}

/// Number of rows of a query with bound values.
inline int count(Connection &c, const QString &where, const QVariantList &params = {})
{
    return scalar(c, QStringLiteral("SELECT COUNT(*) FROM ") + where, params).toInt();
}

} // namespace testschema
