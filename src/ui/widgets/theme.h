#pragma once

#include <QColor>
#include <QIcon>

namespace theme {
/// The application-workspace colour of the mode bar and the title strips.
QColor workspaceColor();
/// The large glyphs of the mode buttons, drawn once.
QIcon modeIcon(int mode);
} // namespace theme
