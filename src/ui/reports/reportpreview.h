#pragma once

#include "core/report/reportengine.h"
#include "core/report/reportexport.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;

/// One prepared page drawn at a zoom.
class ReportPageView : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPageView(QWidget *parent = nullptr);
    void setPage(const report::PreparedPage *page, double zoom, int highlight = -1);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const report::PreparedPage *m_page = nullptr;
    double m_zoom = 1;
    int m_highlight = -1;
};

/// The preview of a prepared report: its pages with zoom, page navigation,
/// find, print through the system print dialog and export through the
/// report's filters.
class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TReportPreview(report::PreparedReport report, QWidget *parent = nullptr);

    int pageIndex() const { return m_page; }
    int pageCount() const { return int(m_report.pages.size()); }
    void showPage(int index);
    /// The zoom in percent (0: the page's width fills the window).
    void setZoom(int percent);
    double zoom() const;
    /// Finds the next item holding the text of FindEdit; false when none.
    bool findNext();
    /// Prints through the print dialog.
    void print();
    /// Asks for a file and a filter and exports.
    void exportReport();
    /// Exports to a file; RTF is opened after the export.
    Status exportTo(report::ExportFormat format, const QString &fileName);
    /// Asks for a file and keeps the prepared pages in it (".frp").
    void savePrepared();
    /// Asks for a ".frp" file and shows its pages in place of the current ones;
    /// a file that cannot be read leaves the current report shown.
    void openPrepared();
    const report::PreparedReport &prepared() const { return m_report; }

    /// Opens a file in its program (tests replace it).
    static std::function<void(const QString &)> &openFile();

    QToolButton *btnFirst;
    QToolButton *btnPrior;
    QToolButton *btnNext;
    QToolButton *btnLast;
    QSpinBox *PageEdit;
    QLabel *PageCount;
    QComboBox *ZoomBox;
    QLineEdit *FindEdit;
    QToolButton *btnFind;
    QToolButton *btnPrint;
    QToolButton *btnExport;
    QToolButton *btnOpenPrepared;
    QToolButton *btnSavePrepared;
    QToolButton *btnClose;
    ReportPageView *PageView;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString askPreparedFile(bool save);

    report::PreparedReport m_report;
    QScrollArea *m_scroll;
    int m_page = 0;
    int m_zoomPercent = 100;
    int m_findPage = 0;
    int m_findItem = -1;
    int m_highlight = -1;
};
