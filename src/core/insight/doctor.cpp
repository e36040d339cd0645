/*
 * Checks a journal database for inconsistencies between its catalogue tables and its records, and
 * plans guarded repairs for some of them. RunDoctor reads a Catalogue once (journal paths,
 * extension tables, column lists), then runs the check functions in a fixed order, each appending
 * string rows under its check ids; the first database error ends the run. planRepair recomputes
 * one repairable check and builds paired apply and undo statement lists, runRepairSteps runs
 * either list in one transaction and fails when a step no longer matches the database, and
 * applyRepair then appends a log entry.
 */
#include "core/insight/doctor.h"

#include "core/codec/cp1251.h"
#include "core/common/settings.h"
#include "core/dfm/base64stream.h"
#include "core/dfm/binarystream.h"
#include "core/dfm/classregistry.h"
#include "core/dfm/component.h"
#include "core/fields/permissions.h"
#include "core/insight/tablecolumns.h"
#include "core/journal/journalpath.h"
#include "core/sign/tecpoint.h"
#include "core/sign/tellipticcurve.h"
#include "core/sql/connection.h"
#include "core/storedforms/tdbstream.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// Null cells become an empty string, not whatever text toString would give them.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

QString cap(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The ids are the keys RunDoctor fills and columnsOfCheck knows, and the list order is the report
// order within repairable and other findings; planRepair handles exactly the three entries marked
// repairable: nextnum, conforms-reference and forms-seqid.
const QList<DoctorCheck> &checks()
{
    static const QList<DoctorCheck> all = {
        {QStringLiteral("nextnum"),
         cap(u"Нумерация"),
         cap(u"Следующий номер отстаёт от наибольшего выданного"),
         cap(u"Счётчик NEXTNUMS выдаст номер, который уже есть у записи журнала: у новой записи "
             u"окажется номер существующей. Исправление поднимает счётчик до наибольшего номера "
             u"плюс один; записи не меняются."),
         true,
         cap(u"Поднять NEXTNUM до наибольшего номера + 1")},
        {QStringLiteral("duplicate-numbers"),
         cap(u"Нумерация"),
         cap(u"Один номер у нескольких записей журнала"),
         cap(u"Нумеруемое поле повторяется в записях одного журнала. Какая из записей должна "
             u"получить другой номер, решает администратор: автоматического исправления нет."),
         false,
         {}},
        {QStringLiteral("orphan-records"),
         cap(u"Записи"),
         cap(u"Записи журнала, которого нет"),
         cap(u"Путь записи в CORETABLE не назван ни одной строкой MAGS: запись не видна ни в "
             u"одном журнале. Верните журнал (с тем же идентификатором) или перенесите записи."),
         false,
         {}},
        {QStringLiteral("orphan-extension"),
         cap(u"Записи"),
         cap(u"Строки таблицы расширения без записи"),
         cap(u"В таблице расширения есть строки с RecID, которого нет в CORETABLE: это остатки "
             u"удалённых записей, их поля нигде не показываются."),
         false,
         {}},
        {QStringLiteral("orphan-history"),
         cap(u"Записи"),
         cap(u"История записей, которых нет"),
         cap(u"Строки HISTORY ссылаются на запись, которой нет в CORETABLE. Среди них могут быть "
             u"подписи: это свидетельства, поэтому они не удаляются автоматически."),
         false,
         {}},
        {QStringLiteral("unknown-codes"),
         cap(u"Справочники"),
         cap(u"Коды в записях, которых нет в справочнике"),
         cap(u"Поле привязано к справочнику, но в записях стоят коды, которых в справочнике нет: "
             u"вместо текста журнал покажет пустое место. Добавьте коды в справочник или "
             u"исправьте записи."),
         false,
         {}},
        {QStringLiteral("conforms-reference"),
         cap(u"Справочники"),
         cap(u"Привязка к справочнику, которого нет"),
         cap(u"Свойство поля (CONFORMS.REFNAME) называет таблицу справочника, которой нет в базе: "
             u"привязка не работает. Исправление снимает привязку; свойство и права поля "
             u"остаются."),
         true,
         cap(u"Снять привязку к несуществующему справочнику")},
        {QStringLiteral("conforms-journal"),
         cap(u"Справочники"),
         cap(u"Свойства полей журнала, которого нет"),
         cap(u"Строки CONFORMS относятся к пути, которого нет в MAGS: они ни на что не влияют, "
             u"пока журнал с этим путём не появится снова."),
         false,
         {}},
        {QStringLiteral("conforms-field"),
         cap(u"Справочники"),
         cap(u"Свойства поля, которого нет"),
         cap(u"Строки CONFORMS называют поле, которого нет ни в CORETABLE, ни в таблице "
             u"расширения журнала."),
         false,
         {}},
        {QStringLiteral("unknown-object"),
         cap(u"Оборудование"),
         cap(u"Объект записи не найден в дереве оборудования"),
         cap(u"Поле OBJECT записи называет путь, которого нет в EQUIPMENT: запись не найти по "
             u"объекту, а её объект показывается пустым."),
         false,
         {}},
        {QStringLiteral("equipment-parent"),
         cap(u"Оборудование"),
         cap(u"Узел оборудования без родителя"),
         cap(u"Путь родителя узла не назван ни одной строкой EQUIPMENT: узел попадает в дерево "
             u"не на своё место."),
         false,
         {}},
        {QStringLiteral("rights-syntax"),
         cap(u"Права"),
         cap(u"Текст прав, который не разбирается"),
         cap(u"В тексте прав есть строки без \"=\", ключи, которые не означают пользователя, "
             u"группу или ALL, пункты, не начинающиеся с r или w, или правила переходов без "
             u"\">\": такие части молча ничего не дают."),
         false,
         {}},
        {QStringLiteral("rights-empty-group"),
         cap(u"Права"),
         cap(u"Права группы, в которой нет пользователей"),
         cap(u"Текст прав называет группу, к которой не относится ни один пользователь PERSONS: "
             u"строка никому не даёт прав."),
         false,
         {}},
        {QStringLiteral("forms-seqid"),
         cap(u"Сохранённые формы"),
         cap(u"Пропуски в нумерации частей формы"),
         cap(u"Части сохранённой формы (USERFORMS.SEQID) должны идти 1, 2, 3...; пропуск или "
             u"повтор сбивает программы, читающие части по номерам. Исправление перенумеровывает "
             u"части в прежнем порядке; содержимое не меняется."),
         true,
         cap(u"Перенумеровать части по порядку")},
        {QStringLiteral("forms-undecodable"),
         cap(u"Сохранённые формы"),
         cap(u"Сохранённая форма не читается"),
         cap(u"Текст формы не раскодируется из Base64 или не является потоком компонентов: "
             u"журнал её не откроет. Восстановите форму из файла или сохраните заново."),
         false,
         {}},
        {QStringLiteral("forms-class"),
         cap(u"Сохранённые формы"),
         cap(u"Форма с незарегистрированным классом"),
         cap(u"Форма содержит компонент класса, которого журнал не знает: он не откроет форму."),
         false,
         {}},
        {QStringLiteral("forms-field"),
         cap(u"Сохранённые формы"),
         cap(u"Элемент формы привязан к полю, которого нет"),
         cap(u"DataField элемента называет поле, которого нет в записях журнала: элемент будет "
             u"пуст или форма не откроется."),
         false,
         {}},
        {QStringLiteral("persons-key"),
         cap(u"Пользователи"),
         cap(u"Ключ подписи пользователя не является точкой кривой"),
         cap(u"PUBLICKEY пользователя не читается как открытый ключ: его подписи нельзя "
             u"проверить, а подписать он не сможет. Создайте ключи заново из парольной фразы."),
         false,
         {}},
    };
    return all;
}

Error badIdentifier(const QString &name)
{
    return makeError(QStringLiteral(u"Недопустимое имя таблицы или поля: \"%1\"").arg(name));
}

/// What the doctor reads once: journals, their families' tables and columns.
struct Catalogue
{
    QHash<QString, QString> extOfRoot; ///< top-level path → EXTTABLE
    QSet<QString> journalPaths;
    QStringList coreColumns; ///< upper case
    // Holds only extension tables that exist and have a valid name, so presence here is what lets
    // extOf return a table.
    QHash<QString, QStringList> tableColumns; ///< upper-case table → upper-case columns
    QSet<QString> existingTables; ///< upper case

    /// The family's extension table when it exists and has a valid name
    /// (only such a name is ever put into a statement); else empty.
    QString extOf(const QString &path) const
    {
        // A subpath looks up its root's table, so every journal of a family shares one extension
        // table.
        const QString ext = extOfRoot.value(RootPath(path));
        return tableColumns.contains(ext.toUpper()) ? ext : QString();
    }
    /// Where a field of a family lives: "c" (CORETABLE), "x" (extension), or empty.
    QString placeOf(const QString &path, const QString &field) const
    {
        // Field names are trimmed and upper-cased to match the stored column lists; a column
        // present in both tables counts as CORETABLE's.
        const QString f = field.trimmed().toUpper();
        if (coreColumns.contains(f))
            return QStringLiteral("c");
        const QString ext = extOf(path).toUpper();
        if (!ext.isEmpty() && tableColumns.value(ext).contains(f))
            return QStringLiteral("x");
        return {};
    }
};

Result<QStringList> columnsOf(Connection &connection, const QString &table)
{
    // The name is validated before it reaches the column query, and a bad one is returned as an
    // error rather than skipped.
    if (!IsValidIdentifier(table))
        return badIdentifier(table);
    return tableColumnNames(connection, table);
}

// Reads MAGS, the table list, CORETABLE's columns and each extension table's columns, in that
// order; any failing query returns its error and no partial catalogue.
Result<Catalogue> readCatalogue(Connection &connection)
{
    Catalogue cat;
    auto mags = connection.select(QStringLiteral("select FULLPATH, EXTTABLE from MAGS"));
    if (!mags)
        return mags.error();
    for (const QVariantList &r : std::as_const(mags->rows)) {
        const QString path = textOf(r.value(0)).trimmed();
        cat.journalPaths.insert(path);
        // Only a row whose path is its own root sets the extension table, and the first such MAGS
        // row for a root wins.
        if (path == RootPath(path) && !cat.extOfRoot.contains(path))
            cat.extOfRoot.insert(path, textOf(r.value(1)).trimmed());
    }
    auto tables = connection.tables();
    if (!tables)
        return tables.error();
    for (const QString &t : std::as_const(*tables))
        cat.existingTables.insert(t.toUpper());
    auto core = columnsOf(connection, QStringLiteral("CORETABLE"));
    if (!core)
        return core.error();
    cat.coreColumns = *core;
    for (const QString &ext : std::as_const(cat.extOfRoot)) {
        // Roots sharing one extension table read its columns once; empty names, tables absent from
        // the database and invalid names are left out, so their families behave as having no
        // extension.
        if (ext.isEmpty() || cat.tableColumns.contains(ext.toUpper())
            || !cat.existingTables.contains(ext.toUpper()) || !IsValidIdentifier(ext))
            continue;
        auto cols = columnsOf(connection, ext);
        if (!cols)
            return cols.error();
        cat.tableColumns.insert(ext.toUpper(), *cols);
    }
    return cat;
}

/// "from CoreTable c left join X x on x.RecID=c.RecID" for a family; only
/// for a field of the extension table (the tables have no indexes, so the
/// server's join is slow on large tables and is avoided where not needed).
QString familyFrom(Connection &connection, const QString &ext)
{
    QString sql = QStringLiteral(" from CORETABLE c");
    if (!ext.isEmpty())
        sql += QStringLiteral(" left join ") + connection.quoteIdentifier(ext)
               + QStringLiteral(" x on x.RecID=c.RecID");
    return sql;
}

QString familyWhere()
{
    // The two parameters are the root's length and the root, selecting records whose FULLPATH
    // starts with it: root "AB" binds 2 and "AB".
    return QStringLiteral(" where substr(c.FULLPATH,1,?)=?");
}

/// The column expression of a family's field: "c.F" or "x.F".
QString fieldExpr(Connection &connection, const QString &place, const QString &field)
{
    // place is the table alias, "c" or "x", that familyFrom gives CORETABLE and the extension
    // table.
    return place + QLatin1Char('.') + connection.quoteIdentifier(field.trimmed());
}

/// The NEXTNUMS rows with NEXTNUM above 0 whose field exists: path, field,
/// next number, place.
struct Counter
{
    QString path;
    QString field;
    qint64 next = 0;
    QString place;
};

// Counters whose field is not a valid identifier, or lies in neither table of the family, are
// dropped, so no statement is ever built from them.
Result<QList<Counter>> readCounters(Connection &connection, const Catalogue &cat)
{
    auto rows = connection.select(
        QStringLiteral("select FULLPATH, FIELDNAME, NEXTNUM from NEXTNUMS where NEXTNUM>0 "
                       "order by FULLPATH, FIELDNAME"));
    if (!rows)
        return rows.error();
    QList<Counter> out;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        Counter c {textOf(r.value(0)).trimmed(),
                   textOf(r.value(1)).trimmed(),
                   r.value(2).toLongLong(),
                   {}};
        if (!IsValidIdentifier(c.field))
            continue;
        c.place = cat.placeOf(c.path, c.field);
        if (!c.place.isEmpty())
            out << c;
    }
    return out;
}

