#pragma once

#include "core/common/result.h"
#include "core/dfm/component.h"

/// Shared by the stream readers and writers (not part of the interface).
namespace dfm::detail {

/// Thrown inside a reader or a writer, caught at its entry point.
struct Failure
{
    Error error;
};

/// "компонент Name: TClass, свойство Prop" for an error's detail; empty when
/// there is no component yet.
inline QString describePlace(const Component *component, const QString *property)
{
    if (!component)
        return QString();
    QString where
        = QStringLiteral(u"компонент %1: %2")
              .arg(component->name().isEmpty() ? QStringLiteral(u"(без имени)") : component->name(),
                   component->className());
    if (property)
        where += QStringLiteral(u", свойство %1").arg(*property);
    return where;
}

} // namespace dfm::detail
