#pragma once

#include <QSettings>

#include <memory>

/// The program's settings ("Software\Velmora\jadmin" of the current user):
/// organisation "Velmora", application "jadmin".
std::unique_ptr<QSettings> appSettings();
/// The journal client's settings ("Software\Velmora\jdesk").
std::unique_ptr<QSettings> jdeskSettings();
