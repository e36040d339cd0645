#pragma once

#include "core/grid/gridbands.h"
#include "core/grid/gridstored.h"
#include "core/grid/gridsummary.h"
#include "core/sql/datasetmodel.h"
#include "ui/forms/formcontrol.h"
#include "ui/grid/gridpanels.h"
#include "ui/grid/gridrowsmodel.h"
#include "ui/grid/gridview.h"

#include <QFont>
#include <QFrame>
#include <QHash>
#include <QPointer>

#include <optional>

class QMenu;

namespace forms {

class FormGrid;

/// A column component of a grid (`TdxDBGridColumn`, `TdxDBGridMaskColumn`,
/// `TdxDBTreeListColumn` and the own columns): the field it shows
/// (`FieldName`), its `Caption`, `Width`, `Visible` and `Alignment`.
class GridColumn
    : public QObject
    , public FormControl
{
    Q_OBJECT
public:
    GridColumn(dfm::Component &component, TUForm *form, FormControl *parent, QObject *owner);
    QObject *object() override { return this; }

    QString fieldName() const { return m_fieldName; }
    QString caption() const { return m_caption; }
    int width() const { return m_width; }
    Qt::Alignment alignment() const { return m_alignment; }
    /// Whether the column is shown (the stored `Visible`, until the form
    /// host gives it its field's visibility).
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    /// The text a cell shows for its field's text.
    virtual QString cellText(const QString &text) const { return text; }

    /// The footer summary (`SummaryFooterType`: cstSum, cstCount, cstAvg,
    /// cstMin, cstMax; empty or cstNone for none) over `SummaryFooterField`
    /// (the column's field when not stored), shown in `SummaryFooterFormat`.
    QString summaryType() const { return m_summaryType; }
    QString summaryField() const { return m_summaryField.isEmpty() ? m_fieldName : m_summaryField; }
    QString summaryFormat() const { return m_summaryFormat; }
    /// The band (`BandIndex`) and the row in it (`RowIndex`).
    int bandIndex() const { return m_bandIndex; }
    int rowIndex() const { return m_rowIndex; }
    /// `DisableFilter`: the auto-filter offers no drop-down on this column.
    bool filterDisabled() const { return m_disableFilter; }
    /// `SummaryGroupName`: the summary group whose items the group rows
    /// show when the rows are grouped by this column.
    QString summaryGroupName() const { return m_summaryGroupName; }
    /// The column's own font and colour (`Font`, `Color`), when stored.
    std::optional<QFont> font() const { return m_font; }
    QColor color() const { return m_color; }
    /// The colour of the cells' texts (`Font.Color`); invalid when not stored.
    QColor fontColor() const { return m_fontColor; }

    bool storeProperties() override;
    void captureBaseline() override;

protected:
    void applyOwn() override;
    FormGrid *grid() const;

private:
    QString m_fieldName;
    QString m_caption;
    int m_width = 64;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_shown = true;
    int m_baselineWidth = -1;
    QString m_summaryType;
    QString m_summaryField;
    QString m_summaryFormat;
    int m_bandIndex = 0;
    int m_rowIndex = 0;
    bool m_disableFilter = false;
    QString m_summaryGroupName;
    std::optional<QFont> m_font;
    QColor m_color;
    QColor m_fontColor;
};

/// One column as a grid shows it: a column component, or an item of a
/// `Columns` collection, or a field of a grid that has no columns.
struct GridColumnDef
{
    QString field;
    QString caption;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    GridColumn *column = nullptr;
    grid::ColumnPlace place;
};

/// The data-aware grids: `TdxDBGrid` (columns are its child components) and
/// `TDBGrid` (columns are its `Columns` collection). The grid shows the rows
/// of its data source, keeps its selection on the dataset's cursor and moves
/// the cursor to the row clicked. The rows keep the dataset's order until a
/// header is clicked (`OptionsBehavior` edgoAutoSort: a click orders by the
/// column, a second click reverses); edgoEditing allows editing in the
/// cells, edgoAutoSearch searches the focused column for what is typed.
/// `OptionsView`: edgoRowSelect selects whole rows, edgoRowAutoHeight sizes
/// rows to their wrapped texts, edgoPreview shows the `PreviewFieldName`
/// text under each row (`PreviewLines`, `PreviewFont`). `Bands` with
/// `ShowBands` put the band captions over the columns, placed by band and
/// row; `HeaderPanelRowCount` lines of header in `HeaderFont`.
/// `ShowGroupPanel` shows the group panel (`GroupPanelColor`): a header
/// dragged onto it groups the rows by its column, with the summaries of the
/// column's summary group in the group rows. `ShowSummaryFooter` shows the
/// columns' footer summaries over the rows shown. `Filter.Active` gives each
/// column without `DisableFilter` a filter drop-down.
class FormGrid
    : public QFrame
    , public FormControl
{
    Q_OBJECT
public:
    /// The prompt of every grid's group panel.
    static QString groupPanelPrompt();

    FormGrid(dfm::Component &component, TUForm *form, FormControl *parent, QWidget *parentWidget);
    QObject *object() override { return this; }

    FormDataSource *dataSource() const override { return m_source; }
    void setDataSource(FormDataSource *source) override;
    Dataset *dataset() const;

    grid::GridTreeView *view() const { return m_view; }
    /// The rows of the dataset in the grid's columns (read when shown).
    DatasetModel *model() const { return m_model; }
    /// The columns shown, in order.
    const QList<GridColumnDef> &columns() const { return m_columns; }
    /// The text of a cell of a dataset row as the grid shows it: its field's
    /// display text through the column's cellText() (date-times in the
    /// journal formats when the field has no display format).
    QString cellText(int row, int column) const;
    grid::GridRowsModel *rows() const { return m_rows; }
    /// The group panel (shown with `ShowGroupPanel`).
    grid::GroupPanel *groupPanel() const { return m_groupPanel; }
    /// The band captions (shown with `ShowBands`).
    grid::BandHeader *bandHeader() const { return m_bands; }
    /// The footer row of summaries (shown with `ShowSummaryFooter`).
    grid::SummaryFooter *footer() const { return m_footer; }
    /// The summary the footer shows under a shown column ("" for none).
    QString footerText(int column) const;
    /// Groups the rows by a column as a header dropped on the group panel
    /// does (after the columns already grouping); -1 or a grouping column
    /// changes nothing.
    void groupByColumn(int column);
    void ungroupColumn(int column);
    /// The summaries of a group row of rows grouped by `column`.
    QString groupSummaryText(int column, const QList<int> &rows) const;
    /// The filter drop-down of a column (shown by its header button): "(Все)",
    /// "(Пустые)", "(Непустые)" and the column's texts; null when the column
    /// has no filter.
    QMenu *filterMenu(int column);
    bool isFilterable(int column) const;
    /// The column components of the grid, in order.
    QList<GridColumn *> columnComponents() const;
    /// Rebuilds the shown columns (after a column changed).
    void refreshColumns();

protected:
    void applyOwn() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// A double click on the rows' area.
    virtual void doubleClicked() {}

private:
    /// A cell's roles as the grid shows them (see DatasetModel::CellHook).
    std::optional<QVariant> cellData(const QModelIndex &index, int role) const;
    void setPreviewField(const QString &field);
    void followCursor();
    /// The indicator's mark from the dataset's state.
    void updateRowMark();
    void currentRowChanged(const QModelIndex &current);
    void rowsRebuilt();
    void updateFooter();
    void showFilterMenu(int column);
    void sectionDropped(int column, const QPoint &globalPos);
    QModelIndex findRow(const QString &prefix, const QModelIndex &from) const;

    QPointer<FormDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    grid::GroupPanel *m_groupPanel;
    grid::BandHeader *m_bands;
    grid::GridTreeView *m_view;
    grid::SummaryFooter *m_footer;
    DatasetModel *m_model;
    QList<GridColumnDef> m_columns;
    QString m_previewField;
    int m_previewIndex = -1; ///< the preview field in the dataset (-1: none)
    grid::GridRowsModel *m_rows;
    QPointer<QMenu> m_filterMenu;
    QList<QString> m_footerTexts;
    QHash<QString, QList<grid::StoredSummaryItem>> m_summaryGroups; ///< by group name, case folded
    QString m_summarySeparator = QStringLiteral(", ");
    bool m_filterActive = false;
    bool m_showBands = false;
    int m_headerRows = 1;
    bool m_following = false;
};

/// `TdxEQColumn`: shows the equipment description cut to `EQFromLevel` .. `EQToLevel`.
class TdxEQColumn : public GridColumn
{
    Q_OBJECT
public:
    using GridColumn::GridColumn;
    int EQFromLevel() const { return m_fromLevel; }
    int EQToLevel() const { return m_toLevel; }
    QString cellText(const QString &text) const override;

protected:
    void applyOwn() override;

private:
    int m_fromLevel = 0;
    int m_toLevel = 99;
};

/// `TdxDateColumnEx`: the date part of a date-time text.
class TdxDateColumnEx : public GridColumn
{
    Q_OBJECT
public:
    using GridColumn::GridColumn;
    QString cellText(const QString &text) const override;
};

/// `TdxTimeColumnEx`: the time part of a date-time text.
class TdxTimeColumnEx : public GridColumn
{
    Q_OBJECT
public:
    using GridColumn::GridColumn;
    QString cellText(const QString &text) const override;
};

} // namespace forms

/// `TUGrid`: the list grid of list forms. With `ZebraColors` on, its rows
/// alternate white and the tooltip background. A double click opens the
/// current record read-only in the record editing session (the dataset is
/// read-only for the session and as writable as before afterwards); over an
/// empty dataset it shows "В таблице нет ни одной записи" instead.
class TUGrid : public forms::FormGrid
{
    Q_OBJECT
public:
    using FormGrid::FormGrid;
    bool ZebraColors() const { return m_zebra; }
    /// What a double click on the rows does.
    void openCurrentRecord();

protected:
    void applyOwn() override;
    void doubleClicked() override { openCurrentRecord(); }

private:
    bool m_zebra = false;
};