Result<qint64> highestNumber(Connection &connection, const Catalogue &cat, const Counter &c)
{
    // Counters are kept per path, but the highest number is taken over the whole family under the
    // root.
    const QString root = RootPath(c.path);
    auto max = connection.select(
        QStringLiteral("select max(") + fieldExpr(connection, c.place, c.field) + QLatin1Char(')')
            + familyFrom(connection, c.place == QLatin1String("x") ? cat.extOf(root) : QString())
            + familyWhere(),
        {root.size(), root});
    if (!max)
        return max.error();
    // No rows, or a NULL max because the family holds no numbered value, both read as 0.
    return max->isEmpty() ? 0 : max->rows.first().value(0).toLongLong();
}

using Rows2 = QList<QStringList>;

Status
checkNumbering(Connection &connection, const Catalogue &cat, Rows2 &behind, Rows2 &duplicates)
{
    auto counters = readCounters(connection, cat);
    if (!counters)
        return counters.error();
    for (const Counter &c : std::as_const(*counters)) {
        auto max = highestNumber(connection, cat, c);
        if (!max)
            return max.error();
        // A counter equal to the maximum is already behind: NEXTNUM 5 with a highest number 5
        // would issue 5 again, so it is reported.
        if (c.next <= *max)
            behind << QStringList {c.path, c.field, QString::number(c.next), QString::number(*max)};
        const QString root = RootPath(c.path);
        const QString expr = fieldExpr(connection, c.place, c.field);
        // One grouped query per counter lists each non-null value held by more than one record of
        // the family, with its count.
        auto dup = connection.select(
            QStringLiteral("select ") + expr + QStringLiteral(", count(*)")
                + familyFrom(connection,
                             c.place == QLatin1String("x") ? cat.extOf(root) : QString())
                + familyWhere() + QStringLiteral(" and ") + expr
                + QStringLiteral(" is not null group by ") + expr
                + QStringLiteral(" having count(*)>1 order by ") + expr,
            {root.size(), root});
        if (!dup)
            return dup.error();
        for (const QVariantList &r : std::as_const(dup->rows))
            duplicates << QStringList {c.path, c.field, textOf(r.value(0)), textOf(r.value(1))};
    }
    return {};
}

