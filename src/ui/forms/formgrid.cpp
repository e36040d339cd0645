#include "ui/forms/formgrid.h"

#include "core/forms/celltexts.h"
#include "core/forms/floatformat.h"
#include "core/sql/dataset.h"
#include "ui/forms/tuform.h"
#include "ui/widgets/messages.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace forms {

// --- GridColumn ---------------------------------------------------------

GridColumn::GridColumn(dfm::Component &component, TUForm *form, FormControl *parent, QObject *owner)
    : QObject(owner)
    , FormControl(component, form, parent)
{
    initControl();
}

FormGrid *GridColumn::grid() const
{
    return dynamic_cast<FormGrid *>(parentControl());
}

void GridColumn::applyOwn()
{
    m_fieldName = stringProp(u"FieldName");
    m_caption = stringProp(u"Caption", m_fieldName);
    m_width = clampInt(intProp(u"Width", 64), 0, 10000);
    m_alignment = alignmentFromIdent(identProp(u"Alignment"));
    m_shown = boolProp(u"Visible", true);
    m_summaryType = identProp(u"SummaryFooterType");
    m_summaryField = stringProp(u"SummaryFooterField");
    m_summaryFormat = stringProp(u"SummaryFooterFormat");
    if (FormGrid *g = grid())
        g->refreshColumns();
}

void GridColumn::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    if (FormGrid *g = grid())
        g->refreshColumns();
}

void GridColumn::captureBaseline()
{
    m_baselineWidth = -1;
    FormGrid *g = grid();
    if (!g)
        return;
    const auto &cols = g->model()->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].column == this)
            m_baselineWidth = g->view()->columnWidth(i);
    }
}

bool GridColumn::storeProperties()
{
    FormGrid *g = grid();
    if (!g || m_baselineWidth < 0)
        return false;
    const auto &cols = g->model()->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].column != this)
            continue;
        const int now = g->view()->columnWidth(i);
        if (now == m_baselineWidth)
            return false;
        setStoredProperty(component(), QStringLiteral("Width"), dfm::Value::integer(now));
        m_width = now;
        m_baselineWidth = now;
        return true;
    }
    return false;
}

void TdxEQColumn::applyOwn()
{
    m_fromLevel = clampInt(intProp(u"EQFromLevel"), -1000000, 1000000);
    m_toLevel = clampInt(intProp(u"EQToLevel"), -1000000, 1000000);
    GridColumn::applyOwn();
}

QString TdxEQColumn::cellText(const QString &text) const
{
    return EquipmentLevelsText(text, m_fromLevel, m_toLevel);
}

QString TdxDateColumnEx::cellText(const QString &text) const
{
    return DateColumnText(text);
}

QString TdxTimeColumnEx::cellText(const QString &text) const
{
    return TimeColumnText(text);
}

// --- FormGridModel ------------------------------------------------------

FormGridModel::FormGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void FormGridModel::setDataset(Dataset *dataset)
{
    beginResetModel();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_dataset = dataset;
    if (dataset) {
        m_connections << connect(dataset, &Dataset::rowsReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        m_connections << connect(dataset, &Dataset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    endResetModel();
}

void FormGridModel::setColumns(const QList<GridColumnSpec> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int FormGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_dataset || !m_dataset->isOpen())
        return 0;
    return m_dataset->recordCount();
}

int FormGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FormGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataset || index.column() >= m_columns.size())
        return QVariant();
    const GridColumnSpec &colDef = m_columns[index.column()];
    const int f = m_dataset->fieldIndex(colDef.field);
    if (f < 0)
        return QVariant();
    const QVariant v = m_dataset->value(index.row(), f);
    switch (role) {
    case Qt::DisplayRole: {
        if (v.typeId() == QMetaType::QByteArray)
            return QStringLiteral("(BLOB)");
        const QString text = m_dataset->fields()[f].displayText(v);
        return colDef.column ? colDef.column->cellText(text) : text;
    }
    case Qt::EditRole:
    case kSortRole:
        return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(colDef.alignment | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant FormGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return QVariant();
    return m_columns[section].caption;
}

Qt::ItemFlags FormGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    if (!m_editable || !m_dataset || !index.isValid() || m_dataset->isReadOnly())
        return fl;
    const DatasetField *f = m_dataset->field(m_columns.value(index.column()).field);
    if (f && !f->readOnly && !f->calculated)
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool FormGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_dataset)
        return false;
    const QString field = m_columns.value(index.column()).field;
    const DatasetField *f = m_dataset->field(field);
    if (!f)
        return false;
    m_dataset->moveTo(index.row());
    Status st = m_dataset->edit();
    if (st) {
        Result<QVariant> v = value.typeId() == QMetaType::QString
                                 ? convertFieldText(*f, value.toString())
                                 : Result<QVariant>(value);
        st = v ? m_dataset->setValue(field, *v) : Status(v.error());
    }
    if (!st) {
        msg::error(st.error().text());
        return false;
    }
    return true;
}

