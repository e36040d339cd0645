#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"
#include "core/forms/controlclasses.h"
#include "core/forms/datalink.h"
#include "core/forms/formvalues.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <functional>
#include <optional>

class Dataset;
class QWidget;
class TUForm;

namespace forms {

/// The equipment picker as an equipment field's drop-down: shows the
/// picker window's tree below `anchor`, at least `minWidth` wide, with the
/// node of `currentPath` focused and scrolled into view when the tree has
/// one. Returns when the drop-down closes: the path of the node selected
/// then (empty when none is) when it closed with a choice, nothing when it
/// was dismissed.
using EquipmentPicker = std::function<std::optional<QString>(
    QWidget *anchor, int minWidth, const QString &currentPath)>;

/// What the live controls of a form need from the program around them.
/// Every member may be left empty: the behaviour that needs it does nothing.
struct FormServices
{
    /// The record dataset of the current journal (`GRQuery`) that the own
    /// controls act on when they have no data source of their own.
    QPointer<Dataset> records;
    /// Finds a dataset that a form names ("DM.GRQuery", or the name of a data
    /// module's data source); null when unknown.
    std::function<Dataset *(const QString &reference)> findDataset;
    /// The picker window's tree as the drop-down of `TEQRefCombo`.
    EquipmentPicker pickEquipment;
    /// The record editing session on the current record of a dataset
    /// (`EditRecord`); returns when its form is closed.
    std::function<void(Dataset &dataset)> editRecord;
    /// Saves the current record of the record dataset (`UsrModify`).
    std::function<Status()> saveRecord;
    /// Runs the record signature dialog for a record number and a user.
    std::function<void(const QVariant &recId, int uid)> signRecord;
    /// Runs the picture dialog, which starts with an empty picture; the
    /// picture when it is closed with OK.
    std::function<std::optional<QImage>()> choosePicture;
    /// The items of a looked-up field's drop-down: key values and texts.
    std::function<QList<std::pair<QVariant, QString>>(const Dataset &, const QString &field)>
        lookupItems;
    /// The current user's identifier.
    int uid = -1;
    /// Live controls inside the designer: hidden controls stay shown and
    /// clicks run no behaviour; the form keeps its designed place.
    bool designing = false;
};

/// The live counterpart of one component of a form: the widget (or, for
/// non-visual components and grid columns, the object) built from it.
///
/// The component stays the form's record: the control reads it
/// (applyProperties) and never changes it except through storeProperties,
/// which writes only what was changed on the live control since it was built
/// or last stored. Every property the control does not read is left as it
/// is, so a form built and stored without changes stays byte for byte what
/// it was.
class FormControl
{
public:
    virtual ~FormControl();
    FormControl(const FormControl &) = delete;
    FormControl &operator=(const FormControl &) = delete;

    dfm::Component &component() const { return *m_component; }
    const ControlClass &controlClass() const { return *m_class; }
    QString className() const { return m_component->className(); }
    QString name() const { return m_component->name(); }
    /// The form this control belongs to (null for a form being built alone).
    TUForm *form() const { return m_form; }
    const FormServices &services() const;

    /// The QObject of the control: its widget, or the object of a non-visual one.
    virtual QObject *object() = 0;
    /// The widget, or null for a non-visual component.
    QWidget *widget();
    /// The control of a widget or object (null for any other).
    static FormControl *of(QObject *object);
    /// The control a widget belongs to: the widget's own, or that of the
    /// nearest widget above it that has one (a click on a control's inner
    /// part finds the control); null outside every control.
    static FormControl *containing(QWidget *widget);

    /// Reads the component's properties into the control again (after the
    /// inspector changed one) and places it.
    void applyProperties();
    /// Writes the changes made on the live control (its place and size, the
    /// widths of grid columns) into the component; returns true when a
    /// property was written. Afterwards the control counts as unchanged.
    virtual bool storeProperties();
    /// Takes the control's present state as the unchanged one.
    virtual void captureBaseline();
    /// Resolves the references the component holds to other components
    /// (its DataSource, a picture editor, ...); the factory calls it once
    /// every control of the form exists.
    virtual void resolveReferences();
    /// The control this one is placed in (a grid for its columns), or null for the form.
    FormControl *parentControl() const { return m_parent; }

