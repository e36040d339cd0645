#pragma once

#include "core/insight/doctor.h"
#include "ui/insight/insightdialog.h"

#include <optional>

class Connection;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

/// "Проверка базы данных": the doctor's findings (those with a safe repair
/// first), each with its explanation and rows; a repair is confirmed, done in
/// one transaction and written to the repair log, and the last one can be
/// undone.
class TDoctorDialog : public InsightDialog
{
    Q_OBJECT
public:
    explicit TDoctorDialog(Connection &connection, QWidget *parent = nullptr);

    const QList<DoctorFinding> &findings() const { return m_findings; }

    QPushButton *btnRun;
    QTreeWidget *lstFindings;
    QLabel *lblExplanation;
    QTableWidget *grdRows;
    QPushButton *btnRepair;
    QPushButton *btnUndo;

private:
    void runChecks();
    void showCurrent();
    void repair();
    void undo();
    const DoctorFinding *currentFinding() const;

    QList<DoctorFinding> m_findings;
    std::optional<DoctorRepair> m_lastRepair;
};
