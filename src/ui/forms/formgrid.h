#pragma once

#include "ui/forms/formcontrol.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>
#include <QSortFilterProxyModel>

class QLabel;
class QTableView;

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
};

/// One column as a grid shows it: a column component, or an item of a
/// `Columns` collection, or a field of a grid that has no columns.
struct GridColumnSpec
{
    QString field;
    QString caption;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    GridColumn *column = nullptr;
};

/// The text of a footer summary over the rows of a dataset; empty for no
/// summary or an unknown field. Sums, averages, minimums and maximums take
/// the non-empty values that read as numbers; the count is the number of rows.
QString summaryText(const Dataset &dataset,
                    const QString &type,
                    const QString &field,
                    const QString &format);

/// The rows of a grid's dataset in the grid's columns. Cells show their
/// field's display text through the column's cellText(); the sort role
/// holds the value itself.
class FormGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit FormGridModel(QObject *parent = nullptr);
    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_dataset; }
    void setColumns(const QList<GridColumnSpec> &columns);
    const QList<GridColumnSpec> &columns() const { return m_columns; }
    void setEditable(bool editable) { m_editable = editable; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QPointer<Dataset> m_dataset;
    QList<GridColumnSpec> m_columns;
    QList<QMetaObject::Connection> m_connections;
    bool m_editable = false;
};

/// The rows as the grid orders them; with zebra colours on, the rows at
/// odd positions (from 0) get the tooltip background and the others white.
class GridRowsModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setZebra(bool zebra, const QColor &odd);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    bool m_zebra = false;
    QColor m_odd;
};

/// The data-aware grids: `TdxDBGrid` (columns are its child components) and
/// `TDBGrid` (columns are its `Columns` collection). The grid shows the rows
/// of its data source, keeps its selection on the dataset's cursor and moves
/// the cursor to the row clicked. `OptionsBehavior` edgoAutoSort sorts by a
/// click on a header, edgoEditing allows editing in the cells;
/// `OptionsView` edgoRowSelect selects whole rows; `ShowGroupPanel` shows
/// the group panel with its prompt.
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

    QTableView *view() const { return m_view; }
    FormGridModel *model() const { return m_model; }
    GridRowsModel *rows() const { return m_rows; }
    /// The group panel (shown with `ShowGroupPanel`).
    QLabel *groupPanel() const { return m_groupPanel; }
    /// The footer row of summaries (shown with `ShowSummaryFooter`).
    QWidget *footer() const { return m_footer; }
    /// The summary the footer shows under a shown column ("" for none).
    QString footerText(int column) const;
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
    void followCursor();
    void currentRowChanged(const QModelIndex &current);

    QPointer<FormDataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    QLabel *m_groupPanel;
    QTableView *m_view;
    QWidget *m_footer;
    FormGridModel *m_model;
    GridRowsModel *m_rows;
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
