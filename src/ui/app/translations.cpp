/*
 * Installs Qt's Russian qtbase translation into the application. It returns false, and deletes the
 * translator, when the file cannot be loaded or installed.
 */
#include "ui/app/translations.h"

#include "core/common/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // qtbase holds the buttons and the standard dialogs of the widgets.
    auto *translator = new QTranslator(&app);
    // QTranslator builds the file name from the prefix, the separator and the locale, so it looks
    // for qtbase_ru_RU and then for shorter forms such as qtbase_ru.
    if (translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        && QCoreApplication::installTranslator(translator))
        return true;
    qCDebug(lcJadmin).noquote() << QStringLiteral("Qt translations not found in ") + folder;
    // Without this, the unused translator would stay alive as a child of app.
    delete translator;
    return false;
}
