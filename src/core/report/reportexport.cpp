/*
 * Exports a prepared report to a file in one of six formats. PDF repaints every page through
 * paintPage. The other formats use only text items, which pageRows groups by placed band and
 * orders left to right. XLSX, HTML and CSV keep the bands that tableRows keeps: no page header,
 * page footer or column footer, and the column header only from the first page. Plain text and RTF
 * keep every text band and mark page breaks. The HTML, CSV, text and RTF bytes are built in memory
 * and written through writeFile. kFormats drives the name and filter lookups.
 */
#include "core/report/reportexport.h"

#include "core/codec/cp1251.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <xlsxwriter.h>

namespace report {

namespace {
// One row of the format table: the format, the name matched by exportFormatName and
// exportFormatFromName, and the file-dialog filter.
struct FormatInfo
{
    ExportFormat format;
    const char *name;
    const char16_t *filter;
};

// The order here is the order allExportFormats returns. A format absent from the table gets an
// empty name and filter.
const FormatInfo kFormats[] = {
    {ExportFormat::Pdf, "pdf", u"Документ PDF (*.pdf)"},
    {ExportFormat::Xlsx, "xlsx", u"Таблица Excel (*.xlsx)"},
    {ExportFormat::Rtf, "rtf", u"Документ RTF (*.rtf)"},
    {ExportFormat::Html, "html", u"Таблица HTML (*.html)"},
    {ExportFormat::Csv, "csv", u"Текст CSV, разделитель «;» (*.csv)"},
    {ExportFormat::Text, "txt", u"Простой текст (*.txt)"},
};

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an existing file as it was. The error carries the device's error string.
Status writeFile(const QString &fileName, const QByteArray &data)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName),
                         f.errorString());
    return {};
}

// Page header, page footer and column footer never become table rows. Callers drop column headers
// after the first page themselves.
bool isTableBand(BandKind kind)
{
    return kind != BandKind::PageHeader && kind != BandKind::PageFooter
           && kind != BandKind::ColumnFooter;
}

/// The items of each placed band of a page, in the order placed, each band's
/// items ordered by their left edge (then top).
QList<QList<const PreparedItem *>> pageRows(const PreparedPage &page)
{
    // A new group starts whenever an item's row differs from the previous text item's row. Items
    // of one band are therefore grouped only while they are consecutive in page.items. No group is
    // ever empty, so callers may use first().
    QList<QList<const PreparedItem *>> rows;
    int lastRow = -1;
    for (const PreparedItem &item : page.items) {
        // Every item must have a non-null template object; it is dereferenced without a check.
        if (item.object->kind != ObjectKind::Text)
            continue;
        if (rows.isEmpty() || item.row != lastRow) {
            rows.append(QList<const PreparedItem *>());
            lastRow = item.row;
        }
        rows.last().append(&item);
    }
    // Left edges within 0.01 mm count as one column, and then the top edge decides. Example: x =
    // 20.005, y = 5 and x = 20.0, y = 3 give the y = 3 item first.
    const auto before = [](const PreparedItem *a, const PreparedItem *b) {
        if (std::abs(a->rect.x() - b->rect.x()) > 0.01)
            return a->rect.x() < b->rect.x();
        return a->rect.y() < b->rect.y();
    };
    for (auto &r : rows) {
        // stable_sort keeps the placement order among items with equal keys. The check skips the
        // sort for bands that are already ordered.
        if (!std::is_sorted(r.begin(), r.end(), before))
            std::stable_sort(r.begin(), r.end(), before);
    }
    return rows;
}

