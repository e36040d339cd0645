#include "core/common/heap.h"
#include "core/common/timezone.h"
#include "core/dbtools/embedded.h"
#include "core/session/tdm.h"
#include "ui/app/tconnect.h"
#include "ui/app/tfrmjournalmain.h"
#include "ui/app/translations.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QApplication>

int main(int argc, char **argv)
{
    tuneHeap();
    pinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("jadmin"));
    // Qt's own buttons and dialogs speak Russian like the rest of the program.
    installQtTranslations(app);
    installMessageService(std::make_unique<WidgetMessageService>());

    // The embedded default database is made on the first start and offered
    // in the connection dialog's history, however the program is launched.
    const QString embedded = defaultDatabasePath();
    auto created = ensureDefaultDatabase(embedded);
    if (!created)
        msg::error(created.error().text());
    else
        TConnect::rememberAlias(embedded);

    TDM dm;
    TfrmJournalMain window(&dm);
    window.show();
    return app.exec();
}
