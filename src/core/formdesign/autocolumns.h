#pragma once

#include "core/dfm/component.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace formdesign {

/// A field of the journal's record dataset as the columns editor sees it.
struct RecordField
{
    QString name;
    bool dateTime = false; ///< a date-time field
};

/// The caption of a field (`FieldDisplayName`): "Журнал" for
/// "FULLDESCRIPTION"; else the field's RUSNAME in the properties of the
/// top-level journal (as `rusName` finds it) when that is not empty; else the
/// field name.
QString FieldDisplayName(const QString &field,
                         const std::function<QString(const QString &)> &rusName);

/// True when the record fields hold "S_" + field or "E_" + field, so that
/// the looked-up field is shown instead (`HasLookupTwin`); never for "OBJECT".
bool HasLookupTwin(const QString &field, const QStringList &recordFields);

/// True when the record fields hold a field of exactly this name (`IsRecordField`).
bool IsRecordField(const QString &field, const QStringList &recordFields);

/// A new grid column of a class for a field: editing disabled, the
/// caption, width 70, band 0, row 0.
std::unique_ptr<dfm::Component> gridColumn(const QString &className,
                                           const QString &field,
                                           const QString &caption,
                                           const QString &name);

/// The grid columns "Создать авт." makes from the record fields, in order:
/// RECID, E_OBJECT and FULLPATH are left out, and every field whose
/// looked-up twin is there; OBJECT is shown through E_OBJECT when there is
/// one. A date-time field gets a date column and a time column, an "E_"
/// field an equipment column, any other field a plain data column; each
/// with editing disabled, its field, the caption `displayName` gives for
/// the name without "S_" or "E_" ("(дата)" and "(время)" appended for the
/// date and time columns), the name "Cl" + field ("Date", "Time"), width 70,
/// band 0, row 0. The column of FULLDESCRIPTION comes first.
std::vector<std::unique_ptr<dfm::Component>>
autoColumns(const QList<RecordField> &fields,
            const std::function<QString(const QString &)> &displayName);

} // namespace formdesign
