#pragma once

#include "core/common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// The text of an equipment list file in Windows-1251: the column captions
/// separated by tabs, an empty line, then one line per row with its column
/// texts separated by tabs; every line ends with CR LF. Tabs and line breaks
/// inside a text become blanks (they would break the columns); characters
/// outside the code page become "?".
QByteArray equipmentListText(const QStringList &captions, const QList<QStringList> &rows);

/// Writes an equipment list file (replacing the old one in one step).
Status writeEquipmentList(const QString &fileName,
                          const QStringList &captions,
                          const QList<QStringList> &rows);