Status checkRecords(Connection &connection,
                    const Catalogue &cat,
                    Rows2 &orphans,
                    Rows2 &extOrphans,
                    Rows2 &historyOrphans)
{
    auto rows
        = connection.select(QStringLiteral("select RECID, FULLPATH from CORETABLE order by RECID"));
    if (!rows)
        return rows.error();
    // The tables have no indexes: records are matched in memory, each table
    // read once, instead of by correlated subqueries the server would run
    // against every row.
    QSet<qint64> records;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        // A null RECID is not added to the known records, but its path is still checked against
        // the journals.
        if (!r.value(0).isNull())
            records.insert(r.value(0).toLongLong());
        const QString path = textOf(r.value(1)).trimmed();
        // Record paths are compared trimmed against the trimmed MAGS paths.
        if (!cat.journalPaths.contains(path))
            orphans << QStringList {textOf(r.value(0)), path};
    }
    QSet<QString> seen;
    // Sorting the names keeps the report order stable; seen compares upper case, so two spellings
    // of one table are read once.
    QStringList exts = cat.extOfRoot.values();
    exts.sort();
    for (const QString &ext : std::as_const(exts)) {
        const QString key = ext.toUpper();
        if (ext.isEmpty() || seen.contains(key) || !cat.tableColumns.contains(key))
            continue;
        seen.insert(key);
        auto lost = connection.select(QStringLiteral("select RecID from ")
                                      + connection.quoteIdentifier(ext)
                                      + QStringLiteral(" order by RecID"));
        if (!lost)
            return lost.error();
        for (const QVariantList &r : std::as_const(lost->rows)) {
            // Extension rows are matched by RECID against all records, not only those of the
            // table's own family.
            if (!records.contains(r.value(0).toLongLong()))
                extOrphans << QStringList {ext, textOf(r.value(0))};
        }
    }
    auto hist
        = connection.select(QStringLiteral("select IDX, RECID, KIND from HISTORY order by IDX"));
    if (!hist)
        return hist.error();
    for (const QVariantList &r : std::as_const(hist->rows)) {
        // A null RECID reads as 0 here, so such a history row is reported unless a record 0
        // exists.
        if (!records.contains(r.value(1).toLongLong()))
            historyOrphans << QStringList {
                textOf(r.value(0)), textOf(r.value(1)), textOf(r.value(2))};
    }
    return {};
}

