/*
 * Reads a grid's stored collection properties from a dfm property list into plain structs:
 * storedCollection yields the items of one named collection, and the band and summary readers walk
 * those items, the nested SummaryItems included. A missing property gives an empty result, not an
 * error.
 */
#include "core/grid/gridstored.h"

#include <algorithm>

namespace grid {

QList<dfm::CollectionItem> storedCollection(const dfm::PropertyList &properties, QStringView name)
{
    const dfm::Value *v = properties.value(name);
    return v && v->type() == dfm::ValueType::Collection ? v->collectionItems()
                                                        : QList<dfm::CollectionItem> {};
}

QList<BandDef> storedBands(const dfm::PropertyList &grid)
{
    QList<BandDef> bands;
    for (const dfm::CollectionItem &item : storedCollection(grid, u"Bands")) {
        // A missing Width reads as 0, meaning not stored; clamping to 0..100000 keeps a negative
        // or huge stored width out of the layout.
        const qint64 width = item.properties.integer(u"Width", 0);
        bands << BandDef {item.properties.string(u"Caption"),
                          static_cast<int>(std::clamp<qint64>(width, 0, 100000))};
    }
    return bands;
}

QList<StoredSummaryGroup> storedSummaryGroups(const dfm::PropertyList &grid)
{
    QList<StoredSummaryGroup> groups;
    for (const dfm::CollectionItem &g : storedCollection(grid, u"SummaryGroups")) {
        StoredSummaryGroup group;
        group.name = g.properties.string(u"Name");
        for (const dfm::CollectionItem &it : storedCollection(g.properties, u"SummaryItems")) {
            StoredSummaryItem item;
            item.columnName = it.properties.string(u"ColumnName");
            item.field = it.properties.string(u"SummaryField");
            // A missing or unknown SummaryType gives SummaryKind::None, so the item shows no
            // summary.
            item.summary.kind = summaryKind(it.properties.identifier(u"SummaryType"));
            item.summary.format = it.properties.string(u"SummaryFormat");
            group.items << item;
        }
        groups << group;
    }
    return groups;
}

} // namespace grid
