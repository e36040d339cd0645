#pragma once

#include "core/common/result.h"

#include <QString>

#include <functional>
#include <memory>

class DatasetModel;

/// Kinds of box, with the conventional titles "Ошибка", "Внимание",
/// "Информация" and questions (OK/Cancel) under a title of the caller's.
enum class MessageKind { Error, Warning, Information, Question };

/// The answer to a Yes/No/Cancel question.
enum class Choice { Yes, No, Cancel };

/// The one service through which every message box and question passes.
/// The program installs a box-showing implementation; tests install a scripted
/// one so that nothing ever blocks on a modal window.
class MessageService
{
public:
    virtual ~MessageService() = default;
    /// Shows a note; returns when it is acknowledged.
    virtual void show(MessageKind kind, const QString &title, const QString &text) = 0;
    /// Asks an OK/Cancel question; true for OK.
    virtual bool ask(const QString &title, const QString &text) = 0;
    /// Asks a Yes/No question; true for Yes. Without an implementation of
    /// its own, a service asks it as an OK/Cancel question.
    virtual bool askYesNo(const QString &title, const QString &text) { return ask(title, text); }
    /// Asks a Yes/No/Cancel question. Without an implementation of its own, a
    /// service asks it as a Yes/No question (never answering Cancel).
    virtual Choice askYesNoCancel(const QString &title, const QString &text)
    {
        return askYesNo(title, text) ? Choice::Yes : Choice::No;
    }
};

/// The service in force (never null; a silent one until something is installed).
MessageService &messages();
/// Installs a service and returns the previous one.
std::unique_ptr<MessageService> installMessageService(std::unique_ptr<MessageService> service);

namespace msg {
inline const QString kError = QStringLiteral(u"Ошибка");
inline const QString kWarning = QStringLiteral(u"Внимание");
inline const QString kInformation = QStringLiteral(u"Информация");
inline const QString kDeletion = QStringLiteral(u"Удаление");

/// An error box titled "Ошибка".
void error(const QString &text);
/// A warning box titled "Внимание".
void warning(const QString &text);
/// An information box titled "Информация".
void information(const QString &text);
/// An OK/Cancel question; true for OK.
bool ask(const QString &title, const QString &text);
/// A Yes/No question; true for Yes.
bool askYesNo(const QString &title, const QString &text);
/// Shows an error the core returned: a refusal of input as a warning
/// ("Внимание"), any other failure as an error ("Ошибка"); the text is
/// Error::text().
void show(const Error &error);
/// A Yes/No/Cancel question.
Choice askYesNoCancel(const QString &title, const QString &text);
/// Shows every edit a grid's model could not make as an error box ("Ошибка").
void showEditErrors(DatasetModel *model);
} // namespace msg
