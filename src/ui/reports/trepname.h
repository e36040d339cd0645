#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

/// The report name dialog ("Название отчета"): one edit field holding the
/// report's name.
class TRepName : public QDialog
{
    Q_OBJECT
public:
    explicit TRepName(QWidget *parent = nullptr);

    QString reportName() const;
    void setReportName(const QString &name);

    QLineEdit *Edit1;
    QPushButton *BitBtn1;
};
