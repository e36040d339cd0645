/*
 * Shows a dataset in a grid built from a form component, together with the column objects stored
 * below it. FormGrid stacks a group panel, a band header, a tree view and a summary footer. Data
 * flows from the dataset through a DatasetModel, whose columns refreshColumns sets and whose cells
 * come from the cellData hook, then through GridRowsModel, which handles grouping, filters and
 * sorting, and on to the view. GridColumn objects keep their stored properties for refreshColumns
 * and write width changes back through their baseline. The dataset's current record and the view's
 * current row follow each other, with m_following guarding the loop. TUGrid adds zebra rows and
 * opening the current record read-only.
 */
#include "ui/forms/formgrid.h"

#include "core/forms/celltexts.h"
#include "core/forms/formvalues.h"
#include "core/grid/gridrows.h"
#include "core/grid/gridstored.h"
#include "core/grid/gridtexts.h"
#include "core/sql/dataset.h"
#include "core/sql/datasetmodel.h"
#include "ui/forms/tuform.h"
#include "ui/grid/gridpanels.h"
#include "ui/grid/gridrowsmodel.h"
#include "ui/grid/gridview.h"
#include "ui/widgets/messages.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace forms {

namespace {

/// A font of stored properties under a prefix ("Font.", "HeaderFont."),
/// what is not stored taken from `base`.
QFont fontFromProperties(const dfm::PropertyList &properties, QStringView prefix, const QFont &base)
{
    // Stored parts override `base`; the parts that are not stored keep base's values.
    const FontDesc font = fontDescFrom(properties, prefix);
    QFont f = base;
    if (font.name && !font.name->isEmpty())
        f.setFamilies(screenFontFamilies(*font.name));
    // A nonzero Height wins over Size and gives a pixel size from its absolute value. For example,
    // Height -11 gives 11 px; both values are clamped to 1..1000.
    if (font.height && *font.height != 0)
        f.setPixelSize(static_cast<int>(std::clamp<qint64>(qAbs(*font.height), 1, 1000)));
    else if (font.size && *font.size > 0)
        f.setPointSize(static_cast<int>(std::clamp<qint64>(*font.size, 1, 1000)));
    // When a style is stored, all four flags are set from it, so a stored style without fsBold
    // clears the bold of base.
    if (font.style) {
        auto has = [&](const char *st) {
            return font.style->contains(QLatin1String(st), Qt::CaseInsensitive);
        };
        f.setBold(has("fsBold"));
        f.setItalic(has("fsItalic"));
        f.setUnderline(has("fsUnderline"));
        f.setStrikeOut(has("fsStrikeOut"));
    }
    return f;
}

/// The colour of a stored font under a prefix, when stored.
std::optional<FormColor> fontColorFromProperties(const dfm::PropertyList &properties,
                                                 QStringView prefix)
{
    return fontDescFrom(properties, prefix).color;
}

} // namespace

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
    // The caption falls back to the field name; the width defaults to 64.
    m_caption = stringProp(u"Caption", m_fieldName);
    m_width = clampInt(intProp(u"Width", 64), 0, 10000);
    m_alignment = alignmentFromIdent(identProp(u"Alignment"));
    m_shown = boolProp(u"Visible", true);
    m_summaryType = identProp(u"SummaryFooterType");
    m_summaryField = stringProp(u"SummaryFooterField");
    m_summaryFormat = stringProp(u"SummaryFooterFormat");
    // Band and row index default to 0 and may be -1.
    m_bandIndex = clampInt(intProp(u"BandIndex"), -1, 100000);
    m_rowIndex = clampInt(intProp(u"RowIndex"), -1, 100000);
    m_disableFilter = boolProp(u"DisableFilter");
    m_summaryGroupName = stringProp(u"SummaryGroupName");
    m_font.reset();
    if (FormGrid *g = grid()) {
        const QFont f = fontFromProperties(component().properties(), u"Font.", g->font());
        // A font is kept only when it differs from the grid's; otherwise font() stays empty and
        // cellData gives no FontRole.
        if (f != g->font())
            m_font = f;
    }
    const auto ink = fontColorFromProperties(component().properties(), u"Font.");
    // An invalid colour means no foreground is given, and the view's own is used.
    m_fontColor = ink ? resolveColor(*ink) : QColor();
    m_color = QColor();
    if (const dfm::Value *v = prop(u"Color")) {
        if (const auto c = colorFromValue(*v))
            m_color = resolveColor(*c);
    }
    // Rebuilds the grid's columns so the new properties show at once.
    if (FormGrid *g = grid())
        g->refreshColumns();
}

