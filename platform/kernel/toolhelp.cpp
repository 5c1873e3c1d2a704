// ToolHelp process snapshots: a copy of the running processes taken at creation, walked with
// Process32First and Process32Next. The entry's szExeFile is the executable's file name, as on
// the device; the full path comes from GetModuleFileNameW on an opened process.
#include <cstring>
#include <memory>

#include "platform/handles.h"
#include "process_table.h"
#include "program_module.h"
#include "tlhelp32.h"
#include "windows.h"

namespace {

// Serves the process list as a fixed copy behind a handle, with a cursor that moves on by one for
// each entry read. CreateToolhelp32Snapshot moves the copied list into a Snapshot; Process32First
// and Process32Next both go through fillEntry and differ only in whether the cursor is rewound.
// Processes added or terminated later do not change an existing snapshot. The cursor belongs to
// the snapshot, so callers that share a handle also share their place in the list.
class Snapshot : public platform::KernelObject {
  public:
    explicit Snapshot(std::vector<platform::processes::RunningProcess> processes)
        : processes(std::move(processes)) {}
    const std::vector<platform::processes::RunningProcess> processes;
    std::size_t next = 0;
};

BOOL fillEntry(HANDLE snapshotHandle, LPPROCESSENTRY32 entry, bool first) {
    const auto snapshot = platform::objectAs<Snapshot>(snapshotHandle);
    if (!snapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The caller must set dwSize beforehand. A smaller structure is refused because the memset
    // below writes sizeof(PROCESSENTRY32) bytes.
    if (entry == nullptr || entry->dwSize < sizeof(PROCESSENTRY32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Comes after the argument checks, so a rejected call leaves the walk where it was.
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const auto& process = snapshot->processes[snapshot->next++];
    // Saved because the memset wipes it, and a caller that reuses the entry for Process32Next
    // needs it to pass the size check again.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(PROCESSENTRY32));
    entry->dwSize = size;
    entry->cntUsage = 1;
    entry->cntThreads = 1;
    entry->th32ProcessID = process.id;
    const std::u16string_view name =
        platform::fileNameOf(process.executablePath).substr(0, MAX_PATH - 1);
    // copy writes no terminator. The zeros from the memset supply it, and the cut to MAX_PATH - 1
    // characters leaves room for one.
    name.copy(entry->szExeFile, name.size());
    return TRUE;
}

}  // namespace

extern "C" HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    // Further flags may be set as well; only a request that lacks the process list is refused.
    if ((flags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto processes = platform::processes::snapshot();
    if (!processes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return platform::openHandle(std::make_shared<Snapshot>(std::move(*processes)));
}

extern "C" BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    return fillEntry(snapshot, entry, true);
}

extern "C" BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) {
    return fillEntry(snapshot, entry, false);
}

extern "C" BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
    // The type is checked before closing, so a handle to another kind of object is refused and
    // stays open.
    if (!platform::objectAs<Snapshot>(snapshot)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(snapshot);
}
