/*
 * Holds the window-free rules behind a journal record form. Field rights from the effective rights
 * text become visibility, read-only flags and value checks on the dataset's fields. Small
 * functions pick the edit mode, its caption and which fields freeze on signing. The editing lock
 * is read from, and removed from, HISTORY rows of the lock kind through a Connection.
 */
#include "core/forms/formbinding.h"

#include "core/common/datetimetext.h"
#include "core/fields/permissions.h"
#include "core/records/records.h"
#include "core/sql/connection.h"
#include "core/sql/dataset.h"

namespace forms {

QString fieldRight(const QString &effectiveRights, const QString &field, QChar mode)
{
    return rightsItem(fieldRightsValue(effectiveRights, field), mode);
}

QString refusedValueText(const DatasetField &field)
{
    return QStringLiteral(u"Недопустимое значение для поля \"%1\"").arg(field.label());
}

void applyFieldRights(Dataset &dataset, const QString &effectiveRights)
{
    // Rights are read from the current record, so a closed or empty dataset, one without FULLPATH,
    // or a null FULLPATH leaves every field unchanged.
    if (!dataset.isOpen() || dataset.isEmpty() || !dataset.hasField(QStringLiteral("FULLPATH")))
        return;
    if (dataset.value(QStringLiteral("FULLPATH")).isNull())
        return;
    for (int i = 0; i < dataset.fields().size(); ++i) {
        DatasetField *f = dataset.fieldAt(i);
        // A lookup field is judged by its key field's name, since the key field holds the stored
        // value.
        const QString key = f->isLookup() ? f->lookupKeyField : f->name;
        const QString w = fieldRight(effectiveRights, key, QLatin1Char('w'));
        const QString r = fieldRight(effectiveRights, key, QLatin1Char('r'));
        f->visible = !r.isEmpty();
        f->readOnly = w.isEmpty();
        if (f->isLookup())
            continue;
        // The previous check is removed first, so a write right without rules leaves the field
        // with none.
        f->validator = nullptr;
        const QVariant current = dataset.value(f->name);
        const std::optional<QString> allowed
            = AllowedValues(w, current.isNull() ? QStringLiteral("NULL") : current.toString());
        if (!allowed)
            continue;
        const QString label = refusedValueText(*f);
        // The closure holds copies of the allowed text and the message, so it does not refer to
        // the dataset. It returns an empty string for an allowed value and the message otherwise,
        // with a null value checked as empty text.
        f->validator = [allowedText = *allowed, label](const QVariant &value) {
            const QString text = value.isNull() ? QString() : value.toString();
            return isValueAllowed(allowedText, text) ? QString() : label;
        };
    }
}

QList<std::pair<QVariant, QString>> LookupItems(const Dataset &dataset, const QString &field)
{
    for (const DatasetField &f : dataset.fields()) {
        // The first field with that name that is a lookup and has a lookup list function is used,
        // and that function is called.
        if (f.name == field && f.isLookup() && f.lookupList)
            return f.lookupList();
    }
    return {};
}

bool freezesWhenSigned(const QString &fieldName, const QVariant &value)
{
    // Names are compared case-sensitively.
    return !value.isNull() && fieldName != QLatin1String("STATE")
           && fieldName != QLatin1String("S_STATE");
}

EditMode chooseEditMode(bool modifiable, const QVariant &recId)
{
    // A dataset that cannot be modified is View whatever recId holds.
    if (!modifiable)
        return EditMode::View;
    return recId.isNull() ? EditMode::Create : EditMode::Edit;
}

QString editModeCaption(EditMode mode)
{
    switch (mode) {
    case EditMode::Create:
        return QStringLiteral(u"Создание записи");
    case EditMode::Edit:
        return QStringLiteral(u"Редактирование записи");
    case EditMode::View:
        break;
    }
    // Reached for View and for any value outside the switch.
    return QStringLiteral(u"Просмотр записи");
}

Result<std::optional<EditLock>> findEditLock(Connection &connection, qint64 recId)
{
    // A lock row of a user missing from PERSONS (the program's own user −1
    // has no row there) must still lock: hence the outer join.
    auto rows = connection.select(QStringLiteral("select PERSONS.FIO, HISTORY.DATECREATE, "
                                                 "HISTORY.IDX from HISTORY\n"
                                                 "left join PERSONS on HISTORY.UID = PERSONS.UID\n"
                                                 "where HISTORY.RecID=?\n"
                                                 "and HISTORY.Kind=?\n"
                                                 "order by HISTORY.IDX"),
                                  {recId, historykind::kLocked});
    if (!rows)
        return rows.error();
    // No lock rows gives an empty optional, not an error; a query failure returns its error.
    if (rows->rows.isEmpty())
        return std::optional<EditLock>();
    // Rows are ordered by IDX, so the lock with the lowest IDX is reported; a missing PERSONS row
    // gives an empty fio.
    const QVariantList &row = rows->rows.first();
    EditLock lock;
    lock.fio = row.value(0).toString();
    lock.dateCreate = row.value(1).toDateTime();
    lock.idx = row.value(2).toLongLong();
    return std::optional<EditLock>(lock);
}

QString editLockMessage(const EditLock &lock)
{
    return QStringLiteral(u"Запись открыта на редактирование другим пользователем\r\n"
                          u"Пользователь: ")
           + lock.fio + QStringLiteral("\r\n") + QStringLiteral(u"Дата/время: ")
           + lock.dateCreate.toString(datetimetext::dateTime()) + QStringLiteral("\r\n");
}

Status releaseEditLock(Connection &connection, qint64 recId)
{
    // Deletes the record's lock rows of every user, not only those of the current one.
    return connection.exec(QStringLiteral("DELETE FROM HISTORY\nwhere RecID=?\nand Kind=?"),
                           {recId, historykind::kLocked});
}

} // namespace forms
