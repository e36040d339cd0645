/*
 * Edits the columns, bands and summary groups of one grid component: TColTypeForm picks the class
 * of a new column, and TGrColumns shows three list pages filled from the grid's children and
 * properties. Every change goes through the FormDocument (insert, remove, move, setProperties),
 * and changes made of several parts sit between beginStep and endStep so they undo as one step.
 * The editor works on the grid given to openFor until detach drops it; with no grid the lists are
 * empty and the commands return early. It reports choices through columnChosen (a column) and
 * gridItemChosen (a band, a summary group or a summary item).
 */
#include "ui/designer/tgrcolumns.h"

#include "core/formdesign/autocolumns.h"
#include "core/formdesign/designrules.h"
#include "core/formdesign/formdocument.h"
#include "core/forms/controlclasses.h"
#include "ui/widgets/buttoncolumn.h"
#include "ui/widgets/widgetmessages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using dfm::Component;

namespace {

// A child counts as a column only when its class name maps to a known control class of kind
// GridColumn; children of unknown classes are skipped.
bool isColumn(const Component *c)
{
    const forms::ControlClass *cls = forms::controlClass(c->className());
    return cls && cls->kind == forms::ControlKind::GridColumn;
}

// The order of these names matches the class table in addColumn, so an index into this list is
// also an index into that table.
const QStringList &columnTypes()
{
    static const QStringList k {QStringLiteral(u"Простой текст"),
                                QStringLiteral(u"Дата"),
                                QStringLiteral(u"Время"),
                                QStringLiteral(u"Оборудование")};
    return k;
}

} // namespace

