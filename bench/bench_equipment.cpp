// Loading the equipment list of a session against a plain read of the same
// table in the same run.
//
// The table: 20000 EQUIPMENT rows in three levels (40 stations, 24 bays each,
// the rest devices spread over the bays), Cyrillic names, codes, some user
// groups, full descriptions stored except for every tenth device. Measured on connections that are already open, median of the rounds:
// - floor: a bare QSqlDatabase reading the five columns forward-only into texts;
// - kept read: the same read keeping every row as five texts in a list, the
//   fair reference for loads that keep the rows (both ratios are printed);
// - dataset: loadEquipmentDataset from the table (the equipment dataset
//   "RefDSEQRef" as the session builds it, cache off as in this tool);
// - tree: LoadEquipmentTree from that dataset into a tree with its item model
//   attached (what EquipTree and the picker each get);
// - table -> tree: both, the session's path;
// - cache -> tree: loadEquipmentDataset from a valid cache file (row count
//   query, file read, dataset fill) and the tree, the journal client's path;
// - picker copy: the copy of the tree the picker gets after every change.
//
// SQLite always; MariaDB too when JADMIN_TEST_MARIADB holds a connection
// string (scripts/bench.sh sets one up).

#include "benchdb.h"
#include "core/equipment/equipmentcache.h"
#include "core/equipment/equipmenttree.h"
#include "core/equipment/equipmenttreemodel.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRows = 20000;
constexpr int kStations = 40;
constexpr int kBays = 24;
constexpr int kRounds = 21;

bool populate(Connection &c)
{
    if (!check(c.exec(QStringLiteral(
                   "CREATE TABLE EQUIPMENT(FULLPATH CHAR (100), FULLDESCRIPTION CHAR (100), "
                   "DESCRIPTION CHAR (50), CODE CHAR (50), USERGROUPS TEXT)")),
               "create"))
        return false;
    QList<QVariantList> rows;
    for (int s = 0; s < kStations; ++s) {
        const QString station = QStringLiteral("PS%1`").arg(s);
        const QString stationName = QStringLiteral(u"Подстанция %1").arg(s);
        rows << QVariantList {station,
                              stationName + QLatin1Char('`'),
                              stationName,
                              QStringLiteral("110"),
                              QVariant()};
        for (int b = 0; b < kBays; ++b)
            rows << QVariantList {station + QStringLiteral("B%1`").arg(b),
                                  stationName + QStringLiteral(u"`Ячейка %1`").arg(b),
                                  QStringLiteral(u"Ячейка %1").arg(b),
                                  QVariant(),
                                  b % 5 == 0 ? QVariant(QStringLiteral("1,2")) : QVariant()};
    }
    const int bays = kStations * kBays;
    for (int d = 0; rows.size() < kRows; ++d) {
        const int bay = d % bays;
        rows << QVariantList {
            QStringLiteral("PS%1`B%2`D%3`").arg(bay / kBays).arg(bay % kBays).arg(d),
            QVariant(),
            QStringLiteral(u"Выключатель Q%1").arg(d),
            QString::number(d),
            QVariant()};
    }
    return check(c.transaction([&c, &rows]() -> Status {
        constexpr int batch = 200;
        const QString one = QStringLiteral("(?,?,?,?,?)");
        for (qsizetype i = 0; i < rows.size(); i += batch) {
            const qsizetype n = std::min<qsizetype>(batch, rows.size() - i);
            QVariantList params;
            for (qsizetype k = 0; k < n; ++k)
                params += rows[i + k];
            if (Status st
                = c.exec(QStringLiteral("INSERT INTO EQUIPMENT (FULLPATH, FULLDESCRIPTION, "
                                        "DESCRIPTION, CODE, USERGROUPS) VALUES ")
                             + QStringList(n, one).join(QLatin1Char(',')),
                         params);
                !st)
                return st;
        }
        return {};
    }),
                 "populate");
}

double medianMs(QList<qint64> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2] / 1e6;
}

/// Runs `fn` for every round after one warm-up; the median in ms.
double timed(const std::function<void()> &fn)
{
    fn();
    QList<qint64> ns;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        fn();
        ns << t.nsecsElapsed();
    }
    return medianMs(ns);
}

