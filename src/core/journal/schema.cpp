/*
 * Describes the journal database's ten tables in SQL-92 type words, turns them into a CREATE TABLE
 * script, and rewrites its type words into one of four dialects through TSQLWords before running
 * it. The chosen dialect's words are stored in SQLTOKENS, and LoadTokens reads them back. kTables,
 * journalTableNames and the script share one table order, and CreateJournalTables pairs statement
 * i with name i by that order. kSql92Words and every dialect token set share a word order as well.
 */
#include "core/journal/schema.h"

#include <QSet>

namespace {

struct ColumnDef
{
    const char *name;
    const char *type;
};

struct TableDef
{
    const char *name;
    bool twoBlanks; ///< two blanks after "CREATE TABLE"
    // Picks ", " or "," as the separator between column definitions in the statement.
    bool blankAfterComma;
    std::initializer_list<ColumnDef> columns;
};

// The column types are the SQL-92 words; the dialect tokens replace them.
const TableDef kTables[] = {
    {"MAGS",
     false,
     false,
     {{"FULLPATH", "CHAR (100)"},
      {"FULLDESCRIPTION", "CHAR (150)"},
      {"DESCRIPTION", "CHAR (20)"},
      {"EXTTABLE", "CHAR (8)"},
      {"SIGN", "BLOB"}}},
    {"SQLTOKENS", false, false, {{"SQL92", "CHAR (20)"}, {"CURRENTV", "CHAR (20)"}}},
    {"CORETABLE",
     false,
     true,
     {{"RECID", "INT"},
      {"FULLPATH", "CHAR (100)"},
      {"DATECREATE", "DATETIME"},
      {"DATE1", "DATETIME"},
      {"DATE2", "DATETIME"},
      {"OBJECT", "CHAR (50)"},
      {"COMMENT", "TEXT"},
      {"NUM", "INT"},
      {"STATE", "INT"}}},
    // USERGROUPS holds the numbers of the groups the node is hidden from, as text.
    {"EQUIPMENT",
     true,
     true,
     {{"FULLPATH", "CHAR (100)"},
      {"FULLDESCRIPTION", "CHAR (100)"},
      {"DESCRIPTION", "CHAR (50)"},
      {"CODE", "CHAR (50)"},
      {"USERGROUPS", "TEXT"}}},
    {"HISTORY",
     false,
     true,
     {{"IDX", "INT"},
      {"RECID", "INT"},
      {"DATECREATE", "DATETIME"},
      {"UID", "INT"},
      {"KIND", "INT"},
      {"COMMENT", "TEXT"},
      {"RECCONTEXT", "TEXT"},
      {"SIGNATURE", "TEXT"}}},
    {"PERSONS",
     false,
     true,
     {{"UID", "INT"},
      {"GID", "INT"},
      {"FIO", "CHAR (50)"},
      {"PWDHASH", "TEXT"},
      {"PUBLICKEY", "TEXT"}}},
    {"REFS", false, true, {{"NAME", "CHAR (50)"}, {"REFERENCETABLE", "CHAR (10)"}}},
    {"CONFORMS",
     true,
     true,
     {{"FULLPATH", "CHAR (100)"},
      {"FIELDNAME", "CHAR (20)"},
      {"RUSNAME", "CHAR (20)"},
      {"REFNAME", "CHAR (50)"},
      {"PERMISSIONS", "TEXT"}}},
    {"NEXTNUMS",
     true,
     true,
     {{"FULLPATH", "CHAR (100)"}, {"FIELDNAME", "CHAR (20)"}, {"NEXTNUM", "INT"}}},
    {"USERFORMS",
     false,
     true,
     {{"FULLPATH", "CHAR (100)"},
      {"RTYPE", "INT"},
      {"SEQID", "INT"},
      {"FORMNAME", "CHAR (100)"},
      {"FORMBLOB", "TEXT"}}},
};

// The type begins at a fixed column: the first column of a table is padded to
// 18 characters, every other one to 19.
QString columnText(const ColumnDef &c, bool first)
{
    // The name is padded so the type starts at a fixed offset, with at least one blank: "FULLPATH"
    // (8) as first column gets 10 blanks, and "FULLDESCRIPTION" (15) as a later one gets 4.
    const QString name = QString::fromLatin1(c.name);
    const int width = first ? 18 : 19;
    return name + QString(qMax(1, width - static_cast<int>(name.size())), QLatin1Char(' '))
           + QString::fromLatin1(c.type);
}

// Word i here is replaced by word i of a dialect's token set; dialect 1 turns BLOB into LONGBINARY
// and TEXT into MEMO.
const QStringList kSql92Words = {QStringLiteral("TEXT"),
                                 QStringLiteral("DATETIME"),
                                 QStringLiteral("BLOB"),
                                 QStringLiteral("BIT")};

} // namespace

