#pragma once

#include <QLoggingCategory>

/// The program's debugging output (connection timing, record-save steps, key
/// search). Off by default; enable with QT_LOGGING_RULES="jadmin.debug.debug=true"
/// (a rule "jadmin.debug=true" would mean the debug messages of a category "jadmin").
Q_DECLARE_LOGGING_CATEGORY(lcJadmin)
