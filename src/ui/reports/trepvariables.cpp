/*
 * Edits the report variables as a two-column table of name and expression, seeded from the given
 * list, with rows added and removed by buttons. variables() reads the rows back trimmed, check()
 * walks them in order and returns the first problem with its row number, and accept() lets the
 * dialog close with OK only when check() finds nothing.
 */
#include "ui/reports/trepvariables.h"

#include "core/report/expression.h"
#include "ui/widgets/buttoncolumn.h"
#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace report;

TRepVariables::TRepVariables(const QList<ReportVariable> &variables, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TRepVariables"));
    setWindowTitle(QStringLiteral(u"Переменные отчета"));
    auto *layout = new QVBoxLayout(this);
    VariablesGrid = new QTableWidget(int(variables.size()), 2, this);
    VariablesGrid->setObjectName(QStringLiteral("VariablesGrid"));
    VariablesGrid->setHorizontalHeaderLabels(
        {QStringLiteral(u"Имя"), QStringLiteral(u"Выражение")});
    VariablesGrid->horizontalHeader()->setStretchLastSection(true);
    VariablesGrid->setColumnWidth(0, 160);
    // Each variable becomes one row: name in column 0, expression in column 1.
    for (int r = 0; r < variables.size(); ++r) {
        VariablesGrid->setItem(r, 0, new QTableWidgetItem(variables[r].name));
        VariablesGrid->setItem(r, 1, new QTableWidgetItem(variables[r].expression));
    }
    layout->addWidget(VariablesGrid, 1);
    QHBoxLayout *buttons = okCancelRow(this, &btnOk, &btnCancel, "btnOk", "btnCancel");
    btnAddVariable = new QPushButton(QStringLiteral(u"Добавить"), this);
    btnAddVariable->setObjectName(QStringLiteral("btnAddVariable"));
    btnDeleteVariable = new QPushButton(QStringLiteral(u"Удалить"), this);
    btnDeleteVariable->setObjectName(QStringLiteral("btnDeleteVariable"));
    buttons->insertWidget(0, btnAddVariable);
    buttons->insertWidget(1, btnDeleteVariable);
    layout->addLayout(buttons);

    // A new row goes at the end with empty items in both cells, and editing starts in its name
    // cell.
    connect(btnAddVariable, &QPushButton::clicked, this, [this] {
        const int row = VariablesGrid->rowCount();
        VariablesGrid->insertRow(row);
        VariablesGrid->setItem(row, 0, new QTableWidgetItem(QString()));
        VariablesGrid->setItem(row, 1, new QTableWidgetItem(QString()));
        VariablesGrid->setCurrentCell(row, 0);
        VariablesGrid->editItem(VariablesGrid->item(row, 0));
    });
    connect(btnDeleteVariable, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no cell is current, and then nothing is removed.
        const int row = VariablesGrid->currentRow();
        if (row >= 0)
            VariablesGrid->removeRow(row);
    });
    resize(560, 320);
}

QList<ReportVariable> TRepVariables::variables() const
{
    QList<ReportVariable> list;
    for (int r = 0; r < VariablesGrid->rowCount(); ++r) {
        const QTableWidgetItem *name = VariablesGrid->item(r, 0);
        const QTableWidgetItem *expression = VariablesGrid->item(r, 1);
        // A missing cell reads as an empty string, which check() reports as a missing name or
        // expression.
        list.append({name ? name->text().trimmed() : QString(),
                     expression ? expression->text().trimmed() : QString()});
    }
    return list;
}

QString TRepVariables::check() const
{
    // The first character is a Latin letter, underscore or a character of the Cyrillic block, the
    // rest may add digits: "x1" and "_a" pass, "1x" and "a b" fail.
    static const QRegularExpression plainName(
        QStringLiteral("^[A-Za-z_\\x{0400}-\\x{04FF}][A-Za-z0-9_\\x{0400}-\\x{04FF}]*$"));
    QSet<QString> seen;
    const QList<ReportVariable> list = variables();
    for (int r = 0; r < list.size(); ++r) {
        const ReportVariable &v = list[r];
        // Rows are counted from 1 in messages, so the first row reads "Строка 1".
        const QString where = QStringLiteral(u"Строка %1: ").arg(r + 1);
        if (v.name.isEmpty())
            return where + QStringLiteral(u"не указано имя переменной");
        if (!plainName.match(v.name).hasMatch())
            return where
                   + QStringLiteral(
                         u"имя «%1» должно состоять из букв, цифр и «_» и начинаться с буквы")
                         .arg(v.name);
        // Repeats are found regardless of case: "SUM" in row 1 and "Sum" in row 3 fail at row 3.
        if (seen.contains(v.name.toUpper()))
            return where + QStringLiteral(u"переменная «%1» уже есть").arg(v.name);
        seen.insert(v.name.toUpper());
        if (v.expression.isEmpty())
            return where + QStringLiteral(u"не указано выражение переменной «%1»").arg(v.name);
        // The expression is only parsed, not evaluated; the parser's message follows the
        // variable's name.
        if (auto e = Expression::parse(v.expression); !e)
            return where + QStringLiteral(u"переменная «%1»: %2").arg(v.name, e.error().message);
    }
    return {};
}

// Cancel goes through reject and is never checked; only this path refuses to close.
void TRepVariables::accept()
{
    const QString problem = check();
    if (!problem.isEmpty()) {
        msg::error(problem);
        return;
    }
    QDialog::accept();
}
