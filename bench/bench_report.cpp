// A report of 100,000 records with one data band of eight text objects:
// preparing it and writing the PDF against drawing the same texts with Qt's
// PDF writer directly; the CSV export against a plain CSV writer; the memory
// of the prepared report per 1,000 pages.
#include "core/codec/cp1251.h"
#include "core/report/expression.h"
#include "core/report/reportengine.h"
#include "core/report/reportexport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace report;

namespace {

// The record count used by makeRows and printed in the report's header line; directPdf lays these
// rows out at perPage rows a page.
constexpr int kRows = 100000;
constexpr int kColumns = 8;
// Column c starts at c * 23.75 mm, so c = 7 ends at 8 * 23.75 = 190 mm.
constexpr double kColumnWidth = 23.75; // mm: eight columns over 190 mm
// The height of the band and of every text object; directPdf fits int(277 / 5) = 55 rows on each
// page.
constexpr double kRowHeight = 5; // mm

// Each row holds exactly kColumns values, in the order of the fields F0..F7 named in main; the
// values cycle with r, e.g. every row with r % 3 == 0 gets the second state text and r % 1000 / 10
// runs from 0.0 to 99.9.
QList<QVariantList> makeRows()
{
    QList<QVariantList> rows;
    rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        QVariantList row;
        row << r + 1 << QStringLiteral(u"ПС-%1").arg(r % 50) << QStringLiteral(u"Т-%1").arg(r % 7)
            << (r % 3 ? QStringLiteral(u"Включен") : QStringLiteral(u"Отключен"))
            << double(r % 1000) / 10 << QStringLiteral("12.01.2026") << QStringLiteral(u"Иванов")
            << r % 24;
        rows << row;
    }
    return rows;
}

// One page with one master data band bound to kRecordsDataset, the same key main uses to insert
// the source into the report data.
ReportTemplate makeTemplate()
{
    ReportTemplate t;
    ReportPage page;
    ReportBand band;
    band.kind = BandKind::MasterData;
    band.name = QStringLiteral("Data");
    band.dataset = kRecordsDataset;
    band.height = kRowHeight;
    for (int c = 0; c < kColumns; ++c) {
        ReportObject o;
        o.kind = ObjectKind::Text;
        o.name = QStringLiteral("T%1").arg(c);
        // Object c sits at x = c * kColumnWidth inside the band, e.g. c = 3 at 71.25 mm, with the
        // full row height.
        o.rect = QRectF(c * kColumnWidth, 0, kColumnWidth, kRowHeight);
        // The bracketed name is a field name that main gives the source, so T3 shows the fourth
        // value of each row.
        o.text = QStringLiteral("[F%1]").arg(c);
        // No wrapping, matching directPdf, whose drawText flags do not include word wrap either.
        o.wordWrap = false;
        band.objects << o;
    }
    page.bands << band;
    t.pages << page;
    return t;
}

/// The same texts at the same places, drawn straight with QPdfWriter.
void directPdf(const QList<QVariantList> &rows, const QString &file)
{
    QPdfWriter writer(file);
    // At 254 dpi one millimetre is 10 device pixels, which is why directPdf multiplies every
    // millimetre value by 10; the zero margins put device origin at the page corner.
    writer.setResolution(254);
    writer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    // 35 pixels at 10 pixels per mm gives text 3.5 mm tall, inside the 5 mm row.
    font.setPixelSize(35);
    p.setFont(font);
    // A4 is 297 mm tall; less 10 mm at top and bottom leaves 277 mm, and 277 / 5 = 55.4 truncates
    // to 55 rows.
    const int perPage = int((297 - 20) / kRowHeight);
    for (int r = 0; r < rows.size(); ++r) {
        // A new page starts before rows 55, 110 and so on; the r > 0 test keeps the first page
        // from being empty.
        if (r > 0 && r % perPage == 0)
            writer.newPage();
        // The row's top in millimetres: the 10 mm margin plus its slot on the page, e.g. r = 56 is
        // slot 1 at 15 mm.
        const double y = 10 + (r % perPage) * kRowHeight;
        for (int c = 0; c < kColumns; ++c) {
            // Device pixels with a 0.5 mm inset on the left and 0.2 mm on top, e.g. c = 1 gives x
            // = 33.75 * 10 + 5 = 342.5 and width 227.5.
            const QRectF rect((10 + c * kColumnWidth) * 10 + 5,
                              y * 10 + 2,
                              kColumnWidth * 10 - 10,
                              kRowHeight * 10 - 2);
            p.drawText(rect, Qt::AlignLeft | Qt::AlignTop, toText(rows[r][c]));
        }
    }
    // Ending the painter finishes the document inside the timed call.
    p.end();
}

