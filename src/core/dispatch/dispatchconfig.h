#pragma once

#include "core/dispatch/complexlibrary.h"
#include "core/dispatch/keytoken.h"

#include <memory>

/// Which dispatch complex and which key tokens the program talks to.
///
/// jadmin carries no binding of the complex's own libraries; it talks to
/// the folder-backed emulations (EmulatedComplex, EmulatedKeyToken) named
/// by the environment variables JADMIN_COMPLEX_DIR and JADMIN_TOKEN_DIR, or
/// else by the settings "Dispatch/ComplexFolder" and "Dispatch/TokenFolder"
/// of "Software\Velmora\jadmin". With neither there is no complex (every
/// connection fails) and no token (none is ever found).
namespace dispatch {

/// The configured folder of the emulated complex; empty for none.
QString complexFolder();
/// The configured folder of the emulated key tokens; empty for none.
QString tokenFolder();

/// The complex library in force, made afresh on each call; null when no
/// complex is configured.
std::shared_ptr<ComplexLibrary> complexLibrary();
/// The key-token library in force; null when no token store is configured.
std::shared_ptr<KeyTokenLibrary> keyTokenLibrary();

/// Puts a library in force instead of the configured one (tests, another
/// binding); a null pointer goes back to the configuration.
void setComplexLibrary(std::shared_ptr<ComplexLibrary> library);
void setKeyTokenLibrary(std::shared_ptr<KeyTokenLibrary> library);

} // namespace dispatch
