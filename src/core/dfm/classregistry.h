#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"

#include <QStringList>

namespace dfm {

/// Every class name a stored form may use: the form and containers, the
/// standard data-aware controls and the system's own buttons and editors, the
/// styled editors, grid and columns, and the grid set's own plain columns. The
/// journal client creates each component by its class name, so a stored form
/// naming any other class cannot be opened there.
const QStringList &registeredClassNames();

/// True when a stored form may use the class (compared without regard to
/// ASCII case, as the component reader does).
bool isRegisteredClass(QStringView className);

/// Checks that every component of the tree has a registered class. The error
/// names the first class that is not, and the component that uses it. The
/// stream readers and converters themselves accept any class.
Status checkRegisteredClasses(const Component &root);

} // namespace dfm
