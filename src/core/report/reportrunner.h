#pragma once

#include "core/common/result.h"
#include "core/report/reportengine.h"

#include <QString>

#include <functional>

class JournalRecords;

namespace report {

/// The program's side of a report: the journal it runs for and the two
/// values the report module gives ("STARTDATE", "ENDDATE"; empty texts, as
/// nothing in the program sets them).
struct JournalReportRun
{
    QString journalPath;
    QString extTable; ///< the extension table of the journal's family
    QString startDate;
    QString endDate;
    std::function<bool(int done, int total)> progress;
};

/// The records of the journal at that path and below it, in the order the
/// forms list's test uses ("ZAYAVKTS`ZAYAVK`" by TRANSP2), opened on the
/// record dataset of `records` (`GRQuery`).
Status openReportRecords(JournalRecords &records, const JournalReportRun &run);

/// The data a report runs over: "DM.GRQuery" and "DM.HistoryQ", the record
/// and history datasets of `records`, the history re-opened for each record
/// of the master band, the value callback for STARTDATE and ENDDATE. The
/// sources live in `holder`.
ReportData journalReportData(JournalRecords &records,
                             const JournalReportRun &run,
                             std::shared_ptr<void> *holder);

/// Opens the records and prepares the report over them.
Result<PreparedReport>
runJournalReport(JournalRecords &records, const JournalReportRun &run, const ReportTemplate &tpl);

/// The module's answer to a value request: STARTDATE (compared exactly)
/// the start-date text, ENDDATE the end-date text; false for other names.
bool reportVariable(const JournalReportRun &run, const QString &name, QVariant *value);

} // namespace report
