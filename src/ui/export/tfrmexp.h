#pragma once

#include "core/dbtools/export.h"
#include "core/sql/connection.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;

/// "   Экспорт данных": the two-step export wizard. Step one takes the target
/// database (its own connection `ServerADO`) and the tables to copy; step two
/// the SQL dialect, then copies with a progress bar. Created for one use by
/// the main menu and destroyed after.
class TfrmExp : public QDialog
{
    Q_OBJECT
public:
    /// Exports from the session's connection `source`.
    explicit TfrmExp(Connection &source, QWidget *parent = nullptr);
    ~TfrmExp() override;

    /// "Далее >>": opens the target connection from the fields, then shows
    /// the second step.
    void nxtButtonClick();
    /// "OK": asks about clearing, exports, and closes the window.
    void BitBtn2Click();

    /// The table list as it stands (names, check marks, rows to re-create).
    QList<ExportTable> tables() const;
    /// The chosen dialect (0..3).
    int dialect() const;
    /// The target connection of the window.
    Connection &target() { return ServerADO; }

    QStackedWidget *pages;
    QWidget *Panel4;
    QWidget *Panel1;
    QLineEdit *editAddress;
    QLineEdit *editAlias;
    QLineEdit *editUserId;
    QLineEdit *editPassword;
    QTableWidget *dxTablesList;
    QGroupBox *RadioGroup1;
    QWidget *ProgressPanel;
    QLabel *ProgressLabel;
    QProgressBar *ProgressBar1;
    QPushButton *nxtButton;
    QPushButton *BitBtn2;
    QPushButton *BitBtn1;
    /// "Прервать": shown while the copy runs; stops it after the current rows.
    QPushButton *btnCancelExport;

    /// True while the copy runs.
    bool isExporting() const { return m_exporting; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormActivate();
    void FormClose();
    void fillTableList(const QList<ExportTable> &list);
    void setRowChecked(int row, bool checked);

    Connection &m_source;
    Connection ServerADO;
    QButtonGroup *m_dialects;
    int m_systemCount = 0;
    bool m_listBuilt = false;
    bool m_exporting = false;
    bool m_cancelRequested = false;
};
