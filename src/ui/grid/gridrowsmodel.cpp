/*
 * A proxy item model applies filtering, sorting and grouping over a flat source model. Sort,
 * setFilters, setGrouping, setSourceModel, and the source's resets, layout changes, inserts and
 * removes all reset this model and call rebuild. Rebuild leaves no tables in identity mode, builds
 * a flat list m_rows of source rows for filter or sort, or builds a node tree in m_nodes for
 * grouping. A tree index stores its node's position plus one as internalId, and a flat index
 * stores 0. For that reason index, parent, rowCount and sourceRow all branch on whether m_nodes is
 * empty. Group rows show a bold caption, while leaf rows forward data, flags and setData to the
 * source cell.
 */
#include "ui/grid/gridrowsmodel.h"

#include <QFont>

namespace grid {

GridRowsModel::GridRowsModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

void GridRowsModel::setSourceModel(QAbstractItemModel *source)
{
    // The whole switch happens inside one reset, so views drop every old index. Old connections
    // are cut, so the previous source no longer triggers rebuilds.
    beginResetModel();
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        // Structural changes in the source are not mapped step by step. Any of them rebuilds every
        // table under a reset.
        auto reset = [this] {
            beginResetModel();
            rebuild();
            endResetModel();
        };
        m_connections << connect(source, &QAbstractItemModel::modelReset, this, reset);
        m_connections << connect(source, &QAbstractItemModel::layoutChanged, this, reset);
        m_connections << connect(source, &QAbstractItemModel::rowsInserted, this, reset);
        m_connections << connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
        // Header changes pass straight through, since columns map one to one.
        m_connections << connect(source,
                                 &QAbstractItemModel::headerDataChanged,
                                 this,
                                 [this](Qt::Orientation o, int first, int last) {
                                     emit headerDataChanged(o, first, last);
                                 });
        m_connections << connect(source,
                                 &QAbstractItemModel::dataChanged,
                                 this,
                                 [this](const QModelIndex &tl, const QModelIndex &br) {
                                     // Each changed source row is mapped on its own, because after
                                     // filtering, sorting or grouping the rows are no longer
                                     // contiguous. Rows hidden by a filter map to invalid indexes
                                     // and are skipped. The source's changed roles are not
                                     // forwarded.
                                     for (int r = tl.row(); r <= br.row(); ++r) {
                                         const QModelIndex a = indexOfSourceRow(r, tl.column());
                                         const QModelIndex b = indexOfSourceRow(r, br.column());
                                         if (a.isValid() && b.isValid())
                                             emit dataChanged(a, b);
                                     }
                                 });
    }
    rebuild();
    endResetModel();
}

bool GridRowsModel::identity() const
{
    // In identity mode there is no sort, filter or grouping. No tables are kept, and rows map one
    // to one onto the source.
    return m_sortColumn < 0 && m_filters.isEmpty() && m_grouping.isEmpty();
}

QVariant GridRowsModel::value(int row, int column) const
{
    // Values from ValueRole feed sorting, grouping and filter choices, while text() supplies
    // display text for filters and group keys.
    return m_source->data(m_source->index(row, column), ValueRole);
}

QString GridRowsModel::text(int row, int column) const
{
    return m_source->data(m_source->index(row, column), Qt::DisplayRole).toString();
}

