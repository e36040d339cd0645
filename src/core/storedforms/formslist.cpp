#include "core/storedforms/formslist.h"

#include "core/codec/cp1251.h"
#include "core/sql/connection.h"

QString FormKindWord(FormKind kind)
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

QString FormsListRowText(const QString &caption, FormKind kind, const QString &name)
{
    QString text = caption + QStringLiteral(" - ") + FormKindWord(kind);
    if (kind == FormKind::Report)
        text += QLatin1Char('"') + name + QLatin1Char('"');
    return text;
}

std::optional<FormsListEntry> DecodeFormsListRow(const QString &text)
{
    if (text.contains(QStringLiteral(u"редактирования")))
        return FormsListEntry {FormKind::EditForm, QStringLiteral(" ")};
    if (text.contains(QStringLiteral(u"просмотра")))
        return FormsListEntry {FormKind::ListForm, QStringLiteral(" ")};
    if (text.contains(QStringLiteral(u"Отчет")))
        return FormsListEntry {FormKind::Report, text.section(QLatin1Char('"'), 1, 1)};
    return std::nullopt;
}

Status DeleteStoredForm(Connection &db, const QString &path, FormKind kind, const QString &name)
{
    return db.exec(
        QStringLiteral("Delete from  UserForms where Fullpath=? and rType=? and FormName=?"),
        {path, static_cast<int>(kind), name});
}

Status
RenameReport(Connection &db, const QString &path, const QString &oldName, const QString &newName)
{
    if (!cp1251::canEncode(newName))
        return makeError(QStringLiteral(u"Название отчета содержит недопустимые символы"));
    const int report = static_cast<int>(FormKind::Report);
    const Result<Rows> existing
        = db.select(QStringLiteral("SELECT SeqID FROM USERFORMS\n"
                                   "WHERE FULLPATH=? and RTYPE=? and FORMNAME=?"),
                    {path, report, newName});
    if (!existing)
        return existing.error();
    if (!existing->isEmpty())
        return makeError(QStringLiteral(u"Такое имя уже существует"));
    return db.exec(QStringLiteral("UPDATE USERFORMS SET FORMNAME=?\n"
                                  "WHERE FULLPATH=? and RTYPE=? and FORMNAME=?"),
                   {newName, path, report, oldName});
}
