/*
 * Seeds a new journal database with demo content through StructureOps and plain statements on one
 * Connection. createDemoJournals builds two journal families recursively, an extension table for
 * the operational family, a request-state reference with field display names, and an equipment
 * tree. createDemoHistoryAndRights then adds users, field rights and two history entries per
 * existing record. Each entry point first checks its guard table and returns success without
 * writing when that table already has rows, so a second run changes nothing. The history step
 * reads CORETABLE, so it must run after the records exist.
 */
#include "core/dbtools/demo.h"

#include "core/journal/journalpath.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"

#include <QDateTime>
#include <QHash>

namespace {

// One node of the journal tree: a display name, an identifier that becomes one path segment, and
// the nodes nested below it.
struct DemoJournal
{
    const char16_t *name;
    const char *identifier;
    QList<DemoJournal> children;
};

// Inserts `j` and then, depth first, each child. A child's path, description and level all extend
// those of its parent. The first failing insert stops the walk and is returned, and the rows
// inserted before it stay.
Status addJournal(StructureOps &ops,
                  const DemoJournal &j,
                  const QString &parentPath,
                  const QString &parentDescription,
                  int level)
{
    const QString name = QString::fromUtf16(j.name);
    // The identifier is appended to the parent's path with a separator after it, so "ZAYAV" then
    // "PLAN" gives ZAYAV, separator, PLAN, separator. The description is built the same way from
    // the display names.
    const QString path = parentPath + QLatin1String(j.identifier) + kPathSeparator;
    const QString description = parentDescription + name + kPathSeparator;
    if (Status st = ops.InsertMags(name, path, level, description); !st)
        return st;
    for (const DemoJournal &child : j.children) {
        if (Status st = addJournal(ops, child, path, description, level + 1); !st)
            return st;
    }
    return {};
}

/// A reference of request states, bound to the field STATE of the request
/// journals, with display names of a few common fields.
Status addDemoReference(Connection &c, StructureOps &ops)
{
    const QString table = QStringLiteral("ZSTATE");
    const QString name = QStringLiteral(u"Состояние заявки");
    // The reference is created through the structure operations before its values are inserted,
    // because the INSERT below writes into the table `table` names.
    if (Status st = ops.AddReference(table, name); !st)
        return st;
    const QList<std::pair<int, const char16_t *>> values {
        {1, u"Подана"}, {2, u"Согласована"}, {3, u"Выполнена"}, {4, u"Отклонена"}};
    for (const auto &[code, text] : values) {
        if (Status st = c.exec(QStringLiteral("INSERT INTO ") + c.quoteIdentifier(table)
                                   + QStringLiteral(" (aCode, aValue) VALUES (?, ?)"),
                               {code, QString::fromUtf16(text)});
            !st)
            return st;
    }
    struct FieldName
    {
        const char *path;
        const char *field;
        const char16_t *rusName;
        QString refName;
    };
    // Only STATE carries a reference name, formed as the table followed by its display name in
    // parentheses. An empty refName is bound as a null QVariant so the column is written as NULL.
    const QList<FieldName> fields {
        {"ZAYAV`", "STATE", u"Состояние", table + QStringLiteral(" (") + name + QLatin1Char(')')},
        {"ZAYAV`", "DATE1", u"Начало работ", QString()},
        {"ZAYAV`", "DATE2", u"Окончание работ", QString()},
        {"ZAYAV`", "NUM", u"Номер заявки", QString()},
        {"OPER`", "DATE1", u"Время", QString()},
        {"OPER`", "COMMENT", u"Запись", QString()},
        {"OPER`", "EXECUTOR", u"Исполнитель", QString()},
    };
    for (const FieldName &f : fields) {
        if (Status st = c.exec(QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, RUSNAME, "
                                              "REFNAME, PERMISSIONS) VALUES (?, ?, ?, ?, NULL)"),
                               {QLatin1String(f.path),
                                QLatin1String(f.field),
                                QString::fromUtf16(f.rusName),
                                f.refName.isEmpty() ? QVariant() : QVariant(f.refName)});
            !st)
            return st;
    }
    // Requests are numbered from 1.
    return c.exec(QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) "
                                 "VALUES ('ZAYAV`', 'NUM', 1)"));
}

