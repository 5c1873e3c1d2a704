// The device's process table as the kernel's process and ToolHelp calls see it. The host side
// (platform/processes.h) fills it; these internals answer for one process at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ce_types.h"

namespace platform::processes {

struct RunningProcess {
    DWORD id;
    std::u16string executablePath;
};

// The running processes in table order, or nothing when snapshots are set to fail.
std::optional<std::vector<RunningProcess>> snapshot();
// The executable path of the process behind a handle from OpenProcess; nothing for any other
// handle.
std::optional<std::u16string> executableOf(HANDLE process);

}  // namespace platform::processes
