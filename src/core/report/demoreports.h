#pragma once

#include "core/common/result.h"
#include "core/report/reportmodel.h"

#include <QList>
#include <QString>

class Connection;

namespace report {

/// A report of the demo database: the journal it belongs to, its name and template.
struct DemoReport
{
    QString journalPath;
    QString name;
    ReportTemplate tpl;
};

/// The shift summary of the operational journal (grouped by shift, with a
/// count per shift and the substation drawn from the equipment path by
/// GETLEVEL) and the request list of the request journal.
QList<DemoReport> demoReports();

/// Stores the demo reports and a few records for them to show (the journals
/// of the demo database must exist). Does nothing when CORETABLE has records.
Status createDemoReports(Connection &connection);

} // namespace report