void GridRowsModel::setZebra(bool zebra, const QColor &odd)
{
    m_zebra = zebra;
    m_odd = odd;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(
            index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QVariant GridRowsModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::BackgroundRole && m_zebra && index.isValid())
        return QColor(index.row() % 2 == 1 ? m_odd : QColor(Qt::white));
    return QSortFilterProxyModel::data(index, role);
}

QString summaryText(const Dataset &dataset,
                    const QString &type,
                    const QString &field,
                    const QString &format)
{
    const int f = dataset.fieldIndex(field);
    if (f < 0 || !dataset.isOpen())
        return QString();
    auto is = [&](const char *name) {
        return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("cstCount"))
        return FormatFloat(format, dataset.recordCount());
    if (!is("cstSum") && !is("cstAvg") && !is("cstMin") && !is("cstMax"))
        return QString();
    double sum = 0;
    double low = 0;
    double high = 0;
    int count = 0;
    for (int r = 0; r < dataset.recordCount(); ++r) {
        const QVariant v = dataset.value(r, f);
        bool ok = false;
        const double d = v.isNull() ? 0 : v.toDouble(&ok);
        if (!ok)
            continue;
        sum += d;
        low = count == 0 ? d : std::min(low, d);
        high = count == 0 ? d : std::max(high, d);
        ++count;
    }
    if (is("cstSum"))
        return FormatFloat(format, sum);
    if (count == 0)
        return QString();
    return FormatFloat(format, is("cstAvg") ? sum / count : is("cstMin") ? low : high);
}

namespace {

/// The footer row under a grid's columns.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(FormGrid *grid)
        : QWidget(grid)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("Footer"));
        setFixedHeight(fontMetrics().height() + 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QHeaderView *header = m_grid->view()->horizontalHeader();
        // The viewport and this row are both inside the grid.
        const int offset = m_grid->view()->viewport()->mapTo(m_grid, QPoint(0, 0)).x() - x();
        for (int i = 0; i < header->count(); ++i) {
            const QString text = m_grid->footerText(i);
            if (text.isEmpty())
                continue;
            const QRect cell(
                offset + header->sectionViewportPosition(i), 0, header->sectionSize(i), height());
            p.setPen(palette().color(QPalette::Dark));
            p.drawRect(cell.adjusted(1, 1, -2, -2));
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, text);
        }
    }

private:
    FormGrid *m_grid;
};

} // namespace

// --- FormGrid -----------------------------------------------------------

QString FormGrid::groupPanelPrompt()
{
    return QStringLiteral(u"Перетащите сюда заголовок столбца для группировки по нему");
}

FormGrid::FormGrid(dfm::Component &component,
                   TUForm *form,
                   FormControl *parent,
                   QWidget *parentWidget)
    : QFrame(parentWidget)
    , FormControl(component, form, parent)
    , m_groupPanel(new QLabel(groupPanelPrompt(), this))
    , m_view(new QTableView(this))
    , m_footer(new GridFooter(this))
    , m_model(new FormGridModel(this))
    , m_rows(new GridRowsModel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_groupPanel->setObjectName(QStringLiteral("GroupPanel"));
    m_groupPanel->setMargin(4);
    m_groupPanel->hide();
    m_view->setObjectName(QStringLiteral("Rows"));
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    m_footer->hide();
    auto repaintFooter = [this] { m_footer->update(); };
    connect(m_model, &QAbstractItemModel::modelReset, m_footer, repaintFooter);
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, repaintFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, m_footer, repaintFooter);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionMoved, m_footer, repaintFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, repaintFooter);
    m_rows->setSourceModel(m_model);
    m_rows->setSortRole(FormGridModel::kSortRole);
    m_view->setModel(m_rows);
    m_view->verticalHeader()->setDefaultSectionSize(18);
    m_view->viewport()->installEventFilter(this);
    connect(m_view->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &FormGrid::currentRowChanged);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FormGrid::followCursor);
    connect(m_rows, &QAbstractItemModel::layoutChanged, this, &FormGrid::followCursor);
    initControl();
}

Dataset *FormGrid::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void FormGrid::setDataSource(FormDataSource *source)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // The source may be given another dataset later.
        m_connections << connect(source, &FormDataSource::stateChanged, this, [this] {
            if (m_model->dataset() != this->dataset())
                setDataSource(m_source);
        });
    }
    m_model->setDataset(dataset());
    if (Dataset *ds = dataset())
        m_connections << connect(ds, &Dataset::currentChanged, this, &FormGrid::followCursor);
    refreshColumns();
    followCursor();
}

QList<GridColumn *> FormGrid::columnComponents() const
{
    QList<GridColumn *> list;
    const dfm::Component &c = component();
    for (int i = 0; i < c.childCount(); ++i) {
        if (auto *col
            = form() ? dynamic_cast<GridColumn *>(form()->controlOf(c.childAt(i))) : nullptr)
            list << col;
    }
    return list;
}

