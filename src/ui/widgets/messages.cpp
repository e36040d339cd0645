/*
 * Routes every message request of the program through one replaceable MessageService, with the msg
 * helpers as the callers' entry points. Until installMessageService is called, a silent service
 * shows nothing and answers false to ask.
 */
#include "ui/widgets/messages.h"

#include "core/sql/datasetmodel.h"

namespace {

class SilentMessageService final : public MessageService
{
public:
    void show(MessageKind, const QString &, const QString &) override {}
    bool ask(const QString &, const QString &) override { return false; }
};

std::unique_ptr<MessageService> &current()
{
    // A function-local static, created on first use.
    static std::unique_ptr<MessageService> service = std::make_unique<SilentMessageService>();
    return service;
}

} // namespace

MessageService &messages()
{
    return *current();
}

std::unique_ptr<MessageService> installMessageService(std::unique_ptr<MessageService> service)
{
    // A null service puts the silent one back, so messages() never dereferences null.
    if (!service)
        service = std::make_unique<SilentMessageService>();
    // The swap hands the previous service back to the caller, who can keep it and reinstall it
    // later.
    current().swap(service);
    return service;
}

namespace msg {
void error(const QString &text)
{
    messages().show(MessageKind::Error, kError, text);
}
void warning(const QString &text)
{
    messages().show(MessageKind::Warning, kWarning, text);
}
void information(const QString &text)
{
    messages().show(MessageKind::Information, kInformation, text);
}
bool ask(const QString &title, const QString &text)
{
    return messages().ask(title, text);
}
bool askYesNo(const QString &title, const QString &text)
{
    return messages().askYesNo(title, text);
}
void show(const Error &e)
{
    // A refusal shows as a warning, and any other error as an error box.
    if (e.isRefusal())
        warning(e.text());
    else
        error(e.text());
}
void showEditErrors(DatasetModel *model)
{
    // The model is the context object, so the connection ends with the model.
    QObject::connect(
        model, &DatasetModel::editFailed, model, [](const Error &e) { error(e.text()); });
}
Choice askYesNoCancel(const QString &title, const QString &text)
{
    return messages().askYesNoCancel(title, text);
}
} // namespace msg
