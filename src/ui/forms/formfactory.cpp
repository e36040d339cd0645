/*
 * Builds the live controls of a stored form's component tree and writes their changes back.
 * buildForm and createControl share one path: makeTree creates controls parents first, since
 * placeOf finds a new control's parent through the form's controlOf. finish then reads every
 * control's properties and, only after that, resolves references, so a reference to a control made
 * later in the same pass already finds it. Layout runs top down once building ends, and baselines
 * are captured last, so storeForm writes only what changed after the build. removeControls deletes
 * the deepest controls first.
 */
#include "ui/forms/formfactory.h"

#include "core/dfm/classregistry.h"
#include "ui/forms/containers.h"
#include "ui/forms/dbeditors.h"
#include "ui/forms/dxeditors.h"
#include "ui/forms/formbuttons.h"
#include "ui/forms/formgrid.h"
#include "ui/forms/formnavigator.h"
#include "ui/forms/nonvisual.h"
#include "ui/forms/staticcontrols.h"
#include "ui/forms/teqrefcombo.h"
#include "ui/forms/tuform.h"

#include <algorithm>

namespace forms {

namespace {

bool isClass(const dfm::Component &c, const char *name)
{
    return c.className().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

/// The control a new control of `component` is placed in: the grid of a
/// column, else the nearest container above it.
FormControl *placeOf(TUForm &form, const dfm::Component &component, const ControlClass &cls)
{
    // Ancestors that have no control are skipped, and the search goes on above them.
    for (const dfm::Component *a = component.parent(); a; a = a->parent()) {
        FormControl *c = form.controlOf(a);
        if (!c)
            continue;
        // For a column only the first ancestor with a control counts: when it is no grid, the
        // column gets no parent and the search stops there.
        if (cls.kind == ControlKind::GridColumn)
            return dynamic_cast<FormGrid *>(c) ? c : nullptr;
        if (c->childHost())
            return c;
    }
    // Nothing above had a control: a column then has no grid, and any other control goes into the
    // form itself.
    return cls.kind == ControlKind::GridColumn ? nullptr : &form;
}

FormControl *makeControl(TUForm &form, dfm::Component &component)
{
    const ControlClass *cls = controlClass(component.className());
    FormControl *parent = placeOf(form, component, *cls);
    // Children go into the parent's childHost; when there is no parent, or it holds no children,
    // they go onto the form widget.
    QWidget *host = parent && parent->childHost() ? parent->childHost() : &form;
    switch (cls->kind) {
    case ControlKind::Form:
        // A nested form component gets no control, but makeTree still goes on to the components
        // below it.
        return nullptr;
    case ControlKind::Panel:
        return new FormPanel(component, &form, parent, host);
    case ControlKind::ScrollBox:
        return new FormScrollBox(component, &form, parent, host);
    case ControlKind::GroupBox:
        return new FormGroupBox(component, &form, parent, host);
    case ControlKind::Label:
        return new FormLabel(component, &form, parent, host);
    case ControlKind::Image:
        return new FormImage(component, &form, parent, host);
    case ControlKind::Bevel:
        return new FormBevel(component, &form, parent, host);
    case ControlKind::DBText:
        return new DBTextLabel(component, &form, parent, host);
    case ControlKind::Edit:
    case ControlKind::NumberEdit:
    case ControlKind::PopupEdit:
        if (isClass(component, "TdxDBCalcEdit"))
            return new TdxDBCalcEdit(component, &form, parent, host);
        // Edit, number and popup classes all become line edits unless the class is TdxDBCalcEdit.
        return new DBLineEdit(component, &form, parent, host);
    case ControlKind::Memo:
        return new DBMemo(component, &form, parent, host);
    case ControlKind::CheckBox:
        return new DBCheckBox(component, &form, parent, host);
    case ControlKind::ComboBox:
    case ControlKind::ImageCombo:
    case ControlKind::LookupCombo:
        if (isClass(component, "TdxDBMRUEdit"))
            return new TdxDBMRUEdit(component, &form, parent, host);
        return new DBComboBox(component, &form, parent, host);
    case ControlKind::DateEdit:
    case ControlKind::TimeEdit:
        return new DBDateTimeEdit(component, &form, parent, host);
    case ControlKind::SpinEdit:
        return new DBSpinEdit(component, &form, parent, host);
    case ControlKind::Picture:
        return new DBPictureEdit(component, &form, parent, host);
    case ControlKind::EquipmentCombo:
        return new TEQRefCombo(component, &form, parent, host);
    case ControlKind::Navigator:
        return new FormNavigator(component, &form, parent, host);
    case ControlKind::Grid:
        if (isClass(component, "TUGrid"))
            return new TUGrid(component, &form, parent, host);
        return new FormGrid(component, &form, parent, host);
    case ControlKind::ListGrid:
        return new FormGrid(component, &form, parent, host);
    case ControlKind::GridColumn: {
        // Columns are not widgets: their QObject owner is the grid's object, or the form when they
        // have no grid.
        QObject *owner = parent ? parent->object() : static_cast<QObject *>(&form);
        if (isClass(component, "TdxEQColumn"))
            return new TdxEQColumn(component, &form, parent, owner);
        if (isClass(component, "TdxDateColumnEx"))
            return new TdxDateColumnEx(component, &form, parent, owner);
        if (isClass(component, "TdxTimeColumnEx"))
            return new TdxTimeColumnEx(component, &form, parent, owner);
        return new GridColumn(component, &form, parent, owner);
    }
    case ControlKind::BitButton:
        if (isClass(component, "TOKButton"))
            return new TOKButton(component, &form, parent, host);
        if (isClass(component, "TCancelButton"))
            return new TCancelButton(component, &form, parent, host);
        // Every bit button class other than the OK and Cancel ones becomes a TSignButton.
        return new TSignButton(component, &form, parent, host);
    case ControlKind::PicButton:
        return new TPicButton(component, &form, parent, host);
    case ControlKind::DataSource:
        // Data sources and other non-visual components are owned by the form object, whatever
        // their place in the tree.
        return new DataSourceComponent(component, &form, parent, &form);
    case ControlKind::NonVisual:
        if (isClass(component, "TdxEditStyleController"))
            return new TdxEditStyleController(component, &form, parent, &form);
        return new NonVisualComponent(component, &form, parent, &form);
    }
    // Reached only for a kind that no case above lists.
    return nullptr;
}

/// Creates the controls of a component and everything below it, parents first.
void makeTree(TUForm &form, dfm::Component &component, QList<FormControl *> &made)
{
    // Made before its children, so placeOf finds this control when the children look up their
    // ancestors.
    if (FormControl *c = makeControl(form, component))
        made << c;
    for (int i = 0; i < component.childCount(); ++i)
        makeTree(form, *component.childAt(i), made);
}

/// Places the children of every container, from the top down.
void layoutTree(FormControl &control, TUForm &form)
{
    control.layoutChildren();
    for (int i = 0; i < control.component().childCount(); ++i) {
        if (FormControl *c = form.controlOf(control.component().childAt(i)))
            layoutTree(*c, form);
    }
}

/// The windowed children of each container get the focus in their tab order.
void applyTabOrder(const QList<FormControl *> &controls)
{
    // Focusable widgets grouped by their parent widget; hosts keeps the order in which each host
    // was first seen.
    QHash<QWidget *, QList<FormControl *>> byHost;
    QList<QWidget *> hosts;
    for (FormControl *c : controls) {
        QWidget *w = c->widget();
        if (!w || w->focusPolicy() == Qt::NoFocus || !w->parentWidget())
            continue;
        if (!byHost.contains(w->parentWidget()))
            hosts << w->parentWidget();
        byHost[w->parentWidget()].append(c);
    }
    for (QWidget *host : std::as_const(hosts)) {
        const QList<FormControl *> &list = byHost[host];
        QList<const dfm::Component *> components;
        for (FormControl *c : list)
            components << &c->component();
        // Positions are indices into list. For example, [2, 0, 1] chains list[2] to list[0], then
        // list[0] to list[1].
        const QList<qsizetype> order = tabOrderPositions(components);
        for (qsizetype i = 1; i < order.size(); ++i)
            QWidget::setTabOrder(list[order[i - 1]]->widget(), list[order[i]]->widget());
    }
}

bool inTree(const dfm::Component &root, const dfm::Component &component)
{
    // The walk starts at the component itself, so the root counts as being in its own tree.
    for (const dfm::Component *c = &component; c; c = c->parent()) {
        if (c == &root)
            return true;
    }
    return false;
}

void finish(const QList<FormControl *> &made)
{
    // Every control reads its properties before any control resolves its references.
    for (FormControl *c : made)
        c->applyProperties();
    for (FormControl *c : made)
        c->resolveReferences();
    applyTabOrder(made);
}

} // namespace

Result<std::unique_ptr<TUForm>>
buildForm(std::unique_ptr<dfm::Component> root, const FormServices &services, QWidget *parent)
{
    if (!root)
        return makeError(QStringLiteral(u"Форма пуста"));
    // The registry check runs before anything is built, so a failure leaves nothing half made.
    if (Status st = dfm::checkRegisteredClasses(*root); !st)
        return st.error();
    if (!isClass(*root, "TUForm"))
        return makeError(QStringLiteral(u"Форма должна быть компонентом TUForm, а не %1")
                             .arg(root->className()));
    auto form = std::make_unique<TUForm>(std::move(root), services, parent);
    form->setBuilding(true);
    form->applyProperties();
    QList<FormControl *> made;
    for (int i = 0; i < form->root().childCount(); ++i)
        makeTree(*form, *form->root().childAt(i), made);
    finish(made);
    form->setBuilding(false);
    // Placement waits until building has ended and runs from the form down, so each container has
    // its final size before its children are placed.
    layoutTree(*form, *form);
    // Baselines come after layout, so the places that layout gave count as unchanged and a form
    // stored without edits writes nothing.
    form->captureBaseline();
    for (FormControl *c : std::as_const(made))
        c->captureBaseline();
    return form;
}

Result<FormControl *> createControl(TUForm &form, dfm::Component &component)
{
    // The root itself is rejected: its live counterpart is the form.
    if (!inTree(form.root(), component) || &component == &form.root())
        return makeError(
            QStringLiteral(u"Компонент %1 не принадлежит форме").arg(component.name()));
    if (form.controlOf(&component))
        return makeError(QStringLiteral(u"Компонент %1 уже создан").arg(component.name()));
    if (Status st = dfm::checkRegisteredClasses(component); !st)
        return st.error();
    form.setBuilding(true);
    QList<FormControl *> made;
    makeTree(form, component, made);
    finish(made);
    form.setBuilding(false);
    // Null when the component's kind makes no control; the controls made below it still exist when
    // the error is returned.
    FormControl *control = form.controlOf(&component);
    if (FormControl *parent = control ? control->parentControl() : nullptr)
        layoutTree(*parent, form);
    for (FormControl *c : std::as_const(made))
        c->captureBaseline();
    if (!control)
        return makeError(QStringLiteral(u"Компонент %1 не создан").arg(component.name()));
    return control;
}

void removeControls(TUForm &form, dfm::Component &component)
{
    QList<const dfm::Component *> below;
    component.forEach([&](const dfm::Component &c, int) { below << &c; });
    // The deepest first, so that no control outlives its parent's deletion twice.
    for (auto it = below.crbegin(); it != below.crend(); ++it) {
        FormControl *c = form.controlOf(*it);
        // The form is never deleted here, and deleting object() destroys the control along with
        // it.
        if (c && c != &form)
            delete c->object();
    }
}

bool storeForm(TUForm &form)
{
    bool written = form.storeProperties();
    for (FormControl *c : form.controls())
        written = c->storeProperties() || written;
    return written;
}

void bindDataSource(TUForm &form, FormDataSource *source)
{
    for (FormControl *c : form.controls()) {
        const ControlKind kind = c->controlClass().kind;
        // Grids and navigators get the source too, though they have no DataField.
        if (c->isDataAware() || kind == ControlKind::Grid || kind == ControlKind::ListGrid
            || kind == ControlKind::Navigator)
            c->setDataSource(source);
    }
}

} // namespace forms
