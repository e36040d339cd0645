#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

namespace formdesign {

/// The snapping grid of the design surface.
inline constexpr int kGridStep = 8;

/// A position snapped to the grid (to the nearest line).
int snapToGrid(int value);

/// The arrangements of a multiple selection.
enum class Arrange {
    Lefts, ///< left edges on the first control's
    Rights,
    Tops,
    Bottoms,
    HorizontalCentres, ///< centres on the first control's vertical centre line
    VerticalCentres,
    SameWidth, ///< the first control's width
    SameHeight,
    SpreadHorizontally, ///< equal gaps between the outermost controls, left to right
    SpreadVertically,
};

/// The rectangles of controls (in one parent's coordinates) after an
/// arrangement; the first is the reference and keeps its place.
QList<QRect> arrangeRects(const QList<QRect> &rects, Arrange how);

/// One tool of the designer's two tool bars.
struct DesignTool
{
    QString button; ///< the tool button's object name
    QString hint; ///< its hint
    QString className; ///< the class one click inserts
    bool standard = false; ///< on the bar "Стандартные" (else "Доступ к БД")
};

/// The tools in the order they are tested: the standard bar first, then the
/// data-access bar, each in the order of its buttons.
const QList<DesignTool> &designTools();

/// A name no component of the tree has (letter case ignored): `base`
/// itself when `tryBare` and it is free, else `base` followed by the lowest
/// number from 1 that makes it free. `taken` adds names to avoid.
QString uniqueName(const dfm::Component &root,
                   const QString &base,
                   bool tryBare = false,
                   const QStringList &taken = {});

/// The base of the names of new components of a class: the class name
/// without its leading "T" ("TdxDBEdit" gives "dxDBEdit").
QString nameBase(const QString &className);

/// True for the editors of the styled-editor family (they take the form's
/// style controller).
bool isStyledEditor(const QString &className);

/// A new control of a class for a form, with the settings a control dropped
/// on the form gets: its place and size, a unique name, a caption for
/// labels, panels and group boxes; a label is transparent, a styled editor
/// takes the form's "aStyleController", a grid is named "UGrid" with the
/// flat look, one band, the key field "DATECREATE", all records loaded,
/// sorting by header and the group panel shown, a reference editor gets the
/// key field "aCode" and the list field "aValue". `tabOrder` is the next
/// tab position in the container (ignored by controls without one).
std::unique_ptr<dfm::Component>
newControl(const dfm::Component &root, const QString &className, const QRect &rect, int tabOrder);

/// True for the classes whose controls take the keyboard focus and so have
/// a place in their container's tab order (`TabOrder`).
bool isWindowedClass(const QString &className);

/// The focusable children of a container in their tab order, the order the
/// form runtime gives the focus in (`forms::tabOrderPositions`): by
/// `TabOrder`, stored or the class's (children without one last), then in
/// the order of the tree.
QList<dfm::Component *> tabOrder(const dfm::Component &container);

/// The properties each of `ordered` gets when the tab order is that list:
/// `TabOrder` = its position; only the components whose value changes.
QList<std::pair<dfm::Component *, dfm::PropertyList>>
tabOrderChanges(const QList<dfm::Component *> &ordered);

/// Renames the components of a free subtree whose names are taken in the
/// form (or by an earlier component of the subtree or by `taken`), the way
/// new components are named; returns the names given. Unnamed ones stay so.
QStringList
makeNamesUnique(const dfm::Component &root, dfm::Component &subtree, QStringList taken = {});

/// The MIME type of the clipboard's binary form of copied components.
QString clipboardMimeType();

/// The text form of the components ("object Name: TClass ... end" one after
/// another, CRLF line ends, Windows-1251), as a ".frm" file holds them.
Result<QByteArray> clipboardText(const QList<const dfm::Component *> &components);
/// The binary form: a component stream whose root holds copies of them.
Result<QByteArray> clipboardBinary(const QList<const dfm::Component *> &components);

/// Reads copied components from either form (a binary stream, or the text
/// of one or more objects, as copied from a ".frm" file). A copied form
/// gives its components. Every class must be one a stored form may use.
Result<std::vector<std::unique_ptr<dfm::Component>>> readClipboard(const QByteArray &data);

} // namespace formdesign
