#include "core/report/reportrunner.h"

#include "core/records/records.h"
#include "core/session/tdm.h"

namespace report {

Status openReportRecords(TDM &dm, const JournalReportRun &run)
{
    UserQueryOptions options;
    if (run.journalPath == QLatin1String("ZAYAVKTS`ZAYAVK`"))
        options.order = QStringLiteral("TRANSP2");
    return dm.records().OpenUserQuery(RecordJournal {run.journalPath, run.extTable}, options);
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

ReportData journalReportData(TDM &dm, const JournalReportRun &run, std::shared_ptr<void> *holder)
{
    auto sources = std::make_shared<Sources>();
    sources->records = std::make_unique<DatasetSource>(dm.grQuery());
    sources->history = std::make_unique<DatasetSource>(dm.historyQ());
    ReportData data;
    data.datasets.insert(kRecordsDataset, sources->records.get());
    data.datasets.insert(kHistoryDataset, sources->history.get());
    TDM *module = &dm;
    auto lastRecId = std::make_shared<QVariant>();
    data.masterRecordChanged = [module, lastRecId](int row) {
        // A record with a RecID other than the last one re-opens its history.
        const int column = module->grQuery()->fieldIndex(QStringLiteral("RECID"));
        const QVariant recId = column >= 0 ? module->grQuery()->value(row, column) : QVariant();
        if (recId.isNull() || recId == *lastRecId)
            return;
        *lastRecId = recId;
        if (!module->records().openHistory(recId.toLongLong()))
            module->historyQ()->close();
    };
    const JournalReportRun values = run;
    data.valueRequest = [values](const QString &name, QVariant *value) {
        return reportVariable(values, name, value);
    };
    data.progress = run.progress;
    *holder = sources;
    return data;
}

Result<PreparedReport>
runJournalReport(TDM &dm, const JournalReportRun &run, const ReportTemplate &tpl)
{
    if (Status st = openReportRecords(dm, run); !st)
        return st.error();
    std::shared_ptr<void> holder;
    const ReportData data = journalReportData(dm, run, &holder);
    return ReportEngine::prepare(tpl, data);
}

} // namespace report
