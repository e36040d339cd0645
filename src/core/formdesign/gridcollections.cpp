/*
 * Builds edited copies of a grid component's stored collections for the columns editor: bands,
 * summary groups, and the summary items inside each group. Each editing function reads a
 * collection from the grid's current properties and changes a local copy. It returns the whole
 * property list with that collection replaced, or the unchanged list for an out-of-range index.
 * The entry and row functions read through grid::storedBands and grid::storedSummaryGroups, while
 * writes index the raw collection items. An index taken from an entry list is therefore used
 * directly against the raw items.
 */
#include "core/formdesign/gridcollections.h"

#include "core/grid/gridstored.h"

namespace formdesign {

namespace {

using dfm::CollectionItem;
using dfm::Component;
using dfm::PropertyList;
using dfm::Value;

const QString kBands = QStringLiteral("Bands");
const QString kGroups = QStringLiteral("SummaryGroups");
const QString kItems = QStringLiteral("SummaryItems");

// Returns the raw collection items, so edits keep every stored property of an item, not just the
// parsed fields.
QList<CollectionItem> collection(const PropertyList &props, const QString &name)
{
    return grid::storedCollection(props, name);
}

// Copies all of the grid's properties and replaces just the named collection; the grid component
// is only read.
PropertyList
withCollection(const Component &grid, const QString &name, const QList<CollectionItem> &items)
{
    PropertyList props = grid.properties();
    props.set(name, Value::collection(items));
    return props;
}

bool validGroup(const QList<CollectionItem> &groups, int group)
{
    return group >= 0 && group < groups.size();
}

} // namespace

QStringList bandEntries(const Component &grid)
{
    QStringList out;
    const QList<grid::BandDef> bands = grid::storedBands(grid.properties());
    // A band without a caption shows its zero-based position, e.g. the third band with no caption
    // shows "Секция 2".
    for (int i = 0; i < bands.size(); ++i)
        out << (bands[i].caption.isEmpty() ? QStringLiteral(u"Секция %1").arg(i)
                                           : bands[i].caption);
    return out;
}

QStringList summaryGroupEntries(const Component &grid)
{
    QStringList out;
    for (const grid::StoredSummaryGroup &g : grid::storedSummaryGroups(grid.properties()))
        out << g.name;
    return out;
}

QStringList summaryItemEntries(const Component &grid, int group)
{
    const QList<grid::StoredSummaryGroup> groups = grid::storedSummaryGroups(grid.properties());
    QStringList out;
    // An out-of-range group gives an empty list rather than an error.
    if (group < 0 || group >= groups.size())
        return out;
    // Entries carry only positions, e.g. a group of two items lists SummuryItem0 and SummuryItem1,
    // so editing an item's fields does not change its entry.
    for (qsizetype i = 0; i < groups[group].items.size(); ++i)
        out << QStringLiteral("SummuryItem%1").arg(i);
    return out;
}

PropertyList addBand(const Component &grid)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    // A new band is an item with no properties, so its entry shows its position and its caption
    // row is empty.
    bands.append(CollectionItem());
    return withCollection(grid, kBands, bands);
}

PropertyList removeBand(const Component &grid, int band)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    // An out-of-range band returns the current properties, so a step made from them changes
    // nothing.
    if (band < 0 || band >= bands.size())
        return grid.properties();
    bands.removeAt(band);
    return withCollection(grid, kBands, bands);
}

PropertyList moveBand(const Component &grid, int band, int by)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    // Both ends of the swap must be in range, so moving the first band by -1 or the last by 1
    // returns the properties unchanged.
    if (band < 0 || band >= bands.size() || band + by < 0 || band + by >= bands.size())
        return grid.properties();
    bands.swapItemsAt(band, band + by);
    return withCollection(grid, kBands, bands);
}

// Columns in bands before the removed one keep their index and get -1. Columns after it move down
// one, e.g. with band 1 removed, a column in band 3 goes to 2.
int bandIndexAfterRemove(int index, int removed)
{
    if (index < removed)
        return -1;
    // The columns of a removed band go to the first band.
    if (index == removed)
        return 0;
    return index - 1;
}

// Only columns in one of the two swapped bands move, e.g. swapping 1 and 2 sends a band-1 column
// to 2 and a band-2 column to 1. All others get -1.
int bandIndexAfterSwap(int index, int swapped, int with)
{
    if (index == swapped)
        return with;
    if (index == with)
        return swapped;
    return -1;
}

PropertyList addSummaryGroup(const Component &grid)
{
    QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    QStringList names;
    for (const CollectionItem &g : groups)
        names << g.properties.string(u"Name").toUpper();
    // Names are compared upper-cased. With "SummaryGroup1" and "summarygroup3" already present,
    // the loop stops at 2 and the new group is SummaryGroup2.
    int n = 1;
    while (names.contains(QStringLiteral("SUMMARYGROUP%1").arg(n)))
        ++n;
    CollectionItem group;
    group.properties.set(QStringLiteral("Name"),
                         Value::string(QStringLiteral("SummaryGroup%1").arg(n)));
    // The new group stores an empty SummaryItems collection from the start rather than leaving the
    // property out.
    group.properties.set(kItems, Value::collection({}));
    groups.append(group);
    return withCollection(grid, kGroups, groups);
}

PropertyList removeSummaryGroup(const Component &grid, int group)
{
    QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    if (!validGroup(groups, group))
        return grid.properties();
    groups.removeAt(group);
    return withCollection(grid, kGroups, groups);
}