void GridColumn::setShown(bool shown)
{
    // Unchanged: returns early without rebuilding the grid.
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
    const auto &cols = g->columns();
    // Only shown columns are in the grid's list, so a hidden column keeps -1 and later stores
    // nothing.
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
    const auto &cols = g->columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].column != this)
            continue;
        const int now = g->view()->columnWidth(i);
        // The width is written only when the view's width differs from the baseline taken at build
        // or at the last store.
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
    // Read before the base class, whose last step rebuilds the grid's columns, so that rebuild
    // already sees the new levels.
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
    return dateColumnText(text);
}

QString TdxTimeColumnEx::cellText(const QString &text) const
{
    return timeColumnText(text);
}

// --- FormGrid: cells -----------------------------------------------------

QString FormGrid::cellText(int row, int column) const
{
    // `row` is a dataset row and `column` a model column; m_columns and the model's columns come
    // from the same ordered list.
    const Dataset *ds = m_model->dataset();
    const int f = m_model->fieldOfColumn(column);
    if (!ds || f < 0)
        return QString();
    const QVariant v = ds->value(row, f);
    const DatasetField &field = ds->fields()[f];
    // Uses the field's display format when it has one, otherwise the plain cell text; a column
    // object can then reformat the result.
    const QString text = field.displayFormat.isEmpty() ? grid::cellText(v) : field.displayText(v);
    const GridColumn *col = column < m_columns.size() ? m_columns[column].column : nullptr;
    return col ? col->cellText(text) : text;
}

std::optional<QVariant> FormGrid::cellData(const QModelIndex &index, int role) const
{
    const Dataset *ds = m_model->dataset();
    if (!ds || index.column() >= m_columns.size())
        return QVariant();
    const GridColumnDef &colDef = m_columns[index.column()];
    const int f = m_model->fieldOfColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return f < 0 ? QVariant() : QVariant(cellText(index.row(), index.column()));
    case Qt::EditRole:
    case grid::ValueRole:
        return f < 0 ? QVariant() : ds->value(index.row(), f);
    case grid::PreviewRole:
        // The preview text comes from the preview field, whatever the column is; -1 means there is
        // no preview field.
        return m_previewIndex < 0
                   ? QVariant()
                   : QVariant(grid::cellText(ds->value(index.row(), m_previewIndex)));
    case Qt::TextAlignmentRole:
        // The stored horizontal alignment, always centred vertically.
        return QVariant::fromValue(colDef.alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        if (colDef.column && colDef.column->font())
            return *colDef.column->font();
        return QVariant();
    case Qt::ForegroundRole:
        if (colDef.column && colDef.column->fontColor().isValid())
            return colDef.column->fontColor();
        return QVariant();
    case Qt::BackgroundRole:
        if (colDef.column && colDef.column->color().isValid())
            return colDef.column->color();
        return QVariant();
    default:
        return QVariant();
    }
}

