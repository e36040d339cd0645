#pragma once

#include "core/insight/signaudit.h"
#include "ui/insight/insightdialog.h"

#include <functional>

class Connection;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

/// "Проверка подписей": the signature audit of a journal subtree or of the
/// whole database, with its progress and cancel, a filter by state, the
/// field-by-field change and the history since signing of a changed record,
/// and the export of the rows shown to CSV.
class TSignAuditDialog : public InsightDialog
{
    Q_OBJECT
public:
    TSignAuditDialog(Connection &connection, const QString &path, QWidget *parent = nullptr);

    /// Where "Экспорт CSV..." writes: asks with a file dialog unless a test
    /// gives the name (an empty name cancels).
    void setSaveFileNameProvider(std::function<QString()> provider)
    {
        m_saveFileName = std::move(provider);
    }
    const SignatureAudit &audit() const { return m_audit; }

    QLineEdit *edtPath;
    QCheckBox *chkSubtree;
    QPushButton *btnRun;
    QPushButton *btnCancel;
    QProgressBar *pbAudit;
    QComboBox *cbState;
    QLabel *lblSummary;
    QTableWidget *grdSignatures;
    QLabel *lblExplain;
    QTableWidget *grdChanges;
    QTableWidget *grdHistory;
    QPushButton *btnExport;

private:
    void runAudit();
    void fillRows();
    void showCurrent();
    void exportCsv();
    QList<SignatureAuditRow> shownRows() const;

    SignatureAudit m_audit;
    bool m_running = false;
    bool m_cancel = false;
    std::function<QString()> m_saveFileName;
};
