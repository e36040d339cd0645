/*
 * Shows a prepared report page by page in a dialog with page navigation, zoom, text search,
 * printing, export, and saving or opening prepared report files. ReportPageView only paints the
 * one page it is given, at a zoom, with one item optionally highlighted. TReportPreview keeps the
 * current page, zoom mode and search position. Navigation and search set the page and then call
 * refresh, which updates the toolbar and hands the view a pointer into m_report. Page sizes are in
 * millimetres, item rectangles in millimetres, and paintPage draws in tenths of a millimetre.
 */
#include "ui/reports/reportpreview.h"

#include "core/report/preparedfile.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace report;

namespace {
/// Screen pixels per millimetre at 100 %.
constexpr double kPixelsPerMm = 96.0 / 25.4;

// Makes an auto-raised tool button with a standard style icon; the object name lets the button be
// found with findChild.
QToolButton *
tool(QWidget *parent, const char *name, const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    return b;
}
} // namespace

ReportPageView::ReportPageView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PageView"));
}

// The page is not owned and must outlive its use here; refresh points it into m_report. A
// highlight of -1 means no highlight. Resizing to sizeHint lets the scroll area see the new page
// size.
void ReportPageView::setPage(const PreparedPage *page, double zoom, int highlight)
{
    m_page = page;
    m_zoom = zoom;
    m_highlight = highlight;
    resize(sizeHint());
    update();
}

// Paper size in pixels plus a 10 px margin on each side; e.g. an A4 width of 210 mm at 100 % gives
// 210 × 3.78 ≈ 793, plus 20 = 813 px.
QSize ReportPageView::sizeHint() const
{
    if (!m_page)
        return QSize(400, 300);
    return QSize(int(m_page->size.width() * kPixelsPerMm * m_zoom) + 20,
                 int(m_page->size.height() * kPixelsPerMm * m_zoom) + 20);
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    if (!m_page)
        return;
    // At 100 % this is about 0.378 px per 0.1 mm, so a 2100-unit A4 width spans the same 793 px as
    // the white paper rectangle.
    const double scale = kPixelsPerMm * m_zoom / 10.0; // 0.1 mm to pixels
    const QRectF paper(10,
                       10,
                       m_page->size.width() * kPixelsPerMm * m_zoom,
                       m_page->size.height() * kPixelsPerMm * m_zoom);
    p.fillRect(paper, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(10, 10);
    p.scale(scale, scale);
    // The index is bounds-checked because it comes from search state that may belong to another
    // page. The highlight is filled before paintPage so the text is drawn over it.
    if (m_highlight >= 0 && m_highlight < m_page->items.size()) {
        const QRectF r = m_page->items[m_highlight].rect;
        p.fillRect(QRectF(r.x() * 10, r.y() * 10, r.width() * 10, r.height() * 10),
                   QColor(255, 240, 120));
    }
    paintPage(p, *m_page);
}

// Returned by reference so callers can replace or clear the opener; exportTo calls it only when it
// is non-empty.
std::function<void(const QString &)> &TReportPreview::openFile()
{
    static std::function<void(const QString &)> open
        = [](const QString &file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    return open;
}

TReportPreview::TReportPreview(PreparedReport report, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_report(std::move(report))
{
    setObjectName(QStringLiteral("TReportPreview"));
    setWindowTitle(QStringLiteral(u"Предварительный просмотр: ") + m_report.title);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btnFirst
        = tool(this, "btnFirst", QStringLiteral(u"Первая страница"), QStyle::SP_MediaSkipBackward);
    btnPrior = tool(
        this, "btnPrior", QStringLiteral(u"Предыдущая страница"), QStyle::SP_MediaSeekBackward);
    PageEdit = new QSpinBox(this);
    PageEdit->setObjectName(QStringLiteral("PageEdit"));
    PageEdit->setToolTip(QStringLiteral(u"Номер страницы"));
    PageCount = new QLabel(this);
    PageCount->setObjectName(QStringLiteral("PageCount"));
    btnNext
        = tool(this, "btnNext", QStringLiteral(u"Следующая страница"), QStyle::SP_MediaSeekForward);
    btnLast
        = tool(this, "btnLast", QStringLiteral(u"Последняя страница"), QStyle::SP_MediaSkipForward);
    ZoomBox = new QComboBox(this);
    ZoomBox->setObjectName(QStringLiteral("ZoomBox"));
    ZoomBox->setToolTip(QStringLiteral(u"Масштаб"));
    // Each item carries its percent as data, and 0 stands for fit-to-width; index 2 selects 100 %.
    for (int z : {50, 75, 100, 150, 200})
        ZoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    ZoomBox->addItem(QStringLiteral(u"По ширине"), 0);
    ZoomBox->setCurrentIndex(2);
    FindEdit = new QLineEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setPlaceholderText(QStringLiteral(u"Найти текст"));
    btnFind
        = tool(this, "btnFind", QStringLiteral(u"Найти далее"), QStyle::SP_FileDialogContentsView);
    btnPrint = tool(this, "btnPrint", QStringLiteral(u"Печать"), QStyle::SP_DialogSaveButton);
    btnPrint->setText(QStringLiteral(u"Печать"));
    btnPrint->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExport = tool(this, "btnExport", QStringLiteral(u"Экспорт в файл"), QStyle::SP_DriveFDIcon);
    btnExport->setText(QStringLiteral(u"Экспорт"));
    btnExport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOpenPrepared = tool(
        this, "btnOpenPrepared", QStringLiteral(u"Открыть готовый отчет"), QStyle::SP_DirOpenIcon);
    btnSavePrepared = tool(this,
                           "btnSavePrepared",
                           QStringLiteral(u"Сохранить готовый отчет"),
                           QStyle::SP_DialogSaveButton);
    btnClose = tool(this, "btnClose", QStringLiteral(u"Закрыть"), QStyle::SP_DialogCloseButton);
    for (QWidget *w : std::initializer_list<QWidget *> {btnFirst,
                                                        btnPrior,
                                                        PageEdit,
                                                        PageCount,
                                                        btnNext,
                                                        btnLast,
                                                        ZoomBox,
                                                        FindEdit,
                                                        btnFind,
                                                        btnPrint,
                                                        btnExport,
                                                        btnOpenPrepared,
                                                        btnSavePrepared})
        bar->addWidget(w);
    bar->addStretch(1);
    bar->addWidget(btnClose);
    layout->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter);
    PageView = new ReportPageView;
    m_scroll->setWidget(PageView);
    layout->addWidget(m_scroll, 1);

    // These four buttons rely on showPage clamping, so stepping past either end stays on the first
    // or last page.
    connect(btnFirst, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    // The spin box is 1-based. refresh blocks its signals while setting the value, so this handler
    // runs only on user edits, and the comparison skips a redundant refresh.
    connect(PageEdit, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != m_page)
            showPage(v - 1);
    });
    connect(ZoomBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        setZoom(ZoomBox->itemData(i).toInt());
    });
    connect(btnFind, &QToolButton::clicked, this, [this] {
        if (!findNext())
            msg::information(QStringLiteral(u"Текст «%1» не найден").arg(FindEdit->text()));
    });
    connect(FindEdit, &QLineEdit::returnPressed, btnFind, &QToolButton::click);
    // Any change to the search text restarts the search from the first item of the first page.
    connect(FindEdit, &QLineEdit::textChanged, this, [this] {
        m_findPage = 0;
        m_findItem = -1;
    });
    connect(btnPrint, &QToolButton::clicked, this, &TReportPreview::print);
    connect(btnExport, &QToolButton::clicked, this, &TReportPreview::exportReport);
    connect(btnSavePrepared, &QToolButton::clicked, this, &TReportPreview::savePrepared);
    connect(btnOpenPrepared, &QToolButton::clicked, this, &TReportPreview::openPrepared);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);
    resize(900, 700);
    // Called last because refresh touches every toolbar widget and the page view.
    showPage(0);
}

