#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"
#include "core/formdesign/inspectorrows.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The collections of a list form's grid that the columns editor keeps:
/// the bands ("Bands", items with a "Caption") and the summary groups
/// ("SummaryGroups", items with a "Name" and "SummaryItems", whose items
/// hold "ColumnName", "SummaryField", "SummaryFormat" and "SummaryType").
/// Every operation returns the grid's new properties, so that the designer
/// writes them as one undo step; the grid itself is not changed.
namespace formdesign {

/// What the editor has chosen in a grid's collections.
struct GridItemRef
{
    enum class Kind { None, Band, SummaryGroup, SummaryItem };
    Kind kind = Kind::None;
    int group = -1; ///< the band or the summary group
    int item = -1; ///< the summary item of the group
    bool operator==(const GridItemRef &) const = default;
};

/// The band list entries: the caption, or "Секция" and the band's position
/// when it has none.
QStringList bandEntries(const dfm::Component &grid);
/// The summary group entries: each group's name.
QStringList summaryGroupEntries(const dfm::Component &grid);
/// The item entries of a group: "SummuryItem" followed by the position.
QStringList summaryItemEntries(const dfm::Component &grid, int group);

dfm::PropertyList addBand(const dfm::Component &grid);
dfm::PropertyList removeBand(const dfm::Component &grid, int band);
/// Moves a band by one position up (-1) or down (1); nothing at the ends.
dfm::PropertyList moveBand(const dfm::Component &grid, int band, int by);
/// The band index a column under band `index` has after a band was removed
/// (`removed`) or two bands swapped (`swapped`, `with`); -1 for unchanged.
int bandIndexAfterRemove(int index, int removed);
int bandIndexAfterSwap(int index, int swapped, int with);

/// A new group named "SummaryGroup" and the first free number.
dfm::PropertyList addSummaryGroup(const dfm::Component &grid);
dfm::PropertyList removeSummaryGroup(const dfm::Component &grid, int group);
dfm::PropertyList addSummaryItem(const dfm::Component &grid, int group);
dfm::PropertyList removeSummaryItem(const dfm::Component &grid, int group, int item);

/// The inspector rows of a band ("Заголовок секции") or of a summary item
/// ("Столбец", "Итоговое поле", "Формат итогов", "Тип итогов"); none for
/// anything else.
QList<InspectorRow> gridItemRows(const dfm::Component &grid, const GridItemRef &ref);
/// Writes an edited row of a band or a summary item; a summary type not in
/// its list is refused with "Некорректное значение свойства".
Result<dfm::PropertyList> writeGridItemRow(const dfm::Component &grid,
                                           const GridItemRef &ref,
                                           const QString &caption,
                                           const QString &text);

} // namespace formdesign
