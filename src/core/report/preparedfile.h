#pragma once

#include "core/common/result.h"
#include "core/report/reportengine.h"

#include <QByteArray>
#include <QString>

namespace report {

/// The extension and the file dialog filter of a prepared report.
inline const QString kPreparedSuffix = QStringLiteral("frp");
inline const QString kPreparedFilter = QStringLiteral(u"Готовый отчет (*.frp)");

/// A prepared report as bytes: a header ("JPRP", a format version), the
/// template as its component stream, then the pages with their items. Texts
/// are Windows-1251; the bytes of a picture field are kept as they are.
/// A text that Windows-1251 cannot hold is an error naming the page.
Result<QByteArray> savePreparedReport(const PreparedReport &report);
/// Reads bytes written by savePreparedReport. A damaged or truncated file, a
/// later format version or an item that names no object of the template is
/// an error; nothing half read is returned.
Result<PreparedReport> loadPreparedReport(const QByteArray &bytes);

/// The same through a file (written atomically).
Status savePreparedFile(const QString &fileName, const PreparedReport &report);
Result<PreparedReport> loadPreparedFile(const QString &fileName);

} // namespace report