TColTypeForm::TColTypeForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TColTypeForm"));
    setWindowTitle(QStringLiteral(u"Выберите тип столбца"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral(u"Тип"), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The combo is editable, so its text may match no entry; typeIndex maps the text back to an
    // index.
    ComboBox1->setEditable(true);
    ComboBox1->addItems(columnTypes());
    ComboBox1->setCurrentIndex(0);
    row->addWidget(ComboBox1, 1);
    layout->addLayout(row);
    layout->addLayout(okCancelRow(this));
}

int TColTypeForm::typeIndex() const
{
    // Text that matches no entry gives -1, which is raised to 0 so the index into the class table
    // stays valid: "Дата" gives 1, any other typed text gives 0.
    return qMax(0, int(columnTypes().indexOf(ComboBox1->currentText())));
}

// Only a pointer to the document is kept, so the document must outlive this editor.
TGrColumns::TGrColumns(formdesign::FormDocument &document, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_doc(&document)
{
    setObjectName(QStringLiteral("TGrColumns"));
    setWindowTitle(QStringLiteral(u"Столбцы/секции/итоги"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    auto *columnsPage = new QWidget;
    auto *cl = new QHBoxLayout(columnsPage);
    ColumnsList = new QListWidget(columnsPage);
    ColumnsList->setObjectName(QStringLiteral("ColumnsList"));
    cl->addWidget(ColumnsList, 1);
    cl->addLayout(sideButtonColumn(columnsPage,
                                   {{&btnAdd, "btnAdd", QStringLiteral(u"Добавить")},
                                    {&btnDelete, "btnDelete", QStringLiteral(u"Удалить")},
                                    {&btnUp, "btnUp", QStringLiteral(u"Вверх")},
                                    {&btnDown, "btnDown", QStringLiteral(u"Вниз")},
                                    {&btnClear, "btnClear", QStringLiteral(u"Очистить")},
                                    {&btnAuto, "btnAuto", QStringLiteral(u"Создать авт.")}}));
    PageControl1->addTab(columnsPage, QStringLiteral(u"Столбцы"));

    // Bands.
    auto *bandsPage = new QWidget;
    auto *bl = new QHBoxLayout(bandsPage);
    BandsList = new QListWidget(bandsPage);
    BandsList->setObjectName(QStringLiteral("BandsList"));
    bl->addWidget(BandsList, 1);
    bl->addLayout(sideButtonColumn(bandsPage,
                                   {{&btnBandAdd, "btnBandAdd", QStringLiteral(u"Добавить")},
                                    {&btnBandDelete, "btnBandDelete", QStringLiteral(u"Удалить")},
                                    {&btnBandUp, "btnBandUp", QStringLiteral(u"Вверх")},
                                    {&btnBandDown, "btnBandDown", QStringLiteral(u"Вниз")},
                                    {&btnBandClear, "btnBandClear", QStringLiteral(u"Очистить")}}));
    // "Очистить" of the bands does nothing; it says so instead of being silent.
    btnBandClear->setEnabled(false);
    btnBandClear->setToolTip(QStringLiteral(u"Секции удаляются по одной кнопкой «Удалить»"));
    PageControl1->addTab(bandsPage, QStringLiteral(u"Секции"));

    // Summary groups and their items.
    auto *groupsPage = new QWidget;
    auto *gl = new QHBoxLayout(groupsPage);
    auto *groupBox = new QVBoxLayout;
    groupBox->addWidget(new QLabel(QStringLiteral(u"Группы итогов"), groupsPage));
    SummaryList = new QListWidget(groupsPage);
    SummaryList->setObjectName(QStringLiteral("SummaryList"));
    groupBox->addWidget(SummaryList, 1);
    auto *groupButtons = new QHBoxLayout;
    btnGroupAdd = new QPushButton(QStringLiteral(u"Добавить"), groupsPage);
    btnGroupAdd->setObjectName(QStringLiteral("btnGroupAdd"));
    btnGroupDelete = new QPushButton(QStringLiteral(u"Удалить"), groupsPage);
    btnGroupDelete->setObjectName(QStringLiteral("btnGroupDelete"));
    groupButtons->addWidget(btnGroupAdd);
    groupButtons->addWidget(btnGroupDelete);
    groupBox->addLayout(groupButtons);
    auto *itemBox = new QVBoxLayout;
    itemBox->addWidget(new QLabel(QStringLiteral(u"Элементы итогов"), groupsPage));
    ItemsList = new QListWidget(groupsPage);
    ItemsList->setObjectName(QStringLiteral("ItemsList"));
    itemBox->addWidget(ItemsList, 1);
    auto *itemButtons = new QHBoxLayout;
    btnItemAdd = new QPushButton(QStringLiteral(u"Добавить"), groupsPage);
    btnItemAdd->setObjectName(QStringLiteral("btnItemAdd"));
    btnItemDelete = new QPushButton(QStringLiteral(u"Удалить"), groupsPage);
    btnItemDelete->setObjectName(QStringLiteral("btnItemDelete"));
    itemButtons->addWidget(btnItemAdd);
    itemButtons->addWidget(btnItemDelete);
    itemBox->addLayout(itemButtons);
    gl->addLayout(groupBox, 1);
    gl->addLayout(itemBox, 1);
    PageControl1->addTab(groupsPage, QStringLiteral(u"Группы итогов"));
    // No row is current yet, so the delete buttons start disabled; the row-change handlers enable
    // them.
    btnBandDelete->setEnabled(false);
    btnGroupDelete->setEnabled(false);
    btnItemDelete->setEnabled(false);
    // The filter catches Ctrl+Up and Ctrl+Down to move bands, as it also does for columns.
    BandsList->installEventFilter(this);
    connect(btnBandAdd, &QPushButton::clicked, this, &TGrColumns::addBand);
    connect(btnBandDelete, &QPushButton::clicked, this, &TGrColumns::deleteBand);
    connect(btnBandUp, &QPushButton::clicked, this, [this] { moveBand(-1); });
    connect(btnBandDown, &QPushButton::clicked, this, [this] { moveBand(1); });
    connect(btnGroupAdd, &QPushButton::clicked, this, &TGrColumns::addSummaryGroup);
    connect(btnGroupDelete, &QPushButton::clicked, this, &TGrColumns::deleteSummaryGroup);
    connect(btnItemAdd, &QPushButton::clicked, this, &TGrColumns::addSummaryItem);
    connect(btnItemDelete, &QPushButton::clicked, this, &TGrColumns::deleteSummaryItem);
    // Row -1 (no band) sends an empty GridItemRef, so listeners drop the previous choice.
    connect(BandsList, &QListWidget::currentRowChanged, this, [this](int row) {
        btnBandDelete->setEnabled(row >= 0);
        choose(row >= 0 ? formdesign::GridItemRef {formdesign::GridItemRef::Kind::Band, row, -1}
                        : formdesign::GridItemRef {});
    });
    // fillItems runs before choose so that the items list already shows the new group's items and
    // the group buttons match the new row.
    connect(SummaryList, &QListWidget::currentRowChanged, this, [this](int row) {
        btnGroupDelete->setEnabled(row >= 0);
        fillItems();
        choose(row >= 0
                   ? formdesign::GridItemRef {formdesign::GridItemRef::Kind::SummaryGroup, row, -1}
                   : formdesign::GridItemRef {});
    });
    // Losing the item row (-1) emits nothing, so the last choice stands.
    connect(ItemsList, &QListWidget::currentRowChanged, this, [this](int row) {
        btnItemDelete->setEnabled(row >= 0);
        const int group = SummaryList->currentRow();
        if (row >= 0)
            choose({formdesign::GridItemRef::Kind::SummaryItem, group, row});
    });
    // Changing the page clears every choice.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        // The lists' signals are blocked so that resetting their rows does not run each list's own
        // handler; the state is reset here by hand and at most one empty choice is sent.
        const QSignalBlocker b1(ColumnsList), b2(BandsList), b3(SummaryList), b4(ItemsList);
        ColumnsList->setCurrentRow(-1);
        BandsList->setCurrentRow(-1);
        SummaryList->setCurrentRow(-1);
        ItemsList->clear();
        btnDelete->setEnabled(false);
        btnBandDelete->setEnabled(false);
        btnGroupDelete->setEnabled(false);
        btnItemDelete->setEnabled(false);
        // An empty choice is sent only when something was chosen, so listeners get no extra
        // signal.
        if (m_item.kind != formdesign::GridItemRef::Kind::None)
            choose({});
        emit columnChosen(nullptr);
    });
    btnDelete->setEnabled(false);
    ColumnsList->installEventFilter(this);
    connect(btnAdd, &QPushButton::clicked, this, &TGrColumns::addColumn);
    connect(btnDelete, &QPushButton::clicked, this, &TGrColumns::deleteColumn);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveColumn(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveColumn(1); });
    connect(btnClear, &QPushButton::clicked, this, &TGrColumns::clearColumns);
    connect(btnAuto, &QPushButton::clicked, this, &TGrColumns::createAutomatically);
    // The row is checked against the present columns, and a row outside them sends null.
    connect(ColumnsList, &QListWidget::currentRowChanged, this, [this](int row) {
        btnDelete->setEnabled(row >= 0);
        const QList<Component *> cols = columns();
        emit columnChosen(row >= 0 && row < cols.size() ? cols.at(row) : nullptr);
    });
    resize(420, 320);
}

// Columns are gathered in child order with other children skipped, so list row i is the i-th
// column and not always the i-th child. Without a grid the list is empty.
QList<Component *> TGrColumns::columns() const
{
    QList<Component *> out;
    if (!m_grid)
        return out;
    for (int i = 0; i < m_grid->childCount(); ++i) {
        if (isColumn(m_grid->childAt(i)))
            out << m_grid->childAt(i);
    }
    return out;
}

// The page is clamped to the three tabs, so 5 opens page 2. Changing the tab runs the page
// handler, which clears the choices before the three lists are refilled for the new grid.
void TGrColumns::openFor(Component *grid, int page)
{
    m_grid = grid;
    PageControl1->setCurrentIndex(qBound(0, page, 2));
    fillList();
    fillBands();
    fillGroups();
    show();
    raise();
}

// m_item is reset without a signal, so the hideEvent that follows finds nothing chosen and sends
// no empty choice.
void TGrColumns::detach()
{
    m_grid = nullptr;
    m_item = {};
    fillList();
    fillBands();
    fillGroups();
    hide();
}

// Rows read "index  Caption", such as "0  Номер". A null select, or one that is not a column,
// leaves no row current. Signals are blocked, so refilling emits no columnChosen and callers emit
// it themselves.
void TGrColumns::fillList(Component *select)
{
    const QSignalBlocker block(ColumnsList);
    ColumnsList->clear();
    const QList<Component *> cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        ColumnsList->addItem(
            QStringLiteral("%1  %2").arg(i).arg(cols[i]->properties().string(u"Caption")));
    const int row = select ? int(cols.indexOf(select)) : -1;
    ColumnsList->setCurrentRow(row);
    btnDelete->setEnabled(row >= 0);
}

// The name is the grid's name plus "Column", made unique across the whole form. The caption counts
// the columns before the insert: with 3 columns the new one is "Столбец 3". The insert goes
// through the document so it can be undone.
void TGrColumns::addColumn()
{
    if (!m_grid)
        return;
    TColTypeForm dlg(this);
    if (runDialog(&dlg) != QDialog::Accepted)
        return;
    static const char *const kClasses[]
        = {"TdxDBTreeListColumn", "TdxDateColumnEx", "TdxTimeColumnEx", "TdxEQColumn"};
    const QString cls = QLatin1String(kClasses[dlg.typeIndex()]);
    auto column = std::make_unique<Component>(
        cls, formdesign::uniqueName(m_doc->root(), m_grid->name() + QStringLiteral("Column")));
    column->setProperty(QStringLiteral("Caption"),
                        dfm::Value::string(QStringLiteral(u"Столбец %1").arg(columns().size())));
    Component *made = m_doc->insert(*m_grid, std::move(column));
    fillList(made);
    emit columnChosen(made);
}

// Listeners are told of null before the column is removed, so they let go of it first.
void TGrColumns::deleteColumn()
{
    const QList<Component *> cols = columns();
    const int row = ColumnsList->currentRow();
    if (row < 0 || row >= cols.size())
        return;
    emit columnChosen(nullptr);
    m_doc->remove(*cols.at(row));
    fillList();
}

// The target is the grid child index of the neighbouring column, not its list row, because other
// children may sit between columns. With children [A, X, B], moving A down targets index 2. The
// moved column stays current.
void TGrColumns::moveColumn(int by)
{
    const QList<Component *> cols = columns();
    const int row = ColumnsList->currentRow();
    if (row < 0 || row + by < 0 || row + by >= cols.size())
        return;
    Component *c = cols.at(row);
    m_doc->move(*c, *m_grid, m_grid->indexOf(cols.at(row + by)));
    fillList(c);
}

// All columns are removed last to first inside one step, so a single undo brings them all back.
void TGrColumns::clearColumns()
{
    emit columnChosen(nullptr);
    const QList<Component *> cols = columns();
    m_doc->beginStep();
    for (auto it = cols.crbegin(); it != cols.crend(); ++it)
        m_doc->remove(**it);
    m_doc->endStep();
    fillList();
}

// The fields come from recordFields, and the captions from displayName, or the field key itself
// when displayName is unset. Removing the old columns and inserting the new ones form one undo
// step.
void TGrColumns::createAutomatically()
{
    if (!m_grid)
        return;
    emit columnChosen(nullptr);
    const QList<formdesign::RecordField> fields
        = recordFields ? recordFields() : QList<formdesign::RecordField> {};
    auto made = formdesign::autoColumns(
        fields, [this](const QString &key) { return displayName ? displayName(key) : key; });
    const QList<Component *> cols = columns();
    m_doc->beginStep();
    for (auto it = cols.crbegin(); it != cols.crend(); ++it)
        m_doc->remove(**it);
    QStringList taken;
    // taken collects the names handed out so far, so each later column avoids them as well as the
    // names already in the form.
    for (auto &c : made) {
        taken += formdesign::makeNamesUnique(m_doc->root(), *c, taken);
        m_doc->insert(*m_grid, std::move(c));
    }
    m_doc->endStep();
    fillList();
}

// Only Ctrl alone with Up or Down moves the current column or band; returning true consumes the
// key so the list does not also move its current row. Every other event passes on.
bool TGrColumns::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ColumnsList || watched == BandsList) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() == Qt::ControlModifier
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int by = key->key() == Qt::Key_Up ? -1 : 1;
            if (watched == ColumnsList)
                moveColumn(by);
            else
                moveBand(by);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TGrColumns::hideEvent(QHideEvent *event)
{
    // Closing the editor clears what it had chosen.
    if (m_item.kind != formdesign::GridItemRef::Kind::None)
        choose({});
    QDialog::hideEvent(event);
}