void measure(const char *label, const ConnectionSettings &settings, const QString &cacheFile)
{
    Connection c;
    if (!check(c.open(settings), "open"))
        return;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        settings.kind == ServerKind::MySQL ? QStringLiteral("QMYSQL") : QStringLiteral("QSQLITE"),
        QStringLiteral("floor"));
    db.setDatabaseName(settings.database);
    if (!settings.host.isEmpty())
        db.setHostName(settings.host);
    if (settings.port)
        db.setPort(settings.port);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    if (!db.open()) {
        std::printf("%s: floor connection failed\n", label);
        return;
    }

    qint64 floorRows = 0;
    const double floor = timed([&db, &floorRows] {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("Select FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION, USERGROUPS "
                              "from Equipment order by FULLPATH"));
        QString keep;
        floorRows = 0;
        while (q.next()) {
            for (int i = 0; i < 5; ++i)
                keep = q.value(i).toString();
            ++floorRows;
        }
    });

    // The fair reference for what keeps the rows: the same read, each row
    // kept as five texts in a list (what any tree of these rows must hold).
    struct KeptRow
    {
        QString path;
        QString description;
        QString code;
        QString fullDescription;
        QString groups;
    };
    QList<KeptRow> kept;
    const double keptRead = timed([&db, &kept] {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec(QStringLiteral("Select FULLPATH, DESCRIPTION, CODE, FULLDESCRIPTION, USERGROUPS "
                              "from Equipment order by FULLPATH"));
        QList<KeptRow> rows;
        while (q.next()) {
            rows.append(KeptRow {q.value(0).toString(),
                                 q.value(1).toString(),
                                 q.value(2).toString(),
                                 q.value(3).toString(),
                                 q.value(4).toString()});
        }
        kept = std::move(rows);
    });

    Dataset equipment(kEquipmentDatasetName);
    equipment.setConnection(&c);
    EquipmentTree tree;
    EquipmentTreeModel model(tree, kEquipmentColumnCount, true);
    const EquipmentCacheOptions off {false, cacheFile};
    const EquipmentCacheOptions on {true, cacheFile};
    bool ok = true;

    const double dataset = timed([&] { ok = ok && loadEquipmentDataset(equipment, c, off).ok(); });
    const double treeOnly = timed([&] { ok = ok && LoadEquipmentTree(tree, equipment).ok(); });
    const int nodes = tree.nodeCount();
    const double tableToTree = timed([&] {
        ok = ok && loadEquipmentDataset(equipment, c, off).ok()
             && LoadEquipmentTree(tree, equipment).ok();
    });
    // The first load with the cache on writes it; every round then reads it.
    ok = ok
         && loadEquipmentDataset(equipment, c, on).valueOr(EquipmentSource::Cache)
                == EquipmentSource::Table;
    bool fromCache = true;
    const double cacheToDataset = timed([&] {
        fromCache = fromCache
                    && loadEquipmentDataset(equipment, c, on).valueOr(EquipmentSource::Table)
                           == EquipmentSource::Cache;
    });
    const double cacheToTree = timed([&] {
        fromCache = fromCache
                    && loadEquipmentDataset(equipment, c, on).valueOr(EquipmentSource::Table)
                           == EquipmentSource::Cache
                    && LoadEquipmentTree(tree, equipment).ok();
    });
    EquipmentTree picker;
    EquipmentTreeModel pickerModel(picker, 1, false);
    const double copy = timed([&] { picker.assign(tree); });

    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));

    if (!ok || !fromCache || nodes != kRows || floorRows != kRows || kept.size() != kRows
        || picker.nodeCount() != kRows) {
        std::printf("%s: load failed (ok %d, cache %d, %d nodes, %lld rows read)\n",
                    label,
                    ok,
                    fromCache,
                    nodes,
                    floorRows);
        return;
    }
    auto line = [label, floor, keptRead](const char *what, double ms) {
        std::printf("%-8s %-16s %8.2f ms   ratio to plain read %5.2f   to kept read %5.2f\n",
                    label,
                    what,
                    ms,
                    ms / floor,
                    ms / keptRead);
    };
    std::printf("%-8s %-16s %8.2f ms   (%d rows, median of %d)\n",
                label,
                "plain read",
                floor,
                kRows,
                kRounds);
    std::printf(
        "%-8s %-16s %8.2f ms   (the rows kept as five texts each)\n", label, "kept read", keptRead);
    line("table -> dataset", dataset);
    line("dataset -> tree", treeOnly);
    line("table -> tree", tableToTree);
    line("cache -> dataset", cacheToDataset);
    line("cache -> tree", cacheToTree);
    line("picker copy", copy);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto sqlite = ConnectionSettings::fromText(dir.filePath(QStringLiteral("bench.db")));
    {
        Connection c;
        if (!sqlite || !check(c.open(*sqlite), "open sqlite") || !populate(c))
            return 1;
    }
    measure("SQLite", *sqlite, dir.filePath(QStringLiteral("sqlite/-bench.eq")));

    const QString server = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (server.isEmpty()) {
        std::printf("MariaDB  skipped: JADMIN_TEST_MARIADB is not set\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(server);
    if (!admin)
        return 1;
    ScratchDatabase scratch(*admin, QStringLiteral("jbeq"));
    if (!scratch.ok())
        return 1;
    const ConnectionSettings &maria = scratch.settings();
    {
        Connection c;
        if (check(c.open(maria), "open bench database") && populate(c)) {
            c.close();
            measure("MariaDB", maria, dir.filePath(QStringLiteral("mariadb/-bench.eq")));
        }
    }
    return 0;
}
