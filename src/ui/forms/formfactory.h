#pragma once

#include "core/common/result.h"
#include "ui/forms/formcontrol.h"

#include <memory>

class TUForm;
class QWidget;

/// Building the live form of a stored form's component tree, and writing
/// the changes made on it back into the tree.
namespace forms {

/// Builds the live form of a component tree: the form (`TUForm`, which owns
/// the tree) with a live control for every component below it (a widget for
/// every visual class, an object for data sources, grid columns and the
/// other non-visual components), each reading the properties its class has,
/// placed by their stored places, alignment and anchors, with their
/// references (data sources, picture editors) resolved.
///
/// Fails, and builds nothing, when a component of the tree names a class no
/// stored form may use (the registry's message "Класс X не найден", the
/// component named in the detail) or when the root is not a `TUForm`.
Result<std::unique_ptr<TUForm>> buildForm(std::unique_ptr<dfm::Component> root,
                                          const FormServices &services = {},
                                          QWidget *parent = nullptr);

/// Builds the live control of a component that has been added to the
/// form's tree (and of every component below it), as the designer does when
/// it adds or pastes one. Fails for an unregistered class, a component
/// outside the form's tree or one that already has a control.
Result<FormControl *> createControl(TUForm &form, dfm::Component &component);

/// Destroys the live controls of a component and of every component below
/// it; the components stay in the tree (the designer removes them after).
void removeControls(TUForm &form, dfm::Component &component);

/// Writes what was changed on the live form (places and sizes, column
/// widths) into its tree; returns true when a property was written. A form
/// built and stored with no change leaves the tree as it was read.
bool storeForm(TUForm &form);

/// Gives every data-aware control, grid and navigator of the form the data
/// source, leaving their fields as they are.
void bindDataSource(TUForm &form, FormDataSource *source);

} // namespace forms