void FormGrid::setPreviewField(const QString &field)
{
    m_previewField = field;
    // m_previewIndex is looked up again in the model's modelReset handler below.
    m_model->refresh();
}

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
    , m_groupPanel(new grid::GroupPanel(groupPanelPrompt(), this))
    , m_bands(nullptr)
    , m_view(new grid::GridTreeView(this))
    , m_footer(nullptr)
    , m_model(new DatasetModel(nullptr, DatasetModel::EditPolicy::ReadOnly, this))
    , m_rows(new grid::GridRowsModel(this))
{
    // Created after m_view because both take it; they start as null in the initialiser list.
    m_bands = new grid::BandHeader(m_view, this);
    m_footer = new grid::SummaryFooter(
        m_view, [this](int column) { return footerText(column); }, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_groupPanel->hide();
    m_bands->hide();
    m_view->setObjectName(QStringLiteral("Rows"));
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_bands);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    m_footer->hide();
    // Band captions and footer cells are drawn against the header's sections, so any resize, move
    // or scroll of the columns repaints them.
    auto repaint = [this] {
        m_footer->update();
        m_bands->update();
    };
    QHeaderView *header = m_view->header();
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    // A cell edit leaves its row in edit state: the form's buttons or the
    // navigator post it. Values typed as text are converted by the field.
    m_model->setCellHook(
        [this](const QModelIndex &index, int role) { return cellData(index, role); });
    m_model->setInputHook([](const DatasetField &field, const QVariant &value) {
        return value.typeId() == QMetaType::QString ? convertFieldText(field, value.toString())
                                                    : Result<QVariant>(value);
    });
    msg::showEditErrors(m_model);
    // The preview field's place in the dataset, before the rows read it.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const Dataset *ds = m_model->dataset();
        m_previewIndex = ds && !m_previewField.isEmpty() ? ds->fieldIndex(m_previewField) : -1;
    });
    // The chain runs from the dataset model through the rows model to the view.
    m_rows->setSourceModel(m_model);
    m_rows->setGroupSummary(
        [this](int column, const QList<int> &rows) { return groupSummaryText(column, rows); });
    m_view->setModel(m_rows);
    m_view->findRow
        = [this](const QString &prefix, const QModelIndex &from) { return findRow(prefix, from); };
    // Double clicks on the rows are caught in eventFilter.
    m_view->viewport()->installEventFilter(this);
    m_view->gridHeader()->setFilterable([this](int column) { return isFilterable(column); });
    m_view->gridHeader()->setFiltered(
        [this](int column) { return m_rows->filterOf(column) != nullptr; });
    connect(m_view->gridHeader(),
            &grid::GridHeader::filterButtonClicked,
            this,
            &FormGrid::showFilterMenu);
    connect(
        m_view->gridHeader(), &grid::GridHeader::sectionDropped, this, &FormGrid::sectionDropped);
    connect(m_groupPanel, &grid::GroupPanel::groupRemoved, this, &FormGrid::ungroupColumn);
    connect(m_view->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &FormGrid::currentRowChanged);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &FormGrid::rowsRebuilt);
    connect(m_rows, &QAbstractItemModel::dataChanged, this, &FormGrid::updateFooter);
    // Runs last, once every part that the frame holds exists.
    initControl();
}

Dataset *FormGrid::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

void FormGrid::setDataSource(FormDataSource *source)
{
    // Drops the connections to the earlier source and dataset before the new ones are made.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // The source may be given another dataset later.
        m_connections << connect(source, &FormDataSource::stateChanged, this, [this] {
            // The source now holds another dataset: the grid binds again from the start, which
            // also reconnects currentChanged.
            if (m_model->dataset() != this->dataset())
                setDataSource(m_source);
            else
                updateRowMark();
        });
    }
    updateRowMark();
    m_model->setDataset(dataset());
    if (Dataset *ds = dataset())
        m_connections << connect(ds, &Dataset::currentChanged, this, &FormGrid::followCursor);
    // Columns may come from the dataset's fields, so they are rebuilt for the new dataset.
    refreshColumns();
    followCursor();
}

void FormGrid::updateRowMark()
{
    const Dataset *ds = dataset();
    const Dataset::State state = ds ? ds->state() : Dataset::State::Inactive;
    // Edit and Insert get their own marks; every other state, including having no dataset
    // (Inactive), shows Browse.
    m_view->setRowMark(state == Dataset::State::Edit     ? grid::RowMark::Edit
                       : state == Dataset::State::Insert ? grid::RowMark::Insert
                                                         : grid::RowMark::Browse);
}

QList<GridColumn *> FormGrid::columnComponents() const
{
    QList<GridColumn *> list;
    const dfm::Component &c = component();
    // Column objects are found in component order; components whose control is no GridColumn are
    // left out.
    for (int i = 0; i < c.childCount(); ++i) {
        if (auto *col
            = form() ? dynamic_cast<GridColumn *>(form()->controlOf(c.childAt(i))) : nullptr)
            list << col;
    }
    return list;
}

