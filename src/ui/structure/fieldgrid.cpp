/*
 * Fills the structure page's field grids from a journal's core and extension tables and, for the
 * available-fields grid, adds per-field properties and a rights mark. FillGrid clears the grid,
 * lists the core fields and then the extension fields through one lambda, and then walks the rows
 * to fill the property columns. The colour helpers grey out switched-off controls.
 */
#include "ui/structure/fieldgrid.h"

#include "core/fields/fieldproperties.h"
#include "core/fields/journalfields.h"
#include "ui/widgets/stringgrid.h"

#include <QApplication>
#include <QWidget>

QColor activeBorderColour()
{
    return QColor(180, 180, 180);
}

void setWindowColour(QWidget *control, bool window)
{
    QPalette pal = control->palette();
    pal.setColor(QPalette::Base,
                 window ? QApplication::palette().color(QPalette::Active, QPalette::Base)
                        : activeBorderColour());
    control->setPalette(pal);
}

void clearGrid(StringGrid &grid)
{
    // Cutting to the fixed rows drops every data row; the second call adds back the single spare
    // row.
    grid.setGridRowCount(grid.fixedRows());
    grid.setGridRowCount(grid.fixedRows() + 1);
}

Status FillGrid(StringGrid &grid,
                StructureOps &ops,
                const QString &extTable,
                const QString &coreTable,
                const FieldPropertyColumns *properties)
{
    // Saved before clearing so the same row index can be selected again at the end, if the grid
    // still has that many rows.
    const int current = grid.currentRow();
    clearGrid(grid);
    int row = grid.fixedRows();
    Status result;

    auto list = [&](const QString &table, JournalTableRole role) {
        // An unnamed table is skipped, and once one listing has failed the next is not read, so
        // result keeps the first error.
        if (table.isEmpty() || !result)
            return;
        auto fields = journalTableFields(ops, table, role);
        if (!fields) {
            result = fields.error();
            return;
        }
        for (const TableField &f : std::as_const(*fields)) {
            grid.setCells(0, row, f.name);
            grid.setCells(1, row, f.typeText());
            grid.setCells(2, row, f.sizeText());
            ++row;
            // The count stays one past the last filled row: with one fixed row and two fields,
            // rows 1 and 2 are filled and the count ends at 4.
            grid.setGridRowCount(row + 1);
        }
    };
    list(coreTable, JournalTableRole::Core);
    list(extTable, JournalTableRole::Extension);

    if (result && properties) {
        auto props = loadFieldProperties(ops.connection(), properties->rootPath);
        if (!props) {
            result = props.error();
        } else {
            for (int r = grid.fixedRows(); r < grid.gridRowCount(); ++r) {
                const QString name = grid.cells(0, r).trimmed();
                const auto it = props->constFind(name);
                if (it != props->constEnd()) {
                    grid.setCells(3, r, it->rusName);
                    grid.setCells(4, r, it->refName);
                    grid.setCells(5, r, it->nextNum ? QString::number(*it->nextNum) : QString());
                }
                const bool marked
                    = properties->conforms
                      && hasFieldPermissions(*properties->conforms, properties->journalPath, name);
                grid.setCells(6, r, marked ? kPermissionsMark : QString());
            }
        }
    }
    if (current >= 0 && current < grid.rowCount())
        grid.setCurrentCell(current, 0);
    return result;
}
