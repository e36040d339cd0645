/*
 * Finds the per-user path of the embedded SQLite journal database and creates that database on
 * first use. The file is built under a ".part" name: first the tables, demo journals, demo
 * reports, history and rights through a plain connection, then the demo forms through a headless
 * session. The file is renamed to its final name only after every step succeeds.
 */
#include "core/dbtools/embedded.h"

#include "core/dbtools/demo.h"
#include "core/formgen/demoforms.h"
#include "core/journal/schema.h"
#include "core/report/demoreports.h"
#include "core/session/session.h"
#include "core/session/tdm.h"
#include "core/sql/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString defaultDatabasePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(QStringLiteral("journal.db"));
}

Result<bool> ensureDefaultDatabase(const QString &path)
{
    // An existing file is left untouched, and the function returns false.
    if (QFileInfo::exists(path))
        return false;
    const QFileInfo fi(path);
    if (!QDir().mkpath(fi.absolutePath()))
        return makeError(QStringLiteral(u"Не удалось создать папку %1")
                             .arg(QDir::toNativeSeparators(fi.absolutePath())));
    // Built under a temporary name, so an interrupted first start never
    // leaves a half-made database behind.
    const QString partial = path + QStringLiteral(".part");
    // Clears a partial file left by an interrupted earlier start, so the build starts from an
    // empty file.
    QFile::remove(partial);
    {
        Connection c;
        ConnectionSettings s;
        s.kind = ServerKind::SQLite;
        s.database = partial;
        if (Status st = c.open(s); !st)
            return st.error();
        if (Status st = CreateJournalTables(0, c); !st)
            return st.error();
        if (Status st = createDemoJournals(c); !st)
            return st.error();
        if (Status st = report::createDemoReports(c); !st)
            return st.error();
        if (Status st = createDemoHistoryAndRights(c); !st)
            return st.error();
        // The plain connection is closed before the headless session opens the same file. The
        // block ends before the rename, so neither connection still holds the file at that point.
        c.close();
        TDM dm;
        if (Status st = openHeadless(dm, s); !st)
            return st.error();
        if (Status st = formgen::createDemoForms(dm.records(), dm.ops()); !st)
            return st.error();
        dm.closeConnection();
    }
    if (!QFile::rename(partial, path))
        return makeError(
            QStringLiteral(u"Не удалось создать файл %1").arg(QDir::toNativeSeparators(path)));
    return true;
}
