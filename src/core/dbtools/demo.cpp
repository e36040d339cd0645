#include "core/dbtools/demo.h"

#include "core/journal/journalpath.h"
#include "core/journal/structureops.h"
#include "core/sql/connection.h"

#include <QHash>

namespace {

struct DemoJournal
{
    const char16_t *name;
    const char *identifier;
    QList<DemoJournal> children;
};

Status addJournal(StructureOps &ops,
                  const DemoJournal &j,
                  const QString &parentPath,
                  const QString &parentDescription,
                  int level)
{
    const QString name = QString::fromUtf16(j.name);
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
    QHash<QString, QString> fullDescriptions;
    for (const Node &n : nodes) {
        const QString path = QLatin1String(n.path);
        const QString name = QString::fromUtf16(n.name);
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
    if (Status st
        = ops.UpdateMags(QStringLiteral("OPER`"), QString::fromUtf16(families.first().name), table);
        !st)
        return st;
    if (Status st = addDemoReference(connection, ops); !st)
        return st;
    return addDemoEquipment(ops);
}
