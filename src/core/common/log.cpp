/*
 * Defines the debugging category, off below warnings by default, and logs failures that are
 * dropped on purpose.
 */
#include "core/common/log.h"

#include "core/common/result.h"

Q_LOGGING_CATEGORY(lcJadmin, "jadmin.debug", QtWarningMsg)

void logIgnoredError(const char *why, const Error &error)
{
    qCDebug(lcJadmin).noquote() << "ignored:" << QLatin1String(why) << '-' << error.text();
}
