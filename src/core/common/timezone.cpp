/*
 * Pins TZ to the system zone file once, so conversions skip repeated lookups.
 */
#include "core/common/timezone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

void PinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
