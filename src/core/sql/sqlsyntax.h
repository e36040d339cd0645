#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// The highlighting scheme "SQL (Oracle)" of the SQL editor and its editing
/// rules, independent of any widget.

/// What a piece of an editor line is.
enum class SqlTokenKind {
    Space, ///< blanks and tabs
    Symbol, ///< delimiters and operators
    Number, ///< integer, float or hexadecimal number
    String, ///< a single-line string in ' or "
    Identifier,
    Reserved, ///< a word of the list "reserved"
    Table, ///< a word of the list "tables"
};

struct SqlToken
{
    int start = 0;
    int length = 0;
    SqlTokenKind kind = SqlTokenKind::Space;
    bool operator==(const SqlToken &o) const
    {
        return start == o.start && length == o.length && kind == o.kind;
    }
};

/// The words of the list "reserved" (some of two words, matched with any
/// blanks between them) and of the list "tables".
const QStringList &sqlReservedWords();
const QStringList &sqlTableWords();

/// Splits one line of the editor into its tokens, covering the whole line.
/// Words are matched without regard to case; a string runs to its closing
/// quote or to the end of the line (strings never span lines).
QList<SqlToken> sqlLineTokens(const QString &line);

/// Blanks per tab, and the tab stops that follow from it (columns 9, 17, ...
/// counted from 1).
inline constexpr int kSqlTabWidth = 8;

/// The column (from 0) a Tab key moves to from `column`: the start of the
/// next word of `lineAbove` beyond the column when there is one (smart tab),
/// else the next tab stop.
int sqlTabTarget(const QString &lineAbove, int column);

/// The indent a new line takes after a line break typed at `column` of
/// `line`: the leading blanks and tabs of the line, at most up to the column.
QString sqlAutoIndent(const QString &line, int column);