// Quotes only when the text holds ';', '"', CR or LF, doubling each inner quote. Example: a"b;c
// becomes "a""b;c".
void appendCsvCell(QString &out, const QString &text)
{
    bool quote = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ';' || u == '"' || u == '\n' || u == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

/// CSV straight from the pages, without the intermediate table.
QByteArray csvOfReport(const PreparedReport &report)
{
    // Produces the same bytes as csvText(tableRows(report)), because it uses the same band filter
    // and cell order.
    QString out;
    QList<const PreparedItem *> row;
    for (int p = 0; p < report.pages.size(); ++p) {
        for (const QList<const PreparedItem *> &items : pageRows(report.pages[p])) {
            const BandKind kind = items.first()->band;
            // The column header is repeated on every page, and only the first page's copy is kept
            // so that it appears once.
            if (!isTableBand(kind) || (kind == BandKind::ColumnHeader && p > 0))
                continue;
            for (int c = 0; c < items.size(); ++c) {
                if (c > 0)
                    out += QLatin1Char(';');
                appendCsvCell(out, items[c]->text);
            }
            out += QLatin1String("\r\n");
        }
    }
    return cp1251::encode(out);
}

Status exportPdf(const PreparedReport &report, const QString &fileName)
{
    QPdfWriter writer(fileName);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("jadmin"));
    // At 254 dots per inch one unit is 25.4 mm / 254 = 0.1 mm, the unit paintPage expects. The
    // zero margins put the origin at the page corner.
    writer.setResolution(254); // one unit = 0.1 mm
    const auto layoutOf = [](const QSizeF &mm) {
        return QPageLayout(QPageSize(mm, QPageSize::Millimeter),
                           QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0),
                           QPageLayout::Millimeter);
    };
    // With no pages, an A4 layout is set and nothing is painted.
    const QSizeF first = report.pages.isEmpty() ? QSizeF(210, 297) : report.pages.first().size;
    writer.setPageLayout(layoutOf(first));
    QPainter painter;
    if (!painter.begin(&writer))
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName));
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // The layout is changed before newPage so that the new page takes its own size.
            if (report.pages[i].size != report.pages[i - 1].size)
                writer.setPageLayout(layoutOf(report.pages[i].size));
            writer.newPage();
        }
        paintPage(painter, report.pages[i]);
    }
    if (!painter.end())
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName));
    // As a final check that something was written, a missing or empty file counts as a failure.
    QFile check(fileName);
    if (!check.exists() || check.size() == 0)
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName));
    return {};
}

Status exportXlsx(const PreparedReport &report, const QString &fileName)
{
    // encodeName gives the local 8-bit file name the C library takes.
    const QByteArray name = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new(name.constData());
    if (!book)
        return makeError(QStringLiteral(u"Не удалось создать файл %1").arg(fileName));
    // Sheet names are limited to 31 characters and may not contain these characters. The cut
    // counts UTF-16 units before the UTF-8 conversion. An empty title passes nullptr, which gives
    // the default sheet name.
    QByteArray sheetName = report.title.left(31).toUtf8();
    for (char bad : {'[', ']', ':', '*', '?', '/', '\\'})
        sheetName.replace(bad, '_');
    lxw_worksheet *sheet
        = workbook_add_worksheet(book, sheetName.isEmpty() ? nullptr : sheetName.constData());
    // If the named sheet is refused, a default-named sheet is used instead.
    if (!sheet)
        sheet = workbook_add_worksheet(book, nullptr);
    const QList<QList<ExportCell>> rows = tableRows(report);
    // 1048576 rows, 16384 columns and 32767 characters a string are the sheet limits. Anything
    // beyond them is dropped.
    for (int r = 0; r < rows.size() && r < 1048576; ++r) {
        for (int c = 0; c < rows[r].size() && c < 16384; ++c) {
            const ExportCell &cell = rows[r][c];
            // Non-finite numbers fall back to their text, and empty texts leave the cell blank.
            if (cell.hasNumber && std::isfinite(cell.number))
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.number, nullptr);
            else if (!cell.text.isEmpty())
                worksheet_write_string(sheet,
                                       lxw_row_t(r),
                                       lxw_col_t(c),
                                       cell.text.left(32767).toUtf8().constData(),
                                       nullptr);
        }
    }
    // workbook_close writes the file and frees the workbook, so book must not be used after it.
    const lxw_error err = workbook_close(book);
    if (err != LXW_NO_ERROR)
        return makeError(QStringLiteral(u"Не удалось записать файл %1").arg(fileName),
                         QString::fromUtf8(lxw_strerror(err)));
    return {};
}