// A fixed percent gives percent / 100, and an empty report gives 1.0. In fit-to-width mode the
// viewport width, less 24 px for the margins, is divided by the page width in pixels, with a floor
// of 0.1. E.g. an 837 px viewport with A4 gives (837 − 24) / 793.7 ≈ 1.02.
double TReportPreview::zoom() const
{
    if (m_zoomPercent > 0 || m_report.pages.isEmpty())
        return m_zoomPercent > 0 ? m_zoomPercent / 100.0 : 1.0;
    const double width = m_scroll->viewport()->width() - 24;
    return std::max(0.1, width / (m_report.pages[m_page].size.width() * kPixelsPerMm));
}

void TReportPreview::setZoom(int percent)
{
    m_zoomPercent = percent;
    refresh();
}

// Leaving the page of the last match drops the highlight, and it is not restored on return.
void TReportPreview::showPage(int index)
{
    if (m_report.pages.isEmpty()) {
        m_page = 0;
    } else {
        m_page = std::clamp(index, 0, pageCount() - 1);
    }
    if (m_highlight >= 0 && m_findPage != m_page)
        m_highlight = -1;
    refresh();
}

void TReportPreview::refresh()
{
    const bool any = !m_report.pages.isEmpty();
    PageEdit->blockSignals(true);
    // With no pages the range becomes 0..1 and the value 0, so the box shows 0 next to "из 0".
    PageEdit->setRange(any ? 1 : 0, std::max(1, pageCount()));
    PageEdit->setValue(any ? m_page + 1 : 0);
    PageEdit->blockSignals(false);
    PageCount->setText(QStringLiteral(u"из %1").arg(pageCount()));
    btnFirst->setEnabled(any && m_page > 0);
    btnPrior->setEnabled(any && m_page > 0);
    btnNext->setEnabled(any && m_page < pageCount() - 1);
    btnLast->setEnabled(any && m_page < pageCount() - 1);
    btnPrint->setEnabled(any);
    btnExport->setEnabled(any);
    btnSavePrepared->setEnabled(any);
    btnFind->setEnabled(any);
    PageView->setPage(any ? &m_report.pages[m_page] : nullptr, zoom(), m_highlight);
}