/// A plain CSV writer of the same values.
void plainCsv(const QList<QVariantList> &rows, const QString &file)
{
    // The whole text is built in memory and encoded once before a single write; fields are joined
    // with semicolons, unquoted, and rows end with CRLF.
    QString out;
    for (const QVariantList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += QLatin1Char(';');
            out += toText(row[c]);
        }
        out += QLatin1String("\r\n");
    }
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(cp1251::encode(out));
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when none is given, so fonts and the PDF writer work
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The directory and every file written into it go away when main returns.
    QTemporaryDir dir;
    const QList<QVariantList> rows = makeRows();
    QStringList fields;
    for (int c = 0; c < kColumns; ++c)
        fields << QStringLiteral("F%1").arg(c);
    MemorySource source(fields, rows);
    ReportData data;
    // The report data keeps a pointer to source, which stays alive on main's stack through
    // preparing and both exports.
    data.datasets.insert(kRecordsDataset, &source);
    const ReportTemplate tpl = makeTemplate();

    QElapsedTimer t;
    t.start();
    // The direct drawing is timed first, before the engine has prepared anything.
    directPdf(rows, dir.filePath(QStringLiteral("direct.pdf")));
    const double directMs = t.nsecsElapsed() / 1e6;

    t.restart();
    auto prepared = ReportEngine::prepare(tpl, data);
    const double prepareMs = t.nsecsElapsed() / 1e6;
    if (!prepared) {
        std::fprintf(stderr, "prepare failed: %s\n", qPrintable(prepared.error().text()));
        return 1;
    }
    t.restart();
    if (Status st
        = exportReport(*prepared, ExportFormat::Pdf, dir.filePath(QStringLiteral("report.pdf")));
        !st) {
        std::fprintf(stderr, "pdf failed: %s\n", qPrintable(st.error().text()));
        return 1;
    }
    const double pdfMs = t.nsecsElapsed() / 1e6;

    t.restart();
    plainCsv(rows, dir.filePath(QStringLiteral("plain.csv")));
    const double plainCsvMs = t.nsecsElapsed() / 1e6;
    t.restart();
    if (Status st
        = exportReport(*prepared, ExportFormat::Csv, dir.filePath(QStringLiteral("report.csv")));
        !st) {
        std::fprintf(stderr, "csv failed: %s\n", qPrintable(st.error().text()));
        return 1;
    }
    const double csvMs = t.nsecsElapsed() / 1e6;

    const qsizetype pages = prepared->pages.size();
    // Bytes per page scaled to 1,000 pages and converted to MiB, e.g. 2,000 pages holding 10 MiB
    // give 5 MB per 1,000 pages.
    const double mbPer1000
        = double(prepared->memoryBytes()) / double(pages) * 1000 / (1024.0 * 1024.0);
    std::printf("bench_report: %d records, one data band of %d text objects, %lld pages\n",
                kRows,
                kColumns,
                static_cast<long long>(pages));
    std::printf("  direct QPdfWriter drawing      %9.1f ms\n", directMs);
    std::printf("  prepare                        %9.1f ms\n", prepareMs);
    std::printf("  PDF of the prepared report     %9.1f ms\n", pdfMs);
    std::printf("  prepare + PDF                  %9.1f ms   ratio to direct %.2f (target <= 2)\n",
                prepareMs + pdfMs,
                (prepareMs + pdfMs) / directMs);
    std::printf("  plain CSV writer               %9.1f ms\n", plainCsvMs);
    std::printf("  CSV export                     %9.1f ms   ratio to plain %.2f (target <= 1.5)\n",
                csvMs,
                csvMs / plainCsvMs);
    std::printf("  prepared report memory         %9.1f MB per 1,000 pages (%.1f MB in all)\n",
                mbPer1000,
                double(prepared->memoryBytes()) / (1024.0 * 1024.0));
    return 0;
}
