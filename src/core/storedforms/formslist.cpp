/*
 * Writes and reads the rows of the stored-forms list, and deletes or renames stored forms in
 * USERFORMS. formsListRowText and decodeFormsListRow are counterparts: the first joins the
 * caption, a dash and the kind word, adding a report's name in double quotes. The second
 * recognises the kind by that word and recovers the name of a report only. deleteStoredForm and
 * RenameReport each run their look-ups and their one statement inside a single db.transaction
 * call, and return the first failing Status without running the statement.
 */
#include "core/storedforms/formslist.h"

#include "core/codec/cp1251.h"
#include "core/sql/connection.h"

QString formKindWord(FormKind kind)
{
    switch (kind) {
    case FormKind::EditForm:
        return QStringLiteral(u"Форма редактирования ");
    case FormKind::ListForm:
        return QStringLiteral(u"Форма просмотра списком ");
    case FormKind::Report:
        return QStringLiteral(u"Отчет ");
    }
    return {};
}

QString formsListRowText(const QString &caption, FormKind kind, const QString &name)
{
    // The kind words end in a space, so caption "Persons" with a report named Q1 gives: Persons -
    // Отчет "Q1".
    QString text = caption + QStringLiteral(" - ") + formKindWord(kind);
    if (kind == FormKind::Report)
        text += QLatin1Char('"') + name + QLatin1Char('"');
    return text;
}

std::optional<FormsListEntry> decodeFormsListRow(const QString &text)
{
    // The first kind word found in the row decides, checked in the order edit, list, report. Forms
    // other than reports get a single space as their name.
    if (text.contains(QStringLiteral(u"редактирования")))
        return FormsListEntry {FormKind::EditForm, QStringLiteral(" ")};
    if (text.contains(QStringLiteral(u"просмотра")))
        return FormsListEntry {FormKind::ListForm, QStringLiteral(" ")};
    if (text.contains(QStringLiteral(u"Отчет")))
        return FormsListEntry {FormKind::Report, text.section(QLatin1Char('"'), 1, 1)};
    return std::nullopt;
}

Status deleteStoredForm(Connection &db, const QString &path, FormKind kind, const QString &name)
{
    return db.transaction([&]() -> Status {
        // The delete compares as the server does: it runs only when the item
        // is stored and nothing else answers to its name.
        auto match = findStoredFormExactly(db, path, kind, name);
        if (!match)
            return match.error();
        if (Status st = match->refuseCollision(name); !st)
            return st;
        if (!match->exists)
            return makeError(QStringLiteral(u"Форма не найдена: \"%1\"").arg(name));
        // An empty name deletes the row whose FormName is NULL, which the comparison FormName=?
        // never matches.
        if (name.isEmpty())
            return db.exec(
                QStringLiteral("Delete from  UserForms where Fullpath=? and rType=? and FormName "
                               "is null"),
                {path, static_cast<int>(kind)});
        return db.exec(
            QStringLiteral("Delete from  UserForms where Fullpath=? and rType=? and FormName=?"),
            {path, static_cast<int>(kind), name});
    });
}

Status
RenameReport(Connection &db, const QString &path, const QString &oldName, const QString &newName)
{
    // The new name is checked before any transaction starts, so an unusable name opens no
    // transaction and changes nothing.
    if (!cp1251::canEncode(newName))
        return makeError(QStringLiteral(u"Название отчета содержит недопустимые символы"));
    if (Status st = checkStoredFormName(newName); !st)
        return st;
    return db.transaction([&]() -> Status {
        // The new name must be free, with no report of that name and no other item answering to
        // it, before the old report is looked up.
        auto existing = findStoredFormExactly(db, path, FormKind::Report, newName);
        if (!existing)
            return existing.error();
        if (existing->exists)
            return makeError(QStringLiteral(u"Такое имя уже существует"));
        if (Status st = existing->refuseCollision(newName); !st)
            return st;
        // The update reaches what the server takes for the old name: only
        // that very report may answer to it.
        auto old = findStoredFormExactly(db, path, FormKind::Report, oldName);
        if (!old)
            return old.error();
        if (Status st = old->refuseCollision(oldName); !st)
            return st;
        if (!old->exists)
            return makeError(QStringLiteral(u"Отчет не найден: \"%1\"").arg(oldName));
        return db.exec(QStringLiteral("UPDATE USERFORMS SET FORMNAME=?\n"
                                      "WHERE FULLPATH=? and RTYPE=? and FORMNAME=?"),
                       {newName, path, static_cast<int>(FormKind::Report), oldName});
    });
}
