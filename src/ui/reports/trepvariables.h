#pragma once

#include "core/report/reportmodel.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

/// The report's variables: a name and the expression of its value each.
/// "OK" checks every row (a name that is empty, repeated or not a plain
/// name, an expression that does not parse) and keeps the dialog open on
/// the first fault.
class TRepVariables : public QDialog
{
    Q_OBJECT
public:
    explicit TRepVariables(const QList<report::ReportVariable> &variables,
                           QWidget *parent = nullptr);

    QList<report::ReportVariable> variables() const;
    /// The first fault of the rows, empty when there is none.
    QString check() const;

    QTableWidget *VariablesGrid;
    QPushButton *btnAddVariable;
    QPushButton *btnDeleteVariable;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    void accept() override;
};