void FormGrid::refreshColumns()
{
    QList<GridColumnDef> specs;
    if (controlClass().kind == ControlKind::ListGrid) {
        // The plain grid stores its columns as a collection, and hidden items are skipped.
        if (const dfm::Value *cols = prop(u"Columns")) {
            for (const dfm::CollectionItem &item : cols->collectionItems()) {
                if (!item.properties.boolean(u"Visible", true))
                    continue;
                GridColumnDef colDef;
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
            GridColumnDef colDef;
            colDef.field = col->fieldName();
            colDef.caption = col->caption();
            colDef.width = col->width();
            colDef.alignment = col->alignment();
            colDef.column = col;
            colDef.place = {col->bandIndex(), col->rowIndex()};
            specs << colDef;
        }
    }
    // Counts stored columns even when all of them are hidden, so a grid with only hidden columns
    // shows none rather than every field.
    const bool hasColumns = !columnComponents().isEmpty()
                            || (prop(u"Columns") && !prop(u"Columns")->collectionItems().isEmpty());
    if (!hasColumns) {
        // A grid without columns shows every visible field.
        if (Dataset *ds = dataset()) {
            for (const DatasetField &f : ds->fields()) {
                if (!f.visible)
                    continue;
                GridColumnDef colDef;
                colDef.field = f.name;
                colDef.caption = f.label();
                specs << colDef;
            }
        }
    }
    // Columns by band and row.
    const QList<grid::BandDef> bands = controlClass().kind == ControlKind::ListGrid
                                           ? QList<grid::BandDef> {}
                                           : grid::storedBands(component().properties());
    // layoutBands returns the order of specs by band and row, plus the band spans.
    QList<grid::ColumnPlace> places;
    for (const GridColumnDef &c : std::as_const(specs))
        places << c.place;
    const grid::BandLayout layout = grid::layoutBands(bands, places);
    QList<GridColumnDef> ordered;
    for (int i : layout.order)
        ordered << specs[i];
    // The rows keep no grouping or filter of columns that moved.
    if (ordered.size() != m_columns.size()) {
        m_rows->setGrouping({});
        m_rows->setFilters({});
    }
    m_columns = ordered;
    QList<DatasetModel::Column> shown;
    for (const GridColumnDef &c : std::as_const(ordered))
        shown << DatasetModel::Column {c.field, c.caption};
    m_model->setColumns(shown);
    for (int i = 0; i < ordered.size(); ++i)
        m_view->setColumnWidth(i, ordered[i].width);
    m_bands->setSpans(layout.spans);
    m_view->gridHeader()->setLines(grid::headerLines(m_headerRows, layout));
    m_bands->setVisible(m_showBands && !layout.spans.isEmpty());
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
    // Sorting is offered only by the styled grids' edgoAutoSort.
    const bool sorting = !listGrid && has(behavior, "edgoAutoSort");
    // The rows keep the dataset's order until a header is clicked: no
    // column is the sort column when sorting is switched on.
    m_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->header()->setSortIndicatorShown(sorting);
    m_view->setSortingEnabled(sorting);
    // With sorting off the rows go back to the dataset's order.
    if (!sorting)
        m_rows->sort(-1);
    // The plain grid edits when Options holds dgEditing or no Options is stored, and only when it
    // is not ReadOnly.
    const bool editing = listGrid ? (has(options, "dgEditing") || prop(u"Options") == nullptr)
                                        && !boolProp(u"ReadOnly")
                                  : has(behavior, "edgoEditing");
    m_model->setEditPolicy(editing ? DatasetModel::EditPolicy::EditRow
                                   : DatasetModel::EditPolicy::ReadOnly);
    m_view->setEditTriggers(editing ? QAbstractItemView::DoubleClicked
                                          | QAbstractItemView::EditKeyPressed
                                          | QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
    const bool rowSelect = listGrid ? has(options, "dgRowSelect") : has(view, "edgoRowSelect");
    m_view->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows
                                           : QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // When editing, any key press starts an edit, so auto search is on only for grids that do not
    // edit.
    m_view->setAutoSearch(!listGrid && has(behavior, "edgoAutoSearch") && !editing);
    m_view->setAutoHeight(!listGrid && has(view, "edgoRowAutoHeight"));
    // The indicator column: a view option of the styled grids, an option
    // (on by default) of the plain one.
    m_view->setIndicatorShown(listGrid ? has(options, "dgIndicator") || prop(u"Options") == nullptr
                                       : has(view, "edgoIndicator"));
    m_groupPanel->setVisible(!listGrid && boolProp(u"ShowGroupPanel"));
    m_footer->setVisible(!listGrid && boolProp(u"ShowSummaryFooter"));
    m_filterActive = !listGrid && boolProp(u"Filter.Active");
    m_showBands = !listGrid && boolProp(u"ShowBands");
    m_headerRows = clampInt(intProp(u"HeaderPanelRowCount", 1), 1, 20);
    // Fonts and colours of the parts.
    const dfm::PropertyList &stored = component().properties();
    m_view->header()->setFont(fontFromProperties(stored, u"HeaderFont.", font()));
    m_bands->setFont(m_view->header()->font());
    // The header's text colour (`HeaderFont.Color`, the window text colour
    // when not stored), for the band captions too.
    const QColor headerInk = resolveColor(fontColorFromProperties(stored, u"HeaderFont.")
                                              .value_or(systemColor(SystemColor::WindowText)));
    for (QWidget *w : {static_cast<QWidget *>(m_view->header()), static_cast<QWidget *>(m_bands)}) {
        QPalette headerPal = w->palette();
        headerPal.setColor(QPalette::ButtonText, headerInk);
        w->setPalette(headerPal);
    }
    // The group panel colour defaults to the button shadow colour. Its text is white on a dark
    // panel (lightness below 128, e.g. 100) and black otherwise.
    QColor panel = resolveColor(systemColor(SystemColor::BtnShadow));
    if (const dfm::Value *v = prop(u"GroupPanelColor")) {
        if (const auto c = colorFromValue(*v); c && resolveColor(*c).isValid())
            panel = resolveColor(*c);
    }
    QPalette pal = m_groupPanel->palette();
    pal.setColor(QPalette::Window, panel);
    pal.setColor(QPalette::WindowText,
                 panel.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    m_groupPanel->setPalette(pal);
    const bool preview = !listGrid && has(view, "edgoPreview");
    setPreviewField(preview ? stringProp(u"PreviewFieldName") : QString());
    // Preview lines default to 1 and are clamped to -1..100.
    m_view->setPreview(preview,
                       clampInt(intProp(u"PreviewLines", 1), -1, 100),
                       fontFromProperties(stored, u"PreviewFont.", font()));
    // Summary groups, by name.
    m_summaryGroups.clear();
    m_summarySeparator = stringProp(u"SummarySeparator", QStringLiteral(", "));
    if (!listGrid) {
        // Keys are case-folded so that groupSummaryText finds a group whatever the case of the
        // column's SummaryGroupName.
        for (const grid::StoredSummaryGroup &g : grid::storedSummaryGroups(stored))
            m_summaryGroups.insert(g.name.toCaseFolded(), g.items);
    }
    refreshColumns();
    updateFooter();
}

bool FormGrid::isFilterable(int column) const
{
    if (!m_filterActive || column < 0 || column >= m_columns.size())
        return false;
    const GridColumn *c = m_columns[column].column;
    // Columns without a column object (plain grid, fallback fields) can always be filtered when
    // filtering is active.
    return !c || !c->filterDisabled();
}

QString FormGrid::footerText(int column) const
{
    return m_footerTexts.value(column);
}

void FormGrid::updateFooter()
{
    m_footerTexts.clear();
    const Dataset *ds = dataset();
    // No open dataset or a hidden footer leaves every footer text empty.
    if (!ds || !ds->isOpen() || m_footer->isHidden()) {
        m_footer->update();
        return;
    }
    QList<int> rows;
    bool all = true;
    for (const GridColumnDef &c : m_columns) {
        QString text;
        if (c.column) {
            const grid::SummaryDefinition summary {grid::summaryKind(c.column->summaryType()),
                                                   c.column->summaryFormat()};
            const int f = ds->fieldIndex(c.column->summaryField());
            if (summary.kind != grid::SummaryKind::None
                && (f >= 0 || summary.kind == grid::SummaryKind::Count)) {
                // The shown rows are fetched once, at the first column that has a summary.
                if (all) {
                    rows = m_rows->shownRows();
                    all = false;
                }
                text = grid::summaryText(summary, static_cast<int>(rows.size()), [&](int i) {
                    // A Count summary needs no field: without one it counts the rows using null
                    // values.
                    return f < 0 ? QVariant() : ds->value(rows[i], f);
                });
            }
        }
        // One text per column, so the index of m_footerTexts matches the column; footerText gives
        // empty beyond the end.
        m_footerTexts << text;
    }
    m_footer->update();
}

QString FormGrid::groupSummaryText(int column, const QList<int> &rows) const
{
    // The column grouped by names the summary group; a column without a group name gives no
    // summary text.
    const GridColumn *by = m_columns.value(column).column;
    const Dataset *ds = dataset();
    if (!by || !ds || by->summaryGroupName().isEmpty())
        return QString();
    QStringList parts;
    const auto items = m_summaryGroups.value(by->summaryGroupName().toCaseFolded());
    for (const grid::StoredSummaryItem &item : items) {
        QString field = item.field;
        if (field.isEmpty()) {
            for (const GridColumnDef &c : m_columns) {
                // An item with no field takes the field of the column named by it, compared
                // without case; the last match wins.
                if (c.column && c.column->name().compare(item.columnName, Qt::CaseInsensitive) == 0)
                    field = c.field;
            }
        }
        const int f = ds->fieldIndex(field);
        // Items whose field cannot be found are skipped, except Count.
        if (f < 0 && item.summary.kind != grid::SummaryKind::Count)
            continue;
        const QString text
            = grid::summaryText(item.summary, static_cast<int>(rows.size()), [&](int i) {
                  return f < 0 ? QVariant() : ds->value(rows[i], f);
              });
        // Empty texts are dropped before joining, so no doubled separators appear.
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(m_summarySeparator);
}

void FormGrid::groupByColumn(int column)
{
    // Out-of-range columns and columns already grouped are ignored; new levels are appended, so
    // grouping follows the order of drops.
    if (column < 0 || column >= m_columns.size() || m_rows->grouping().contains(column))
        return;
    QList<int> by = m_rows->grouping();
    by << column;
    m_rows->setGrouping(by);
}

void FormGrid::ungroupColumn(int column)
{
    QList<int> by = m_rows->grouping();
    if (by.removeAll(column) > 0)
        m_rows->setGrouping(by);
}

void FormGrid::sectionDropped(int column, const QPoint &globalPos)
{
    // Groups only when the header section is dropped inside the visible group panel.
    if (m_groupPanel->isVisible()
        && m_groupPanel->rect().contains(m_groupPanel->mapFromGlobal(globalPos)))
        groupByColumn(column);
}

QMenu *FormGrid::filterMenu(int column)
{
    if (!isFilterable(column))
        return nullptr;
    // The menu is built anew for each opening and replaces the previous one.
    delete m_filterMenu;
    m_filterMenu = new QMenu(this);
    m_filterMenu->setObjectName(QStringLiteral("FilterMenu"));
    using Kind = grid::ColumnFilter::Kind;
    auto add = [this, column](const QString &text, std::optional<grid::ColumnFilter> filter) {
        QAction *a = m_filterMenu->addAction(text);
        // Each action holds its own column and filter; the "all" entry, which has no filter,
        // clears the column's filter instead.
        connect(a, &QAction::triggered, this, [this, column, filter] {
            if (filter)
                m_rows->setColumnFilter(*filter);
            else
                m_rows->clearColumnFilter(column);
        });
    };
    add(QStringLiteral(u"(Все)"), std::nullopt);
    add(QStringLiteral(u"(Пустые)"), grid::ColumnFilter {column, Kind::Blanks, {}});
    add(QStringLiteral(u"(Непустые)"), grid::ColumnFilter {column, Kind::NonBlanks, {}});
    for (const QString &text : m_rows->filterChoices(column))
        add(text, grid::ColumnFilter {column, Kind::Value, text});
    return m_filterMenu;
}

void FormGrid::showFilterMenu(int column)
{
    QMenu *menu = filterMenu(column);
    if (!menu)
        return;
    const QRect button = m_view->gridHeader()->filterButtonRect(column);
    menu->popup(m_view->header()->mapToGlobal(button.bottomLeft()));
}

QModelIndex FormGrid::findRow(const QString &prefix, const QModelIndex &from) const
{
    const int column = from.isValid() ? from.column() : 0;
    const QList<int> rows = m_rows->shownRows();
    int start = 0;
    const int current = m_rows->sourceRow(from);
    // When the current row is not shown, indexOf gives -1 and the search starts at the first shown
    // row.
    if (current >= 0)
        start = static_cast<int>(rows.indexOf(current));
    const int pos = grid::findIncremental(
        rows, std::max(0, start), column, prefix, [this](int r, int c) { return cellText(r, c); });
    return pos < 0 ? QModelIndex() : m_rows->indexOfSourceRow(rows[pos], column);
}

void FormGrid::rowsRebuilt()
{
    // Group rows span the columns and open expanded.
    m_view->setRootIsDecorated(!m_rows->grouping().isEmpty());
    m_view->setGrouped(!m_rows->grouping().isEmpty());
    m_view->setIndentation(m_rows->grouping().isEmpty() ? 0 : 14);
    for (const QModelIndex &g : m_rows->groupIndexes()) {
        m_view->setFirstColumnSpanned(g.row(), g.parent(), true);
        m_view->expand(g);
    }
    QList<std::pair<int, QString>> groups;
    for (int c : m_rows->grouping())
        groups << std::pair<int, QString>(c, m_columns.value(c).caption);
    m_groupPanel->setGroups(groups);
    m_view->gridHeader()->viewport()->update();
    // Shown rows changed, so footer sums are recomputed and the current record is selected again.
    updateFooter();
    followCursor();
}

void FormGrid::followCursor()
{
    Dataset *ds = dataset();
    // m_following stops the selection change made here from moving the dataset back through
    // currentRowChanged.
    if (!ds || m_following)
        return;
    const int row = ds->recNo();
    m_following = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex proxy = m_rows->indexOfSourceRow(row, 0);
        // The view keeps its current index when it is already on that record in another column; a
        // row hidden by a filter gives an invalid index and nothing changes.
        if (proxy.isValid() && m_view->currentIndex() != proxy
            && m_rows->sourceRow(m_view->currentIndex()) != row)
            m_view->setCurrentIndex(proxy);
    }
    m_following = false;
}

void FormGrid::currentRowChanged(const QModelIndex &current)
{
    Dataset *ds = dataset();
    if (!ds || m_following || !current.isValid())
        return;
    const int row = m_rows->sourceRow(current);
    if (row < 0 || row == ds->recNo())
        return;
    m_following = true;
    if (ds->state() == Dataset::State::Edit || ds->state() == Dataset::State::Insert) {
        // A pending edit is posted before the move; if posting fails, the error is shown and the
        // move still follows.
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
        // The double click is consumed, so the view's DoubleClicked edit trigger does not also
        // start an edit; inside the designer the event passes through.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace forms

// --- TUGrid -------------------------------------------------------------

void TUGrid::applyOwn()
{
    // The base properties are read first; zebra rows use the info background colour.
    FormGrid::applyOwn();
    m_zebra = boolProp(u"ZebraColors");
    rows()->setZebra(m_zebra, resolveColor(forms::systemColor(forms::SystemColor::InfoBk)));
}

void TUGrid::openCurrentRecord()
{
    // Falls back to the services' record dataset when the grid has no dataset of its own; a
    // QPointer, so a dataset destroyed during the session is not touched after it.
    QPointer<Dataset> ds = dataset() ? dataset() : services().records.data();
    if (!ds || !ds->isOpen() || ds->recordCount() == 0) {
        msg::warning(QStringLiteral(u"В таблице нет ни одной записи"));
        return;
    }
    const bool wasReadOnly = ds->isReadOnly();
    // The record is opened read-only for the session, and the earlier setting is restored
    // afterwards.
    ds->setReadOnly(true);
    if (services().editRecord)
        services().editRecord(*ds);
    if (ds)
        ds->setReadOnly(wasReadOnly);
}
