#pragma once

#include "core/sql/connection.h"

#include <QStringList>

/// The column names of `table`, upper-cased, in the table's order (read from
/// an empty result, so every server answers the same way).
inline Result<QStringList> tableColumnNames(Connection &connection, const QString &table)
{
    auto rows
        = connection.select(QStringLiteral("select * from ") + connection.quoteIdentifier(table)
                            + QStringLiteral(" where 1=0"));
    if (!rows)
        return rows.error();
    QStringList out;
    for (const Column &c : std::as_const(rows->columns))
        out << c.name.toUpper();
    return out;
}