/// A small equipment tree: two substations with their switchgear.
Status addDemoEquipment(StructureOps &ops)
{
    struct Node
    {
        const char *path;
        const char16_t *name;
        const char *code;
    };
    const QList<Node> nodes {
        {"PS_SEV`", u"ПС 110 кВ Северная", "PS1"},
        {"PS_SEV`ORU110`", u"ОРУ 110 кВ", ""},
        {"PS_SEV`ORU110`V1`", u"Выключатель В-110 Л-1", "Q1"},
        {"PS_SEV`ORU110`V2`", u"Выключатель В-110 Л-2", "Q2"},
        {"PS_SEV`T1`", u"Трансформатор Т-1", "T1"},
        {"PS_SEV`KRU10`", u"КРУ 10 кВ", ""},
        {"PS_SEV`KRU10`F1`", u"Фидер 10 кВ №1", "F1"},
        {"PS_ZAR`", u"ПС 35 кВ Заречная", "PS2"},
        {"PS_ZAR`T1`", u"Трансформатор Т-1", "T1"},
        {"PS_ZAR`F3`", u"Фидер 10 кВ №3", "F3"},
    };
    // Maps each path already added to its full description. The list must name a parent before its
    // children. For a path whose parent is not in the map, value() returns an empty string, so the
    // description starts from the node's own name.
    QHash<QString, QString> fullDescriptions;
    for (const Node &n : nodes) {
        const QString path = QLatin1String(n.path);
        const QString name = QString::fromUtf16(n.name);
        // For "PS_SEV`ORU110`V1`", the parent is "PS_SEV`ORU110`", whose entry already holds both
        // the substation and ORU names, and the breaker's name is added after them.
        const QString full = fullDescriptions.value(ParentPath(path)) + name + kPathSeparator;
        fullDescriptions.insert(path, full);
        if (Status st = ops.AddEquipment(name, path, QLatin1String(n.code), full); !st)
            return st;
    }
    return {};
}

} // namespace

Status createDemoJournals(Connection &connection)
{
    auto existing = connection.select(QStringLiteral("SELECT COUNT(*) FROM MAGS"));
    if (!existing)
        return existing.error();
    // An empty result or a count of 0 both mean MAGS holds no journal, so seeding goes on.
    if (!existing->isEmpty() && existing->rows.first().value(0).toLongLong() > 0)
        return {};

    StructureOps ops(connection);
    const QList<DemoJournal> families {
        {u"Оперативный журнал",
         "OPER",
         {{u"Смена 1", "SMENA1", {}}, {u"Смена 2", "SMENA2", {}}, {u"Смена 3", "SMENA3", {}}}},
        {u"Журнал заявок",
         "ZAYAV",
         {{u"Плановые заявки", "PLAN", {}}, {u"Аварийные заявки", "AVAR", {}}}},
    };
    for (const DemoJournal &family : families) {
        if (Status st = addJournal(ops, family, QString(), QString(), 0); !st)
            return st;
    }

    // The operational journal's own fields live in its extension table.
    const QString table = QStringLiteral("OPEREXT");
    // The extension table and its two columns are added only when the table is absent, so a table
    // left by an earlier attempt is reused unchanged.
    if (!ops.UTExist(table)) {
        if (Status st = ops.CreateUT(table); !st)
            return st;
        if (Status st
            = ops.AlterUT(TableAlteration::addColumn(
                              table, QStringLiteral("EXECUTOR"), QStringLiteral("CHAR (50)")),
                          QString(),
                          QString());
            !st)
            return st;
        if (Status st
            = ops.AlterUT(TableAlteration::addColumn(
                              table, QStringLiteral("ORDERNO"), QStringLiteral("INTEGER")),
                          QString(),
                          QString());
            !st)
            return st;
    }
    // This runs after the families are inserted, because it updates the existing "OPER`" row: it
    // sets the table and passes the first family's display name.
    if (Status st
        = ops.UpdateMags(QStringLiteral("OPER`"), QString::fromUtf16(families.first().name), table);
        !st)
        return st;
    if (Status st = addDemoReference(connection, ops); !st)
        return st;
    return addDemoEquipment(ops);
}

namespace demo {

/// The demo users: number, group, name.
struct DemoUser
{
    int uid;
    int gid;
    const char16_t *fio;
};

const QList<DemoUser> &demoUsers()
{
    // A function-local static, built once on the first call and shared by every later call.
    static const QList<DemoUser> kUsers {
        {1, 1, u"Иванов И.И."},
        {2, 1, u"Петров П.П."},
        {3, 1, u"Сидоров С.С."},
        {4, 2, u"Кузнецов К.К."},
    };
    return kUsers;
}

} // namespace demo

