#pragma once

#include "core/common/result.h"

#include <QString>

class Dataset;

/// Free SQL of the SQL page: the administrator's text goes to the server as
/// typed (nothing is bound into it, nothing is checked first).

/// The table whose rows a query shows one for one, so that edited rows can
/// be written back to it; empty when the query has another shape. Accepted:
/// "select" followed by "*" or a list of plain column names (each may be
/// qualified by the table or its alias, or be "alias.*"), "from" one table
/// (unqualified, plain or quoted, with an optional alias), then nothing, or a
/// WHERE, ORDER BY or LIMIT part without joins, unions or grouping outside
/// parentheses. No DISTINCT, no expressions, no column aliases, no second
/// statement. The name is returned without quotes and passes IsValidIdentifier.
QString updatableTableOf(const QString &sql);

/// What running a text did.
struct FreeSqlRun
{
    bool query = false; ///< returned a result set (else it was a command)
    QString updateTable; ///< the table edits are written to; empty: read-only rows
    int affected = -1; ///< rows a command changed, as the server reports them
};

/// Runs the SQL page's text on its dataset (the data module's Query1): closes
/// it, takes the text as its statement and runs it once. A statement that
/// returns a result set (SELECT in any letter case, SHOW, PRAGMA...) leaves
/// the dataset open on its rows; any other statement is a command, and the
/// dataset is left closed. An opened query's rows can be edited when
/// updatableTableOf names a table and every field of the result is a distinct
/// column of it: the dataset then writes back to that table, every field
/// editable; otherwise every field is read-only. Field labels and
/// visibility left from an earlier statement are reset. A failure of the
/// server leaves the dataset closed.
Result<FreeSqlRun> runFreeSql(Dataset &query, const QString &text);
