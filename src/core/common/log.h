#pragma once

#include <QLoggingCategory>

/// The program's debugging output (connection timing, record-save steps, key
/// search). Off by default; enable with QT_LOGGING_RULES="jadmin.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcJadmin)
