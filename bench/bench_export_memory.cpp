// Peak memory of the export from a MariaDB server: a HISTORY table of 80000
// rows with comments of 2000 characters (about 160 MB of text) exported into
// a fresh SQLite file, against the reference of reading the same table with
// one forward-only query (what a single SELECT of the whole table costs the
// client library, which stores the result before the first row is read).
//
// Each figure is the peak resident set size of the phase above the resident
// size before it (VmHWM, reset between phases through /proc/self/clear_refs).
// Needs JADMIN_TEST_MARIADB (scripts/bench.sh sets one up); the row count can
// be given as the first argument.

#include "benchdb.h"
#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

/// A field of /proc/self/status in kB.
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

/// Resets the peak resident size to the current one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 80000;
    const QString base = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (base.isEmpty()) {
        std::printf("bench_export_memory: JADMIN_TEST_MARIADB is not set, nothing measured\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(base);
    if (!admin)
        return 1;
    ScratchDatabase scratch(*admin, QStringLiteral("jb"));
    if (!scratch.ok())
        return 1;
    const ConnectionSettings *settings = &scratch.settings();
    int rc = 1;
    {
        Connection source;
        QTemporaryDir dir;
        do {
            if (!check(source.open(*settings), "open source")
                || !check(CreateJournalTables(0, source), "journal tables"))
                break;
            // Rows of 2 KB, 100 to a statement.
            const QString tuples
                = QStringList(100, QStringLiteral("(?, 1, 0, REPEAT('Журнал смены ', 154))"))
                      .join(QLatin1Char(','));
            bool ok = true;
            for (int have = 0; have < rows && ok; have += 100) {
                QVariantList idx;
                for (int k = 1; k <= 100; ++k)
                    idx << have + k;
                ok = check(
                    source.exec(
                        QStringLiteral("INSERT INTO HISTORY (IDX, RECID, KIND, COMMENT) VALUES ")
                            + tuples,
                        idx),
                    "rows");
            }
            if (!ok)
                break;

            Connection target;
            if (!check(target.open(
                           *ConnectionSettings::fromText(dir.filePath(QStringLiteral("t.db")))),
                       "open target"))
                break;
            QList<ExportTable> list;
            for (const QString &name : journalTableNames())
                list.append(ExportTable {name, false, name == QLatin1String("HISTORY")});
            const qint64 expBefore = statusKb("VmRSS");
            resetPeak();
            QElapsedTimer t;
            t.start();
            auto done = exportDatabase(source, target, list, ExportOptions {0, false});
            const qint64 expMs = t.elapsed();
            const qint64 expPeak = statusKb("VmHWM") - expBefore;
            if (!done) {
                check(done.error(), "export");
                break;
            }
            // Reference: the table read with one forward-only query.
            const qint64 refBefore = statusKb("VmRSS");
            resetPeak();
            t.restart();
            qint64 refRows = 0;
            {
                QSqlQuery q(source.database());
                q.setForwardOnly(true);
                if (!q.exec(QStringLiteral("SELECT * FROM HISTORY")))
                    break;
                while (q.next())
                    ++refRows;
            }
            const qint64 refMs = t.elapsed();
            const qint64 refPeak = statusKb("VmHWM") - refBefore;

            std::printf("rows of 2 KB: %lld (reference read %lld)\n",
                        static_cast<long long>(done->totalRows()),
                        static_cast<long long>(refRows));
            std::printf("export MariaDB -> SQLite: peak RSS +%lld KB, %lld ms\n",
                        static_cast<long long>(expPeak),
                        static_cast<long long>(expMs));
            std::printf("reference (one SELECT of the table): peak RSS +%lld KB, %lld ms\n",
                        static_cast<long long>(refPeak),
                        static_cast<long long>(refMs));
            std::printf("ratio of peak memory, export / reference: %.3f\n",
                        refPeak > 0 ? double(expPeak) / double(refPeak) : 0.0);
            rc = 0;
        } while (false);
    }
    return rc;
}
