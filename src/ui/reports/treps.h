#pragma once

#include "core/common/result.h"
#include "core/report/reportengine.h"
#include "core/report/reportmodel.h"

#include <QObject>
#include <QStringList>

#include <optional>

class Connection;
class JournalRecords;
class QWidget;

/// What the report module uses of the session: the connection (stored
/// reports), the record operations with their record and history datasets
/// ("DM.GRQuery", "DM.HistoryQ"), and the component names of the data
/// module's datasets, which the report dictionary lists as "DM." + name.
struct ReportSources
{
    Connection *connection = nullptr;
    JournalRecords *records = nullptr;
    QStringList datasets;
};

/// The report module: the report being designed or previewed, its data
/// dictionary restricted to the journal's records and their history, the
/// two report variables, and the save flows of the designer. It is never
/// shown; one exists while a report is designed or previewed.
class TReps : public QObject
{
    Q_OBJECT
public:
    explicit TReps(const ReportSources &sources, QObject *parent = nullptr);

    /// The journal the report is for (the journal selected in the tree).
    void setJournal(const QString &path, const QString &extTable);
    const QString &journalPath() const { return m_path; }

    /// Clears the dictionary's disabled datasets and disables every dataset
    /// but "DM.GRQuery" and "DM.HistoryQ".
    void RestrictDatasets();
    /// Loads the stored report of the journal; false (after a message) when
    /// it cannot be read or there is none.
    bool loadStored(const QString &name);
    /// Prepares the report over the journal's records with a progress bar
    /// that can cancel; nothing (after a message) on failure or cancel.
    std::optional<report::PreparedReport> prepare(QWidget *parent);
    /// Prepares and shows the preview modally.
    void Preview(QWidget *parent);
    /// Opens the designer on the report and returns when it is closed.
    void Design(QWidget *parent);

    /// The designer's save: a plain save stores the report in the journal's
    /// USERFORMS rows (asking a new report's name first); save as writes a
    /// ".frf" or ".frd" file. True when something was stored or written.
    bool Save(bool saveAs, QWidget *parent);

    /// True while a stored report is open in the designer (it is stored
    /// again under its own name); false for a report started by the wizard.
    static bool &storedReport();

    report::ReportTemplate Report;
    report::ReportDictionary dictionary;
    /// The report's file name: its stored name, or "FastReport" for a new one.
    QString fileName;
    /// The start-date and end-date texts: empty, nothing in the program sets them.
    QString startDate;
    QString endDate;

    const ReportSources &sources() const { return m_sources; }

private:
    ReportSources m_sources;
    QString m_path;
    QString m_extTable;
};