/// The table named by a reference binding, empty for none or the equipment.
QString referenceTableOf(const QString &refName)
{
    // The table is the REFNAME's first space-separated word, so "T rest" names T; a REFNAME
    // containing Equipment names no table.
    const QString ref = refName.trimmed();
    if (ref.isEmpty() || ref.contains(QLatin1String("Equipment")))
        return {};
    return ref.section(QLatin1Char(' '), 0, 0);
}

// Each CONFORMS row gets at most one of the journal, field and reference problems, tested in that
// order; only a row passing all three can yield unknown codes.
Status checkReferences(Connection &connection,
                       const Catalogue &cat,
                       Rows2 &codes,
                       Rows2 &missingRef,
                       Rows2 &missingJournal,
                       Rows2 &missingField)
{
    auto rows = connection.select(QStringLiteral(
        "select FULLPATH, FIELDNAME, REFNAME from CONFORMS order by FULLPATH, FIELDNAME"));
    if (!rows)
        return rows.error();
    for (const QVariantList &r : std::as_const(rows->rows)) {
        const QString path = textOf(r.value(0)).trimmed();
        const QString field = textOf(r.value(1)).trimmed();
        const QString refName = textOf(r.value(2)).trimmed();
        if (!cat.journalPaths.contains(path)) {
            missingJournal << QStringList {path, field};
            continue;
        }
        const QString place = cat.placeOf(path, field);
        // A row for kAllFieldsName needs no column; its place stays empty, which later keeps it
        // out of the code query.
        if (field.compare(kAllFieldsName, Qt::CaseInsensitive) != 0 && place.isEmpty()) {
            missingField << QStringList {path, field};
            continue;
        }
        const QString table = referenceTableOf(refName);
        if (table.isEmpty())
            continue;
        // A table name that is not a valid identifier counts as missing too, so no unchecked name
        // reaches quoteIdentifier below.
        if (!IsValidIdentifier(table) || !cat.existingTables.contains(table.toUpper())) {
            missingRef << QStringList {path, field, refName};
            continue;
        }
        // Codes of the family's records that the table lacks (bindings live
        // under the top-level path).
        if (path != RootPath(path) || place.isEmpty() || !IsValidIdentifier(field))
            continue;
        const QString expr = fieldExpr(connection, place, field);
        // Lists each record of the family whose non-null code has no row with that aCode in the
        // reference table, with its RECID and code.
        auto lost = connection.select(
            QStringLiteral("select c.RECID, ") + expr
                + familyFrom(connection, place == QLatin1String("x") ? cat.extOf(path) : QString())
                + familyWhere() + QStringLiteral(" and ") + expr
                + QStringLiteral(" is not null and not exists (select 1 from ")
                + connection.quoteIdentifier(table) + QStringLiteral(" r where r.aCode=") + expr
                + QStringLiteral(") order by c.RECID"),
            {path.size(), path});
        if (!lost)
            return lost.error();
        for (const QVariantList &l : std::as_const(lost->rows))
            codes << QStringList {path, field, table, textOf(l.value(0)), textOf(l.value(1))};
    }
    return {};
}

Status checkEquipment(Connection &connection, Rows2 &objects, Rows2 &parents)
{
    auto eq = connection.select(QStringLiteral("select FULLPATH from EQUIPMENT"));
    if (!eq)
        return eq.error();
    QSet<QString> paths;
    for (const QVariantList &r : std::as_const(eq->rows))
        paths.insert(textOf(r.value(0)).trimmed());
    // Paths are deduplicated and sorted so each orphaned node is reported once and in order; a
    // node whose ParentPath is empty is not checked.
    QStringList sorted(paths.begin(), paths.end());
    sorted.sort();
    for (const QString &p : std::as_const(sorted)) {
        const QString parent = ParentPath(p);
        if (!parent.isEmpty() && !paths.contains(parent))
            parents << QStringList {p, parent};
    }
    auto rec = connection.select(QStringLiteral(
        "select RECID, FULLPATH, OBJECT from CORETABLE where OBJECT is not null order by RECID"));
    if (!rec)
        return rec.error();
    for (const QVariantList &r : std::as_const(rec->rows)) {
        const QString object = textOf(r.value(2)).trimmed();
        // Objects are compared trimmed, as the EQUIPMENT paths were stored in the set.
        if (!object.isEmpty() && !paths.contains(object))
            objects << QStringList {textOf(r.value(0)), textOf(r.value(1)).trimmed(), object};
    }
    return {};
}