void GridRowsModel::rebuild()
{
    // All four tables are cleared before the early return, so a stale mapping never outlives a
    // rebuild.
    m_rows.clear();
    m_nodes.clear();
    m_top.clear();
    m_nodeOfSource.clear();
    if (!m_source || identity())
        return;
    const int n = m_source->rowCount();
    const int columns = m_source->columnCount();
    // The steps run in a fixed order: filter on display text, then sort on values, then group the
    // surviving rows.
    QList<int> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = i;
    CellValue val = [this](int r, int c) { return value(r, c); };
    CellText txt = [this](int r, int c) { return text(r, c); };
    QList<ColumnFilter> filters;
    // Filters on columns the source does not have are skipped here but kept in m_filters.
    for (const ColumnFilter &f : std::as_const(m_filters)) {
        if (f.column >= 0 && f.column < columns)
            filters << f;
    }
    rows = filteredRows(rows, filters, txt);
    if (m_sortColumn >= 0 && m_sortColumn < columns)
        rows = sortedRows(rows, m_sortColumn, m_sortOrder, val);
    m_rows = rows;
    QList<int> by;
    QList<Qt::SortOrder> orders;
    for (int c : std::as_const(m_grouping)) {
        if (c >= 0 && c < columns) {
            by << c;
            // Each grouping level is ordered ascending, except the current sort column, which
            // follows the sort order.
            orders << (c == m_sortColumn ? m_sortOrder : Qt::AscendingOrder);
        }
    }
    // When no grouping column is valid, the model stays flat with m_rows as filtered and sorted.
    if (by.isEmpty())
        return;
    const QList<RowGroup> groups = groupRows(rows, by, orders, val, txt);
    QList<int> flat;
    flat.reserve(rows.size());
    // The tree is flattened depth first, so m_rows lists shown source rows in display order for
    // shownRows and shownCount. Rows are taken only from innermost groups.
    std::function<void(const QList<RowGroup> &)> collect = [&](const QList<RowGroup> &gs) {
        for (const RowGroup &g : gs) {
            if (g.groups.isEmpty())
                flat << g.rows;
            else
                collect(g.groups);
        }
    };
    collect(groups);
    m_rows = flat;
    addGroups(groups, -1, 0);
}

void GridRowsModel::addGroups(const QList<RowGroup> &groups, int parent, int level)
{
    // The valid grouping columns are recomputed the same way rebuild does, so level n names the
    // nth column groupRows used. A level past the end gives -1.
    QList<int> validBy;
    for (int c : std::as_const(m_grouping)) {
        if (c >= 0 && m_source && c < m_source->columnCount())
            validBy << c;
    }
    const int column = validBy.value(level, -1);
    for (const RowGroup &g : groups) {
        Node node;
        node.parent = parent;
        // For example, a header of "Status", a group text of "Open" and a summary of "3" produce
        // "Status : Open  (3)".
        QString caption = m_source->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        node.text = caption + QStringLiteral(" : ") + g.text;
        if (m_groupSummary) {
            const QString s = m_groupSummary(column, g.rows);
            if (!s.isEmpty())
                node.text += QStringLiteral("  (") + s + QLatin1Char(')');
        }
        // The id is the node's position in m_nodes, and row is its position among its siblings.
        const int id = static_cast<int>(m_nodes.size());
        // The reference is read only before the append, since growing m_nodes can move its
        // elements. The append below picks the list again.
        QList<int> &siblings = parent < 0 ? m_top : m_nodes[parent].children;
        node.row = static_cast<int>(siblings.size());
        m_nodes.append(node);
        (parent < 0 ? m_top : m_nodes[parent].children).append(id);
        if (!g.groups.isEmpty()) {
            addGroups(g.groups, id, level + 1);
        } else {
            // Innermost groups get one leaf per source row. Only leaves set sourceRow, and
            // m_nodeOfSource maps that source row back to the leaf for indexOfSourceRow.
            for (int r : g.rows) {
                Node leaf;
                leaf.parent = id;
                leaf.sourceRow = r;
                leaf.row = static_cast<int>(m_nodes[id].children.size());
                const int leafId = static_cast<int>(m_nodes.size());
                m_nodes.append(leaf);
                m_nodes[id].children.append(leafId);
                m_nodeOfSource.insert(r, leafId);
            }
        }
    }
}

void GridRowsModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    // A negative column turns sorting off, since identity tests m_sortColumn < 0.
    m_sortColumn = column;
    m_sortOrder = order;
    rebuild();
    endResetModel();
}

