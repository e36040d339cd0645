#pragma once

// What the benchmarks share to prepare their databases: reporting a failed
// step, multi-row inserts for generated rows, a scratch MariaDB database that
// is dropped again, the process's peak memory and the local server's CPU time.

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

/// Prints a failed step with its error; true when `st` is OK.
inline bool check(const Status &st, const char *what)
{
    if (!st)
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(st.error().text()));
    return st.ok();
}

/// Inserts generated rows `batch` at a time: `head` is the statement up to
/// and including VALUES, every row has `columns` values.
inline Status insertRows(Connection &c,
                         const QString &head,
                         int columns,
                         const QList<QVariantList> &rows,
                         int batch = 100)
{
    const QString one = QLatin1Char('(')
                        + QStringList(columns, QStringLiteral("?")).join(QLatin1Char(','))
                        + QLatin1Char(')');
    for (qsizetype i = 0; i < rows.size(); i += batch) {
        const qsizetype n = std::min<qsizetype>(batch, rows.size() - i);
        QVariantList params;
        for (qsizetype k = 0; k < n; ++k)
            params += rows[i + k];
        if (Status st = c.exec(head + QStringList(n, one).join(QLatin1Char(',')), params); !st)
            return st;
    }
    return {};
}

/// `INSERT INTO table VALUES ` for insertRows.
inline QString insertInto(const QString &table)
{
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" VALUES ");
}

/// Peak resident memory of this process in MB.
inline double peakMB()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

/// CPU milliseconds the server process behind `c` has used, from /proc (the
/// benchmarks' server runs on this machine); -1 when it cannot be read (SQLite,
/// a server elsewhere).
inline double serverCpuMs(Connection &c)
{
    auto rows = c.select(QStringLiteral("SELECT @@pid_file"));
    if (!rows || rows->isEmpty())
        return -1;
    QFile pidFile(rows->rows.first().value(0).toString());
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pidFile.readAll().trimmed().toLongLong()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name: utime and stime are the 12th and 13th.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f[11].toDouble() + f[12].toDouble()) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

/// A latin1 database of a random name on a MariaDB server, made for one
/// benchmark and dropped when this object goes.
class ScratchDatabase
{
public:
    /// Creates `prefix_<random>` through `admin`; ok() says whether it worked.
    ScratchDatabase(const ConnectionSettings &admin, const QString &prefix)
        : m_settings(admin)
    {
        const QString name = QStringLiteral("%1_%2").arg(prefix).arg(
            QRandomGenerator::global()->generate64(), 0, 16);
        if (!check(m_admin.open(admin), "open MariaDB")
            || !check(
                m_admin.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(name)),
                "create database"))
            return;
        m_settings.database = name;
        m_ok = true;
    }
    ~ScratchDatabase()
    {
        if (m_ok)
            ignoreResult(
                m_admin.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_settings.database),
                "clean-up after the run: a database left behind harms no figure");
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    bool ok() const { return m_ok; }
    /// The admin settings with this database chosen.
    const ConnectionSettings &settings() const { return m_settings; }
    const QString &name() const { return m_settings.database; }

private:
    Connection m_admin;
    ConnectionSettings m_settings;
    bool m_ok = false;
};
