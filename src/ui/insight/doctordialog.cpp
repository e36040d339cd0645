/*
 * Builds the database check dialog: a list of findings on the left, and on the right the selected
 * finding's explanation and rows. runChecks fills m_findings and the list, and stores each item's
 * index into m_findings in the item. currentFinding reads that index back for showCurrent and
 * repair. A repair is planned and confirmed by the user, then applied in one call and kept in
 * m_lastRepair, so undo can apply the same plan with the reverse flag. After every attempt to
 * apply a repair or an undo, whether it succeeds or fails, the checks run again so the list
 * matches the database as it now is.
 */
#include "ui/insight/doctordialog.h"

#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Shared title of both confirmation questions, the one for a repair and the one for an undo.
const QString kRepairTitle = QStringLiteral(u"Исправление");
const QString kStartHint = QStringLiteral(u"Нажмите «Проверить»: здесь появится объяснение "
                                          u"выбранной находки и её строки.");
} // namespace

// Rows from top to bottom: the Run button, a splitter with the list and the detail pane, then the
// close row with Repair and Undo. Both action buttons start disabled. showCurrent enables Repair
// only for a repairable finding, and repair enables Undo only after a successful repair.
TDoctorDialog::TDoctorDialog(Connection &connection, QWidget *parent)
    : InsightDialog(connection, "TDoctorDialog", QStringLiteral(u"Проверка базы данных"), parent)
{
    QVBoxLayout *lay = m_layout;
    btnRun = button("btnRun", QStringLiteral(u"Проверить"));
    auto *top = new QHBoxLayout;
    top->addWidget(btnRun);
    top->addStretch(1);
    lay->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    lstFindings = new QTreeWidget(split);
    lstFindings->setObjectName(QStringLiteral("lstFindings"));
    lstFindings->setHeaderLabels(
        {QStringLiteral(u"Находка"), QStringLiteral(u"Строк"), QStringLiteral(u"Исправление")});
    // The findings are a flat list, so no expand markers are drawn.
    lstFindings->setRootIsDecorated(false);
    split->addWidget(lstFindings);
    auto *right = new QWidget(split);
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    lblExplanation = new QLabel(right);
    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);
    lblExplanation->setText(kStartHint);
    rl->addWidget(lblExplanation);
    grdRows = new QTableWidget(right);
    grdRows->setObjectName(QStringLiteral("grdRows"));
    // The rows grid only displays data and cannot be edited.
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdRows->verticalHeader()->hide();
    grdRows->horizontalHeader()->setStretchLastSection(true);
    rl->addWidget(grdRows, 1);
    split->addWidget(right);
    // When the dialog is resized, the extra width goes to the detail pane, not to the findings
    // list.
    split->setStretchFactor(1, 1);
    // The findings list opens wide enough for its three column titles.
    const int listWidth = lstFindings->header()->length() + 2 * lstFindings->frameWidth()
                          + lstFindings->verticalScrollBar()->sizeHint().width();
    // The detail pane gets the rest of 900, the width set by resize below. For example, a list
    // width of 300 leaves 600 for the pane.
    split->setSizes({listWidth, 900 - listWidth});
    lay->addWidget(split, 1);

    btnRepair = button("btnRepair", QStringLiteral(u"Исправить..."));
    btnRepair->setEnabled(false);
    btnUndo = button("btnUndo", QStringLiteral(u"Отменить исправление"));
    btnUndo->setEnabled(false);
    addCloseRow({btnRepair, btnUndo});
    resize(900, 560);

    connect(btnRun, &QPushButton::clicked, this, &TDoctorDialog::runChecks);
    // Selecting an item, including the programmatic selection in runChecks, refreshes the detail
    // pane through showCurrent.
    connect(lstFindings, &QTreeWidget::currentItemChanged, this, &TDoctorDialog::showCurrent);
    connect(btnRepair, &QPushButton::clicked, this, &TDoctorDialog::repair);
    connect(btnUndo, &QPushButton::clicked, this, &TDoctorDialog::undo);
}

// If the check fails, the error is shown and the previous findings and list stay as they were. On
// success the list is rebuilt from scratch, so the stored indices match the new m_findings. The
// first column reads "group: title".
void TDoctorDialog::runChecks()
{
    auto found = RunDoctor(m_connection);
    if (!found) {
        msg::show(found.error());
        return;
    }
    m_findings = *found;
    lstFindings->clear();
    for (int i = 0; i < m_findings.size(); ++i) {
        const DoctorFinding &f = m_findings[i];
        auto *item = new QTreeWidgetItem(
            lstFindings,
            {f.check.group + QStringLiteral(": ") + f.check.title,
             QString::number(f.rows.size()),
             f.check.repairable ? QStringLiteral(u"есть") : QStringLiteral(u"нет")});
        // currentFinding uses this index to find the finding. It stays valid only as long as
        // m_findings is not replaced.
        item->setData(0, Qt::UserRole, i);
    }
    lstFindings->resizeColumnToContents(0);
    // No item becomes current here, so showCurrent does not run. The explanation, grid and Repair
    // button are therefore reset directly.
    if (m_findings.isEmpty()) {
        lblExplanation->setText(QStringLiteral(u"Проверка не нашла ничего, что требует внимания."));
        grdRows->clear();
        grdRows->setRowCount(0);
        grdRows->setColumnCount(0);
        btnRepair->setEnabled(false);
    } else {
        // Selecting the first item fills the detail pane through currentItemChanged.
        lstFindings->setCurrentItem(lstFindings->topLevelItem(0));
    }
}

