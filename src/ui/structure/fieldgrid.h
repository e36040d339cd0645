#pragma once

#include "core/common/result.h"

#include <QColor>
#include <QString>

class Dataset;
class StringGrid;
class StructureOps;
class QWidget;

/// The grey of a switched-off grid or edit (the active-border colour).
QColor activeBorderColour();
/// Colours the background of a control: the window colour when `window`,
/// the active-border grey otherwise.
void setWindowColour(QWidget *control, bool window);

/// What the available-fields grid needs for its property columns.
struct FieldPropertyColumns
{
    QString rootPath; ///< the family's top-level path (CONFORMS, NEXTNUMS)
    QString journalPath; ///< the journal's own path (rights)
    const Dataset *conforms = nullptr; ///< the data module's CONFORMS table
};

/// Lists the fields of a journal in a field grid: the columns of the core
/// table (when named) without FULLPATH and RECID, then those of the
/// extension table (when named) without RECID, one row each (name, type
/// text, size) and an empty spare row last. With `properties` (the grid
/// "Доступные поля") the columns "Русское имя", "Справочник" and "След.
/// номер" come from the family's CONFORMS and NEXTNUMS rows and
/// "Безопасность" shows "(есть)" for a field with a rights text of the
/// journal's own path. The current row is kept when it still exists. A
/// failure leaves the rows listed so far and is returned.
Status FillGrid(StringGrid &grid,
                StructureOps &ops,
                const QString &extTable,
                const QString &coreTable,
                const FieldPropertyColumns *properties = nullptr);

/// Cuts a grid to its title row and one empty row.
void clearGrid(StringGrid &grid);
