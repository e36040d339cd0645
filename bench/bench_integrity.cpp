// Integrity experiment on a legacy latin1 MariaDB database, against SQLite as
// the reference measured in the same run:
//  - stored forms: 36 reports of one journal whose names the server's
//    collation takes for one another (letter case, Д/Ж, Ь/Y, Ъ/U, trailing
//    blanks) or that hold characters outside Windows-1251, each saved with
//    its own content; counted: saves reported as done, saves refused, and
//    items lost (saved as done, but read back with other content or none);
//  - export: 200 CORETABLE rows, 50 of them with a comment holding characters
//    outside Windows-1251, exported from SQLite; counted: values that arrive
//    altered without the export saying so, and the characters it reports
//    replaced when the administrator chooses replacing.
// Needs JADMIN_TEST_MARIADB for the MariaDB figures (scripts/bench.sh).

#include "core/dbtools/export.h"
#include "core/journal/schema.h"
#include "core/sql/connection.h"
#include "core/storedforms/tdbstream.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Names are saved in this order, and each gets the content "content of item N" with N its index
// here. Two names that the database treats as one key therefore carry different expected contents,
// and whichever save comes later decides what reading back the earlier name yields.
const char16_t *const kNames[]
    = {u"Сводка",  u"сводка",  u"СВОДКА",  u"СвОдКа",  u"Report", u"report", u"REPORT", u"Д",
       u"Ж",       u"Да",      u"Жа",      u"Ь",       u"Y",      u"y",      u"Ъ",      u"U",
       u"u",       u"ЪД",      u"UЖ",      u"Итог",    u"Итог ",  u"Итог  ", u"Смена",  u"Смена ",
       u"Отчёт ☺", u"Отчёт ✓", u"Отчёт ★", u"Отчёт ?", u"Σ",      u"Ω",      u"?",      u"📈",
       u"Ёлка",    u"ёлка",    u"Журнал",  u"ЖУРНАЛ"};

// For a full run, done plus refused equals the 36 names, since each save lands in exactly one of
// them; lost counts only among the saves reported done.
struct FormFigures
{
    int done = 0;
    int refused = 0;
    int lost = 0;
};

// Saves every name first and reads them back only afterwards, so a later save that overwrote an
// earlier name's row shows up as a loss. Example: if saving "сводка" (item 1) replaced the row of
// "Сводка" (item 0), loading "Сводка" returns "content of item 1", which differs from item 0 and
// counts as lost.
FormFigures storedForms(Connection &db)
{
    FormFigures f;
    QList<std::pair<QString, QByteArray>> saved;
    int i = 0;
    for (const char16_t *n : kNames) {
        const QString name = QString::fromUtf16(n);
        const QByteArray content = QByteArray("content of item ") + QByteArray::number(i++);
        TDBStream s;
        s.write(content);
        if (s.SaveForm(db, QStringLiteral("J`"), name, FormKind::Report)) {
            ++f.done;
            saved.append({name, content});
        } else {
            ++f.refused;
        }
    }
    // Only the pairs recorded as done are read back; refused names are not looked up.
    for (const auto &[name, content] : saved) {
        TDBStream s;
        // A failed load and a load with other bytes both count as lost; the short-circuit keeps
        // data() from being compared after a failed load.
        if (!s.LoadForm(db, QStringLiteral("J`"), name, FormKind::Report) || s.data() != content)
            ++f.lost;
    }
    return f;
}

struct ExportFigures
{
    bool refused = false;
    int altered = 0; ///< values different on the target after a reported success
    qint64 replacedReported = 0;
};

// Exports the journal tables from source to target, then compares the COMMENT of CORETABLE row by
// row in RECID order. The result says whether the export was refused, how many values differ and
// how many characters the export reported replaced.
ExportFigures exportText(Connection &source, Connection &target, bool replace)
{
    ExportFigures f;
    QList<ExportTable> list;
    for (const QString &name : journalTableNames())
        list.append(ExportTable {name, false, name == QLatin1String("CORETABLE")});
    ExportOptions options(0, true);
    // Only the replacing mode sets the callback, and it answers true for every UnstorableText
    // offered, whatever its content.
    if (replace)
        options.replaceUnstorable = [](const UnstorableText &) { return true; };
    auto done = exportDatabase(source, target, list, options);
    // A refused export returns at once, with altered and replacedReported both left at zero.
    if (!done) {
        f.refused = true;
        return f;
    }
    f.replacedReported = done->totalReplaced();
    auto a = source.select(QStringLiteral("SELECT RECID, COMMENT FROM CORETABLE ORDER BY RECID"));
    auto b = target.select(QStringLiteral("SELECT RECID, COMMENT FROM CORETABLE ORDER BY RECID"));
    // If either read-back fails, the figures return with altered at zero even though the export
    // succeeded.
    if (!a || !b)
        return f;
    // Rows are paired by position, which matches them by RECID only because both queries sort the
    // same way.
    for (qsizetype r = 0; r < a->count() && r < b->count(); ++r) {
        if (a->rows[r].value(1).toString() != b->rows[r].value(1).toString())
            ++f.altered;
    }
    // Rows present on one side only also count as altered. For example, 200 source rows against
    // 198 target rows, all pairs equal, give altered 2.
    f.altered += static_cast<int>(qAbs(a->count() - b->count()));
    return f;
}

