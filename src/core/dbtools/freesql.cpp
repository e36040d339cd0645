#include "core/dbtools/freesql.h"

#include "core/journal/journalpath.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QSet>

namespace {

struct Token
{
    enum Kind { Word, Quoted, String, Number, Symbol };
    Kind kind;
    QString text; ///< a word as written, a quoted name without its quotes, a symbol
    QChar quote = {}; ///< the opening quote of a Quoted or String token
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$')
           || c == QLatin1Char('#');
}

/// The tokens of a statement, without blanks and comments; nullopt when a
/// quote or comment is left open.
std::optional<QList<Token>> tokenize(const QString &sql)
{
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')
                   || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    return std::nullopt;
                if (sql[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && sql[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.append(Token {c == QLatin1Char('\'') ? Token::String : Token::Quoted, text, c});
            i = j + 1;
        } else if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('.')))
                ++j;
            out.append(Token {Token::Number, sql.mid(i, j - i)});
            i = j;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            out.append(Token {Token::Word, sql.mid(i, j - i)});
            i = j;
        } else {
            out.append(Token {Token::Symbol, QString(c)});
            ++i;
        }
    }
    return out;
}

bool isWord(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token &t, char symbol)
{
    return t.kind == Token::Symbol && t.text == QLatin1Char(symbol);
}

/// A name token: a plain word that is no keyword of the statement, or a quoted name.
bool isName(const Token &t)
{
    if (t.kind == Token::Quoted)
        return !t.text.isEmpty();
    if (t.kind != Token::Word)
        return false;
    static const QSet<QString> keywords {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),   QStringLiteral("WHERE"),
        QStringLiteral("ORDER"),  QStringLiteral("GROUP"),  QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"),  QStringLiteral("UNION"),  QStringLiteral("JOIN"),
        QStringLiteral("INNER"),  QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
        QStringLiteral("OUTER"),  QStringLiteral("CROSS"),  QStringLiteral("NATURAL"),
        QStringLiteral("FULL"),   QStringLiteral("AS"),     QStringLiteral("ON"),
        QStringLiteral("USING"),  QStringLiteral("INTO"),   QStringLiteral("DISTINCT"),
        QStringLiteral("ALL"),    QStringLiteral("OFFSET"), QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"), QStringLiteral("FOR"),    QStringLiteral("WINDOW"),
    };
    return !keywords.contains(t.text.toUpper());
}

} // namespace

QString updatableTableOf(const QString &sql)
{
    const auto parsed = tokenize(sql);
    if (!parsed)
        return QString();
    QList<Token> t = *parsed;
    // One statement; a single closing ";" is allowed.
    if (!t.isEmpty() && isSymbol(t.last(), ';'))
        t.removeLast();
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (n == 0 || !isWord(t[i++], "select"))
        return QString();

    // The column list: "*", or names and "q.name"/"q.*", separated by commas.
    QStringList qualifiers;
    for (;;) {
        if (i < n && isSymbol(t[i], '*')) {
            ++i;
        } else if (i < n && isName(t[i]) && t[i].quote != QLatin1Char('"')) {
            // A double-quoted text is a string literal on MariaDB/MySQL.
            if (i + 1 < n && isSymbol(t[i + 1], '.')) {
                qualifiers << t[i].text;
                i += 2;
                if (i < n && (isSymbol(t[i], '*') || isName(t[i])))
                    ++i;
                else
                    return QString();
            } else {
                ++i;
            }
        } else {
            return QString();
        }
        if (i < n && isSymbol(t[i], ',')) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= n || !isWord(t[i++], "from"))
        return QString();
    if (i >= n || !isName(t[i]))
        return QString();
    const QString table = t[i++].text;
    if (i < n && isSymbol(t[i], '.'))
        return QString(); // a qualified table
    QString alias;
    if (i < n && isWord(t[i], "as"))
        ++i;
    if (i < n && isName(t[i]))
        alias = t[i++].text;
    else if (i < n && isWord(t[i - 1], "as"))
        return QString();
    for (const QString &q : std::as_const(qualifiers)) {
        if (q.compare(table, Qt::CaseInsensitive) != 0
            && (alias.isEmpty() || q.compare(alias, Qt::CaseInsensitive) != 0))
            return QString();
    }
    // What follows may filter and order the rows but not combine them.
    if (i < n && !isWord(t[i], "where") && !isWord(t[i], "order") && !isWord(t[i], "limit"))
        return QString();
    int depth = 0;
    for (; i < n; ++i) {
        if (isSymbol(t[i], '(')) {
            ++depth;
        } else if (isSymbol(t[i], ')')) {
            if (--depth < 0)
                return QString();
        } else if (depth == 0) {
            for (const char *w : {"join",
                                  "union",
                                  "group",
                                  "having",
                                  "intersect",
                                  "except",
                                  "into",
                                  "for",
                                  "from",
                                  "window"}) {
                if (isWord(t[i], w))
                    return QString();
            }
            if (isSymbol(t[i], ',') || isSymbol(t[i], ';'))
                return QString();
        }
    }
    if (depth != 0 || !IsValidIdentifier(table))
        return QString();
    return table;
}

Result<FreeSqlRun> runFreeSql(Dataset &query, const QString &text)
{
    query.close();
    query.setSql(text);
    query.setUpdateTable(QString());
    Connection *connection = query.connection();
    if (!connection)
        return makeError(QStringLiteral(u"Соединение с базой данных не установлено"));
    FreeSqlRun run;
    // The session's "set charset latin1" is answered by the connection's
    // encoding layer; sent through the driver it would garble every text.
    if (text.simplified().compare(QLatin1String("set charset latin1"), Qt::CaseInsensitive) == 0) {
        if (Status st = connection->exec(text); !st)
            return st.error();
        return run;
    }
    // The statement runs once; whether it was a query is the server's answer:
    // a result set has at least one column, a command has none.
    if (Status st = query.open(); !st)
        return st.error();
    if (query.fields().isEmpty()) {
        query.close();
        run.affected = connection->lastAffected();
        return run;
    }
    run.query = true;

    QString table = updatableTableOf(text);
    if (!table.isEmpty()) {
        // Every field must be a column of the table, once: then a row of the
        // result is a row of the table.
        auto columns = connection->select(QStringLiteral("SELECT * FROM ")
                                          + connection->quoteIdentifier(table)
                                          + QStringLiteral(" WHERE 1=0"));
        QSet<QString> names;
        if (columns) {
            for (const Column &c : std::as_const(columns->columns))
                names.insert(c.name.toUpper());
        }
        QSet<QString> seen;
        for (const DatasetField &f : query.fields()) {
            const QString name = f.name.toUpper();
            if (!names.contains(name) || seen.contains(name)) {
                table.clear();
                break;
            }
            seen.insert(name);
        }
        if (query.fields().isEmpty())
            table.clear();
    }
    if (!table.isEmpty())
        query.setUpdateTable(table);
    // A re-opened dataset keeps the properties of fields of the same name;
    // none of an earlier statement's may carry over.
    for (int i = 0; i < query.fields().size(); ++i) {
        DatasetField *f = query.fieldAt(i);
        f->displayLabel.clear();
        f->visible = true;
        f->readOnly = table.isEmpty();
        f->allowedValues.clear();
        f->validator = nullptr;
    }
    run.updateTable = table;
    return run;
}
