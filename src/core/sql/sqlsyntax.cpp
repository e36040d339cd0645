/*
 * Splits one SQL editor line into highlighting tokens and works out where Tab and Enter put the
 * cursor. sqlLineTokens walks the line once and picks each token's kind by its first character. A
 * word is first tried against the reserved words, which reservedParts splits into parts and
 * reservedLength matches, and only then looked up among the table words. Each token starts where
 * the previous one ended and is at least one character long, so the tokens cover the line exactly.
 */
#include "core/sql/sqlsyntax.h"

#include <QSet>

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    // $ and # may continue a word but never start one, so "$x" is a symbol followed by a word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
           || c == QLatin1Char('#');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

/// End of the word starting at `i`.
int wordEnd(const QString &line, int i)
{
    while (i < line.size() && isIdentChar(line[i]))
        ++i;
    return i;
}

/// The length of a number starting at `i` (a digit, or "." before a digit).
int numberLength(const QString &line, int i)
{
    // Needs line[i] to be a digit, or a "." before a digit, as sqlLineTokens checks. For example,
    // "0x1F" gives 4, "1.5e+3" gives 6, "1.e5" gives 4 and "1e" gives 1.
    const int n = static_cast<int>(line.size());
    int j = i;
    // Hex needs a digit after the x, so "0xg" is read as 0 followed by a word.
    if (line[j] == QLatin1Char('0') && j + 2 < n
        && (line[j + 1] == QLatin1Char('x') || line[j + 1] == QLatin1Char('X'))
        && isHexDigit(line[j + 2])) {
        j += 2;
        while (j < n && isHexDigit(line[j]))
            ++j;
        return j - i;
    }
    while (j < n && line[j].isDigit())
        ++j;
    if (j + 1 < n && line[j] == QLatin1Char('.') && line[j + 1].isDigit()) {
        ++j;
        while (j < n && line[j].isDigit())
            ++j;
    } else if (j < n && line[j] == QLatin1Char('.') && j > i) {
        ++j; // "1." is a float
    }
    // The exponent counts only when a digit follows the e or its sign.
    if (j < n && (line[j] == QLatin1Char('e') || line[j] == QLatin1Char('E'))) {
        int k = j + 1;
        if (k < n && (line[k] == QLatin1Char('+') || line[k] == QLatin1Char('-')))
            ++k;
        if (k < n && line[k].isDigit()) {
            while (k < n && line[k].isDigit())
                ++k;
            j = k;
        }
    }
    return j - i;
}

/// The reserved words split into their parts, longest first.
const QList<QStringList> &reservedParts()
{
    static const QList<QStringList> parts = [] {
        QList<QStringList> out;
        for (const QString &w : sqlReservedWords())
            out.append(w.split(QLatin1Char(' ')));
        // Entries with more parts come first, so "CREATE TABLE" wins over "TABLE" at the same
        // start. The stable sort keeps the list's order among entries with the same number of
        // parts.
        std::stable_sort(out.begin(), out.end(), [](const QStringList &a, const QStringList &b) {
            return a.size() > b.size();
        });
        return out;
    }();
    return parts;
}

/// The length of a reserved word (of one or more parts) starting at `i`; 0 when none.
int reservedLength(const QString &line, int i)
{
    for (const QStringList &parts : reservedParts()) {
        int j = i;
        bool match = true;
        for (int p = 0; p < parts.size() && match; ++p) {
            if (p > 0) {
                const int blanks = j;
                while (j < line.size() && isBlank(line[j]))
                    ++j;
                // Parts after the first must be separated by at least one blank or tab.
                if (j == blanks) {
                    match = false;
                    break;
                }
            }
            const int end = wordEnd(line, j);
            // wordEnd takes the whole word, so a part matches only a whole word: "FROMX" is not
            // FROM. For example, "group   by x" from 0 matches GROUP BY and gives 10.
            match = QStringView(line).mid(j, end - j).compare(parts[p], Qt::CaseInsensitive) == 0;
            j = end;
        }
        if (match)
            return j - i;
    }
    return 0;
}

} // namespace

