#pragma once

#include "core/dfm/component.h"

#include <QSize>
#include <QString>

/// What the form runtime knows of every class a stored form may name.
namespace forms {

/// The live counterpart a class is built as.
enum class ControlKind {
    Form, ///< the form itself
    Panel,
    ScrollBox,
    GroupBox,
    Label,
    Image,
    Bevel,
    DBText, ///< data-aware label
    Edit, ///< single-line editor (plain or masked)
    NumberEdit, ///< single-line editor of a number
    Memo,
    CheckBox,
    ComboBox, ///< list of texts (fixed list, pick list, recent values)
    ImageCombo, ///< list of descriptions over a list of stored values
    LookupCombo, ///< list of another dataset's values
    DateEdit,
    TimeEdit,
    SpinEdit,
    Picture, ///< picture held by a record field
    PopupEdit,
    EquipmentCombo, ///< TEQRefCombo
    Navigator,
    Grid, ///< data-aware grid with column components (and TUGrid)
    ListGrid, ///< data-aware grid with a Columns collection
    GridColumn,
    BitButton, ///< TOKButton, TCancelButton, TSignButton
    PicButton,
    DataSource,
    NonVisual, ///< kept in the tree, no live control
};

/// One registered class.
struct ControlClass
{
    QString name;
    ControlKind kind = ControlKind::NonVisual;
    /// Holds child controls (its children are placed inside it).
    bool container = false;
    /// Has the published DataField and DataSource properties.
    bool dataAware = false;
    /// The values a new control of the class takes, for every property the
    /// runtime reads that the class sets in its constructor or declares
    /// (Width and Height among them). A stored property overrides them.
    dfm::PropertyList construction;
    /// Properties with a declared default: such a value is not stored.
    dfm::PropertyList declaredDefaults;

    /// True for classes built as a widget.
    bool isVisual() const
    {
        return kind != ControlKind::DataSource && kind != ControlKind::NonVisual
               && kind != ControlKind::GridColumn;
    }
};

/// The class of a name (compared without regard to ASCII case), or null for
/// a class no stored form may use.
const ControlClass *controlClass(QStringView className);

/// The value the control of a component has for a property: the stored
/// value, else its class's construction value; null when neither.
const dfm::Value *effectiveProperty(const dfm::Component &component, QStringView name);

/// Sets a property of a component as the component writer would store it:
/// a value equal to the class's declared default removes the property
/// (it is not stored), any other value replaces or appends it.
void setStoredProperty(dfm::Component &component, const QString &name, const dfm::Value &value);

/// The order in which the controls of one container take the focus, as
/// positions in `controls`: by `TabOrder` (the stored value, else the
/// class's), controls without one after the others, equal ones in the order
/// given (the order of the tree). The form runtime and the designer's tab
/// order both follow it.
QList<qsizetype> tabOrderPositions(const QList<const dfm::Component *> &controls);

} // namespace forms
