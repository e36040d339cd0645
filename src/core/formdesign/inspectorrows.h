#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"
#include "core/forms/formvalues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace formdesign {

/// How a row of the simple inspector page is edited.
enum class RowEditor {
    Text, ///< free text
    List, ///< a pick list from one value list
    Button, ///< the value is shown; a button opens a dialog
};

/// One row of the simple inspector page (`TOIActiveProps`).
struct InspectorRow
{
    QString caption;
    RowEditor editor = RowEditor::Text;
    QString list; ///< the value list of a list row
    QString value;

    bool operator==(const InspectorRow &o) const
    {
        return caption == o.caption && editor == o.editor && list == o.list && value == o.value;
    }
};

/// The value lists (`TOIValueLists`) in the order they are created; rows
/// name them.
const QStringList &valueListNames();
/// The items of a fixed value list; empty for the lists filled from the
/// journal's fields or the grid ("Fields", "DBImage", "Columns", ...).
QStringList fixedValueList(const QString &name);

/// A field of the journal's record dataset, as the field value lists take it.
struct RecordFieldInfo
{
    QString name;
    /// Small integer, integer, word, float, currency, date, time or date-time.
    bool numericOrDate = false;
    /// A date-time field.
    bool dateTime = false;
};
/// The field value lists of a record dataset: "Fields" every field,
/// "refFields" those beginning with "S_", "EQFields" those beginning with
/// "E_", "SummaryFields" the numeric and date ones.
QHash<QString, QStringList> fieldValueLists(const QList<RecordFieldInfo> &fields);

/// @name Mapping texts of enumerated properties
/// An enumerated property is shown as the item of its mapping text at the
/// property's ordinal and written back as the position of the chosen text
/// in it, letter case ignored.
///@{
extern const QString kAlignMapping;
extern const QString kPanelBevelMapping;
extern const QString kBevelShapeMapping;
extern const QString kBorderStyleMapping;
extern const QString kButtonStyleMapping;
extern const QString kSummaryTypeMapping;
/// The item at an ordinal (empty outside).
QString mappedText(const QString &mapping, int ordinal);
/// The position of a text (letter case ignored), -1 when absent.
int mappedOrdinal(const QString &mapping, const QString &text);
///@}

/// The name the colour dialog gives a colour (`ColorToStr`): the name of the
/// first entry of the 16-colour table with that colour, else the colour's
/// stored name ("clBtnFace") or "$" and eight hex digits.
QString ColorToStr(forms::FormColor color);
/// The 16 colours of the colour table with their names, in order.
const QList<std::pair<forms::FormColor, QString>> &colorTable();

/// The rows the simple page shows for a control, in order.
QList<InspectorRow> controlRows(const dfm::Component &control);
/// The rows of the form itself, with its style controller (may be null).
QList<InspectorRow> formRows(const dfm::Component &form, const dfm::Component *styleController);
/// The rows of a grid column.
QList<InspectorRow> columnRows(const dfm::Component &column);

/// What writing back an edited row changes: the new properties of the
/// edited component and, for the form's editor rows, of the style controller.
struct RowWrite
{
    dfm::PropertyList properties;
    bool controllerChanged = false;
    dfm::PropertyList controllerProperties;
    /// The text the row shows afterwards (an empty level becomes "0").
    QString shownValue;
};

/// The messages of a refused value, titled "Внимание" with the error icon.
extern const QString kIncorrectValue; ///< "Некорректное значение свойства"
extern const QString kInvalidValue; ///< "Недопустимое значение свойства"

/// Writes an edited row (`OIEdited`) of a control, the form (with its style
/// controller) or a grid column, found by its caption. A refused value gives
/// the message; the properties are then left as they are.
Result<RowWrite> writeRow(const dfm::Component &target,
                          const dfm::Component *styleController,
                          const QString &caption,
                          const QString &text);

/// The groups of the extended page, in order ("[Appearance]", "[Behavior]",
/// ... "[DragDrop]"), each with the properties it gathers.
const QList<std::pair<QString, QStringList>> &extendedGroups();
/// The group a stored property is shown under: by its name, or by the part
/// before the first dot ("Font.Name" under "[Font]"); "[Other]" for the
/// properties no group lists.
QString extendedGroupOf(const QString &property);

/// The text the extended page shows and edits for a stored value (numbers,
/// texts, identifiers, Booleans, sets as "[a, b]", floats); nothing for
/// values that are not edited as text (binary data, lists, collections).
std::optional<QString> propertyValueText(const dfm::Value &value);
/// What the extended page shows for a value it does not edit as text:
/// "(N байт)", "(строк: N)", "(элементов: N)".
QString propertyOpaqueText(const dfm::Value &value);
/// A value of the same kind as `old` read from its text; nothing when the
/// text does not fit (a number that is not one, an identifier with blanks...).
std::optional<dfm::Value> parsePropertyValue(const dfm::Value &old, const QString &text);

} // namespace formdesign
