#pragma once

#include "core/common/result.h"
#include "core/storedforms/tdbstream.h"

#include <QString>

#include <optional>

class Connection;

/// A row of a journal's forms list decoded back into the stored item.
struct FormsListEntry
{
    FormKind kind = FormKind::EditForm;
    QString name; ///< a single blank for edit and list forms
};

/// The word the forms list shows for a kind (it ends with one blank).
QString formKindWord(FormKind kind);

/// The text of a forms-list row: the journal's caption, " - ", the kind word
/// and, for a report, its name in double quotes.
QString formsListRowText(const QString &caption, FormKind kind, const QString &name);

/// Decodes a forms-list row by the words it holds: "редактирования" (edit
/// form), else "просмотра" (list form), else "Отчет" (report, named by the
/// text between the first two double quotes). Nothing for other rows.
std::optional<FormsListEntry> decodeFormsListRow(const QString &text);

/// Deletes every stored piece of the item (path, kind, name).
Status deleteStoredForm(Connection &db, const QString &path, FormKind kind, const QString &name);

/// Renames a report of a journal. Refuses with "Такое имя уже существует"
/// when the journal already has a report of the new name, and a name that
/// Windows-1251 cannot hold.
Status
RenameReport(Connection &db, const QString &path, const QString &oldName, const QString &newName);
