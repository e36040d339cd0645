#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace insight {

/// A table as CSV text: fields separated by ";", lines by CR LF; a field that
/// holds ";", a double quote or a line break is quoted, its quotes doubled.
QString csvText(const QList<QStringList> &rows);

} // namespace insight
