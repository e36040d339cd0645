/*
 * Builds the SQL editor page. A splitter holds the editor above, and below it the run button, the
 * navigator and a grid that shows the shared query through a DatasetModel. btnExecClick runs the
 * editor's text through runFreeSql. It makes the grid and navigator editable only when the result
 * is a query with an update table. gridRowChanged and datasetRowChanged keep the grid's current
 * row and the dataset's record number in step, and m_syncing stops either one from re-entering
 * through the other.
 */
#include "ui/sql/sqlpage.h"

#include "core/dbtools/freesql.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "ui/sql/sqleditor.h"
#include "ui/widgets/dbnavigator.h"
#include "ui/widgets/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

SqlPage::SqlPage(Dataset *query, QWidget *parent)
    : WorkPage(QStringLiteral("pnlSQLEditor"), QStringLiteral(u"  SQL Редактор"), parent)
    , m_query(query)
{
    auto *lay = new QVBoxLayout(body());
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Splitter2 = new QSplitter(Qt::Vertical, body());
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    lay->addWidget(Splitter2, 1);

    MemoSQL = new SqlEditor(Splitter2);

    auto *lower = new QWidget(Splitter2);
    auto *lowerLay = new QVBoxLayout(lower);
    lowerLay->setContentsMargins(0, 0, 0, 0);
    lowerLay->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    SpeedButton3 = makeToolButton(QStringLiteral("SpeedButton3"),
                                  QStringLiteral(u"Выполнить"),
                                  style()->standardIcon(QStyle::SP_MediaPlay),
                                  lower);
    // Stays off until setSessionCommandsEnabled switches it on.
    SpeedButton3->setEnabled(false);
    bar->addWidget(SpeedButton3);
    bar->addSpacing(8);
    DBNavigator2 = new DBNavigator(QStringLiteral("DBNavigator2"), lower);
    DBNavigator2->setEditable(false);
    DBNavigator2->setConfirmDelete(true);
    bar->addWidget(DBNavigator2);
    bar->addStretch(1);
    lowerLay->addLayout(bar);
    dxDBGrid1 = new QTableView(lower);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    dxDBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    dxDBGrid1->verticalHeader()->setDefaultSectionSize(18);
    lowerLay->addWidget(dxDBGrid1, 1);

    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);
    // The editor starts 89 pixels high, and only the lower pane stretches, so the grid takes any
    // extra height.
    Splitter2->setSizes({89, 400});

    // Every column of the result; cells edited only in a result of one table.
    DSQ1 = new DatasetModel(query, DatasetModel::EditPolicy::ReadOnly, this);
    DSQ1->setFieldColumns(DatasetModel::FieldColumns::All);
    msg::showEditErrors(DSQ1);
    DSQ1->setObjectName(QStringLiteral("DSQ1"));
    dxDBGrid1->setModel(DSQ1);
    DBNavigator2->setDataset(query);

    connect(SpeedButton3, &QToolButton::clicked, this, &SqlPage::btnExecClick);
    // Grid to dataset: moving the grid's current row moves the query.
    connect(dxDBGrid1->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) { gridRowChanged(current.row()); });
    // Dataset to grid: a move or a reset of the rows puts the grid's current row on the query's
    // record.
    connect(query, &Dataset::currentChanged, this, &SqlPage::datasetRowChanged);
    connect(query, &Dataset::rowsReset, this, [this] { datasetRowChanged(m_query->recNo()); });
}

void SqlPage::btnExecClick()
{
    Dataset *query = m_query;
    // Editing is switched off before the run, so a failed run leaves both the grid and the
    // navigator read-only.
    DSQ1->setEditPolicy(DatasetModel::EditPolicy::ReadOnly);
    DBNavigator2->setEditable(false);
    const Result<FreeSqlRun> run = runFreeSql(*query, MemoSQL->toPlainText());
    if (!run) {
        msg::error(run.error().text());
        return;
    }
    // Edits post at once, and only for a result that has an update table.
    const bool editable = run->query && !run->updateTable.isEmpty();
    DSQ1->setEditPolicy(editable ? DatasetModel::EditPolicy::PostAtOnce
                                 : DatasetModel::EditPolicy::ReadOnly);
    DBNavigator2->setEditable(editable);
    // Puts the grid on the record the new result opened at.
    datasetRowChanged(query->recNo());
}

void SqlPage::gridRowChanged(int row)
{
    Dataset *query = m_query;
    // Ignored while datasetRowChanged is moving the grid, for no row or a closed query, or when
    // the row is already the current record.
    if (m_syncing || row < 0 || !query->isOpen() || row == query->recNo())
        return;
    const Dataset::State s = query->state();
    if (s == Dataset::State::Edit || s == Dataset::State::Insert) {
        // A pending edit is posted before the move. If posting fails, the grid returns to the
        // dataset's row so the two still agree.
        if (Status st = query->post(); !st) {
            msg::error(st.error().text());
            datasetRowChanged(query->recNo());
            return;
        }
    }
    query->moveTo(row);
}

void SqlPage::datasetRowChanged(int row)
{
    if (m_syncing)
        return;
    // Set around setCurrentIndex, whose currentRowChanged signal would otherwise call
    // gridRowChanged and move the query again.
    m_syncing = true;
    const QModelIndex current = dxDBGrid1->currentIndex();
    // Keeps the grid's column, or uses column 0 when the grid has no current index; a row outside
    // the model is ignored.
    if (row >= 0 && row < DSQ1->rowCount() && current.row() != row)
        dxDBGrid1->setCurrentIndex(DSQ1->index(row, qMax(0, current.column())));
    m_syncing = false;
}

void SqlPage::setSessionCommandsEnabled(bool enabled)
{
    SpeedButton3->setEnabled(enabled);
}
