#include "core/dispatch/dispatchconfig.h"

#include "core/dispatch/emulatedcomplex.h"
#include "core/dispatch/emulatedtoken.h"

#include <QSettings>

namespace {

std::shared_ptr<ComplexLibrary> &complexOverride()
{
    static std::shared_ptr<ComplexLibrary> library;
    return library;
}

std::shared_ptr<KeyTokenLibrary> &tokenOverride()
{
    static std::shared_ptr<KeyTokenLibrary> library;
    return library;
}

QString configured(const char *variable, const QString &key)
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QSettings(QStringLiteral("Velmora"), QStringLiteral("jadmin")).value(key).toString();
}

} // namespace

namespace dispatch {

QString complexFolder()
{
    return configured("JADMIN_COMPLEX_DIR", QStringLiteral("Dispatch/ComplexFolder"));
}

QString tokenFolder()
{
    return configured("JADMIN_TOKEN_DIR", QStringLiteral("Dispatch/TokenFolder"));
}

std::shared_ptr<ComplexLibrary> complexLibrary()
{
    if (complexOverride())
        return complexOverride();
    const QString folder = complexFolder();
    if (folder.isEmpty())
        return nullptr;
    return std::make_shared<EmulatedComplex>(folder);
}

std::shared_ptr<KeyTokenLibrary> keyTokenLibrary()
{
    if (tokenOverride())
        return tokenOverride();
    const QString folder = tokenFolder();
    if (folder.isEmpty())
        return nullptr;
    return std::make_shared<EmulatedKeyToken>(folder);
}

void setComplexLibrary(std::shared_ptr<ComplexLibrary> library)
{
    complexOverride() = std::move(library);
}

void setKeyTokenLibrary(std::shared_ptr<KeyTokenLibrary> library)
{
    tokenOverride() = std::move(library);
}

} // namespace dispatch