// CR is dropped so that CRLF gives a single <br/>. Control characters, and characters cp1251
// cannot encode, become numeric references, so they survive the Windows-1251 encoding; a tab
// becomes &#9;.
QString htmlText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\n':
            out += QLatin1String("<br/>");
            break;
        case '\r':
            break;
        default:
            if (cp1251::toByte(c) < 0 || c.unicode() < 32)
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

QByteArray htmlDocument(const PreparedReport &report)
{
    QString html;
    // The declared charset must stay in step with the cp1251::encode at the end.
    html += QLatin1String(
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"/>\n"
        "<title>");
    html += htmlText(report.title);
    html += QLatin1String(
        "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n");
    for (const QList<ExportCell> &row : tableRows(report)) {
        html += QLatin1String("<tr>");
        for (const ExportCell &cell : row) {
            // Numeric cells are right-aligned.
            html += cell.hasNumber ? QLatin1String("<td align=\"right\">") : QLatin1String("<td>");
            html += htmlText(cell.text);
            html += QLatin1String("</td>");
        }
        html += QLatin1String("</tr>\n");
    }
    html += QLatin1String("</table>\n</body>\n</html>\n");
    return cp1251::encode(html);
}

/// Plain text: each band on a line, its texts at the column of their left
/// edge (2 mm a character); pages end with a form feed.
QByteArray plainText(const PreparedReport &report)
{
    // Unlike tableRows, this keeps every text band, including page headers, page footers and
    // column headers on each page.
    QString out;
    for (int p = 0; p < report.pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        const PreparedPage &page = report.pages[p];
        for (const QList<const PreparedItem *> &row : pageRows(page)) {
            QString line;
            const double left = row.first()->rect.x();
            for (const PreparedItem *item : row) {
                // The margin is the band's first left edge, capped at 10 mm. Example: items at 25
                // and 45 mm give columns lround(7.5) = 8 and lround(17.5) = 18. An item whose
                // column is already passed gets a single space instead.
                const int column = int(std::lround((item->rect.x() - std::min(left, 10.0)) / 2.0));
                if (line.size() < column)
                    line += QString(column - line.size(), QLatin1Char(' '));
                else if (!line.isEmpty())
                    line += QLatin1Char(' ');
                QString text = item->text;
                // CRLF is replaced first so that it becomes one space, not two.
                text.replace(QLatin1String("\r\n"), QLatin1String(" "));
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                line += text;
            }
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);
            out += line + QLatin1String("\r\n");
        }
    }
    return cp1251::encode(out);
}

QByteArray rtfText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\r') {
            continue;
        } else if (u < 128 && u >= 32) {
            out += char(u);
        } else {
            // Unicode with the Windows-1251 byte for readers without it.
            const int b = cp1251::toByte(c);
            out += "\\u" + QByteArray::number(qint16(u)) + "\\'"
                   + QByteArray::number(b < 0 ? '?' : b, 16).rightJustified(2, '0');
        }
    }
    return out;
}

