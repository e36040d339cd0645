/*
 * Audits record signatures under a journal path, optionally including its subtree, with progress
 * and cancellation. The result is kept in m_audit and shown through the state filter. shownRows
 * rebuilds the filtered list each time fillRows, showCurrent or exportCsv calls it. Because of
 * that, table row i matches shownRows()[i] only while the filter and m_audit stay unchanged.
 * Selecting a changed signature asks the connection for the changed fields and the history after
 * signing. Export writes the filtered rows as CSV encoded in cp1251.
 */
#include "ui/insight/signauditdialog.h"

#include "core/codec/cp1251.h"
#include "core/records/recordsign.h"
#include "ui/widgets/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fills the cells from the left. Columns beyond the list are left as they were.
void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// An invalid time gives an empty cell instead of formatted text.
QString timeText(const QDateTime &when)
{
    return when.isValid() ? signedDateTimeText(when) : QString();
}

} // namespace

// The progress bar starts at 0 of 1, so it looks empty before the first run. The filter's "Все"
// entry carries -1, and shownRows reads any negative value as no filter.
TSignAuditDialog::TSignAuditDialog(Connection &connection, const QString &path, QWidget *parent)
    : InsightDialog(connection, "TSignAuditDialog", QStringLiteral(u"Проверка подписей"), parent)
{
    QVBoxLayout *lay = m_layout;
    auto *top = new QHBoxLayout;
    edtPath = addScope(top, QStringLiteral(u"Журнал (пусто — вся база):"), path);
    chkSubtree = new QCheckBox(QStringLiteral(u"С подчинёнными журналами"), this);
    chkSubtree->setObjectName(QStringLiteral("chkSubtree"));
    chkSubtree->setChecked(true);
    top->addWidget(chkSubtree);
    btnRun = button("btnRun", QStringLiteral(u"Проверить"));
    btnCancel = button("btnCancel", QStringLiteral(u"Прервать"));
    btnCancel->setEnabled(false);
    top->addWidget(btnRun);
    top->addWidget(btnCancel);
    lay->addLayout(top);

    pbAudit = new QProgressBar(this);
    pbAudit->setObjectName(QStringLiteral("pbAudit"));
    pbAudit->setRange(0, 1);
    pbAudit->setValue(0);
    lay->addWidget(pbAudit);

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral(u"Показать:"), this));
    cbState = new QComboBox(this);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->addItem(QStringLiteral(u"Все"), -1);
    for (SignatureState s : allSignatureStates())
        cbState->addItem(signatureStateText(s), int(s));
    filter->addWidget(cbState);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    filter->addWidget(lblSummary, 1);
    lay->addLayout(filter);

    auto *split = new QSplitter(Qt::Vertical, this);
    grdSignatures = table("grdSignatures",
                          {QStringLiteral(u"Журнал"),
                           QStringLiteral(u"Запись"),
                           QStringLiteral(u"Подписавший"),
                           QStringLiteral(u"Время подписи"),
                           QStringLiteral(u"Состояние")},
                          split);
    split->addWidget(grdSignatures);
    auto *details = new QWidget(split);
    auto *dl = new QVBoxLayout(details);
    dl->setContentsMargins(0, 0, 0, 0);
    lblExplain = new QLabel(details);
    lblExplain->setObjectName(QStringLiteral("lblExplain"));
    lblExplain->setWordWrap(true);
    lblExplain->setText(QStringLiteral(u"Нажмите «Проверить» и выберите подпись: здесь появятся "
                                       u"изменения записи и её история после подписи."));
    dl->addWidget(lblExplain);
    auto *pair = new QHBoxLayout;
    grdChanges
        = table("grdChanges",
                {QStringLiteral(u"Поле"), QStringLiteral(u"Подписано"), QStringLiteral(u"Сейчас")},
                details);
    grdHistory = table("grdHistory",
                       {QStringLiteral(u"Когда"),
                        QStringLiteral(u"Кто"),
                        QStringLiteral(u"Что"),
                        QStringLiteral(u"Комментарий")},
                       details);
    pair->addWidget(grdChanges);
    pair->addWidget(grdHistory);
    dl->addLayout(pair);
    split->addWidget(details);
    lay->addWidget(split, 1);

    btnExport = button("btnExport", QStringLiteral(u"Экспорт CSV..."));
    btnExport->setEnabled(false);
    addCloseRow({btnExport});
    resize(860, 620);

    connect(btnRun, &QPushButton::clicked, this, &TSignAuditDialog::runAudit);
    // Cancel only sets a flag. The progress callback returns that flag to the audit.
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancel = true; });
    // Changing the filter rebuilds the table and the summary.
    connect(cbState, &QComboBox::currentIndexChanged, this, &TSignAuditDialog::fillRows);
    connect(grdSignatures, &QTableWidget::currentCellChanged, this, &TSignAuditDialog::showCurrent);
    connect(btnExport, &QPushButton::clicked, this, &TSignAuditDialog::exportCsv);
}

