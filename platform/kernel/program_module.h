// The program's module handle and path helpers, shared by the module, resource and process
// calls.
#pragma once

#include <string_view>

#include "ce_types.h"

namespace platform {

HMODULE programModuleHandle();
// NULL stands for the program's module too.
bool isProgramModule(HMODULE module);
// The last component of a device path ("Tindral.exe" of "\\Windows\\Tindral.exe").
std::u16string_view fileNameOf(std::u16string_view path);

}  // namespace platform
