/*
 * Reads and writes the per-field properties of a journal family, kept in CONFORMS and NEXTNUMS.
 * loadFieldProperties joins the two tables for one top-level path. conformDialogChoices works out
 * what the properties dialog offers from a field's type text. checkFieldProperties vets an edit,
 * and saveFieldProperties calls it before anything is written, then brings CONFORMS and NEXTNUMS
 * into line one statement at a time and stops at the first failure.
 */
#include "core/fields/fieldproperties.h"

#include "core/codec/cp1251.h"
#include "core/journal/journalpath.h"
#include "core/sql/dataset.h"
#include "core/sql/fieldtypes.h"

#include <limits>

namespace {

// An empty string becomes a null QVariant, so the bound column receives NULL rather than an empty
// string.
QVariant nullIfEmpty(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

/// True when the query of (path, field) finds a row.
Result<bool> hasRow(Connection &c, const QString &sql, const FieldPropertiesEdit &e)
{
    // Binds rootPath then fieldName, so the SQL passed in must take the path placeholder first and
    // the field placeholder second.
    auto rows = c.select(sql, {e.rootPath, e.fieldName});
    if (!rows)
        return rows.error();
    // Only whether any row came back matters; the row count and contents are ignored.
    return !rows->isEmpty();
}

} // namespace

Result<QHash<QString, FieldProperties>> loadFieldProperties(Connection &connection,
                                                            const QString &rootPath)
{
    auto rows = connection.select(
        QStringLiteral("Select CONFORMS.FIELDNAME as FIELDNAME, RUSNAME, REFNAME, PERMISSIONS, "
                       "NEXTNUM from CONFORMS\n"
                       "left JOIN NEXTNUMS on (CONFORMS.FullPath=NEXTNUMS.FullPath and "
                       "CONFORMS.FIELDNAME=NEXTNUMS.FIELDNAME)\n"
                       "where CONFORMS.FullPath =?"),
        {rootPath});
    if (!rows)
        return rows.error();
    QHash<QString, FieldProperties> out;
    for (qsizetype i = 0; i < rows->count(); ++i) {
        FieldProperties p;
        p.fieldName = rows->text(i, QStringLiteral("FIELDNAME")).trimmed();
        // Names are compared after trimming, so a second row whose name trims to the same text is
        // skipped and the first row's values stay.
        if (out.contains(p.fieldName))
            continue;
        // CHAR values may come padded with blanks from some servers.
        p.rusName = rows->text(i, QStringLiteral("RUSNAME")).trimmed();
        p.refName = rows->text(i, QStringLiteral("REFNAME")).trimmed();
        // A null NEXTNUM (no joined NEXTNUMS row) or one that does not convert to an integer
        // leaves nextNum empty rather than 0.
        const QVariant n = rows->value(i, QStringLiteral("NEXTNUM"));
        bool ok = false;
        const qint64 v = n.toLongLong(&ok);
        if (!n.isNull() && ok)
            p.nextNum = v;
        out.insert(p.fieldName, p);
    }
    return out;
}

bool hasFieldPermissions(const Dataset &conforms, const QString &path, const QString &field)
{
    // Walks every source row whatever filter the dataset has; path and field are trimmed and then
    // compared exactly, with letter case significant.
    for (int r = 0; r < conforms.sourceCount(); ++r) {
        if (conforms.sourceValue(r, QStringLiteral("FULLPATH")).toString().trimmed() != path
            || conforms.sourceValue(r, QStringLiteral("FIELDNAME")).toString().trimmed() != field)
            continue;
        const QVariant p = conforms.sourceValue(r, QStringLiteral("PERMISSIONS"));
        // Only the first matching row decides; a PERMISSIONS value made only of blanks counts as
        // none.
        return !p.isNull() && !p.toString().trimmed().isEmpty();
    }
    return false;
}

Result<QStringList> ReferenceBindings(Connection &connection)
{
    auto rows = connection.select(QStringLiteral("SELECT REFERENCETABLE, NAME FROM REFS"));
    if (!rows)
        return rows.error();
    QStringList out;
    // Each REFS row yields "REFERENCETABLE (NAME)", both parts trimmed, in the order the select
    // returns them.
    for (qsizetype i = 0; i < rows->count(); ++i)
        out << rows->text(i, QStringLiteral("REFERENCETABLE")).trimmed() + QStringLiteral(" (")
                   + rows->text(i, QStringLiteral("NAME")).trimmed() + QLatin1Char(')');
    return out;
}

ConformChoices
conformDialogChoices(const QString &typeText, const QString &currentRef, const QStringList &refs)
{
    ConformChoices c;
    // "Нет" is always item 0, which is what a selected index of 0 means below.
    c.items << kNoReference;
    c.refEnabled = allowsReferenceTypeText(typeText);
    c.numEnabled = isIntegerTypeText(typeText);
    if (isIntegerTypeText(typeText)) {
        // An integer type with no references returns here with selected still -1 and numEnabled
        // still true from the integer test.
        if (refs.isEmpty())
            return c;
        c.items << refs;
    } else {
        c.items << kEquipmentBinding;
    }
    // An empty currentRef selects "Нет". A binding not among the items gives -1 from indexOf, so
    // nothing is selected.
    c.selected = currentRef.isEmpty() ? 0 : static_cast<int>(c.items.indexOf(currentRef));
    // Replaces the integer-type value set above in both branches: the number is open only when
    // "Нет" is selected, so a binding that was not found (-1) closes it too.
    c.numEnabled = c.selected == 0;
    return c;
}

Status checkFieldProperties(const FieldPropertiesEdit &e)
{
    if (e.rootPath.isEmpty())
        return makeRefusal(QStringLiteral(u"Не выбран журнал"));
    if (e.fieldName.isEmpty())
        return makeRefusal(QStringLiteral(u"Не задано имя поля"));
    // Lengths are QString sizes in UTF-16 code units, checked against the column widths in
    // columnsize.
    if (e.fieldName.size() > columnsize::kFieldName)
        return makeRefusal(
            QStringLiteral(u"Имя поля \"%1\" длиннее %2 символов: свойства поля не могут "
                           u"быть сохранены")
                .arg(e.fieldName)
                .arg(columnsize::kFieldName));
    if (e.rusName.size() > columnsize::kFieldName)
        return makeRefusal(QStringLiteral(u"Русское имя не может быть длиннее %1 символов")
                               .arg(columnsize::kFieldName));
    // Stored text must survive conversion to Windows-1251, so any character outside that code page
    // is refused.
    if (!cp1251::canEncode(e.rusName))
        return makeRefusal(
            QStringLiteral(u"Русское имя содержит символы, которых нет в кодировке Windows-1251"));
    if (e.refName.size() > columnsize::kRefName)
        return makeRefusal(QStringLiteral(u"Привязка к справочнику длиннее %1 символов: \"%2\"")
                               .arg(columnsize::kRefName)
                               .arg(e.refName));
    if (!cp1251::canEncode(e.refName))
        return makeRefusal(QStringLiteral(
            u"Привязка к справочнику содержит символы, которых нет в кодировке Windows-1251"));
    // nextNum is a qint64 but is checked only against the INT maximum; zero and negative values
    // pass and make saveFieldProperties delete the number.
    if (e.nextNum > std::numeric_limits<qint32>::max())
        return makeRefusal(QStringLiteral(u"Следующий номер не может быть больше %1")
                               .arg(std::numeric_limits<qint32>::max()));
    return {};
}

Status saveFieldProperties(Connection &connection, const FieldPropertiesEdit &e)
{
    if (Status st = checkFieldProperties(e); !st)
        return st;

    // The existence test decides between UPDATE and INSERT. Neither statement names PERMISSIONS,
    // so an update leaves it as it was and an insert does not set it.
    auto conforms = hasRow(
        connection, QStringLiteral("Select * from CONFORMS where (Fullpath=? and FieldName=?)"), e);
    if (!conforms)
        return conforms.error();
    const QVariant rus = nullIfEmpty(e.rusName);
    const QVariant ref = nullIfEmpty(e.refName);
    Status st = *conforms
                    ? connection.exec(QStringLiteral("UPDATE CONFORMS SET RUSNAME=?, REFNAME=? "
                                                     "where (Fullpath=? and FieldName=?)"),
                                      {rus, ref, e.rootPath, e.fieldName})
                    : connection.exec(QStringLiteral("INSERT INTO CONFORMS (FULLPATH, FIELDNAME, "
                                                     "RUSNAME, REFNAME) VALUES (?, ?, ?, ?)"),
                                      {e.rootPath, e.fieldName, rus, ref});
    if (!st)
        return st;

    // A next number of zero or less removes any NEXTNUMS row of the pair instead of storing a
    // value.
    if (e.nextNum <= 0)
        return connection.exec(
            QStringLiteral("delete from NEXTNUMS where (Fullpath=? and FieldName=?)"),
            {e.rootPath, e.fieldName});
    // The same look-then-update-or-insert pattern as for CONFORMS, keyed by the same path and
    // field.
    auto numbered = hasRow(
        connection, QStringLiteral("Select * from NEXTNUMS where (Fullpath=? and FieldName=?)"), e);
    if (!numbered)
        return numbered.error();
    if (*numbered)
        return connection.exec(QStringLiteral("UPDATE NEXTNUMS SET NEXTNUM=? "
                                              "where (Fullpath=? and FieldName=?)"),
                               {e.nextNum, e.rootPath, e.fieldName});
    return connection.exec(
        QStringLiteral("INSERT INTO NEXTNUMS (FULLPATH, FIELDNAME, NEXTNUM) VALUES (?, ?, ?)"),
        {e.rootPath, e.fieldName, e.nextNum});
}
