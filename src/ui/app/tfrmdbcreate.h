#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class TfrmJournalMain;

/// "Создание БД": chooses the SQL dialect and creates the missing journal
/// tables on the program's connection.
class TfrmDBCreate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDBCreate(TfrmJournalMain *main);

    /// The selected dialect (0..3).
    int dialect() const;
    void setDialect(int index);
    /// "OK": creates the tables, reports, and closes the dialog.
    void OKClick();

    QGroupBox *RadioGroup1;
    /// Adds invisible primary keys to the keyless journal tables after
    /// creating them (a MariaDB cluster); enabled on MariaDB only.
    QCheckBox *cbInvisibleKeys;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmJournalMain *m_main;
    QButtonGroup *m_group;
};
