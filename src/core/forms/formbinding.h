#pragma once

#include "core/common/result.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

class Connection;
class Dataset;
struct DatasetField;

/// What binding a form to a journal's records decides without a window: the
/// field rights of the journal applied to the record dataset, the freezing
/// of a signed record, the modes and the editing lock of the record editing
/// session.
namespace forms {

/// The right of a field for a mode ('w' write, 'r' read) in a journal's
/// effective rights text (lines "field=value"): the first of the first 20
/// items of the field's value (or of the "ALL" line when the field has
/// none) that begins with the mode letter, any case; empty when none does.
QString fieldRight(const QString &effectiveRights, const QString &field, QChar mode);

/// The error text of a refused value: "Недопустимое значение для поля "
/// followed by the field's display label in double quotes.
QString refusedValueText(const DatasetField &field);

/// Applies a journal's effective rights to every field of a dataset, from
/// its current record: a field without a read right is hidden, one without
/// a write right is read-only (a looked-up field takes the rights of its key
/// field and gets nothing more). A write right with transition rules gives
/// the field the values it may take from its present value and a value
/// check that refuses any other non-empty value; a field without rules has
/// its check removed. Nothing is done when the current record has a null
/// FULLPATH (or the dataset has no current record).
void applyFieldRights(Dataset &dataset, const QString &effectiveRights);

/// The items a looked-up field's drop-down offers: the values its key field
/// may take, each with its text (the field's lookup list); empty for a field
/// that is not looked up or a dataset without it.
QList<std::pair<QVariant, QString>> LookupItems(const Dataset &dataset, const QString &field);

/// Whether a field bound to a control of a signed record's form becomes
/// read-only: a non-null value in a field other than "STATE" and "S_STATE".
bool freezesWhenSigned(const QString &fieldName, const QVariant &value);

/// The three ways the record editing session opens a record.
enum class EditMode {
    Create, ///< a new record (no RecID yet): no lock
    Edit, ///< an existing record: locked while open
    View, ///< a dataset that cannot be modified: no "Запись" button
};

/// The mode for a dataset that can or cannot be modified and a record number.
EditMode chooseEditMode(bool modifiable, const QVariant &recId);

/// The caption of the session's form: "Создание записи",
/// "Редактирование записи" or "Просмотр записи".
QString editModeCaption(EditMode mode);

/// A held editing lock: a HISTORY row of kind 2 of the record.
struct EditLock
{
    QString fio; ///< who holds it (empty when the user is not in PERSONS)
    QDateTime dateCreate; ///< when it was taken
    qint64 idx = 0;
};

/// The first editing lock of a record, or nothing when it is free.
Result<std::optional<EditLock>> findEditLock(Connection &connection, qint64 recId);

/// The message shown for a record that is locked: "Запись открыта на
/// редактирование другим пользователем\r\nПользователь: " + FIO + "\r\n" +
/// "Дата/время: " + the date-time as text + "\r\n".
QString editLockMessage(const EditLock &lock);

/// Removes every editing lock of a record (every kind-2 HISTORY row).
Status releaseEditLock(Connection &connection, qint64 recId);

} // namespace forms