const QStringList &journalTableNames()
{
    // Same order as kTables; CreateJournalTables relies on name i matching statement i.
    static const QStringList names
        = QStringLiteral("MAGS;SQLTOKENS;CORETABLE;EQUIPMENT;HISTORY;PERSONS;"
                         "REFS;CONFORMS;NEXTNUMS;USERFORMS")
              .split(QLatin1Char(';'));
    return names;
}

bool isCoreColumn(const QString &name)
{
    static const QSet<QString> core {QStringLiteral("RECID"),
                                     QStringLiteral("FULLPATH"),
                                     QStringLiteral("DATECREATE"),
                                     QStringLiteral("DATE1"),
                                     QStringLiteral("DATE2"),
                                     QStringLiteral("OBJECT"),
                                     QStringLiteral("COMMENT"),
                                     QStringLiteral("NUM"),
                                     QStringLiteral("STATE")};
    // Upper-casing makes the test case-insensitive, so "RecId" counts as a core column.
    return core.contains(name.toUpper());
}

const QStringList &dialectNames()
{
    // The position in this list is the dialect number that dialectTokenSet and CreateJournalTables
    // take.
    static const QStringList names = {QStringLiteral(u"Чистый SQL92"),
                                      QStringLiteral(u"MS Jet SQL (Microsoft Access)"),
                                      QStringLiteral(u"Transact SQL (MS SQL Server)"),
                                      QStringLiteral(u"Local SQL (Borland Paradox)")};
    return names;
}

QString dialectTokenSet(int dialect)
{
    static const QStringList sets = {QStringLiteral("TEXT;DATETIME;BLOB;BIT"),
                                     QStringLiteral("MEMO;DATETIME;LONGBINARY;BIT"),
                                     QStringLiteral("TEXT;DATETIME;IMAGE;BIT"),
                                     QStringLiteral("BLOB(0,1);TIMESTAMP;BLOB(0,2);BOOLEAN")};
    // An unknown dialect gives an empty string, which both callers report as an error.
    return dialect >= 0 && dialect < sets.size() ? sets[dialect] : QString();
}

QString TSQLWords::word(const QString &sql92) const
{
    // The first pair with this SQL-92 word wins; a word with no pair comes back unchanged.
    for (const auto &p : pairs) {
        if (p.first == sql92)
            return p.second;
    }
    return sql92;
}

QString TSQLWords::apply(const QString &text) const
{
    // With no pairs, the text is returned without rebuilding it.
    if (pairs.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        out += text[i];
        // A word is replaced only right after a blank, and only by a prefix match; the first
        // non-empty pair in list order is used.
        if (text[i] == QLatin1Char(' ')) {
            for (const auto &p : pairs) {
                if (!p.first.isEmpty() && QStringView(text).mid(i + 1).startsWith(p.first)) {
                    out += p.second;
                    // Skipping the matched word here plus the ++i below lands on the character
                    // after it: for " TEXT" at i=5, i becomes 9, then 10.
                    i += p.first.size();
                    break;
                }
            }
        }
        ++i;
    }
    return out;
}

QString journalCreationScript()
{
    QStringList statements;
    // One statement per table in kTables order; the ";" joins are split apart again by
    // CreateJournalTables, and neither the types nor the dialect tokens contain ";".
    for (const TableDef &t : kTables) {
        QStringList cols;
        bool first = true;
        for (const ColumnDef &c : t.columns) {
            cols << columnText(c, first);
            first = false;
        }
        statements << QStringLiteral("CREATE TABLE")
                          + (t.twoBlanks ? QStringLiteral("  ") : QStringLiteral(" "))
                          + QString::fromLatin1(t.name) + QLatin1Char('(')
                          + cols.join(t.blankAfterComma ? QStringLiteral(", ")
                                                        : QStringLiteral(","))
                          + QLatin1Char(')');
    }
    return statements.join(QLatin1Char(';'));
}

Result<bool> TableExist(const QString &name, Connection &connection)
{
    return connection.tableExists(name);
}

