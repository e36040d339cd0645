/*
 * Builds a splitter with two panes. The left pane holds a read-only list of references with its
 * add, delete and rename buttons. The right pane holds a hidden yellow label, a navigator and an
 * editable grid over the current data source. Each grid's current row and its dataset's current
 * record follow each other both ways, and each side skips the update when the two already agree.
 * Opening a reference runs OpenRefQuery and shows the cache's dataset for the current table;
 * setDataSource is the only place that swaps the values model, the navigator's dataset and the
 * dataset connections.
 */
#include "ui/refs/refstab.h"

#include "core/common/log.h"
#include "core/equipment/equipmentcache.h"
#include "core/journal/structureops.h"
#include "core/references/referencecache.h"
#include "core/references/references.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "ui/refs/trefprops.h"
#include "ui/widgets/dbnavigator.h"
#include "ui/widgets/messages.h"
#include "ui/widgets/widgetmessages.h"
#include "ui/widgets/workpage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Label2 shows this prefix followed by the current reference's name in upper case.
const QString kOpened = QStringLiteral(u"Открыт справочник   ");

} // namespace

RefsTab::RefsTab(ReferenceCache &references,
                 StructureOps &ops,
                 Connection &connection,
                 Dataset *query,
                 QWidget *parent)
    : QWidget(parent)
    , m_references(references)
    , m_ops(ops)
    , m_connection(connection)
    , m_query(query)
{
    setObjectName(QStringLiteral("TabSheetRefs"));
    QStyle *st = style();
    auto *lay = new QHBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    lay->addWidget(split);

    auto *left = new QWidget(split);
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    DBGrid3 = new QTableView(left);
    DBGrid3->setObjectName(QStringLiteral("DBGrid3"));
    // The list is only for choosing: no in-place edits, and one whole row at a time.
    DBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid3->verticalHeader()->setDefaultSectionSize(20);
    leftLay->addWidget(DBGrid3, 1);
    auto *btns = new QHBoxLayout;
    AddRefButton = makeToolButton(QStringLiteral("AddRefButton"),
                                  QStringLiteral(u"Добавить справочник"),
                                  st->standardIcon(QStyle::SP_FileDialogNewFolder),
                                  left);
    DelRefButton = makeToolButton(QStringLiteral("DelRefButton"),
                                  QStringLiteral(u"Удалить справочник"),
                                  st->standardIcon(QStyle::SP_TrashIcon),
                                  left);
    RenameRefButton = makeToolButton(QStringLiteral("RenameRefButton"),
                                     QStringLiteral(u"Переименовать справочник"),
                                     st->standardIcon(QStyle::SP_FileDialogInfoView),
                                     left);
    btns->addWidget(AddRefButton);
    btns->addWidget(DelRefButton);
    btns->addWidget(RenameRefButton);
    btns->addStretch(1);
    leftLay->addLayout(btns);

    auto *right = new QWidget(split);
    auto *rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(right);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAutoFillBackground(true);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::Window, QColor(Qt::yellow));
    pal.setColor(QPalette::WindowText, QColor(Qt::black));
    Label2->setPalette(pal);
    Label2->hide();
    rightLay->addWidget(Label2);
    DBNavigator1 = new DBNavigator(QStringLiteral("DBNavigator1"), right);
    rightLay->addWidget(DBNavigator1);
    DBGrid2 = new QTableView(right);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->horizontalHeader()->setSectionsClickable(true);
    DBGrid2->horizontalHeader()->setHighlightSections(true);
    DBGrid2->verticalHeader()->setDefaultSectionSize(20);
    // Double-click, the edit key or any typed key starts editing a values cell.
    DBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    rightLay->addWidget(DBGrid2, 1);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    RefProps = new TRefProps(this);

    m_refsModel = new DatasetModel(m_references.refs(), DatasetModel::EditPolicy::ReadOnly, this);
    DBGrid3->setModel(m_refsModel);
    // The labels, widths and current row are redone each time the list is re-read.
    connect(m_references.refs(), &Dataset::rowsReset, this, &RefsTab::setupRefsColumns);
    connect(DBGrid3->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) {
                // Only a different row moves the dataset. The handler below then finds the grid
                // already on that row, so the two updates do not bounce.
                if (current.isValid() && current.row() != m_references.refs()->recNo())
                    m_references.refs()->moveTo(current.row());
            });
    // A row below zero, meaning no current record, leaves the grid as it is.
    connect(m_references.refs(), &Dataset::currentChanged, this, [this](int row) {
        if (row >= 0 && DBGrid3->currentIndex().row() != row)
            DBGrid3->setCurrentIndex(m_refsModel->index(row, 0));
    });
    connect(DBGrid3, &QTableView::clicked, this, &RefsTab::DBGrid3CellClick);
    // The filter sees key presses before the grid acts on them, so DBGrid3KeyDown works on the row
    // that was current before an Up or Down move.
    DBGrid3->installEventFilter(this);
    connect(DBGrid2->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &RefsTab::DBGrid2TitleClick);
    connect(AddRefButton, &QToolButton::clicked, this, &RefsTab::AddRefButtonClick);
    connect(DelRefButton, &QToolButton::clicked, this, &RefsTab::DelRefButtonClick);
    connect(RenameRefButton, &QToolButton::clicked, this, &RefsTab::RenameRefButtonClick);

    setDataSource(m_query);
}

