#include "core/common/log.h"

Q_LOGGING_CATEGORY(lcJadmin, "jadmin.debug", QtWarningMsg)