// The grid sent with the choice may be null after detach.
void TGrColumns::choose(const formdesign::GridItemRef &item)
{
    m_item = item;
    emit gridItemChosen(m_grid, item);
}

// The grid's properties are replaced, then each column's BandIndex is remapped by newBandIndex,
// all in one undo step. A negative or unchanged result leaves that column as it is. A missing
// BandIndex counts as 0.
void TGrColumns::writeGrid(const dfm::PropertyList &props,
                           const std::function<int(int)> &newBandIndex)
{
    if (!m_grid)
        return;
    m_doc->beginStep();
    m_doc->setProperties(*m_grid, props);
    if (newBandIndex) {
        for (Component *column : columns()) {
            const int now = int(column->properties().integer(u"BandIndex", 0));
            const int after = newBandIndex(now);
            if (after < 0 || after == now)
                continue;
            dfm::PropertyList p = column->properties();
            p.set(QStringLiteral("BandIndex"), dfm::Value::integer(after));
            m_doc->setProperties(*column, p);
        }
    }
    m_doc->endStep();
}

// The delete button follows the row the list actually took, not select, so a select out of range
// leaves it disabled.
void TGrColumns::fillBands(int select)
{
    const QSignalBlocker block(BandsList);
    BandsList->clear();
    if (m_grid)
        BandsList->addItems(formdesign::bandEntries(*m_grid));
    BandsList->setCurrentRow(select);
    btnBandDelete->setEnabled(BandsList->currentRow() >= 0);
}