void FormGrid::refreshColumns()
{
    QList<GridColumnSpec> specs;
    if (controlClass().kind == ControlKind::ListGrid) {
        if (const dfm::Value *cols = prop(u"Columns")) {
            for (const dfm::CollectionItem &item : cols->collectionItems()) {
                if (!item.properties.boolean(u"Visible", true))
                    continue;
                GridColumnSpec colDef;
                colDef.field = item.properties.string(u"FieldName");
                colDef.caption = item.properties.string(u"Title.Caption", colDef.field);
                colDef.width = clampInt(item.properties.integer(u"Width", 64), 0, 10000);
                colDef.alignment = alignmentFromIdent(item.properties.identifier(u"Alignment"));
                specs << colDef;
            }
        }
    } else {
        for (GridColumn *col : columnComponents()) {
            if (!col->isShown())
                continue;
            GridColumnSpec colDef;
            colDef.field = col->fieldName();
            colDef.caption = col->caption();
            colDef.width = col->width();
            colDef.alignment = col->alignment();
            colDef.column = col;
            specs << colDef;
        }
    }
    const bool hasColumns = !columnComponents().isEmpty()
                            || (prop(u"Columns") && !prop(u"Columns")->collectionItems().isEmpty());
    if (!hasColumns) {
        // A grid without columns shows every visible field.
        if (Dataset *ds = dataset()) {
            for (const DatasetField &f : ds->fields()) {
                if (!f.visible)
                    continue;
                GridColumnSpec colDef;
                colDef.field = f.name;
                colDef.caption = f.label();
                specs << colDef;
            }
        }
    }
    m_model->setColumns(specs);
    for (int i = 0; i < specs.size(); ++i)
        m_view->setColumnWidth(i, specs[i].width);
}

void FormGrid::applyOwn()
{
    const QStringList behavior = setProp(u"OptionsBehavior");
    const QStringList view = setProp(u"OptionsView");
    auto has = [](const QStringList &set, const char *option) {
        return set.contains(QLatin1String(option), Qt::CaseInsensitive);
    };
    const bool listGrid = controlClass().kind == ControlKind::ListGrid;
    const QStringList options = setProp(u"Options");
    const bool sorting = !listGrid && has(behavior, "edgoAutoSort");
    m_view->setSortingEnabled(sorting);
    if (!sorting)
        m_rows->sort(-1);
    const bool editing = listGrid ? (has(options, "dgEditing") || prop(u"Options") == nullptr)
                                        && !boolProp(u"ReadOnly")
                                  : has(behavior, "edgoEditing");
    m_model->setEditable(editing);
    m_view->setEditTriggers(editing ? QAbstractItemView::DoubleClicked
                                          | QAbstractItemView::EditKeyPressed
                                          | QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
    const bool rowSelect = listGrid ? has(options, "dgRowSelect") : has(view, "edgoRowSelect");
    m_view->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                           : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->setVisible(
        listGrid ? (prop(u"Options") == nullptr || has(options, "dgIndicator"))
                 : has(view, "edgoIndicator"));
    m_groupPanel->setVisible(!listGrid && boolProp(u"ShowGroupPanel"));
    m_footer->setVisible(!listGrid && boolProp(u"ShowSummaryFooter"));
    refreshColumns();
}

QString FormGrid::footerText(int column) const
{
    const Dataset *ds = dataset();
    const GridColumn *c = m_model->columns().value(column).column;
    if (!ds || !c)
        return QString();
    return summaryText(*ds, c->summaryType(), c->summaryField(), c->summaryFormat());
}

void FormGrid::followCursor()
{
    Dataset *ds = dataset();
    if (!ds || m_following)
        return;
    const int row = ds->recNo();
    m_following = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex proxy = m_rows->mapFromSource(m_model->index(row, 0));
        if (proxy.isValid() && m_view->currentIndex().row() != proxy.row()) {
            m_view->setCurrentIndex(proxy);
        }
    }
    m_following = false;
}

void FormGrid::currentRowChanged(const QModelIndex &current)
{
    Dataset *ds = dataset();
    if (!ds || m_following || !current.isValid())
        return;
    const int row = m_rows->mapToSource(current).row();
    if (row == ds->recNo())
        return;
    m_following = true;
    if (ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert) {
        if (Status st = ds->post(); !st)
            msg::error(st.error().text());
    }
    ds->moveTo(row);
    m_following = false;
}

bool FormGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick
        && !services().designing) {
        doubleClicked();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace forms

// --- TUGrid -------------------------------------------------------------

void TUGrid::applyOwn()
{
    FormGrid::applyOwn();
    m_zebra = boolProp(u"ZebraColors");
    rows()->setZebra(m_zebra, resolveColor(forms::systemColor(forms::SystemColor::InfoBk)));
}

void TUGrid::openCurrentRecord()
{
    QPointer<Dataset> ds = dataset() ? dataset() : services().records.data();
    if (!ds || !ds->isOpen() || ds->recordCount() == 0) {
        msg::warning(QStringLiteral(u"В таблице нет ни одной записи"));
        return;
    }
    const bool wasReadOnly = ds->isReadOnly();
    ds->setReadOnly(true);
    if (services().editRecord)
        services().editRecord(*ds);
    if (ds)
        ds->setReadOnly(wasReadOnly);
}