void GridRowsModel::setFilters(const QList<ColumnFilter> &filters)
{
    beginResetModel();
    m_filters = filters;
    rebuild();
    endResetModel();
}

const ColumnFilter *GridRowsModel::filterOf(int column) const
{
    // The pointer refers into m_filters and is valid only until the filters next change.
    for (const ColumnFilter &f : m_filters) {
        if (f.column == column)
            return &f;
    }
    return nullptr;
}

void GridRowsModel::setColumnFilter(const ColumnFilter &filter)
{
    QList<ColumnFilter> list;
    for (const ColumnFilter &f : std::as_const(m_filters)) {
        // Any filter on the same column is replaced, and the new one goes last.
        if (f.column != filter.column)
            list << f;
    }
    list << filter;
    setFilters(list);
}

void GridRowsModel::clearColumnFilter(int column)
{
    QList<ColumnFilter> list;
    for (const ColumnFilter &f : std::as_const(m_filters)) {
        if (f.column != column)
            list << f;
    }
    setFilters(list);
}

void GridRowsModel::setGrouping(const QList<int> &columns)
{
    beginResetModel();
    m_grouping = columns;
    rebuild();
    endResetModel();
}

void GridRowsModel::setGroupSummary(std::function<QString(int, const QList<int> &)> summary)
{
    // There is no rebuild here. The new summary shows up in captions only at the next rebuild.
    m_groupSummary = std::move(summary);
}

void GridRowsModel::setZebra(bool zebra, const QColor &odd)
{
    m_zebra = zebra;
    m_odd = odd;
    // Only top-level rows are announced. Because parity uses index.row(), stripes restart inside
    // each group when grouped.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(
            index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QList<int> GridRowsModel::shownRows() const
{
    // In identity mode m_rows is empty, so the list is built from the source's row count.
    if (!identity() || !m_source)
        return m_rows;
    QList<int> all(m_source->rowCount());
    for (int i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

int GridRowsModel::shownCount() const
{
    if (!m_source)
        return 0;
    return identity() ? m_source->rowCount() : static_cast<int>(m_rows.size());
}

int GridRowsModel::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid() || !m_source)
        return -1;
    if (m_nodes.isEmpty()) {
        if (identity())
            return index.row();
        return m_rows.value(index.row(), -1);
    }
    const quintptr id = index.internalId();
    // An id of 0 marks a flat index. Ids beyond m_nodes are rejected. For group nodes this returns
    // their negative sourceRow.
    if (id == 0 || id > static_cast<quintptr>(m_nodes.size()))
        return -1;
    return m_nodes[static_cast<int>(id - 1)].sourceRow;
}

QModelIndex GridRowsModel::indexOfSourceRow(int source, int column) const
{
    if (!m_source || source < 0)
        return QModelIndex();
    if (m_nodes.isEmpty()) {
        if (identity())
            return source < m_source->rowCount() ? index(source, column) : QModelIndex();
        // This is a linear search through the shown rows.
        const int pos = static_cast<int>(m_rows.indexOf(source));
        return pos < 0 ? QModelIndex() : index(pos, column);
    }
    const int id = m_nodeOfSource.value(source, -1);
    if (id < 0)
        return QModelIndex();
    return createIndex(m_nodes[id].row, column, quintptr(id + 1));
}

bool GridRowsModel::isGroupRow(const QModelIndex &index) const
{
    if (!index.isValid() || m_nodes.isEmpty())
        return false;
    const quintptr id = index.internalId();
    return id > 0 && id <= static_cast<quintptr>(m_nodes.size())
           && m_nodes[static_cast<int>(id - 1)].sourceRow < 0;
}

QModelIndexList GridRowsModel::groupIndexes() const
{
    QModelIndexList out;
    for (int id = 0; id < m_nodes.size(); ++id) {
        if (m_nodes[id].sourceRow < 0)
            out << createIndex(m_nodes[id].row, 0, quintptr(id + 1));
    }
    return out;
}

QStringList GridRowsModel::filterChoices(int column) const
{
    if (!m_source)
        return {};
    QList<int> rows(m_source->rowCount());
    for (int i = 0; i < rows.size(); ++i)
        rows[i] = i;
    QList<ColumnFilter> others;
    for (const ColumnFilter &f : m_filters) {
        if (f.column != column)
            others << f;
    }
    CellText txt = [this](int r, int c) { return text(r, c); };
    rows = filteredRows(rows, others, txt);
    return grid::filterChoices(rows, column, txt, [this](int r, int c) { return value(r, c); });
}

QModelIndex GridRowsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (m_nodes.isEmpty()) {
        if (parent.isValid() || row >= rowCount())
            return QModelIndex();
        // An internalId of 0 marks a row of the flat list rather than a tree node.
        return createIndex(row, column, quintptr(0));
    }
    const QList<int> *children = &m_top;
    if (parent.isValid()) {
        const quintptr pid = parent.internalId();
        if (pid == 0 || pid > static_cast<quintptr>(m_nodes.size()))
            return QModelIndex();
        children = &m_nodes[static_cast<int>(pid - 1)].children;
    }
    if (row >= children->size())
        return QModelIndex();
    return createIndex(row, column, quintptr(children->at(row) + 1));
}