Result<bool> DBIsCorrect(Connection &connection)
{
    // One look at the catalogue instead of ten round trips; the answer is the
    // same as asking TableExist for each name in order.
    auto all = connection.tables();
    if (!all)
        return all.error();
    QSet<QString> present;
    for (const QString &t : *all)
        present.insert(t.toUpper());
    for (const QString &t : journalTableNames()) {
        if (!present.contains(t))
            return false;
    }
    return true;
}

Result<TSQLWords> LoadTokens(Connection &connection)
{
    TSQLWords words;
    // The table is read straight away (at a session start the table check
    // has just seen it); the catalogue is asked only when the read fails, to
    // tell a database without the table from a failure.
    int cSql92 = -1;
    int cCurrent = -1;
    bool columnsKnown = false;
    const Status read = connection.forEachRow(
        QStringLiteral("Select * from SQLTOKENS"), {}, [&](const RowView &row) {
            if (!columnsKnown) {
                cSql92 = row.indexOf(QStringLiteral("SQL92"));
                cCurrent = row.indexOf(QStringLiteral("Currentv"));
                columnsKnown = true;
            }
            // One pair per row, in row order, which is the order TSQLWords::word and apply search.
            words.pairs.append({row.text(cSql92), row.text(cCurrent)});
        });
    if (read)
        return words;
    auto exists = TableExist(QStringLiteral("SQLTOKENS"), connection);
    if (!exists)
        return exists.error();
    // A database without the table gives empty words, so apply leaves every text unchanged.
    if (!*exists)
        return TSQLWords();
    // The table exists, so the failed read itself is reported.
    return read.error();
}

Status CreateJournalTables(int dialect, Connection &connection)
{
    const QString set = dialectTokenSet(dialect);
    if (set.isEmpty())
        return makeError(QStringLiteral(u"Неизвестный диалект SQL: %1").arg(dialect));
    // Each set holds four words, as kSql92Words does, so words[i] below stays in range.
    const QStringList words = set.split(QLatin1Char(';'));
    TSQLWords tokens;
    for (int i = 0; i < kSql92Words.size(); ++i)
        tokens.pairs.append({kSql92Words[i], words[i]});
    // The dialect words are put in before splitting, so statement i creates table names[i].
    const QStringList statements = tokens.apply(journalCreationScript()).split(QLatin1Char(';'));

    QString prepared;
    // The error names what was being done when it failed: the existence check or the exact
    // statement.
    auto fail = [&prepared](const Error &e) {
        return makeError(e.text() + QStringLiteral(u"\n\rв строке \"") + prepared);
    };
    const QStringList &names = journalTableNames();
    for (int i = 0; i < names.size(); ++i) {
        prepared = QStringLiteral("table exists: ") + names[i];
        auto exists = TableExist(names[i], connection);
        if (!exists)
            return fail(exists.error());
        // Existing tables are kept as they are, so running this again creates only the missing
        // ones.
        if (*exists)
            continue;
        prepared = statements.value(i);
        if (Status st = connection.exec(prepared); !st)
            return fail(st.error());
    }
    // The tokens are rewritten even when every table already existed.
    return writeDialectTokens(dialect, connection);
}

Status writeDialectTokens(int dialect, Connection &connection)
{
    const QString set = dialectTokenSet(dialect);
    if (set.isEmpty())
        return makeError(QStringLiteral(u"Неизвестный диалект SQL: %1").arg(dialect));
    const QStringList words = set.split(QLatin1Char(';'));
    // NULL <> '' is not true in SQL, so rows whose SQL92 is empty or NULL stay.
    QString prepared = QStringLiteral("delete from SQLTOKENS where SQL92<>''");
    auto fail = [&prepared](const Error &e) {
        return makeError(e.text() + QStringLiteral(u"\n\rв строке \"") + prepared);
    };
    if (Status st = connection.exec(prepared); !st)
        return fail(st.error());
    for (int i = 0; i < kSql92Words.size(); ++i) {
        // The words go straight into the statement text; neither the SQL-92 words nor the dialect
        // words contain a quote.
        prepared = QStringLiteral("INSERT INTO  SQLTOKENS VALUES  ('") + kSql92Words[i]
                   + QStringLiteral("' , '") + words[i] + QStringLiteral("')");
        if (Status st = connection.exec(prepared); !st)
            return fail(st.error());
    }
    return {};
}
