// Host-side control of the running program's module: its executable's path on the device, which
// GetModuleFileNameW reports for the program's own module and the process table lists for the
// program. Until a path is set, GetModuleFileNameW of the program's module fails (returns 0).
#pragma once

#include <string>
#include <string_view>

#include "../ce_types.h"

namespace platform {

// A device path such as u"\\Program Files\\Tindral\\Tindral.exe"; an empty path clears it.
CE_EXPORT void setProgramPath(std::u16string_view devicePath);
CE_EXPORT std::u16string programPath();

}  // namespace platform
