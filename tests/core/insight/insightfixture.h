#pragma once

// A small journal database for the insight tools' tests.

#include "core/sign/tellipticcurve.h"
#include "journalschema.h"
#include "testsupport.h"

#include <QTest>

namespace insightfixture {

struct KeyPair
{
    QString secret;
    QString pub;
};

inline KeyPair keysOf(const QString &passPhrase)
{
    TEllipticCurve ec;
    ec.setPassPhrase(passPhrase);
    ec.MakeKeys();
    return {ec.keySecret(), ec.keyPublic()};
}

/// The keys of users 5 and 6, and a key nobody holds.
inline const KeyPair &ivanov()
{
    static const KeyPair k = keysOf(QStringLiteral(u"ключ Иванова"));
    return k;
}
inline const KeyPair &petrov()
{
    static const KeyPair k = keysOf(QStringLiteral(u"ключ Петрова"));
    return k;
}
inline const KeyPair &stranger()
{
    static const KeyPair k = keysOf(QStringLiteral(u"чужой ключ"));
    return k;
}

/// The journals: family A` ("Журнал", extension table AX (TXT, DOCNO)) with
/// A`B` ("Смена") and A`B`C` ("Участок"); family K` ("Прочее") without an
/// extension table. Users: 5 Иванов (group 1), 6 Петров (group 1), 7 Сидоров
/// (group 2, no key).
inline bool seedJournals(Connection &c)
{
    using testschema::run;
    return testschema::createJournalTables(c)
           && run(c,
                  QStringLiteral(
                      "INSERT INTO MAGS (FULLPATH, FULLDESCRIPTION, DESCRIPTION, EXTTABLE) VALUES "
                      "('A`', ?, ?, 'AX'), ('A`B`', ?, ?, NULL), ('A`B`C`', ?, ?, NULL), "
                      "('K`', ?, ?, NULL)"),
                  {QStringLiteral(u"Журнал`"),
                   QStringLiteral(u"Журнал"),
                   QStringLiteral(u"Журнал`Смена`"),
                   QStringLiteral(u"Смена"),
                   QStringLiteral(u"Журнал`Смена`Участок`"),
                   QStringLiteral(u"Участок"),
                   QStringLiteral(u"Прочее`"),
                   QStringLiteral(u"Прочее")})
           && run(c,
                  QStringLiteral("CREATE TABLE AX (RecID INTEGER, DOCNO INTEGER, TXT CHAR (20))"))
           && run(c,
                  QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO, PUBLICKEY) VALUES "
                                 "(5, 1, ?, ?), (6, 1, ?, ?), (7, 2, ?, NULL)"),
                  {QStringLiteral(u"Иванов"),
                   ivanov().pub,
                   QStringLiteral(u"Петров"),
                   petrov().pub,
                   QStringLiteral(u"Сидоров")});
}

/// Adds a record with its AX row when the path is in family A`.
inline bool addRecord(Connection &c, qint64 recId, const QString &path, const QString &comment)
{
    using testschema::run;
    if (!run(c,
             QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT, NUM, STATE) "
                            "VALUES (?, ?, ?, ?, 0)"),
             {recId, path, comment, recId * 10}))
        return false;
    if (!path.startsWith(QLatin1String("A`")))
        return true;
    return run(c,
               QStringLiteral("INSERT INTO AX (RecID, DOCNO, TXT) VALUES (?, ?, ?)"),
               {recId, recId + 100, QStringLiteral(u"текст %1").arg(recId)});
}

} // namespace insightfixture