RefsTab::~RefsTab()
{
    // These are cut first so that neither dataset handler can reach this tab while its child
    // widgets are being destroyed.
    disconnect(m_sourceGone);
    disconnect(m_sourceCurrent);
}

void RefsTab::setupRefsColumns()
{
    Dataset *refs = m_references.refs();
    for (const DatasetField &f : refs->fields()) {
        // The field is looked up by name because the loop variable is const, and the label must
        // change on the dataset's own field.
        DatasetField *field = refs->field(f.name);
        if (f.name.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
            field->displayLabel = QStringLiteral(u"Описание");
        else if (f.name.compare(QLatin1String("REFERENCETABLE"), Qt::CaseInsensitive) == 0)
            field->displayLabel = QStringLiteral(u"Имя таблицы");
    }
    // Widths 161 and 127 are set only when there are at least two columns.
    if (m_refsModel->columnCount() >= 2) {
        DBGrid3->setColumnWidth(0, 161);
        DBGrid3->setColumnWidth(1, 127);
    }
    if (refs->recNo() >= 0)
        DBGrid3->setCurrentIndex(m_refsModel->index(refs->recNo(), 0));
}

// QAbstractItemView::setModel does not delete the previous selection model. So it is taken before
// the swap and deleted along with the old model, which also drops the currentRowChanged lambda
// connected to it. A null dataset leaves the grid and the navigator empty and makes no
// connections.
void RefsTab::setDataSource(Dataset *dataset)
{
    disconnect(m_sourceGone);
    disconnect(m_sourceCurrent);
    m_dataSource = dataset;
    DatasetModel *old = m_valuesModel;
    QItemSelectionModel *oldSelection = DBGrid2->selectionModel();
    m_valuesModel = dataset ? new DatasetModel(dataset, this) : nullptr;
    if (m_valuesModel)
        msg::showEditErrors(m_valuesModel);
    DBGrid2->setModel(m_valuesModel);
    delete oldSelection;
    delete old;
    DBNavigator1->setDataset(dataset);
    if (!dataset)
        return;
    // Deleting the dataset (a reference deleted, the session ended) detaches it.
    m_sourceGone = connect(dataset, &QObject::destroyed, this, [this] { setDataSource(nullptr); });
    // Both handles are kept so that the next call or the destructor can cut them.
    m_sourceCurrent = connect(dataset, &Dataset::currentChanged, this, &RefsTab::syncValuesRow);
    connect(DBGrid2->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) { valuesRowChanged(current.row()); });
    syncValuesRow(dataset->recNo());
}

// Rows outside 0..rowCount-1 are ignored. The column is kept: with the cursor at row 3, column 2
// and the dataset moved to 5, the grid goes to row 5, column 2. With no current index, column -1
// becomes 0.
void RefsTab::syncValuesRow(int row)
{
    if (!m_valuesModel || row < 0 || row >= m_valuesModel->rowCount())
        return;
    const QModelIndex at = DBGrid2->currentIndex();
    if (at.row() != row)
        DBGrid2->setCurrentIndex(m_valuesModel->index(row, qMax(at.column(), 0)));
}

void RefsTab::valuesRowChanged(int row)
{
    Dataset *d = m_dataSource;
    // Equality with recNo ends the echo from syncValuesRow, which has just moved the grid to the
    // dataset's row.
    if (!d || row < 0 || row == d->recNo())
        return;
    // Leaving a row being inserted or edited posts it, as the grid of the
    // journal client does.
    if (d->state() == Dataset::State::Insert || d->state() == Dataset::State::Edit) {
        if (Status st = d->post(); !st) {
            msg::error(st.error().text());
            d->cancel();
        }
    }
    // The row is clamped using the record count read after the post or cancel: with 4 records, a
    // row of 4 becomes 3.
    d->moveTo(qMin(row, d->recordCount() - 1));
}

void RefsTab::clear()
{
    // Until the session's list is built, nothing is changed.
    if (m_references.listBuilt()) {
        setDataSource(m_query);
        Label2->hide();
    }
}