Status createDemoHistoryAndRights(Connection &connection)
{
    auto existing = connection.select(QStringLiteral("SELECT COUNT(*) FROM HISTORY"));
    if (!existing)
        return existing.error();
    if (!existing->isEmpty() && existing->rows.first().value(0).toLongLong() > 0)
        return {};

    for (const demo::DemoUser &u : demo::demoUsers()) {
        auto found = connection.select(QStringLiteral("SELECT COUNT(*) FROM PERSONS WHERE UID=?"),
                                       {u.uid});
        if (!found)
            return found.error();
        // Users who are already in PERSONS are skipped, so a rerun after a partial failure does
        // not insert duplicate UIDs.
        if (found->rows.first().value(0).toLongLong() > 0)
            continue;
        if (Status st = connection.exec(
                QStringLiteral("INSERT INTO PERSONS (UID, GID, FIO) VALUES (?, ?, ?)"),
                {u.uid, u.gid, QString::fromUtf16(u.fio)});
            !st)
            return st;
    }

    // Rights: everybody (and so the administrator's test run) reads and
    // writes, the dispatchers too, the second group only reads; the request
    // state moves 0 → 1 "Подана" → 2 "Согласована" or 4 "Отклонена", 2 → 3
    // "Выполнена"; the creation time is never edited.
    const QString stateRule = QStringLiteral("w(0>1;1>2|4;2>3;NULL>1)");
    struct Right
    {
        const char *path;
        const char *field;
        QString text;
    };
    const QString crlf = QStringLiteral("\r\n");
    // Each permission text holds one "who=rights" entry per line, and every entry ends with CRLF,
    // including the last one.
    const QList<Right> rights {
        {"OPER`",
         "ALL",
         QStringLiteral("ALL=r,w") + crlf + QStringLiteral("G1=r,w") + crlf + QStringLiteral("G2=r")
             + crlf},
        {"OPER`", "DATECREATE", QStringLiteral("ALL=r") + crlf},
        {"ZAYAV`",
         "ALL",
         QStringLiteral("ALL=r,w") + crlf + QStringLiteral("G1=r,w") + crlf + QStringLiteral("G2=r")
             + crlf},
        {"ZAYAV`", "DATECREATE", QStringLiteral("ALL=r") + crlf},
        {"ZAYAV`",
         "STATE",
         QStringLiteral("ALL=r,") + stateRule + crlf + QStringLiteral("G1=r,") + stateRule + crlf
             + QStringLiteral("G2=r") + crlf},
    };
    for (const Right &r : rights) {
        const QVariantList key {QLatin1String(r.path), QLatin1String(r.field)};
        auto found = connection.select(
            QStringLiteral("SELECT COUNT(*) FROM CONFORMS WHERE FULLPATH=? AND FIELDNAME=?"), key);
        if (!found)
            return found.error();
        // Existing CONFORMS rows are updated rather than replaced. The ZAYAV` STATE row added with
        // the reference keeps its RUSNAME and REFNAME, and only PERMISSIONS changes.
        const bool has = found->rows.first().value(0).toLongLong() > 0;
        const Status st
            = has ? connection.exec(QStringLiteral("UPDATE CONFORMS SET PERMISSIONS=? WHERE "
                                                   "FULLPATH=? AND FIELDNAME=?"),
                                    {r.text, key[0], key[1]})
                  : connection.exec(QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, "
                                                   "PERMISSIONS) VALUES (?, ?, ?)"),
                                    {key[0], key[1], r.text});
        if (!st)
            return st;
    }

    // History: each record created by its writer, then changed once.
    auto records = connection.select(
        QStringLiteral("SELECT CORETABLE.RECID, CORETABLE.DATECREATE, CORETABLE.FULLPATH "
                       "FROM CORETABLE ORDER BY CORETABLE.RECID"));
    if (!records)
        return records.error();
    qint64 idx = 0;
    int writer = 0;
    for (const QVariantList &row : std::as_const(records->rows)) {
        const qint64 recId = row.value(0).toLongLong();
        QDateTime created = row.value(1).toDateTime();
        // A record without a valid creation time gets a fixed fallback time, so both history rows
        // still have a date.
        if (!created.isValid())
            created = QDateTime(QDate(2026, 1, 12), QTime(8, 0));
        // Writers rotate over the first three demo users, which are the group 1 users who write.
        // For records 1, 2, 3 and 4 the UIDs are 1, 2, 3 and 1. User 4 never appears as a writer.
        const int uid = demo::demoUsers().at(writer++ % 3).uid;
        // Two rows per record: KIND 0 is the creation, and KIND 1 is a change 1200 seconds later
        // by the same user. For the first record IDX is 1 and 2, for the second it is 3 and 4.
        if (Status st = connection.exec(
                QStringLiteral("INSERT INTO HISTORY (IDX, RECID, DATECREATE, UID, KIND) "
                               "VALUES (?, ?, ?, ?, 0)"),
                {++idx, recId, created, uid});
            !st)
            return st;
        if (Status st = connection.exec(
                QStringLiteral("INSERT INTO HISTORY (IDX, RECID, DATECREATE, UID, KIND, COMMENT) "
                               "VALUES (?, ?, ?, ?, 1, ?)"),
                {++idx,
                 recId,
                 created.addSecs(20 * 60),
                 uid,
                 QStringLiteral(u"Уточнён текст записи")});
            !st)
            return st;
    }
    return {};
}
