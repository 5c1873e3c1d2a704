// Host-side control of the emulated device's process table. It always holds the running program
// (its path is the program path of platform/module.h) and, after it, the processes the host adds,
// in the order added; ToolHelp snapshots list them in that order. The host can make OpenProcess
// refuse a process, make snapshots fail, and see which processes the program terminated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT ProcessTable {
  public:
    // Back to the program alone, with no refusals or snapshot failure. Ids are never reused.
    static void reset();
    // Adds a running process with the executable at `devicePath` (e.g.
    // u"\\FlashDisk\\tool.exe") and returns its process id.
    static DWORD add(std::u16string_view devicePath);
    // The program's own process id.
    static DWORD programId();
    // OpenProcess on `processId` fails with ERROR_ACCESS_DENIED from now on.
    static void refuseOpen(DWORD processId);
    // CreateToolhelp32Snapshot fails (INVALID_HANDLE_VALUE) while `fail` is set.
    static void failSnapshots(bool fail);
    static bool isRunning(DWORD processId);
    // The exit code a terminated process was given; nothing while it runs or when unknown.
    static std::optional<DWORD> exitCode(DWORD processId);
    // Ids of the processes terminated so far, in the order they were terminated.
    static std::vector<DWORD> terminated();
};

}  // namespace platform
