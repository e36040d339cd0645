#pragma once

#include "core/common/result.h"
#include "core/report/reportengine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace report {

/// The export filters of a prepared report.
enum class ExportFormat { Pdf, Xlsx, Html, Csv, Text, Rtf };

/// "pdf", "xlsx", "html", "csv", "txt", "rtf" and back.
QString exportFormatName(ExportFormat format);
bool exportFormatFromName(const QString &name, ExportFormat *format);
/// The file dialog filter of a format ("Таблица Excel (*.xlsx)").
QString exportFilter(ExportFormat format);
QList<ExportFormat> allExportFormats();

/// The rows of a prepared report as the table exports see them: one row per
/// placed band, its texts in the order of their left edges. Page headers and
/// footers and column footers are left out, and the column header is taken
/// from the first page only.
struct ExportCell
{
    QString text;
    bool hasNumber = false;
    double number = 0;
};
QList<QList<ExportCell>> tableRows(const PreparedReport &report);

/// Writes the report to a file in a format. PDF keeps the pages as they are
/// printed; CSV separates cells with ";"; HTML is a table;
/// text and RTF keep the rows with their cells. CSV, HTML and text are
/// Windows-1251 (HTML writes other characters as references, RTF as \\u).
Status exportReport(const PreparedReport &report, ExportFormat format, const QString &fileName);

/// The CSV of the rows (cells quoted when they hold ";", quotes or line breaks).
QByteArray csvText(const QList<QList<ExportCell>> &rows);

} // namespace report