// The group list's blocker is scoped to this block, so it is released before fillItems fills the
// items of the chosen group.
void TGrColumns::fillGroups(int select, int selectItem)
{
    {
        const QSignalBlocker block(SummaryList);
        SummaryList->clear();
        if (m_grid)
            SummaryList->addItems(formdesign::summaryGroupEntries(*m_grid));
        SummaryList->setCurrentRow(select);
    }
    fillItems(selectItem);
}

// Items can be added only while a group is current; with no group the items list stays empty.
void TGrColumns::fillItems(int select)
{
    const QSignalBlocker block(ItemsList);
    ItemsList->clear();
    const int group = SummaryList->currentRow();
    if (m_grid && group >= 0)
        ItemsList->addItems(formdesign::summaryItemEntries(*m_grid, group));
    ItemsList->setCurrentRow(select);
    btnGroupDelete->setEnabled(group >= 0);
    btnItemDelete->setEnabled(ItemsList->currentRow() >= 0);
    btnItemAdd->setEnabled(group >= 0);
}

// The new band is last: after the add, with 3 entries, its index is 2.
void TGrColumns::addBand()
{
    if (!m_grid)
        return;
    writeGrid(formdesign::addBand(*m_grid));
    const int last = int(formdesign::bandEntries(*m_grid).size()) - 1;
    fillBands(last);
    choose({formdesign::GridItemRef::Kind::Band, last, -1});
}

