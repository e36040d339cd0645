#pragma once

#include "core/dfm/value.h"
#include "core/grid/gridbands.h"
#include "core/grid/gridsummary.h"

#include <QList>
#include <QString>
#include <QStringView>

/// The collections a grid stores (`Bands`, `SummaryGroups` with their
/// `SummaryItems`), read in one place for the running grid and the
/// columns editor of the designer.
namespace grid {

/// The items of a stored collection property; none when the property is
/// missing or holds no collection.
QList<dfm::CollectionItem> storedCollection(const dfm::PropertyList &properties, QStringView name);

/// The bands of a grid's stored properties (`Bands`: `Caption`, `Width`).
QList<BandDef> storedBands(const dfm::PropertyList &grid);

/// An item of a summary group: the column it belongs to (`ColumnName`), the
/// summarised field (`SummaryField`), its kind (`SummaryType`) and format
/// (`SummaryFormat`).
struct StoredSummaryItem
{
    QString columnName;
    QString field;
    SummaryDefinition summary;
};

/// A summary group (`Name`, `SummaryItems`).
struct StoredSummaryGroup
{
    QString name;
    QList<StoredSummaryItem> items;
};

/// The summary groups of a grid's stored properties (`SummaryGroups`).
QList<StoredSummaryGroup> storedSummaryGroups(const dfm::PropertyList &grid);

} // namespace grid