QByteArray rtfDocument(const PreparedReport &report)
{
    QByteArray rtf
        = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\r\n";
    rtf += "{\\info{\\title " + rtfText(report.title) + "}}\r\n";
    for (int p = 0; p < report.pages.size(); ++p) {
        const PreparedPage &page = report.pages[p];
        if (p > 0)
            rtf += "\\page\r\n";
        // mm × 56.6929 gives twips (1440 per inch / 25.4). Example: 210 × 297 mm gives
        // \paperw11906\paperh16838.
        rtf += "\\paperw" + QByteArray::number(qRound(page.size.width() * 56.6929)) + "\\paperh"
               + QByteArray::number(qRound(page.size.height() * 56.6929)) + "\r\n";
        for (const QList<const PreparedItem *> &row : pageRows(page)) {
            // Each band becomes one 10-point paragraph, since \fs counts half-points.
            rtf += "\\pard\\plain\\f0\\fs20";
            // Tab stops at the cells' left edges (twips).
            for (const PreparedItem *item : row) {
                // The first item starts the paragraph, and each later item gets a tab stop at its
                // own left edge.
                if (item != row.first())
                    rtf += "\\tx" + QByteArray::number(qRound(item->rect.x() * 56.6929));
            }
            rtf += ' ';
            bool first = true;
            for (const PreparedItem *item : row) {
                if (!first)
                    rtf += "\\tab ";
                first = false;
                // A bold template font is kept by wrapping the text in a \b group.
                if (item->object->font.bold)
                    rtf += "{\\b " + rtfText(item->text) + "}";
                else
                    rtf += rtfText(item->text);
            }
            rtf += "\\par\r\n";
        }
    }
    rtf += "}\r\n";
    return rtf;
}

} // namespace

QString exportFormatName(ExportFormat format)
{
    for (const FormatInfo &i : kFormats) {
        if (i.format == format)
            return QString::fromLatin1(i.name);
    }
    return {};
}

// The match ignores case. On failure *format is left unchanged; format must not be null.
bool exportFormatFromName(const QString &name, ExportFormat *format)
{
    for (const FormatInfo &i : kFormats) {
        if (name.compare(QLatin1String(i.name), Qt::CaseInsensitive) == 0) {
            *format = i.format;
            return true;
        }
    }
    return false;
}

QString exportFilter(ExportFormat format)
{
    for (const FormatInfo &i : kFormats) {
        if (i.format == format)
            return QString::fromUtf16(i.filter);
    }
    return {};
}

QList<ExportFormat> allExportFormats()
{
    QList<ExportFormat> list;
    for (const FormatInfo &i : kFormats)
        list.append(i.format);
    return list;
}

// One cell list is built per kept band, in left-to-right order. Rows may differ in length, and
// cells are not aligned to common columns across rows.
QList<QList<ExportCell>> tableRows(const PreparedReport &report)
{
    QList<QList<ExportCell>> rows;
    for (int p = 0; p < report.pages.size(); ++p) {
        for (const QList<const PreparedItem *> &row : pageRows(report.pages[p])) {
            const BandKind kind = row.first()->band;
            if (!isTableBand(kind) || (kind == BandKind::ColumnHeader && p > 0))
                continue;
            QList<ExportCell> cells;
            cells.reserve(row.size());
            for (const PreparedItem *item : row)
                cells.append({item->text, item->hasNumber, item->number});
            rows.append(cells);
        }
    }
    return rows;
}

// Uses the same quoting, separator, CRLF line ends and Windows-1251 encoding as csvOfReport.
QByteArray csvText(const QList<QList<ExportCell>> &rows)
{
    QString out;
    for (const QList<ExportCell> &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += QLatin1Char(';');
            appendCsvCell(out, row[c].text);
        }
        out += QLatin1String("\r\n");
    }
    return cp1251::encode(out);
}

Status exportReport(const PreparedReport &report, ExportFormat format, const QString &fileName)
{
    switch (format) {
    case ExportFormat::Pdf:
        return exportPdf(report, fileName);
    case ExportFormat::Xlsx:
        return exportXlsx(report, fileName);
    case ExportFormat::Html:
        return writeFile(fileName, htmlDocument(report));
    case ExportFormat::Csv:
        return writeFile(fileName, csvOfReport(report));
    case ExportFormat::Text:
        return writeFile(fileName, plainText(report));
    case ExportFormat::Rtf:
        return writeFile(fileName, rtfDocument(report));
    }
    // Reached only for a value that matches no case of the switch.
    return makeError(QStringLiteral(u"Неизвестный формат"));
}

} // namespace report
