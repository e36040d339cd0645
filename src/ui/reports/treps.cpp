/*
 * Holds the report template and its dictionary for one journal and runs the report flows:
 * preparing over the journal's records with a cancelable progress bar, showing the result in a
 * preview, opening the designer, and saving to the journal's stored rows or to a file. setJournal
 * is needed before loadStored, prepare or Save, since all of them use the journal path it keeps.
 * Save consults the static storedReport flag and TRepName::currentName to decide whether to ask
 * for a name.
 */
#include "ui/reports/treps.h"

#include "core/report/reportrunner.h"
#include "core/report/reportstorage.h"
#include "core/sql/dataset.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/trepname.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

using namespace report;

// The dictionary gets each data-module dataset with "DM." in front, then the record and history
// datasets only if they are not already listed, and is sorted so the order does not depend on the
// session's list.
TReps::TReps(const ReportSources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
{
    setObjectName(QStringLiteral("Reps"));
    Report.title = QStringLiteral(u"Отчет");
    // Every dataset of the data module is seen by the engine.
    for (const QString &d : std::as_const(m_sources.datasets))
        dictionary.datasets << QStringLiteral("DM.") + d;
    for (const QString &d : {kRecordsDataset, kHistoryDataset}) {
        if (!dictionary.datasets.contains(d))
            dictionary.datasets << d;
    }
    dictionary.datasets.sort();
}

// A function-local static shared by every TReps; it starts false.
bool &TReps::storedReport()
{
    static bool flag = false;
    return flag;
}

void TReps::setJournal(const QString &path, const QString &extTable)
{
    m_path = path;
    m_extTable = extTable;
}

void TReps::RestrictDatasets()
{
    dictionary.restrictDatasets();
}

// The result distinguishes a read failure (error) from a missing report (empty optional); Report
// and fileName change only on success.
bool TReps::loadStored(const QString &name)
{
    auto tpl = loadStoredReport(*m_sources.connection, m_path, name);
    if (!tpl) {
        msg::error(tpl.error().text());
        return false;
    }
    if (!tpl->has_value()) {
        msg::error(QStringLiteral(u"Отчет «%1» не найден").arg(name));
        return false;
    }
    Report = **tpl;
    fileName = name;
    return true;
}

std::optional<PreparedReport> TReps::prepare(QWidget *parent)
{
    JournalReportRun run;
    run.journalPath = m_path;
    run.extTable = m_extTable;
    run.startDate = startDate;
    run.endDate = endDate;
    // The records are opened before the progress dialog exists, so a failure here returns without
    // showing it.
    if (Status st = openReportRecords(*m_sources.records, run); !st) {
        msg::error(st.error().text());
        return std::nullopt;
    }
    QProgressDialog progress(
        QStringLiteral(u"Построение отчета..."), QStringLiteral(u"Прервать"), 0, 100, parent);
    progress.setObjectName(QStringLiteral("ReportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    // Called per record; the bar and event loop are updated only at every 200th record and at the
    // last, e.g. with total 450 at 0, 200, 400 and 450. max(1, total) keeps a zero total from
    // making an empty range. It returns false once Cancel has been pressed, which processEvents
    // lets the dialog register.
    run.progress = [&progress](int done, int total) {
        if (done % 200 == 0 || done == total) {
            progress.setMaximum(std::max(1, total));
            progress.setValue(std::min(done, total));
            QApplication::processEvents();
        }
        return !progress.wasCanceled();
    };
    // Kept in scope until after ReportEngine::prepare, so whatever journalReportData places in it
    // outlives every use of data.
    std::shared_ptr<void> holder;
    const ReportData data = journalReportData(*m_sources.records, run, &holder);
    auto prepared = ReportEngine::prepare(Report, data);
    // Read before reset(), which hides the dialog and clears its canceled state.
    const bool cancelled = progress.wasCanceled();
    progress.reset();
    if (!prepared) {
        // Stopped by the administrator: said as a note, not as a fault.
        if (cancelled)
            msg::information(prepared.error().text());
        else
            msg::error(prepared.error().text());
        return std::nullopt;
    }
    return std::move(*prepared);
}

void TReps::Preview(QWidget *parent)
{
    auto prepared = prepare(parent);
    if (!prepared)
        return;
    // A run with no pages shows a note and opens no preview.
    if (prepared->pages.isEmpty()) {
        msg::information(QStringLiteral(u"Отчет пуст: в журнале нет записей"));
        return;
    }
    TReportPreview preview(std::move(*prepared), parent);
    runDialog(&preview);
}

void TReps::Design(QWidget *parent)
{
    TReportDesigner designer(this, parent);
    runDialog(&designer);
}

bool TReps::Save(bool saveAs, QWidget *parent)
{
    // A stored report is stored again under fileName; otherwise the name dialog, seeded from
    // currentName, decides the name, and closing it without OK stores nothing.
    if (!saveAs) {
        QString name = fileName;
        if (!storedReport()) {
            TRepName dialog(parent);
            dialog.setReportName(TRepName::currentName());
            dialog.setJournal(m_sources.connection, m_path);
            if (runDialog(&dialog) != QDialog::Accepted)
                return false;
            name = TRepName::currentName();
        }
        if (Status st = storeReport(*m_sources.connection, m_path, name, Report); !st) {
            msg::error(st.error().text());
            return false;
        }
        return true;
    }
    const QString reportFilter = QStringLiteral(u"Файл отчета (*.frf)");
    const QString dictionaryFilter = QStringLiteral(u"Словарь (*.frd)");
    QFileDialog dialog(parent, QStringLiteral(u"Сохранить как"));
    dialog.setObjectName(QStringLiteral("SaveRepDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({reportFilter, dictionaryFilter});
    dialog.selectNameFilter(reportFilter);
    dialog.selectFile(fileName);
    if (runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The extension follows the chosen filter, not the typed name: "a.txt" with the dictionary
    // filter becomes "a.frd", and "b.frd" with the report filter becomes "b.frf"; the folder is
    // kept.
    const bool dictionaryChosen = dialog.selectedNameFilter() == dictionaryFilter;
    const QFileInfo chosen(dialog.selectedFiles().first());
    const QString target = chosen.path() + QLatin1Char('/') + chosen.completeBaseName()
                           + (dictionaryChosen ? QStringLiteral(".frd") : QStringLiteral(".frf"));
    const Status st = dictionaryChosen ? saveDictionaryFile(target, Report, dictionary)
                                       : saveTemplateFile(target, Report);
    if (!st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}
