#pragma once

#include "core/common/result.h"
#include "core/sql/connection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class Dataset;

/// Field properties of a journal family: the CONFORMS row of a field under
/// the family's top-level path, with the NEXTNUMS number of the same field.
struct FieldProperties
{
    QString fieldName;
    QString rusName;
    QString refName; ///< reference binding; empty for none
    std::optional<qint64> nextNum; ///< empty when NEXTNUMS has no row (or a null)
};

/// The choice "no reference" of the properties dialog.
inline const QString kNoReference = QStringLiteral(u"Нет");
/// The binding of a field to the equipment tree.
inline const QString kEquipmentBinding = QStringLiteral(u"Equipment (Оборудование)");
/// The mark of the column "Безопасность" for a field with a rights text.
inline const QString kPermissionsMark = QStringLiteral(u"(есть)");

/// The properties of a family's fields (`rootPath`: its top-level path) by
/// field name (trimmed; the first row of a name counts): the CONFORMS rows of
/// that path left-joined with NEXTNUMS.
Result<QHash<QString, FieldProperties>> loadFieldProperties(Connection &connection,
                                                            const QString &rootPath);

/// True when the CONFORMS dataset (all its rows, whatever its filter) has a
/// row of this journal path and field whose PERMISSIONS is not blank; the
/// first row of the pair counts.
bool hasFieldPermissions(const Dataset &conforms, const QString &path, const QString &field);

/// The reference bindings offered for a field, one per REFS row in table
/// order: REFERENCETABLE + " (" + NAME + ")".
Result<QStringList> ReferenceBindings(Connection &connection);

/// What the properties dialog offers for a field and how it starts.
struct ConformChoices
{
    QStringList items; ///< "Нет" first, then the bindings the type allows
    int selected = -1; ///< index of the chosen item; -1 for none
    bool refEnabled = false; ///< the reference choice may be changed
    bool numEnabled = false; ///< the next number may be set
};

/// The choices of the dialog for a field of `typeText` (column "Тип") bound
/// to `currentRef` (column "Справочник"): integer types offer the
/// references, other types the equipment tree. An integer field without
/// references offers "Нет" alone, with nothing chosen and the next number
/// open. Otherwise the current binding is chosen (nothing when it matches no
/// choice; "Нет" when it is empty) and the next number is open exactly when
/// "Нет" is chosen. The reference choice is open for integer and string types.
ConformChoices
conformDialogChoices(const QString &typeText, const QString &currentRef, const QStringList &refs);

/// What the properties dialog writes for one field.
struct FieldPropertiesEdit
{
    QString rootPath; ///< the family's top-level path
    QString fieldName;
    QString rusName;
    QString refName; ///< empty for none
    qint64 nextNum = 0; ///< > 0 stores the number, otherwise removes it
};

/// Checks the values before anything is written; refused unless they fit
/// their columns (field name and Russian name 20 characters,
/// binding 50, number an INT) and the journal's code page.
Status checkFieldProperties(const FieldPropertiesEdit &edit);

/// Writes the properties of a field: the CONFORMS row of the path and field
/// is updated, or inserted when there is none (RUSNAME and REFNAME; empty
/// values stored as NULL; PERMISSIONS untouched); a positive next number
/// updates or inserts the NEXTNUMS row, any other deletes it. Values are
/// checked first (checkFieldProperties); the first failing statement stops
/// the sequence.
Status saveFieldProperties(Connection &connection, const FieldPropertiesEdit &edit);
