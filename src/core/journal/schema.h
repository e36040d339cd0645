#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QList>
#include <QPair>
#include <QStringList>

/// The ten journal tables in their fixed order (the order of the check and of
/// the creation statements).
const QStringList &journalTableNames();

/// True for the columns of CORETABLE (RECID, FULLPATH, DATECREATE, DATE1,
/// DATE2, OBJECT, COMMENT, NUM, STATE), compared without regard to case: the
/// common fields every journal family shares.
bool isCoreColumn(const QString &name);

/// The dialects of the creation dialog, in their order.
const QStringList &dialectNames();
/// The token set of a dialect ("TEXT;DATETIME;BLOB;BIT" for 0), or empty.
QString dialectTokenSet(int dialect);

/// The dialect token list: ordered pairs (SQL-92 word, word of the current
/// dialect). Replacement is done in one pass.
class TSQLWords
{
public:
    QList<QPair<QString, QString>> pairs;

    /// The dialect word of one SQL-92 word (the word itself when not listed).
    QString word(const QString &sql92) const;
    /// Replaces, in one pass, every blank followed by a listed SQL-92 word by
    /// a blank followed by its dialect word; produced text is not replaced again.
    QString apply(const QString &text) const;
};

/// The creation script of the ten tables (SQL-92 words), statements joined by ";".
QString journalCreationScript();

/// True when the table exists on the connection (the server's catalogue,
/// asked with the name bound).
Result<bool> TableExist(const QString &name, Connection &connection);
/// True when all ten journal tables exist; false at the first missing one.
Result<bool> DBIsCorrect(Connection &connection);
/// Reads the token list: identity (no pairs) without a SQLTOKENS table, else
/// one pair per row in the order the rows come.
Result<TSQLWords> LoadTokens(Connection &connection);

/// Creates the missing journal tables in a dialect (0..3) and rewrites
/// SQLTOKENS. On failure nothing after the failing statement runs; the error's
/// message is the server's text + "\n\r" + "в строке " + '"' + the statement.
/// The caller shows the boxes and switches the commands.
Status CreateJournalTables(int dialect, Connection &connection);

/// Rewrites the dialect words of SQLTOKENS (the rows with a non-empty SQL92
/// word are deleted, then the four pairs of the dialect inserted), as the end
/// of CreateJournalTables does.
Status writeDialectTokens(int dialect, Connection &connection);