QString RefsTab::sortColumn() const
{
    return m_references.sortColumn();
}

void RefsTab::showOpenedLabel()
{
    Label2->setText(kOpened + currentRefName(m_references).toUpper());
}

void RefsTab::OpenReference(bool keepOrder)
{
    // A failed OpenRefQuery is only logged at debug level; the label is still set and shown.
    if (Status st = OpenRefQuery(m_references); !st)
        qCDebug(lcJadmin).noquote() << st.error().text();
    showOpenedLabel();
    const QString table = currentRefTable(m_references);
    // An empty table name keeps the current data source.
    Dataset *d = table.isEmpty() ? nullptr : m_references.reference(table);
    if (d) {
        if (!keepOrder) {
            // Reordering closes the dataset and reopens it with its SQL rewritten for the cache's
            // sort column. A failed reopen is logged, and the dataset is shown anyway.
            d->close();
            d->setSql(changeRefOrder(d->sql(), m_references.sortColumn()));
            if (Status st = d->open(); !st)
                qCDebug(lcJadmin).noquote() << st.error().text();
        }
        setDataSource(d);
    }
    Label2->show();
}

void RefsTab::DBGrid3CellClick()
{
    OpenReference(true);
}

void RefsTab::DBGrid3KeyDown(int key)
{
    // Unlike OpenReference, this leaves the values grid on its current dataset.
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    if (Status st = OpenRefQuery(m_references); !st)
        qCDebug(lcJadmin).noquote() << st.error().text();
    showOpenedLabel();
    Label2->show();
}

void RefsTab::DBGrid2TitleClick(int column)
{
    const Dataset *d = m_dataSource;
    // -1 means there is no model or no field behind the column. Otherwise that field's name
    // becomes the sort column and the reference reopens in that order.
    const int field = m_valuesModel ? m_valuesModel->fieldOfColumn(column) : -1;
    if (!d || field < 0)
        return;
    m_references.setSortColumn(d->fields().at(field).name);
    OpenReference(false);
}

void RefsTab::AddRefButtonClick()
{
    RefProps->prepareAdd();
    if (runDialog(RefProps) != QDialog::Accepted)
        return;
    const TRefProps::Values v = RefProps->values();
    // The table name is trimmed before both the check and the list entry; the name is passed as
    // typed.
    const QString table = v.table.trimmed();
    if (Status st = checkNewReference(table); !st) {
        msg::show(st.error());
        return;
    }
    if (Status st = addReferenceToList(m_ops, m_references, table, v.name); !st) {
        msg::show(st.error());
        return;
    }
    if (Status st = OpenRefQuery(m_references); !st)
        qCDebug(lcJadmin).noquote() << st.error().text();
    showOpenedLabel();
    // The values grid switches only if the cache holds a dataset for the table that is now
    // current.
    if (Dataset *d = m_references.reference(currentRefTable(m_references)))
        setDataSource(d);
    Label2->show();
}

void RefsTab::DelRefButtonClick()
{
    const QString table = currentRefTable(m_references);
    if (table.isEmpty())
        return;
    if (!msg::ask(msg::kDeletion,
                  QStringLiteral(u"Удалить справочник ") + table + QStringLiteral(u" ?")))
        return;
    // A failing statement stops the deletion part way: the page is reset all
    // the same (the list is re-read) and the user is told.
    const Status deleted = m_ops.DeleteReference(table);
    // The values grid lets go of its dataset before referencesChanged goes out.
    setDataSource(nullptr);
    emit referencesChanged();
    Label2->hide();
    if (!deleted)
        msg::show(deleted.error());
}

void RefsTab::RenameRefButtonClick()
{
    const QString table = currentRefTable(m_references);
    if (table.isEmpty())
        return;
    RefProps->prepareRename(table, currentRefName(m_references));
    const bool ok = runDialog(RefProps) == QDialog::Accepted;
    // Edit3 is made editable again on both outcomes, ahead of the return for a cancelled dialog.
    RefProps->Edit3->setReadOnly(false);
    if (!ok)
        return;
    const QString name = RefProps->values().name;
    // The name is checked over the connection before anything is written. A failed rename is
    // shown, and referencesChanged still goes out.
    if (Status st = checkReferenceName(m_connection, table, name); !st) {
        msg::show(st.error());
        return;
    }
    if (Status st = renameReference(m_ops, m_references, name); !st)
        msg::show(st.error());
    emit referencesChanged();
}

bool RefsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid3 && event->type() == QEvent::KeyPress)
        DBGrid3KeyDown(static_cast<QKeyEvent *>(event)->key());
    // The event is always passed on to the base filter, so the grid still handles the key.
    return QWidget::eventFilter(watched, event);
}
