/*
 * Connects a journal's records to the report engine. The records are opened, the record and
 * history datasets are wrapped as the engine's two named sources, and the history follows the
 * master band's current record. runJournalReport does these steps in order and prepares the report
 * while the sources are still held.
 */
#include "core/report/reportrunner.h"

#include "core/records/records.h"
#include "core/sql/dataset.h"

namespace report {

Status openReportRecords(JournalRecords &records, const JournalReportRun &run)
{
    UserQueryOptions options;
    // Only this journal path gets a sort order; every other path opens with the default options.
    if (run.journalPath == QLatin1String("ZAYAVKTS`ZAYAVK`"))
        options.order = QStringLiteral("TRANSP2");
    return records.OpenUserQuery(RecordJournal {run.journalPath, run.extTable}, options);
}

bool reportVariable(const JournalReportRun &run, const QString &name, QVariant *value)
{
    if (name == QLatin1String("STARTDATE")) {
        *value = run.startDate;
        return true;
    }
    if (name == QLatin1String("ENDDATE")) {
        *value = run.endDate;
        return true;
    }
    return false;
}

namespace {
struct Sources
{
    std::unique_ptr<DatasetSource> records;
    std::unique_ptr<DatasetSource> history;
};
} // namespace

ReportData journalReportData(JournalRecords &records,
                             const JournalReportRun &run,
                             std::shared_ptr<void> *holder)
{
    auto sources = std::make_shared<Sources>();
    sources->records = std::make_unique<DatasetSource>(records.recordDataset());
    sources->history = std::make_unique<DatasetSource>(records.historyDataset());
    ReportData data;
    data.datasets.insert(kRecordsDataset, sources->records.get());
    data.datasets.insert(kHistoryDataset, sources->history.get());
    JournalRecords *journal = &records;
    // This value is shared by every copy of the callback and remembers the RecID whose history is
    // open. It starts null, so the first record with a RecID opens its history.
    auto lastRecId = std::make_shared<QVariant>();
    data.masterRecordChanged = [journal, lastRecId](int row) {
        // A record with a RecID other than the last one re-opens its history.
        const Dataset &gr = *journal->recordDataset();
        const int column = gr.fieldIndex(QStringLiteral("RECID"));
        const QVariant recId = column >= 0 ? gr.value(row, column) : QVariant();
        if (recId.isNull() || recId == *lastRecId)
            return;
        *lastRecId = recId;
        // When the history cannot be opened, it is closed rather than left open on the previous
        // record's rows.
        if (!journal->openHistory(recId.toLongLong()))
            journal->historyDataset()->close();
    };
    // The callback keeps its own copy of the run, so it does not depend on `run` outliving this
    // call.
    const JournalReportRun values = run;
    data.valueRequest = [values](const QString &name, QVariant *value) {
        return reportVariable(values, name, value);
    };
    data.progress = run.progress;
    *holder = sources;
    return data;
}

Result<PreparedReport>
runJournalReport(JournalRecords &records, const JournalReportRun &run, const ReportTemplate &tpl)
{
    if (Status st = openReportRecords(records, run); !st)
        return st.error();
    // The engine gets raw pointers to the sources, so holder must stay alive until prepare
    // returns; as a local of this function it does.
    std::shared_ptr<void> holder;
    const ReportData data = journalReportData(records, run, &holder);
    return ReportEngine::prepare(tpl, data);
}

} // namespace report
