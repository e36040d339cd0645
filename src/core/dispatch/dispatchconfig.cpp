/*
 * Picks the complex and key-token libraries the program uses. A library set through a setter wins;
 * otherwise a folder named by the environment variable, or failing that by the stored setting,
 * yields a new folder-backed emulation, and no folder yields null. The overrides live in
 * function-local statics, so they are built on first use and shared by every caller.
 */
#include "core/dispatch/dispatchconfig.h"

#include "core/common/settings.h"
#include "core/dispatch/emulatedcomplex.h"
#include "core/dispatch/emulatedtoken.h"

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

// An empty environment value counts as unset, so it falls through to the stored setting instead of
// meaning no folder.
QString configured(const char *variable, QString (*stored)())
{
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return stored();
}

} // namespace

namespace dispatch {

QString complexFolder()
{
    return configured("JADMIN_COMPLEX_DIR", &settings::complexFolder);
}

QString tokenFolder()
{
    return configured("JADMIN_TOKEN_DIR", &settings::tokenFolder);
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