/// What is wrong with a rights text, one text per problem.
QStringList rightsProblems(const QString &text, QSet<int> *groups)
{
    QStringList problems;
    const PermissionsText parsed = PermissionsText::parse(text);
    for (const QString &line : parsed.lines()) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            problems << QStringLiteral(u"строка без \"=\": %1").arg(line);
            continue;
        }
        // Keys and items count as written: the resolution trims nothing.
        const PermissionKey key = PermissionKey::parse(line.left(eq));
        if (key.kind == PermissionKey::Kind::Other)
            problems << QStringLiteral(u"ключ не означает пользователя, группу или ALL: %1")
                            .arg(line.left(eq));
        if (key.kind == PermissionKey::Kind::Group)
            groups->insert(key.number);
        const QString value = line.mid(eq + 1);
        const QStringList items = value.split(QLatin1Char(','));
        for (const QString &raw : items) {
            const QString &item = raw;
            if (item.trimmed().isEmpty())
                continue;
            // The item is not trimmed here, so an item with a leading space is reported as not
            // starting with r or w.
            const QChar first = item.at(0).toLower();
            if (first != QLatin1Char('r') && first != QLatin1Char('w')) {
                problems << QStringLiteral(u"пункт не начинается с r или w: %1").arg(item);
                continue;
            }
            const qsizetype open = item.indexOf(QLatin1Char('('));
            // An item without "(" carries no transition rules and is accepted.
            if (open < 0)
                continue;
            if (first == QLatin1Char('r')) {
                problems << QStringLiteral(u"правила переходов у пункта чтения: %1").arg(item);
                continue;
            }
            if (item.indexOf(QLatin1Char(')'), open) < 0) {
                problems << QStringLiteral(u"нет закрывающей скобки: %1").arg(item);
                continue;
            }
            // Rules are the ";"-separated parts transitionList returns for the item, empty parts
            // skipped.
            for (const QString &rule :
                 transitionList(item).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!rule.contains(QLatin1Char('>')))
                    problems << QStringLiteral(u"правило без \">\": %1").arg(rule);
            }
        }
    }
    return problems;
}

Status checkRights(Connection &connection, Rows2 &syntax, Rows2 &emptyGroups)
{
    // A group number is known when at least one PERSONS row has it as GID.
    auto persons = connection.select(
        QStringLiteral("select distinct GID from PERSONS where GID is not null"));
    if (!persons)
        return persons.error();
    QSet<int> known;
    for (const QVariantList &r : std::as_const(persons->rows))
        known.insert(r.value(0).toInt());
    auto rows = connection.select(QStringLiteral(
        "select FULLPATH, FIELDNAME, PERMISSIONS from CONFORMS where PERMISSIONS is not null "
        "order by FULLPATH, FIELDNAME"));
    if (!rows)
        return rows.error();
    // Each rights text is parsed once and gives both its syntax problems and the groups it names.
    for (const QVariantList &r : std::as_const(rows->rows)) {
        const QString path = textOf(r.value(0)).trimmed();
        const QString field = textOf(r.value(1)).trimmed();
        QSet<int> groups;
        for (const QString &p : rightsProblems(textOf(r.value(2)), &groups))
            syntax << QStringList {path, field, p};
        // Sorted so a text's empty groups are reported in numeric order, each once per CONFORMS
        // row.
        QList<int> sorted(groups.begin(), groups.end());
        std::sort(sorted.begin(), sorted.end());
        for (int g : std::as_const(sorted)) {
            if (!known.contains(g))
                emptyGroups << QStringList {path, field, QStringLiteral("G%1").arg(g)};
        }
    }
    return {};
}

/// A stored item: its pieces in SEQID order.
struct StoredItem
{
    QString path;
    int kind = 0;
    QString name;
    // seqIds and pieces are parallel lists, one entry per USERFORMS row of the item.
    QList<qint64> seqIds;
    QStringList pieces;
};

Result<QList<StoredItem>> readStoredItems(Connection &connection)
{
    // All USERFORMS rows are read at once; path and name stay untrimmed because the repair
    // statements bind them to match exactly.
    auto rows = connection.select(
        QStringLiteral("select FULLPATH, RTYPE, FORMNAME, SEQID, FORMBLOB from USERFORMS "
                       "order by FULLPATH, RTYPE, FORMNAME, SEQID"));
    if (!rows)
        return rows.error();
    QList<StoredItem> items;
    for (const QVariantList &r : std::as_const(rows->rows)) {
        const QString path = textOf(r.value(0));
        const int kind = r.value(1).toInt();
        const QString name = textOf(r.value(2));
        // Rows arrive ordered by path, kind and name, so a new item starts whenever any of the
        // three differs from the last item.
        if (items.isEmpty() || items.last().path != path || items.last().kind != kind
            || items.last().name != name)
            items.append({path, kind, name, {}, {}});
        items.last().seqIds << r.value(3).toLongLong();
        items.last().pieces << textOf(r.value(4));
    }
    return items;
}

bool hasSeqGap(const StoredItem &item)
{
    // An item is gap-free only when its SEQIDs are exactly 1..n: both 1,3 and 1,1 count as gaps.
    for (int i = 0; i < item.seqIds.size(); ++i) {
        if (item.seqIds[i] != i + 1)
            return true;
    }
    return false;
}

/// The fields a form of a journal may bind: the family's columns, their
/// looked-up twins and the journal's names.
QSet<QString> bindableFields(const Catalogue &cat, const QString &path)
{
    QSet<QString> out;
    QStringList cols = cat.coreColumns;
    const QString ext = cat.extOf(path).toUpper();
    if (!ext.isEmpty())
        cols += cat.tableColumns.value(ext);
    for (const QString &c : std::as_const(cols)) {
        // Every column may also be bound with an S_, E_ or C_ prefix; all names are upper case to
        // match the upper-cased DataField.
        out << c << QStringLiteral("S_") + c << QStringLiteral("E_") + c
            << QStringLiteral("C_") + c;
    }
    out << QStringLiteral("FULLDESCRIPTION") << QStringLiteral("DESCRIPTION");
    return out;
}