// The choice is cleared before the band goes, and the columns' BandIndex values are remapped for
// the removed band in the same step.
void TGrColumns::deleteBand()
{
    const int row = BandsList->currentRow();
    if (!m_grid || row < 0)
        return;
    choose({});
    writeGrid(formdesign::removeBand(*m_grid, row),
              [row](int index) { return formdesign::bandIndexAfterRemove(index, row); });
    fillBands();
}

// The move is limited to the list's rows. Columns on the two swapped bands trade BandIndex values:
// row 1 moved up swaps bands 1 and 0, and band 0 becomes current.
void TGrColumns::moveBand(int by)
{
    const int row = BandsList->currentRow();
    if (!m_grid || row < 0 || row + by < 0 || row + by >= BandsList->count())
        return;
    writeGrid(formdesign::moveBand(*m_grid, row, by), [row, by](int index) {
        return formdesign::bandIndexAfterSwap(index, row, row + by);
    });
    fillBands(row + by);
    choose({formdesign::GridItemRef::Kind::Band, row + by, -1});
}

void TGrColumns::addSummaryGroup()
{
    if (!m_grid)
        return;
    writeGrid(formdesign::addSummaryGroup(*m_grid));
    const int last = int(formdesign::summaryGroupEntries(*m_grid).size()) - 1;
    fillGroups(last);
    choose({formdesign::GridItemRef::Kind::SummaryGroup, last, -1});
}

// No band indexes change here; after the removal no group is current.
void TGrColumns::deleteSummaryGroup()
{
    const int row = SummaryList->currentRow();
    if (!m_grid || row < 0)
        return;
    choose({});
    writeGrid(formdesign::removeSummaryGroup(*m_grid, row));
    fillGroups(-1);
}

void TGrColumns::addSummaryItem()
{
    // Only while a group is chosen.
    const int group = SummaryList->currentRow();
    if (!m_grid || group < 0)
        return;
    // The new item is appended to the group; refilling keeps the group and selects the new item.
    writeGrid(formdesign::addSummaryItem(*m_grid, group));
    const int last = int(formdesign::summaryItemEntries(*m_grid, group).size()) - 1;
    fillGroups(group, last);
    choose({formdesign::GridItemRef::Kind::SummaryItem, group, last});
}

void TGrColumns::deleteSummaryItem()
{
    const int group = SummaryList->currentRow();
    const int item = ItemsList->currentRow();
    if (!m_grid || group < 0 || item < 0)
        return;
    // The choice falls back to the owning group before its item is removed, so listeners no longer
    // point at that item.
    choose({formdesign::GridItemRef::Kind::SummaryGroup, group, -1});
    writeGrid(formdesign::removeSummaryItem(*m_grid, group, item));
    fillGroups(group);
}