// Only fit-to-width depends on the viewport width, so only that mode recomputes on resize.
void TReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_zoomPercent == 0)
        refresh();
}

// The search resumes after the last match: findText gets the start page and item through the
// pointers and, on success, leaves the match there. On failure nothing changes, so the next press
// searches from the same place. m_page is set directly and refresh is called, bypassing showPage
// so the new highlight is kept.
bool TReportPreview::findNext()
{
    int page = m_findPage;
    int item = m_findItem + 1;
    if (!findText(m_report, FindEdit->text(), &page, &item))
        return false;
    m_findPage = page;
    m_findItem = item;
    m_highlight = item;
    m_page = page;
    refresh();
    return true;
}

void TReportPreview::print()
{
    if (m_report.pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_report.title);
    printer.setFullPage(true);
    printer.setFromTo(1, pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pageCount());
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    // The range from the dialog is clamped to 1..pageCount, and "current page" maps the 0-based
    // m_page to a 1-based page.
    int from = 1, to = pageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage());
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page + 1;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        msg::error(QStringLiteral(u"Не удалось начать печать"));
        return;
    }
    // There are 254 tenths of a millimetre in an inch; at 1200 dpi this is about 4.72 device
    // pixels per 0.1 mm.
    const double scale = printer.resolution() / 254.0; // 0.1 mm to device pixels
    for (int i = from; i <= to; ++i) {
        // newPage comes before every page except the first; starting the painter already opened
        // the first page.
        if (i > from)
            printer.newPage();
        // save and restore keep the scale from accumulating across pages.
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, m_report.pages[i - 1]);
        painter.restore();
    }
    painter.end();
}

// Only RTF exports are opened afterwards, through the replaceable openFile.
Status TReportPreview::exportTo(ExportFormat format, const QString &fileName)
{
    if (Status st = report::exportReport(m_report, format, fileName); !st)
        return st;
    if (format == ExportFormat::Rtf && openFile())
        openFile()(fileName);
    return {};
}

void TReportPreview::exportReport()
{
    QStringList filters;
    const QList<ExportFormat> formats = allExportFormats();
    for (ExportFormat f : formats)
        filters << exportFilter(f);
    QFileDialog dialog(this, QStringLiteral(u"Экспорт отчета"));
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.selectFile(m_report.title);
    if (runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The format is taken from the position of the chosen filter, which matches allExportFormats.
    // If the filter is not found, index −1 falls back to the first format.
    const int index = int(filters.indexOf(dialog.selectedNameFilter()));
    const ExportFormat format = formats.value(std::max(0, index));
    QString file = dialog.selectedFiles().first();
    const QString suffix = QLatin1Char('.') + exportFormatName(format);
    // The suffix is added unless already present in any case; e.g. "report" exported as RTF
    // becomes "report.rtf", while "REPORT.RTF" is kept.
    if (!file.endsWith(suffix, Qt::CaseInsensitive))
        file += suffix;
    if (Status st = exportTo(format, file); !st)
        msg::error(st.error().text());
}

// Returns an empty string on cancel. A save dialog suggests the report title as the name and
// accepts a new file, while an open dialog requires an existing one.
QString TReportPreview::askPreparedFile(bool save)
{
    QFileDialog dialog(this,
                       save ? QStringLiteral(u"Сохранить готовый отчет")
                            : QStringLiteral(u"Открыть готовый отчет"));
    dialog.setObjectName(save ? QStringLiteral("SavePreparedDialog")
                              : QStringLiteral("OpenPreparedDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({kPreparedFilter, QStringLiteral(u"Все файлы (*)")});
    dialog.setDefaultSuffix(kPreparedSuffix);
    if (save)
        dialog.selectFile(m_report.title);
    if (runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TReportPreview::savePrepared()
{
    const QString file = askPreparedFile(true);
    if (file.isEmpty())
        return;
    if (Status st = savePreparedFile(file, m_report); !st)
        msg::show(st.error());
}

void TReportPreview::openPrepared()
{
    const QString file = askPreparedFile(false);
    if (file.isEmpty())
        return;
    auto loaded = loadPreparedFile(file);
    if (!loaded) {
        // The report on the screen stays as it was.
        msg::show(loaded.error());
        return;
    }
    // The search position and highlight belong to the old report, so they are reset before the
    // first page of the loaded one is shown.
    m_report = std::move(*loaded);
    setWindowTitle(QStringLiteral(u"Предварительный просмотр: ") + m_report.title);
    m_findPage = 0;
    m_findItem = -1;
    m_highlight = -1;
    m_page = 0;
    showPage(0);
}