PropertyList addSummaryItem(const Component &grid, int group)
{
    QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    if (!validGroup(groups, group))
        return grid.properties();
    // The items are read from the copied group, extended, and written back into that group before
    // the groups list replaces the grid's.
    QList<CollectionItem> items = collection(groups[group].properties, kItems);
    items.append(CollectionItem());
    groups[group].properties.set(kItems, Value::collection(items));
    return withCollection(grid, kGroups, groups);
}

PropertyList removeSummaryItem(const Component &grid, int group, int item)
{
    QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    if (!validGroup(groups, group))
        return grid.properties();
    // Both the group and the item index are checked; either out of range returns the properties
    // unchanged.
    QList<CollectionItem> items = collection(groups[group].properties, kItems);
    if (item < 0 || item >= items.size())
        return grid.properties();
    items.removeAt(item);
    groups[group].properties.set(kItems, Value::collection(items));
    return withCollection(grid, kGroups, groups);
}

QList<InspectorRow> gridItemRows(const Component &grid, const GridItemRef &ref)
{
    using E = RowEditor;
    // Band rows come from the parsed band definitions; an invalid band index gives no rows.
    if (ref.kind == GridItemRef::Kind::Band) {
        const QList<grid::BandDef> bands = grid::storedBands(grid.properties());
        if (ref.group < 0 || ref.group >= bands.size())
            return {};
        return {
            {QStringLiteral(u"Заголовок секции"), E::Text, QString(), bands[ref.group].caption}};
    }
    // Summary groups and None references have no rows here.
    if (ref.kind != GridItemRef::Kind::SummaryItem)
        return {};
    const QList<grid::StoredSummaryGroup> groups = grid::storedSummaryGroups(grid.properties());
    if (ref.group < 0 || ref.group >= groups.size())
        return {};
    const QList<grid::StoredSummaryItem> &items = groups[ref.group].items;
    if (ref.item < 0 || ref.item >= items.size())
        return {};
    const grid::StoredSummaryItem &item = items[ref.item];
    // The summary kind is shown as the mapping text at the enum's ordinal, so the shown text
    // depends on the enum order matching kSummaryTypeMapping's order.
    return {
        {QStringLiteral(u"Столбец"), E::List, QStringLiteral("Columns"), item.columnName},
        {QStringLiteral(u"Итоговое поле"), E::List, QStringLiteral("SummaryFields"), item.field},
        {QStringLiteral(u"Формат итогов"), E::Text, QString(), item.summary.format},
        {QStringLiteral(u"Тип итогов"),
         E::List,
         QStringLiteral("SummaryType"),
         mappedText(kSummaryTypeMapping, static_cast<int>(item.summary.kind))}};
}

Result<PropertyList> writeGridItemRow(const Component &grid,
                                      const GridItemRef &ref,
                                      const QString &caption,
                                      const QString &text)
{
    // An empty value removes the property instead of storing an empty string.
    const auto setOrRemove = [](PropertyList &p, const QString &name, const Value &v, bool empty) {
        if (empty)
            p.remove(name);
        else
            p.set(name, v);
    };
    if (ref.kind == GridItemRef::Kind::Band) {
        QList<CollectionItem> bands = collection(grid.properties(), kBands);
        // A band accepts only its caption row; any other caption, or an invalid band, is refused
        // with kIncorrectValue.
        if (ref.group < 0 || ref.group >= bands.size()
            || caption != QStringLiteral(u"Заголовок секции"))
            return makeRefusal(kIncorrectValue);
        setOrRemove(bands[ref.group].properties,
                    QStringLiteral("Caption"),
                    Value::string(text),
                    text.isEmpty());
        return withCollection(grid, kBands, bands);
    }
    QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    // SummaryGroup and None references cannot be written and are refused the same way.
    if (ref.kind != GridItemRef::Kind::SummaryItem || !validGroup(groups, ref.group))
        return makeRefusal(kIncorrectValue);
    QList<CollectionItem> items = collection(groups[ref.group].properties, kItems);
    if (ref.item < 0 || ref.item >= items.size())
        return makeRefusal(kIncorrectValue);
    PropertyList &p = items[ref.item].properties;
    if (caption == QStringLiteral(u"Столбец")) {
        setOrRemove(p, QStringLiteral("ColumnName"), Value::string(text), text.isEmpty());
    } else if (caption == QStringLiteral(u"Итоговое поле")) {
        setOrRemove(p, QStringLiteral("SummaryField"), Value::string(text), text.isEmpty());
    } else if (caption == QStringLiteral(u"Формат итогов")) {
        setOrRemove(p, QStringLiteral("SummaryFormat"), Value::string(text), text.isEmpty());
    } else if (caption == QStringLiteral(u"Тип итогов")) {
        // The text is matched case-insensitively against kSummaryTypeMapping, and its ordinal
        // picks the identifier from grid::summaryKindIdents(), e.g. "сумма" gives ordinal 1 and
        // idents[1]. Ordinal 0, the first entry, removes SummaryType instead of storing it.
        const int ordinal = mappedOrdinal(kSummaryTypeMapping, text);
        const QStringList &idents = grid::summaryKindIdents();
        if (ordinal < 0 || ordinal >= idents.size())
            return makeRefusal(kIncorrectValue);
        setOrRemove(p, QStringLiteral("SummaryType"), Value::ident(idents[ordinal]), ordinal == 0);
    } else {
        return makeRefusal(kIncorrectValue);
    }
    // The edited items go back into the group, and then the groups into the grid's properties;
    // leaving out either write would lose the edit.
    groups[ref.group].properties.set(kItems, Value::collection(items));
    return withCollection(grid, kGroups, groups);
}

} // namespace formdesign