QModelIndex GridRowsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || m_nodes.isEmpty())
        return QModelIndex();
    const quintptr id = child.internalId();
    if (id == 0 || id > static_cast<quintptr>(m_nodes.size()))
        return QModelIndex();
    const int p = m_nodes[static_cast<int>(id - 1)].parent;
    if (p < 0)
        return QModelIndex();
    // Parents are always made in column 0, which is the only column given children in rowCount.
    return createIndex(m_nodes[p].row, 0, quintptr(p + 1));
}

int GridRowsModel::rowCount(const QModelIndex &parent) const
{
    if (!m_source)
        return 0;
    if (m_nodes.isEmpty()) {
        if (parent.isValid())
            return 0;
        return shownCount();
    }
    if (!parent.isValid())
        return static_cast<int>(m_top.size());
    if (parent.column() != 0)
        return 0;
    const quintptr id = parent.internalId();
    if (id == 0 || id > static_cast<quintptr>(m_nodes.size()))
        return 0;
    return static_cast<int>(m_nodes[static_cast<int>(id - 1)].children.size());
}

int GridRowsModel::columnCount(const QModelIndex &) const
{
    return m_source ? m_source->columnCount() : 0;
}

QModelIndex GridRowsModel::sourceIndex(const QModelIndex &index) const
{
    const int r = sourceRow(index);
    return r < 0 ? QModelIndex() : m_source->index(r, index.column());
}

QVariant GridRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_source)
        return QVariant();
    if (isGroupRow(index)) {
        const Node &n = m_nodes[static_cast<int>(index.internalId() - 1)];
        if (role == Qt::DisplayRole && index.column() == 0)
            return n.text;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    }
    if (role == Qt::BackgroundRole && m_zebra)
        return QColor(index.row() % 2 == 1 ? m_odd : QColor(Qt::white));
    return m_source->data(sourceIndex(index), role);
}

QVariant GridRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A newly clicked header always sorts ascending first.
    if (role == Qt::InitialSortOrderRole)
        return QVariant::fromValue(Qt::AscendingOrder);
    return m_source ? m_source->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GridRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !m_source)
        return Qt::NoItemFlags;
    if (isGroupRow(index))
        return Qt::ItemIsEnabled;
    return m_source->flags(sourceIndex(index));
}

bool GridRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QModelIndex s = sourceIndex(index);
    // Group rows and invalid indexes have no source cell, so this returns false. A successful edit
    // comes back through the source's dataChanged connection.
    return s.isValid() && m_source->setData(s, value, role);
}

} // namespace grid