Status checkForms(Connection &connection,
                  const Catalogue &cat,
                  Rows2 &gaps,
                  Rows2 &undecodable,
                  Rows2 &classes,
                  Rows2 &fields)
{
    auto items = readStoredItems(connection);
    if (!items)
        return items.error();
    // Each item is checked for a SEQID gap first; an item that does not decode is reported once
    // and skips the class and field checks.
    for (const StoredItem &item : std::as_const(*items)) {
        const QString kindText = QString::number(item.kind);
        if (hasSeqGap(item)) {
            QStringList ids;
            for (qint64 id : item.seqIds)
                ids << QString::number(id);
            gaps << QStringList {item.path, kindText, item.name, ids.join(QLatin1Char(','))};
        }
        QByteArray text;
        // Each piece is cut at its first NUL and at kFormPieceLength, and the pieces are joined as
        // Latin-1 bytes for Base64 decoding.
        for (QString piece : item.pieces) {
            const qsizetype nul = piece.indexOf(QChar(0));
            if (nul >= 0)
                piece.truncate(nul);
            piece.truncate(kFormPieceLength);
            text += piece.toLatin1();
        }
        Base64Report report;
        const QByteArray payload = decodeBase64(text, &report);
        // A report that is not clean rejects the form even if some bytes decoded.
        if (!report.isClean()) {
            undecodable << QStringList {item.path, kindText, item.name, report.describe()};
            continue;
        }
        // A clean payload must also read as a binary component stream.
        auto root = dfm::readBinary(payload);
        if (!root) {
            undecodable << QStringList {item.path, kindText, item.name, root.error().text()};
            continue;
        }
        // Only RTYPE 1 and 2 are walked for classes and bound fields; other kinds are checked only
        // for decoding.
        if (item.kind != 1 && item.kind != 2)
            continue;
        const QSet<QString> bindable = bindableFields(cat, item.path.trimmed());
        (*root)->forEach([&](const dfm::Component &c, int) {
            if (!dfm::isRegisteredClass(c.className()))
                classes << QStringList {item.path, kindText, item.name, c.name(), c.className()};
            if (const dfm::Value *v = c.property(u"DataField"); v && v->isString()) {
                // DataField is trimmed and compared upper case; an empty one is not checked.
                const QString f = v->toString().trimmed();
                if (!f.isEmpty() && !bindable.contains(f.toUpper()))
                    fields << QStringList {item.path, kindText, item.name, c.name(), f};
            }
        });
    }
    return {};
}

Status checkPersons(Connection &connection, Rows2 &keys)
{
    // Only rows with a PUBLICKEY are read, and a blank key is passed over.
    auto rows = connection.select(QStringLiteral(
        "select UID, FIO, PUBLICKEY from PERSONS where PUBLICKEY is not null order by UID"));
    if (!rows)
        return rows.error();
    TEllipticCurve ec;
    // Keys are read as Base64 numbers and then unpacked into curve points.
    ec.setIOMode(TEllipticCurve::TMode::Base64);
    for (const QVariantList &r : std::as_const(rows->rows)) {
        const QString key = textOf(r.value(2));
        if (key.trimmed().isEmpty())
            continue;
        const auto packed = ec.readNumber(key);
        const auto point = packed ? ec::unpackPoint(*packed) : std::nullopt;
        // A key that does not read, does not unpack, or unpacks to the point at infinity is
        // reported.
        if (!point || point->isInfinity())
            keys << QStringList {textOf(r.value(0)), textOf(r.value(1))};
    }
    return {};
}

QStringList columnsOfCheck(const QString &id)
{
    // Column captions per check id, in the order each check function fills its rows; an unknown id
    // gives no columns.
    static const QHash<QString, QStringList> columns = {
        {QStringLiteral("nextnum"),
         {cap(u"Журнал"), cap(u"Поле"), QStringLiteral("NEXTNUM"), cap(u"Наибольший номер")}},
        {QStringLiteral("duplicate-numbers"),
         {cap(u"Журнал"), cap(u"Поле"), cap(u"Номер"), cap(u"Записей")}},
        {QStringLiteral("orphan-records"), {QStringLiteral("RECID"), cap(u"Путь")}},
        {QStringLiteral("orphan-extension"), {cap(u"Таблица"), QStringLiteral("RecID")}},
        {QStringLiteral("orphan-history"),
         {QStringLiteral("IDX"), QStringLiteral("RECID"), QStringLiteral("KIND")}},
        {QStringLiteral("unknown-codes"),
         {cap(u"Журнал"), cap(u"Поле"), cap(u"Справочник"), QStringLiteral("RECID"), cap(u"Код")}},
        {QStringLiteral("conforms-reference"),
         {cap(u"Журнал"), cap(u"Поле"), QStringLiteral("REFNAME")}},
        {QStringLiteral("conforms-journal"), {cap(u"Путь"), cap(u"Поле")}},
        {QStringLiteral("conforms-field"), {cap(u"Журнал"), cap(u"Поле")}},
        {QStringLiteral("unknown-object"),
         {QStringLiteral("RECID"), cap(u"Журнал"), QStringLiteral("OBJECT")}},
        {QStringLiteral("equipment-parent"), {cap(u"Узел"), cap(u"Путь родителя")}},
        {QStringLiteral("rights-syntax"), {cap(u"Журнал"), cap(u"Поле"), cap(u"Что не так")}},
        {QStringLiteral("rights-empty-group"), {cap(u"Журнал"), cap(u"Поле"), cap(u"Группа")}},
        {QStringLiteral("forms-seqid"),
         {cap(u"Журнал"), QStringLiteral("RTYPE"), cap(u"Форма"), QStringLiteral("SEQID")}},
        {QStringLiteral("forms-undecodable"),
         {cap(u"Журнал"), QStringLiteral("RTYPE"), cap(u"Форма"), cap(u"Ошибка")}},
        {QStringLiteral("forms-class"),
         {cap(u"Журнал"),
          QStringLiteral("RTYPE"),
          cap(u"Форма"),
          cap(u"Компонент"),
          cap(u"Класс")}},
        {QStringLiteral("forms-field"),
         {cap(u"Журнал"),
          QStringLiteral("RTYPE"),
          cap(u"Форма"),
          cap(u"Компонент"),
          QStringLiteral("DataField")}},
        {QStringLiteral("persons-key"), {QStringLiteral("UID"), cap(u"Имя")}},
    };
    return columns.value(id);
}

