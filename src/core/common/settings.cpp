#include "core/common/settings.h"

std::unique_ptr<QSettings> appSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("jadmin"));
}

std::unique_ptr<QSettings> jdeskSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("jdesk"));
}