const QStringList &sqlReservedWords()
{
    static const QStringList words
        = QStringLiteral("ALTER,AND,ANY,AVG,BETWEEN,CAST,COUNT,CREATE INDEX,CREATE "
                         "TABLE,DELETE,DROP INDEX,DROP TABLE,ESCAPE,EXISTS,FROM,"
                         "GROUP BY,HAVING,IN,INNER JOIN,INSERT,INTO,IS NULL,LIKE,"
                         "LOWER,MAX,MIN,NOT,OR,ORDER BY,OUTER JOIN,SELECT,SOME,"
                         "SUBSTRING,SUM,TABLE,TRIM,UNION,UPDATE,UPPER,WHERE")
              .split(QLatin1Char(','));
    return words;
}

const QStringList &sqlTableWords()
{
    static const QStringList words
        = QStringLiteral(
              "conforms,coretable,equipment,history,mags,persons,refs,sqltokens,userforms")
              .split(QLatin1Char(','));
    return words;
}

QList<SqlToken> sqlLineTokens(const QString &line)
{
    static const QSet<QString> tables = [] {
        QSet<QString> s;
        for (const QString &w : sqlTableWords())
            s.insert(w.toLower());
        return s;
    }();
    QList<SqlToken> out;
    const int n = static_cast<int>(line.size());
    int i = 0;
    while (i < n) {
        const QChar c = line[i];
        SqlToken t;
        t.start = i;
        // Other white space counts too, so no character is left outside a token.
        if (isBlank(c) || c.isSpace()) {
            int j = i;
            while (j < n && (isBlank(line[j]) || line[j].isSpace()))
                ++j;
            t.kind = SqlTokenKind::Space;
            t.length = j - i;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && line[j] != c)
                ++j;
            t.kind = SqlTokenKind::String;
            // A string with no closing quote runs to the end of the line; a closing quote belongs
            // to the token.
            t.length = (j < n ? j + 1 : n) - i;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && line[i + 1].isDigit())) {
            t.kind = SqlTokenKind::Number;
            t.length = numberLength(line, i);
        } else if (isIdentStart(c)) {
            // Reserved words are tried before the table list. A reserved word of several parts
            // becomes one token that spans the blanks between them.
            if (const int r = reservedLength(line, i)) {
                t.kind = SqlTokenKind::Reserved;
                t.length = r;
            } else {
                const int end = wordEnd(line, i);
                t.length = end - i;
                t.kind = tables.contains(line.mid(i, t.length).toLower())
                             ? SqlTokenKind::Table
                             : SqlTokenKind::Identifier;
            }
        } else {
            t.kind = SqlTokenKind::Symbol;
            t.length = 1;
        }
        out.append(t);
        i += t.length;
    }
    return out;
}

int sqlTabTarget(const QString &lineAbove, int column)
{
    // The next word start of the line above, past the column.
    for (int i = column + 1; i < lineAbove.size(); ++i) {
        // A stop is a non-blank after a blank, so the "b" in "a,(b" is not one. The column must be
        // 0 or more, since lineAbove[i - 1] is read. For example, with "SELECT a, b" above, column
        // 3 gives 7.
        if (!isBlank(lineAbove[i]) && isBlank(lineAbove[i - 1]))
            return i;
    }
    // With no word start beyond the column, the next multiple of kSqlTabWidth: column 3 gives 8
    // and column 8 gives 16.
    return (column / kSqlTabWidth + 1) * kSqlTabWidth;
}

QString sqlAutoIndent(const QString &line, int column)
{
    int i = 0;
    // For example, "    x" at column 2 gives two blanks; a column past the end of the line gives
    // the whole leading indent.
    const int limit = qMin(column, static_cast<int>(line.size()));
    while (i < limit && isBlank(line[i]))
        ++i;
    return line.left(i);
}