QString stepText(const RepairStep &s)
{
    QStringList values;
    // Parameters follow the statement in brackets as text, nulls as NULL, for the details of a
    // failed step.
    for (const QVariant &v : s.params)
        values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return s.sql + QStringLiteral(" [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

const QList<DoctorCheck> &doctorChecks()
{
    return checks();
}

const DoctorCheck *findDoctorCheck(const QString &id)
{
    // The pointer points into the static list and stays valid for the whole run of the program.
    for (const DoctorCheck &c : checks()) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

Result<QList<DoctorFinding>> RunDoctor(Connection &connection)
{
    auto cat = readCatalogue(connection);
    if (!cat)
        return cat.error();
    // operator[] creates an empty list for each id as its check is called, so each check writes
    // straight into its own entries; any check's error ends the run with no findings.
    QHash<QString, Rows2> found;
    if (Status st = checkNumbering(connection,
                                   *cat,
                                   found[QStringLiteral("nextnum")],
                                   found[QStringLiteral("duplicate-numbers")]);
        !st)
        return st.error();
    if (Status st = checkRecords(connection,
                                 *cat,
                                 found[QStringLiteral("orphan-records")],
                                 found[QStringLiteral("orphan-extension")],
                                 found[QStringLiteral("orphan-history")]);
        !st)
        return st.error();
    if (Status st = checkReferences(connection,
                                    *cat,
                                    found[QStringLiteral("unknown-codes")],
                                    found[QStringLiteral("conforms-reference")],
                                    found[QStringLiteral("conforms-journal")],
                                    found[QStringLiteral("conforms-field")]);
        !st)
        return st.error();
    if (Status st = checkEquipment(connection,
                                   found[QStringLiteral("unknown-object")],
                                   found[QStringLiteral("equipment-parent")]);
        !st)
        return st.error();
    if (Status st = checkRights(connection,
                                found[QStringLiteral("rights-syntax")],
                                found[QStringLiteral("rights-empty-group")]);
        !st)
        return st.error();
    if (Status st = checkForms(connection,
                               *cat,
                               found[QStringLiteral("forms-seqid")],
                               found[QStringLiteral("forms-undecodable")],
                               found[QStringLiteral("forms-class")],
                               found[QStringLiteral("forms-field")]);
        !st)
        return st.error();
    if (Status st = checkPersons(connection, found[QStringLiteral("persons-key")]); !st)
        return st.error();

    // Checks without rows give no finding; repairable findings come first, each group in checks()
    // order.
    QList<DoctorFinding> repairable;
    QList<DoctorFinding> others;
    for (const DoctorCheck &c : checks()) {
        const Rows2 rows = found.value(c.id);
        if (rows.isEmpty())
            continue;
        DoctorFinding f {c, columnsOfCheck(c.id), rows};
        (c.repairable ? repairable : others).append(f);
    }
    return repairable + others;
}

Result<DoctorRepair> planRepair(Connection &connection, const QString &checkId)
{
    // Refuses unknown and non-repairable ids, then re-reads the catalogue and recomputes the
    // problem from the current database instead of reusing earlier findings; finding nothing gives
    // a repair with no steps.
    const DoctorCheck *check = findDoctorCheck(checkId);
    if (!check)
        return makeRefusal(QStringLiteral(u"Нет такой проверки: %1").arg(checkId));
    if (!check->repairable)
        return makeRefusal(
            QStringLiteral(u"У проверки \"%1\" нет безопасного исправления").arg(check->title));
    auto cat = readCatalogue(connection);
    if (!cat)
        return cat.error();
    DoctorRepair repair;
    repair.checkId = checkId;
    if (checkId == QLatin1String("nextnum")) {
        auto counters = readCounters(connection, *cat);
        if (!counters)
            return counters.error();
        for (const Counter &c : std::as_const(*counters)) {
            auto max = highestNumber(connection, *cat, c);
            if (!max)
                return max.error();
            if (c.next > *max)
                continue;
            // The old NEXTNUM in the where clause makes the update match only a counter unchanged
            // since planning: next 5 and max 9 apply 10 where NEXTNUM is 5, and the undo sets 5
            // where it is 10.
            const QString sql = QStringLiteral(
                "update NEXTNUMS set NEXTNUM=? where FULLPATH=? and FIELDNAME=? and NEXTNUM=?");
            repair.apply << RepairStep {sql, {*max + 1, c.path, c.field, c.next}};
            repair.undo << RepairStep {sql, {c.next, c.path, c.field, *max + 1}};
            repair.changes << QStringLiteral("NEXTNUMS %1 %2: %3 -> %4")
                                  .arg(c.path, c.field)
                                  .arg(c.next)
                                  .arg(*max + 1);
        }
    } else if (checkId == QLatin1String("conforms-reference")) {
        auto rows = connection.select(QStringLiteral(
            "select FULLPATH, FIELDNAME, REFNAME from CONFORMS where REFNAME is not null"));
        if (!rows)
            return rows.error();
        for (const QVariantList &r : std::as_const(rows->rows)) {
            // Path and field stay untrimmed so the statements match the stored values exactly;
            // only the journal lookup and the change text trim them.
            const QString path = textOf(r.value(0));
            const QString field = textOf(r.value(1));
            const QString refName = textOf(r.value(2));
            const QString table = referenceTableOf(refName);
            // A row is skipped when it names no table, when its table exists under a valid name,
            // or when its path is not a journal.
            if (table.isEmpty()
                || (IsValidIdentifier(table) && cat->existingTables.contains(table.toUpper()))
                || !cat->journalPaths.contains(path.trimmed()))
                continue;
            repair.apply << RepairStep {QStringLiteral("update CONFORMS set REFNAME=NULL where "
                                                       "FULLPATH=? and FIELDNAME=? and REFNAME=?"),
                                        {path, field, refName}};
            // Undo restores REFNAME only where it is still NULL; otherwise the step changes no row
            // and the undo fails.
            repair.undo << RepairStep {QStringLiteral("update CONFORMS set REFNAME=? where "
                                                      "FULLPATH=? and FIELDNAME=? and REFNAME is "
                                                      "null"),
                                       {refName, path, field}};
            repair.changes << QStringLiteral("CONFORMS %1 %2: REFNAME '%3' -> NULL")
                                  .arg(path.trimmed(), field.trimmed(), refName);
        }
    } else if (checkId == QLatin1String("forms-seqid")) {
        auto items = readStoredItems(connection);
        if (!items)
            return items.error();
        const QString sql = QStringLiteral("update USERFORMS set SEQID=? where FULLPATH=? and "
                                           "RTYPE=? and FORMNAME=? and SEQID=?");
        for (const StoredItem &item : std::as_const(*items)) {
            if (!hasSeqGap(item))
                continue;
            // A repeated SEQID cannot be told apart by the statement: such an
            // item is left to the administrator.
            if (QSet<qint64>(item.seqIds.begin(), item.seqIds.end()).size() != item.seqIds.size())
                continue;
            // expectCount set to the number of pieces makes this a query step that stops the run
            // if pieces were added or removed since planning; it opens the item's apply steps and,
            // as the loop prepends, closes its undo steps.
            const RepairStep pieces {QStringLiteral("select count(*) from USERFORMS where "
                                                    "FULLPATH=? and RTYPE=? and FORMNAME=?"),
                                     {item.path, item.kind, item.name},
                                     item.seqIds.size()};
            repair.apply << pieces;
            QList<RepairStep> undo {pieces};
            // For SEQIDs 1,3,4 apply renumbers 3 to 2, then 4 to 3; the undo, built by prepending,
            // runs 3 to 4, then 2 to 3, then recounts.
            for (int i = 0; i < item.seqIds.size(); ++i) {
                // New numbers never exceed the old ones, so going up the list
                // never meets a number still in use; the undoing goes down.
                if (item.seqIds[i] == i + 1)
                    continue;
                repair.apply << RepairStep {
                    sql, {i + 1, item.path, item.kind, item.name, item.seqIds[i]}};
                undo.prepend(
                    RepairStep {sql, {item.seqIds[i], item.path, item.kind, item.name, i + 1}});
            }
            // Each item's undo steps are appended as a block, so items are undone in planning
            // order.
            repair.undo += undo;
            QStringList ids;
            for (qint64 id : item.seqIds)
                ids << QString::number(id);
            repair.changes << QStringLiteral("USERFORMS %1 %2 '%3': SEQID %4 -> 1..%5")
                                  .arg(item.path.trimmed())
                                  .arg(item.kind)
                                  .arg(item.name.trimmed(), ids.join(QLatin1Char(',')))
                                  .arg(item.seqIds.size());
        }
    }
    return repair;
}

Status runRepairSteps(Connection &connection, const QList<RepairStep> &steps)
{
    // Runs all steps inside connection.transaction and stops at the first error; a step with a
    // non-negative expectCount is a query whose first value must equal it, any other is a
    // statement that must change exactly one row.
    return connection.transaction([&]() -> Status {
        for (const RepairStep &s : steps) {
            if (s.expectCount >= 0) {
                auto count = connection.select(s.sql, s.params);
                if (!count)
                    return count.error();
                // An empty result counts as a mismatch as well.
                if (count->isEmpty() || count->rows.first().value(0).toLongLong() != s.expectCount)
                    return makeError(QStringLiteral(u"База данных изменилась после проверки: "
                                                    u"исправление не выполнено"),
                                     stepText(s));
                continue;
            }
            if (Status st = connection.exec(s.sql, s.params); !st)
                return st;
            // Zero or several changed rows mean the rows no longer look as planned, for example a
            // counter that moved.
            if (connection.lastAffected() != 1)
                return makeError(QStringLiteral(u"База данных изменилась после проверки: "
                                                u"исправление не выполнено"),
                                 stepText(s));
        }
        return {};
    });
}

Status
applyRepair(Connection &connection, const DoctorRepair &repair, bool undo, const QString &logFile)
{
    // The log is written only after the steps succeed; a log failure returns an error though the
    // steps have already run.
    if (Status st = runRepairSteps(connection, undo ? repair.undo : repair.apply); !st)
        return st;
    if (logFile.isEmpty())
        return {};
    QFile file(logFile);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return makeError(QStringLiteral(u"Исправление выполнено, но журнал исправлений не "
                                        u"записан: %1")
                             .arg(logFile),
                         file.errorString());
    // One header line with the ISO time, the connection description, the check id and whether it
    // was applied or undone, then each change indented by two spaces; the text is written in
    // CP1251.
    QString text = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ')
                   + connection.settings().describe() + QLatin1Char(' ') + repair.checkId
                   + (undo ? QStringLiteral(u" отменено") : QStringLiteral(u" исправлено"))
                   + QLatin1Char('\n');
    for (const QString &line : repair.changes)
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    file.write(cp1251::encode(text));
    return {};
}

QString doctorLogFile()
{
    // The log sits in the directory of the application's settings file.
    return QFileInfo(settings::appFile()->fileName()).absolutePath()
           + QStringLiteral("/jadmin-doctor.log");
}

QString doctorReportText(const QList<DoctorFinding> &findings)
{
    QString out;
    for (const DoctorFinding &f : findings) {
        // Each finding gives a header with id, title and row count, its explanation, the fix hint
        // for repairable checks, then tab-separated column captions and rows, all indented by two
        // spaces.
        out += QStringLiteral("[%1] %2: %3\n").arg(f.check.id, f.check.title).arg(f.rows.size());
        out += QStringLiteral("  ") + f.check.explanation + QLatin1Char('\n');
        if (f.check.repairable)
            out += QStringLiteral(u"  Исправление (--fix %1): %2\n")
                       .arg(f.check.id, f.check.repairText);
        out += QStringLiteral("  ") + f.columns.join(QLatin1Char('\t')) + QLatin1Char('\n');
        for (const QStringList &r : f.rows)
            out += QStringLiteral("  ") + r.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}