// Returns null when no item is selected or when the stored index is outside m_findings. The
// pointer points into m_findings, so it must not be kept across a call to runChecks.
const DoctorFinding *TDoctorDialog::currentFinding() const
{
    const QTreeWidgetItem *item = lstFindings->currentItem();
    if (!item)
        return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < m_findings.size() ? &m_findings[i] : nullptr;
}

void TDoctorDialog::showCurrent()
{
    const DoctorFinding *f = currentFinding();
    // The grid is emptied first, so cells from the previously selected finding do not stay
    // visible.
    grdRows->clear();
    grdRows->setRowCount(0);
    if (!f) {
        btnRepair->setEnabled(false);
        lblExplanation->clear();
        return;
    }
    QString text = f->check.explanation;
    // The repair description is added only for repairable findings, on its own line and ending in
    // a full stop.
    if (f->check.repairable)
        text += QStringLiteral(u"\nИсправление: ") + f->check.repairText + QLatin1Char('.');
    lblExplanation->setText(text);
    // The column count comes from the finding's column titles. A row with fewer values than
    // columns leaves its trailing cells empty.
    grdRows->setColumnCount(int(f->columns.size()));
    grdRows->setHorizontalHeaderLabels(f->columns);
    grdRows->setRowCount(int(f->rows.size()));
    for (int r = 0; r < f->rows.size(); ++r) {
        for (int c = 0; c < f->rows[r].size(); ++c)
            grdRows->setItem(r, c, new QTableWidgetItem(f->rows[r][c]));
    }
    grdRows->resizeColumnsToContents();
    btnRepair->setEnabled(f->check.repairable);
}

void TDoctorDialog::repair()
{
    const DoctorFinding *f = currentFinding();
    // The guard repeats the button's enabled state, so a repair cannot start for a missing or
    // non-repairable finding.
    if (!f || !f->check.repairable)
        return;
    auto plan = planRepair(m_connection, f->check.id);
    if (!plan) {
        msg::show(plan.error());
        return;
    }
    // An empty plan means nothing is left to change. The user is told, and the checks run again so
    // the stale finding disappears.
    if (plan->isEmpty()) {
        msg::information(QStringLiteral(u"Исправлять нечего: база данных уже изменилась."));
        runChecks();
        return;
    }
    // The question lists every planned change on its own line. If the user declines, nothing is
    // applied.
    if (!msg::ask(kRepairTitle,
                  f->check.repairText + QStringLiteral(u" (одной транзакцией):\n")
                      + plan->changes.join(QLatin1Char('\n'))
                      + QStringLiteral(u"\n\nВыполнить исправление?")))
        return;
    // The log path is read once, so the file that is written is the same one named in the success
    // message.
    const QString log = doctorLogFile();
    // Passing false applies the plan forward; undo passes true with the same plan. If applying
    // fails, the checks still run again so the list shows the current state.
    if (Status st = applyRepair(m_connection, *plan, false, log); !st) {
        msg::show(st.error());
        runChecks();
        return;
    }
    // This replaces any earlier stored repair, so only the most recent repair can be undone.
    m_lastRepair = *plan;
    btnUndo->setEnabled(true);
    msg::information(QStringLiteral(u"Исправлено изменений: %1. Записано в журнал исправлений %2")
                         .arg(plan->changes.size())
                         .arg(log));
    runChecks();
}

// Does nothing without a stored repair. If the reverse apply fails, m_lastRepair and the enabled
// Undo button are kept, so the user can try again.
void TDoctorDialog::undo()
{
    if (!m_lastRepair)
        return;
    if (!msg::ask(kRepairTitle,
                  QStringLiteral(u"Отменить последнее исправление?\n")
                      + m_lastRepair->changes.join(QLatin1Char('\n'))))
        return;
    if (Status st = applyRepair(m_connection, *m_lastRepair, true, doctorLogFile()); !st) {
        msg::show(st.error());
        runChecks();
        return;
    }
    m_lastRepair.reset();
    btnUndo->setEnabled(false);
    runChecks();
}
