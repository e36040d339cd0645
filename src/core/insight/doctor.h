#pragma once

#include "core/common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Connection;

/// The database doctor: checks of the journal database that no single page
/// makes, each giving its rows, an explanation in plain words and, where a
/// repair cannot lose anything, a repair that is shown first, confirmed by
/// the caller, run in one transaction and written to the repair log.

/// One check the doctor knows.
struct DoctorCheck
{
    QString id; ///< the name used by `jadmin-cli doctor --fix`
    QString group; ///< "Нумерация", "Записи", ...
    QString title; ///< what is wrong, in a few words
    QString explanation; ///< what it means and what to do, in plain words
    bool repairable = false; ///< a safe repair exists
    QString repairText; ///< what the repair does
};

/// Every check, in the order they run.
const QList<DoctorCheck> &doctorChecks();
/// The check of an id; nullptr when there is none.
const DoctorCheck *findDoctorCheck(const QString &id);

/// What one check found: its rows under its column captions.
struct DoctorFinding
{
    DoctorCheck check;
    QStringList columns;
    QList<QStringList> rows;
};

/// Runs every check; only checks that found something are returned, those
/// with a safe repair first, otherwise in the order of doctorChecks(). A
/// database error is an error; damaged data is a finding.
Result<QList<DoctorFinding>> RunDoctor(Connection &connection);

/// One statement of a repair: a change that must touch exactly one row, or
/// (with `expectCount` of 0 or more) a count that must still be what the
/// plan saw, so that a database changed since the plan is not repaired.
struct RepairStep
{
    QString sql;
    QVariantList params;
    qint64 expectCount = -1;
};

/// A repair as planned against the database as it is now: the statements
/// that make it and those that undo it.
struct DoctorRepair
{
    QString checkId;
    QStringList changes; ///< one line per change, for the confirmation and the log
    QList<RepairStep> apply;
    QList<RepairStep> undo;
    bool isEmpty() const { return apply.isEmpty(); }
};

/// Plans the repair of a check; an error for a check without a safe repair.
Result<DoctorRepair> planRepair(Connection &connection, const QString &checkId);

/// Runs the steps in one transaction: all of them or none.
Status runRepairSteps(Connection &connection, const QList<RepairStep> &steps);

/// Runs a repair (or, with `undo`, its undoing) in one transaction and, when
/// it succeeded, appends it to the repair log `logFile` (Windows-1251 text;
/// a log that cannot be written is an error after the database changed, said
/// so in the message).
Status
applyRepair(Connection &connection, const DoctorRepair &repair, bool undo, const QString &logFile);

/// The repair log beside the program's settings file ("jadmin-doctor.log").
QString doctorLogFile();

/// The findings as text lines for the command line and the page's copy:
/// a heading per finding ("[id] title: N"), its explanation, its rows.
QString doctorReportText(const QList<DoctorFinding> &findings);