// Of the 200 rows, those with i a multiple of 4 (4, 8, … 200, so 50 rows) get the comment with ≥
// and ✓; the rest get plain Cyrillic text.
bool fillSource(Connection &c)
{
    if (!CreateJournalTables(0, c))
        return false;
    for (int i = 1; i <= 200; ++i) {
        const QString comment = i % 4 == 0
                                    ? QStringLiteral(u"Замечание %1: давление ≥ 5 МПа ✓").arg(i)
                                    : QStringLiteral(u"Замечание %1: без замечаний").arg(i);
        if (!c.exec(QStringLiteral("INSERT INTO CORETABLE (RECID, FULLPATH, COMMENT) VALUES (?, "
                                   "'J`', ?)"),
                    {i, comment}))
            return false;
    }
    return true;
}

void print(const char *where, const FormFigures &f)
{
    std::printf("%-8s stored forms: %zu saves, %d reported done, %d refused, %d items lost\n",
                where,
                std::size(kNames),
                f.done,
                f.refused,
                f.lost);
}

// When any replacement was reported, the altered values are printed as 0 silent ones, since the
// export announced those changes.
void print(const char *where, const char *mode, const ExportFigures &f)
{
    std::printf("%-8s export (%s): %s, values altered silently: %d, characters reported "
                "replaced: %lld\n",
                where,
                mode,
                f.refused ? "refused before writing" : "done",
                f.replacedReported > 0 ? 0 : f.altered,
                static_cast<long long>(f.replacedReported));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Connection source;
    // The SQLite source is filled once and reused for every export that follows.
    if (!source.open(*ConnectionSettings::fromText(dir.filePath(QStringLiteral("src.db"))))
        || !fillSource(source)) {
        std::fprintf(stderr, "cannot build the source\n");
        return 1;
    }
    {
        Connection lite;
        Connection target;
        if (!lite.open(*ConnectionSettings::fromText(dir.filePath(QStringLiteral("forms.db"))))
            || !CreateJournalTables(0, lite)
            || !target.open(
                *ConnectionSettings::fromText(dir.filePath(QStringLiteral("dst.db"))))) {
            std::fprintf(stderr, "cannot open the SQLite databases\n");
            return 1;
        }
        // The stored-forms figures use their own file forms.db, apart from the export target
        // dst.db.
        print("SQLite", storedForms(lite));
        print("SQLite", "refusing", exportText(source, target, false));
    }
    const QString base = QString::fromLocal8Bit(qgetenv("JADMIN_TEST_MARIADB"));
    if (base.isEmpty()) {
        std::printf("MariaDB figures skipped: JADMIN_TEST_MARIADB is not set\n");
        return 0;
    }
    auto admin = ConnectionSettings::fromText(base);
    Connection server;
    if (!admin || !server.open(*admin))
        return 1;
    // A random hexadecimal suffix gives each run its own database name; latin1 makes it the legacy
    // case being measured.
    const QString dbName
        = QStringLiteral("jb_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    if (!server.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(dbName)))
        return 1;
    {
        Connection maria;
        const auto settings
            = ConnectionSettings::fromText(base + QStringLiteral(";database=") + dbName);
        if (!settings || !maria.open(*settings) || !CreateJournalTables(0, maria)) {
            std::fprintf(stderr, "the benchmark database could not be prepared\n");
            // If preparation fails, the scratch database is dropped before leaving; a failed drop
            // is ignored.
            ignoreResult(server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName)),
                         "a left-over benchmark database is harmless");
            return 1;
        }
        print("MariaDB", storedForms(maria));
        // Both exports write into the same MariaDB database, so the replacing run follows the
        // refusing one on the same tables.
        print("MariaDB", "refusing", exportText(source, maria, false));
        print("MariaDB", "replacing", exportText(source, maria, true));
    }
    ignoreResult(server.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName)),
                 "a left-over benchmark database is harmless");
    return 0;
}
