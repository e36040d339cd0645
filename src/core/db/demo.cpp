/*
 * Fills an empty MAGS table with two demo journal families and their sub-journals, then gives the
 * operational family an extension table with two columns. addJournal walks each DemoJournal depth
 * first and inserts a parent's row before its children's rows through StructureOps. Each child's
 * path and description are built by appending its identifier or name, plus the separator, to its
 * parent's. The first failing step stops the run and its Status is returned.
 */
#include "db/demo.h"

#include "db/connection.h"
#include "db/journalpath.h"
#include "db/structureops.h"

namespace {

struct DemoJournal
{
    const char16_t *name;
    const char *identifier;
    QList<DemoJournal> children;
};

// level is 0 for a family and grows by one per generation; the recursion stops at the first failed
// insert and passes its Status up.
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

} // namespace

Status createDemoJournals(Connection &connection)
{
    auto existing = connection.select(QStringLiteral("SELECT COUNT(*) FROM MAGS"));
    if (!existing)
        return existing.error();
    // Any existing MAGS row means nothing is added, including the extension table, so a second run
    // leaves the database as it is.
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
    // The table and its two columns are created only when the table is absent, so an existing
    // OPEREXT table is left as it is.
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
    return ops.UpdateMags(
        QStringLiteral("OPER`"), QString::fromUtf16(families.first().name), table);
}