    /// @name Placement of a visual control
    ///@{
    /// The place and size the component gives (Left, Top, Width, Height).
    QRect designedRect() const { return m_designedRect; }
    Align align() const { return m_align; }
    int anchors() const { return m_anchors; }
    /// Moves the control as the designer does: the new rectangle becomes its
    /// designed one, relative to its parent's present size.
    void setDesignedGeometry(const QRect &rect);
    /// The widget child controls go into; null for controls that hold none.
    virtual QWidget *childHost() { return nullptr; }
    /// The present client size of childHost() (what anchors measure).
    virtual QSize clientSize();
    /// The client size of childHost() for an outer size of the control.
    virtual QSize clientSizeFor(QSize outer) const { return outer; }
    /// The rectangle of a client of that size that aligned children share.
    virtual QRect alignmentRect(QSize client) const { return QRect(QPoint(0, 0), client); }
    /// Places the child controls for the present size of childHost().
    void layoutChildren();
    /// The client size the children's rectangles were designed for.
    QSize designedClientSize() const { return m_designedClient; }
    ///@}

    /// @name Data
    ///@{
    /// True for controls with the published DataField and DataSource.
    bool isDataAware() const { return m_class->dataAware; }
    /// The field the control shows (the stored DataField until the form host
    /// changes it for this run).
    QString dataField() const;
    virtual void setDataField(const QString &field);
    /// The data source the control shows (its DataSource).
    virtual FormDataSource *dataSource() const;
    virtual void setDataSource(FormDataSource *source);
    /// The field link of a data-aware control, else null.
    FieldDataLink *link() const { return m_link; }
    ///@}

protected:
    FormControl(dfm::Component &component, TUForm *form, FormControl *parent);

    /// Must be called by the subclass constructor once object() is valid.
    void initControl();
    /// The effective value of a property: stored, else the class's construction value.
    const dfm::Value *prop(QStringView name) const;
    qint64 intProp(QStringView name, qint64 fallback = 0) const;
    bool boolProp(QStringView name, bool fallback = false) const;
    QString stringProp(QStringView name, const QString &fallback = {}) const;
    QString identProp(QStringView name, const QString &fallback = {}) const;
    QStringList setProp(QStringView name) const;
    /// The lines of a string-list property ("Items" reads "Items.Strings").
    QStringList linesProp(QStringView name) const;

    /// Reads the class's own properties (after the common ones).
    virtual void applyOwn() {}
    /// Called when layoutChildren() has placed the children.
    virtual void childrenPlaced() {}
    /// Shows the linked field's value (data-aware controls).
    virtual void showData() {}
    /// Hands a pending edit to the link (data-aware controls).
    virtual void commitData() {}
    /// Hands a value to the link; on refusal shows the error and the field's
    /// value again. True when accepted.
    bool writeValue(const QVariant &value);
    bool writeText(const QString &text);
    /// A stored integer clamped into a range of int.
    static int clampInt(qint64 value, int low, int high)
    {
        return static_cast<int>(qMax<qint64>(low, qMin<qint64>(value, high)));
    }
    /// The colour of a stored colour on this platform.
    static QColor resolveColor(FormColor color);
    /// Gives the control a new designed size (as a control that sizes itself
    /// to its content does); the right edge stays where it was when
    /// `keepRight`, else the left edge.
    void setDesignedSize(QSize size, bool keepRight);
    /// Draws an editor as writable (its own colour, else the window colour)
    /// or read-only (the button face), so the two never look alike.
    void showWritable(bool writable);

private:
    friend class ::TUForm;
    void applyCommon();
    void applyFont();
    void applyColor();

    dfm::Component *m_component;
    const ControlClass *m_class;
    TUForm *m_form;
    FormControl *m_parent;
    FieldDataLink *m_link = nullptr;
    QRect m_designedRect;
    QRect m_baseline;
    Align m_align = Align::None;
    int m_anchors = AnchorLeft | AnchorTop;
    QSize m_designedClient;
    QColor m_ownColor; ///< the stored Color of a control that is no container
};

} // namespace forms
