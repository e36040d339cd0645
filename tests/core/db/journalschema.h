#pragma once

// The ten journal tables in their SQL-92 form, for tests that need a journal
// database without the program's creation dialog.

#include "db/connection.h"

#include <QStringList>
#include <QTest>

namespace testschema {

inline QStringList journalTableStatements()
{
    return {
        QStringLiteral("CREATE TABLE MAGS(FULLPATH CHAR (100), FULLDESCRIPTION CHAR (150), "
                       "DESCRIPTION CHAR (20), EXTTABLE CHAR (8), SIGN BLOB)"),
        QStringLiteral("CREATE TABLE SQLTOKENS(SQL92 CHAR (20), CURRENTV CHAR (20))"),
        QStringLiteral(
            "CREATE TABLE CORETABLE(RECID INT, FULLPATH CHAR (100), DATECREATE DATETIME, "
            "DATE1 DATETIME, DATE2 DATETIME, OBJECT CHAR (50), COMMENT TEXT, NUM INT, "
            "STATE INT)"),
        QStringLiteral("CREATE TABLE EQUIPMENT(FULLPATH CHAR (100), FULLDESCRIPTION CHAR (100), "
                       "DESCRIPTION CHAR (50), CODE CHAR (50), USERGROUPS TEXT)"),
        QStringLiteral("CREATE TABLE HISTORY(IDX INT, RECID INT, DATECREATE DATETIME, UID INT, "
                       "KIND INT, COMMENT TEXT, RECCONTEXT TEXT, SIGNATURE TEXT)"),
        QStringLiteral("CREATE TABLE PERSONS(UID INT, GID INT, FIO CHAR (50), PWDHASH TEXT, "
                       "PUBLICKEY TEXT)"),
        QStringLiteral("CREATE TABLE REFS(NAME CHAR (50), REFERENCETABLE CHAR (10))"),
        QStringLiteral("CREATE TABLE CONFORMS(FULLPATH CHAR (100), FIELDNAME CHAR (20), "
                       "RUSNAME CHAR (20), REFNAME CHAR (50), PERMISSIONS TEXT)"),
        QStringLiteral(
            "CREATE TABLE NEXTNUMS(FULLPATH CHAR (100), FIELDNAME CHAR (20), NEXTNUM INT)"),
        QStringLiteral("CREATE TABLE USERFORMS(FULLPATH CHAR (100), RTYPE INT, SEQID INT, "
                       "FORMNAME CHAR (100), FORMBLOB TEXT)"),
    };
}

/// Creates the ten tables; false (with a failed QVERIFY-style message) on error.
inline bool createJournalTables(Connection &c)
{
    for (const QString &sql : journalTableStatements()) {
        const Status st = c.exec(sql);
        if (!st) {
            QTest::qFail(
                qPrintable(st.error().text() + QStringLiteral(" in ") + sql), __FILE__, __LINE__);
            return false;
        }
    }
    return true;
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
