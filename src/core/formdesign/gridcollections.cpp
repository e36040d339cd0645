#include "core/formdesign/gridcollections.h"

namespace formdesign {

namespace {

using dfm::CollectionItem;
using dfm::Component;
using dfm::PropertyList;
using dfm::Value;

const QString kBands = QStringLiteral("Bands");
const QString kGroups = QStringLiteral("SummaryGroups");
const QString kItems = QStringLiteral("SummaryItems");

const QStringList &summaryIdents()
{
    static const QStringList k {QStringLiteral("cstNone"),
                                QStringLiteral("cstSum"),
                                QStringLiteral("cstMin"),
                                QStringLiteral("cstMax"),
                                QStringLiteral("cstCount"),
                                QStringLiteral("cstAvg")};
    return k;
}

QList<CollectionItem> collection(const PropertyList &props, const QString &name)
{
    const Value *v = props.value(name);
    return v && v->type() == dfm::ValueType::Collection ? v->collectionItems()
                                                        : QList<CollectionItem> {};
}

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
    const QList<CollectionItem> bands = collection(grid.properties(), kBands);
    for (int i = 0; i < bands.size(); ++i) {
        const QString caption = bands[i].properties.string(u"Caption");
        out << (caption.isEmpty() ? QStringLiteral(u"Секция %1").arg(i) : caption);
    }
    return out;
}

QStringList summaryGroupEntries(const Component &grid)
{
    QStringList out;
    for (const CollectionItem &g : collection(grid.properties(), kGroups))
        out << g.properties.string(u"Name");
    return out;
}

QStringList summaryItemEntries(const Component &grid, int group)
{
    const QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    QStringList out;
    if (!validGroup(groups, group))
        return out;
    const qsizetype n = collection(groups[group].properties, kItems).size();
    for (qsizetype i = 0; i < n; ++i)
        out << QStringLiteral("SummuryItem%1").arg(i);
    return out;
}

PropertyList addBand(const Component &grid)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    bands.append(CollectionItem());
    return withCollection(grid, kBands, bands);
}

PropertyList removeBand(const Component &grid, int band)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    if (band < 0 || band >= bands.size())
        return grid.properties();
    bands.removeAt(band);
    return withCollection(grid, kBands, bands);
}

PropertyList moveBand(const Component &grid, int band, int by)
{
    QList<CollectionItem> bands = collection(grid.properties(), kBands);
    if (band < 0 || band >= bands.size() || band + by < 0 || band + by >= bands.size())
        return grid.properties();
    bands.swapItemsAt(band, band + by);
    return withCollection(grid, kBands, bands);
}

int bandIndexAfterRemove(int index, int removed)
{
    if (index < removed)
        return -1;
    // The columns of a removed band go to the first band.
    if (index == removed)
        return 0;
    return index - 1;
}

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
    int n = 1;
    while (names.contains(QStringLiteral("SUMMARYGROUP%1").arg(n)))
        ++n;
    CollectionItem group;
    group.properties.set(QStringLiteral("Name"),
                         Value::string(QStringLiteral("SummaryGroup%1").arg(n)));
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
    if (ref.kind == GridItemRef::Kind::Band) {
        const QList<CollectionItem> bands = collection(grid.properties(), kBands);
        if (ref.group < 0 || ref.group >= bands.size())
            return {};
        return {{QStringLiteral(u"Заголовок секции"),
                 E::Text,
                 QString(),
                 bands[ref.group].properties.string(u"Caption")}};
    }
    if (ref.kind != GridItemRef::Kind::SummaryItem)
        return {};
    const QList<CollectionItem> groups = collection(grid.properties(), kGroups);
    if (!validGroup(groups, ref.group))
        return {};
    const QList<CollectionItem> items = collection(groups[ref.group].properties, kItems);
    if (ref.item < 0 || ref.item >= items.size())
        return {};
    const PropertyList &p = items[ref.item].properties;
    const int type
        = int(summaryIdents().indexOf(p.identifier(u"SummaryType", QStringLiteral("cstNone"))));
    return {
        {QStringLiteral(u"Столбец"), E::List, QStringLiteral("Columns"), p.string(u"ColumnName")},
        {QStringLiteral(u"Итоговое поле"),
         E::List,
         QStringLiteral("SummaryFields"),
         p.string(u"SummaryField")},
        {QStringLiteral(u"Формат итогов"), E::Text, QString(), p.string(u"SummaryFormat")},
        {QStringLiteral(u"Тип итогов"),
         E::List,
         QStringLiteral("SummaryType"),
         mappedText(kSummaryTypeMapping, type)}};
}

Result<PropertyList> writeGridItemRow(const Component &grid,
                                      const GridItemRef &ref,
                                      const QString &caption,
                                      const QString &text)
{
    const auto setOrRemove = [](PropertyList &p, const QString &name, const Value &v, bool empty) {
        if (empty)
            p.remove(name);
        else
            p.set(name, v);
    };
    if (ref.kind == GridItemRef::Kind::Band) {
        QList<CollectionItem> bands = collection(grid.properties(), kBands);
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
        const int ordinal = mappedOrdinal(kSummaryTypeMapping, text);
        if (ordinal < 0 || ordinal >= summaryIdents().size())
            return makeRefusal(kIncorrectValue);
        setOrRemove(
            p, QStringLiteral("SummaryType"), Value::ident(summaryIdents()[ordinal]), ordinal == 0);
    } else {
        return makeRefusal(kIncorrectValue);
    }
    groups[ref.group].properties.set(kItems, Value::collection(items));
    return withCollection(grid, kGroups, groups);
}

} // namespace formdesign
