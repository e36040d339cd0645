#pragma once

// A small journal database for the export tests, and a way to compare tables
// across servers.

#include "core/codec/cp1251.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"
#include "journalschema.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace exportsample {

/// Text with Cyrillic, both quote characters, a backslash and "№".
inline QString quotedText()
{
    return QStringLiteral(u"Запись с 'кавычками' и \"двойными\", №5 — ёЁ \\ конец");
}

/// Every byte value, twice, with a zero byte first: a picture column's worst case.
inline QByteArray picture()
{
    QByteArray b("BM\0", 3);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 256; ++i)
            b.append(static_cast<char>(i));
    return b;
}

inline QDateTime when()
{
    return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30));
}

/// Fills a fresh database: the ten journal tables; three journals of which two
/// share the extension table EXT1 (named once in lower case) and one has none;
/// the reference REF1 and a REFS row without a table; rows with NULLs, empty
/// texts, quotes and Cyrillic in every text column; 250 HISTORY rows (more
/// than one batch of inserts) and 40 long stored-form chunks.
inline bool fill(Connection &c)
{
    using testschema::run;
    if (!testschema::createJournalTables(c))
        return false;
    bool ok = true;
    ok &= run(c,
              QStringLiteral("INSERT INTO MAGS VALUES (?, ?, ?, ?, ?)"),
              {QStringLiteral("OPER`"),
               QStringLiteral(u"Оперативный журнал"),
               QStringLiteral(u"Оперативный"),
               QStringLiteral("EXT1"),
               picture()});
    ok &= run(c,
              QStringLiteral("INSERT INTO MAGS VALUES (?, ?, ?, ?, ?)"),
              {QStringLiteral("OPER`SMENA`"),
               QStringLiteral(u"Оперативный журнал`Смена «Б»"),
               QStringLiteral(u"Смена «Б»"),
               QStringLiteral("ext1"),
               QVariant()});
    ok &= run(c,
              QStringLiteral("INSERT INTO MAGS VALUES (?, ?, ?, ?, ?)"),
              {QStringLiteral("REM`"),
               QStringLiteral(u"Ремонты"),
               QStringLiteral(u"Ремонты"),
               QString(),
               QVariant()});
    ok &= run(c,
              QStringLiteral("CREATE TABLE EXT1 (RecID INTEGER, TXT CHAR (20), TEXTNOTE TEXT, "
                             "PIC BLOB, AMOUNT FLOAT, WHEN1 DATETIME, FLAG BIT)"));
    ok &= run(c,
              QStringLiteral("INSERT INTO EXT1 VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {1, QStringLiteral(u"Текст \"№1\""), quotedText(), picture(), 2.5, when(), 1});
    ok &= run(c,
              QStringLiteral("INSERT INTO EXT1 VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), 0});
    ok &= run(c,
              QStringLiteral("INSERT INTO EXT1 VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {3,
               QStringLiteral(""),
               QStringLiteral("12"),
               QByteArray("x", 1),
               -0.125,
               QVariant(),
               QVariant()});
    ok &= run(c,
              QStringLiteral("INSERT INTO REFS VALUES (?, ?)"),
              {QStringLiteral(u"Виды работ"), QStringLiteral("REF1")});
    ok &= run(c,
              QStringLiteral("INSERT INTO REFS VALUES (?, ?)"),
              {QStringLiteral(u"Без таблицы"), QVariant()});
    ok &= run(c, QStringLiteral("CREATE TABLE REF1 (aCode INTEGER, aValue Char(50))"));
    ok &= run(c,
              QStringLiteral("INSERT INTO REF1 VALUES (?, ?)"),
              {1, QStringLiteral(u"Ремонт «срочный»")});
    ok &= run(
        c, QStringLiteral("INSERT INTO REF1 VALUES (?, ?)"), {2, QStringLiteral("O'Brien \"Q\"")});
    ok &= run(c, QStringLiteral("INSERT INTO REF1 VALUES (?, ?)"), {3, QVariant()});
    for (int id = 1; id <= 3; ++id)
        ok &= run(c,
                  QStringLiteral("INSERT INTO CORETABLE VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id,
                   id == 3 ? QStringLiteral("REM`") : QStringLiteral("OPER`"),
                   when(),
                   when().addDays(id),
                   QVariant(),
                   QStringLiteral(u"ПС-110`Ввод %1`").arg(id),
                   id == 2 ? QVariant() : QVariant(quotedText() + QString::number(id)),
                   7 * id,
                   id == 1 ? QVariant() : QVariant(id)});
    ok &= run(c,
              QStringLiteral("INSERT INTO PERSONS VALUES (?, ?, ?, ?, ?)"),
              {1,
               0,
               QStringLiteral(u"Иванов Пётр Ильич"),
               QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567"),
               QVariant()});
    const QString longText = QString(QStringLiteral(u"Длинный комментарий «смены»; ")).repeated(60);
    ok &= c.transaction([&]() -> Status {
               for (int i = 1; i <= 250; ++i) {
                   Status st
                       = c.exec(QStringLiteral("INSERT INTO HISTORY VALUES (?, ?, ?, ?, ?, ?, "
                                               "?, ?)"),
                                {i,
                                 1 + i % 3,
                                 when().addSecs(i),
                                 -1,
                                 i % 2,
                                 i % 7 ? QVariant(longText + QString::number(i)) : QVariant(),
                                 QVariant(),
                                 i == 5 ? QVariant(quotedText()) : QVariant()});
                   if (!st)
                       return st;
               }
               for (int i = 1; i <= 40; ++i) {
                   Status st
                       = c.exec(QStringLiteral("INSERT INTO USERFORMS VALUES (?, ?, ?, ?, ?)"),
                                {QStringLiteral("OPER`"),
                                 1,
                                 i,
                                 QStringLiteral(u"Форма"),
                                 QString(32767, QLatin1Char('A' + i % 26))});
                   if (!st)
                       return st;
               }
               return {};
           }).ok();
    return ok;
}

/// The tables of the sample, in the order of the export list.
inline QStringList tables()
{
    return journalTableNames() + QStringList {QStringLiteral("EXT1"), QStringLiteral("REF1")};
}

/// One value in a form that compares across servers: NULL, bytes, a date
/// (whether the server keeps it as a date or as ISO text), a number, or text.
inline QString valueText(const QVariant &v, bool mariadb)
{
    // The MariaDB driver hands a BIT value over as its raw bits.
    if (mariadb && v.typeId() == QMetaType::QString && v.toString().size() == 1
        && v.toString()[0].unicode() <= 1)
        return QStringLiteral("N:%1").arg(v.toString()[0].unicode());
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("B:") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QDateTime:
        return QStringLiteral("D:")
               + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QString: {
        static const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?$"));
        const QString s = v.toString();
        if (iso.match(s).hasMatch())
            return QStringLiteral("D:") + s.left(10) + QLatin1Char(' ') + s.mid(11, 8);
        return QStringLiteral("S:") + s;
    }
    default:
        return QStringLiteral("N:") + QString::number(v.toDouble(), 'g', 15);
    }
}

