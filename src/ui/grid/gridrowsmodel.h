#pragma once

#include "core/grid/gridrows.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPointer>

#include <functional>

namespace grid {

/// The roles a grid's flat source model answers besides the display text.
enum GridRole {
    ValueRole = Qt::UserRole + 1, ///< the cell's value, for ordering and summaries
    PreviewRole, ///< the row's preview text (column 0)
};

/// The rows of a grid as it shows them: the source model's rows filtered by
/// the auto-filter, ordered by the column clicked (the source order until
/// then) and grouped by the columns dropped on the group panel. Group rows
/// hold their group's text and summary in column 0; record rows map to the
/// source rows. Nothing is copied from the source: cells are read when
/// shown, and the row list is built only for a filter, an order or groups.
class GridRowsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit GridRowsModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }

    /// Orders by a column; -1 restores the source order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    void setFilters(const QList<ColumnFilter> &filters);
    const QList<ColumnFilter> &filters() const { return m_filters; }
    /// The filter on a column, null when none.
    const ColumnFilter *filterOf(int column) const;
    void setColumnFilter(const ColumnFilter &filter);
    void clearColumnFilter(int column);

    void setGrouping(const QList<int> &columns);
    const QList<int> &grouping() const { return m_grouping; }
    /// The text after a group's value (its summaries), for a group of rows
    /// grouped by `column`.
    void setGroupSummary(std::function<QString(int column, const QList<int> &rows)> summary);

    /// Zebra colours: rows at odd positions (from 0) get `odd`, the others white.
    void setZebra(bool zebra, const QColor &odd);

    /// The source rows shown (filtered and ordered), whatever the grouping.
    QList<int> shownRows() const;
    int shownCount() const;
    /// The source row of an index; -1 for a group row.
    int sourceRow(const QModelIndex &index) const;
    /// The index of a source row (in its group when grouped); invalid when
    /// the row is filtered out.
    QModelIndex indexOfSourceRow(int sourceRow, int column = 0) const;
    bool isGroupRow(const QModelIndex &index) const;
    /// The group rows, for spanning and expanding.
    QModelIndexList groupIndexes() const;
    /// The distinct texts a column's filter offers (over the rows the other
    /// filters let through).
    QStringList filterChoices(int column) const;

    QModelIndex
    index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    /// A node of the grouped tree: a group (sourceRow -1) or a record.
    struct Node
    {
        int parent = -1; ///< node id of the parent group, -1 at the top
        int row = 0; ///< position under the parent
        int sourceRow = -1;
        QString text;
        QList<int> children;
    };

    void rebuild();
    void addGroups(const QList<RowGroup> &groups, int parent, int level);
    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
    bool identity() const;
    QModelIndex sourceIndex(const QModelIndex &index) const;

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<ColumnFilter> m_filters;
    QList<int> m_grouping;
    std::function<QString(int, const QList<int> &)> m_groupSummary;
    bool m_zebra = false;
    QColor m_odd;
    QList<int> m_rows; ///< filtered and ordered source rows (empty: identity)
    QList<Node> m_nodes; ///< the grouped tree (empty when not grouped)
    QList<int> m_top; ///< node ids at the top when grouped
    QHash<int, int> m_nodeOfSource;
};

} // namespace grid