// The m_running guard stops a second run starting while processEvents lets clicks arrive during an
// audit. Close is disabled meanwhile, so the dialog cannot be accepted while the audit is using
// it.
void TSignAuditDialog::runAudit()
{
    if (m_running)
        return;
    m_running = true;
    m_cancel = false;
    btnRun->setEnabled(false);
    btnCancel->setEnabled(true);
    btnClose->setEnabled(false);
    SignatureAuditOptions options;
    options.path = edtPath->text().trimmed();
    options.withSubtree = chkSubtree->isChecked();
    options.batchSize = 500;
    // QProgressBar works with int values, so counts are clamped. A total of 3,000,000,000 shows as
    // INT_MAX. Returning false asks the audit to stop.
    options.progress = [this](qint64 done, qint64 total) {
        pbAudit->setRange(0, int(qMin<qint64>(total, INT_MAX)));
        pbAudit->setValue(int(qMin<qint64>(done, INT_MAX)));
        QCoreApplication::processEvents();
        return !m_cancel;
    };
    auto audit = auditSignatures(m_connection, options);
    // The buttons are restored before the error check, so a failed audit does not leave them
    // disabled.
    m_running = false;
    btnRun->setEnabled(true);
    btnCancel->setEnabled(false);
    btnClose->setEnabled(true);
    if (!audit) {
        msg::show(audit.error());
        return;
    }
    m_audit = *audit;
    // An audit that was not cancelled shows a full bar, even if the last progress report fell
    // short of the total.
    if (!m_audit.cancelled)
        pbAudit->setValue(pbAudit->maximum());
    fillRows();
    // Export depends on the unfiltered result, so it stays enabled even when the filter shows no
    // rows.
    btnExport->setEnabled(!m_audit.rows.isEmpty());
}

// A state of -1 keeps every row. Otherwise a row is kept only when its state's int value matches.
QList<SignatureAuditRow> TSignAuditDialog::shownRows() const
{
    const int state = cbState->currentData().toInt();
    QList<SignatureAuditRow> rows;
    for (const SignatureAuditRow &r : m_audit.rows) {
        if (state < 0 || int(r.state) == state)
            rows << r;
    }
    return rows;
}

void TSignAuditDialog::fillRows()
{
    const QList<SignatureAuditRow> rows = shownRows();
    grdSignatures->setRowCount(0);
    grdSignatures->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const SignatureAuditRow &r = rows[i];
        setRow(grdSignatures,
               i,
               {r.journal,
                QString::number(r.recId),
                r.signer.isEmpty() ? QStringLiteral("UID %1").arg(r.uid) : r.signer,
                timeText(r.signedAt),
                signatureStateText(r.state)});
        // The audit row's idx is stored on the first cell of each row.
        grdSignatures->item(i, 0)->setData(Qt::UserRole, r.idx);
    }
    grdSignatures->resizeColumnsToContents();
    // The summary counts all signatures regardless of the filter, and lists only the states that
    // occur. For example, a state with 3 rows adds "name: 3".
    QStringList counts;
    for (SignatureState s : allSignatureStates()) {
        if (const int n = m_audit.count(s))
            counts << QStringLiteral("%1: %2").arg(signatureStateText(s)).arg(n);
    }
    lblSummary->setText(
        QStringLiteral(u"Подписей: %1%2. %3")
            .arg(m_audit.rows.size())
            .arg(m_audit.cancelled ? QStringLiteral(u" (проверка прервана)") : QString())
            .arg(counts.join(QStringLiteral("; "))));
    // The detail panes are emptied. If the filter leaves no rows, nothing is selected and they
    // stay empty.
    grdChanges->setRowCount(0);
    grdHistory->setRowCount(0);
    lblExplain->clear();
    if (!rows.isEmpty())
        grdSignatures->setCurrentCell(0, 0);
}

// The panes are cleared first. The state's explanation is shown, with the row's detail in brackets
// when it has one. Only a Changed signature triggers a database query.
void TSignAuditDialog::showCurrent()
{
    grdChanges->setRowCount(0);
    grdHistory->setRowCount(0);
    const int row = grdSignatures->currentRow();
    const QList<SignatureAuditRow> rows = shownRows();
    if (row < 0 || row >= rows.size()) {
        lblExplain->clear();
        return;
    }
    const SignatureAuditRow &r = rows[row];
    QString text = signatureStateExplanation(r.state);
    if (!r.detail.isEmpty())
        text += QStringLiteral(" (") + r.detail + QLatin1Char(')');
    lblExplain->setText(text);
    if (r.state != SignatureState::Changed)
        return;
    auto changes = ExplainSignatureChange(m_connection, r.idx);
    if (!changes) {
        // A failed query is reported inside the explanation label rather than in a message box.
        lblExplain->setText(text + QLatin1Char('\n') + changes.error().text());
        return;
    }
    grdChanges->setRowCount(int(changes->fields.size()));
    for (int i = 0; i < changes->fields.size(); ++i) {
        const FieldChange &f = changes->fields[i];
        setRow(grdChanges, i, {f.field, f.signedValue, f.currentValue});
    }
    grdHistory->setRowCount(int(changes->history.size()));
    for (int i = 0; i < changes->history.size(); ++i) {
        const HistoryEntry &h = changes->history[i];
        setRow(grdHistory,
               i,
               {timeText(h.when),
                h.who.isEmpty() ? QStringLiteral("UID %1").arg(h.uid) : h.who,
                h.kindText,
                h.comment});
    }
    grdChanges->resizeColumnsToContents();
    grdHistory->resizeColumnsToContents();
}

void TSignAuditDialog::exportCsv()
{
    // When m_saveFileName is set, it supplies the file name instead of the file dialog.
    const QString name
        = m_saveFileName
              ? m_saveFileName()
              : QFileDialog::getSaveFileName(
                  this, QStringLiteral(u"Экспорт CSV"), QString(), QStringLiteral(u"CSV (*.csv)"));
    // An empty name, as when the dialog is cancelled, exports nothing.
    if (name.isEmpty())
        return;
    QFile file(name);
    // Truncate overwrites an existing file. Only the rows the filter currently shows are written.
    // A failure to open or to write reports the file's error string, and success shows no message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(cp1251::encode(signatureAuditCsv(shownRows()))) < 0) {
        msg::show(makeError(QStringLiteral(u"Не удалось записать файл %1").arg(name),
                            file.errorString()));
        return;
    }
}