/// The rows of a table, each as "value|value|...", sorted.
inline QStringList dump(Connection &c, const QString &table)
{
    auto rows = c.select(QStringLiteral("SELECT * FROM ") + c.quoteIdentifier(table));
    if (!rows)
        return {QStringLiteral("ERROR ") + rows.error().text()};
    QStringList out;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        QStringList cells;
        for (const QVariant &v : r)
            cells << valueText(v, c.kind() == ServerKind::MySQL);
        out << cells.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

/// What differs between two dumps, for a failure message ("" when equal).
inline QString difference(const QStringList &actual, const QStringList &expected)
{
    if (actual == expected)
        return QString();
    QString out = QStringLiteral("%1 rows, expected %2").arg(actual.size()).arg(expected.size());
    for (qsizetype i = 0; i < qMax(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i);
        const QString e = expected.value(i);
        if (a != e) {
            qsizetype at = 0;
            while (at < a.size() && at < e.size() && a[at] == e[at])
                ++at;
            const qsizetype from = qMax<qsizetype>(0, at - 40);
            out += QStringLiteral("\n  row %1, from character %2\n  actual:   %3\n  expected: %4")
                       .arg(i)
                       .arg(from)
                       .arg(a.mid(from, 200), e.mid(from, 200));
            break;
        }
    }
    return out;
}

/// Every table of the sample, dumped.
inline QList<QStringList> dumpAll(Connection &c)
{
    QList<QStringList> all;
    for (const QString &t : tables())
        all << dump(c, t);
    return all;
}

} // namespace exportsample
