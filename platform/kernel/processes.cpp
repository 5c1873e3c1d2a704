// The device's process table (host side in platform/processes.h) and the kernel calls on it:
// OpenProcess, GetExitCodeProcess, TerminateProcess, GetCurrentProcessId. The program itself is
// entry 0, with the host-set program path; a terminated process keeps its entry (for its exit
// code) but is no longer listed or openable. Ids are never reused, so a handle left over from
// before a reset cannot reach a newer process.
#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/handles.h"
#include "platform/module.h"
#include "platform/processes.h"
#include "process_table.h"
#include "windows.h"

namespace platform {
namespace {

// Keeps a mutex-guarded list of simulated processes and answers the kernel calls from it.
// OpenProcess checks the entry and puts just its id behind a handle; later calls turn the handle
// back into the id and look the entry up again, so they see its current state and fail if a reset
// has removed it. Terminating a process only records an exit code and the id, and no host process
// is touched. The snapshot and path queries serve the ToolHelp and module calls.
constexpr DWORD kProgramId = 1;

struct Process {
    DWORD id;
    std::u16string executablePath;  // empty for the program: its path is read when needed
    bool refused = false;
    // Doubles as the running flag: empty means running. A plain DWORD could not say this, because
    // 0 is a valid exit code.
    std::optional<DWORD> exitCode;  // set once terminated
};

struct Table {
    std::mutex mutex;
    std::vector<Process> processes{Process{kProgramId, {}, false, std::nullopt}};
    std::vector<DWORD> terminated;
    DWORD nextId = kProgramId + 1;
    bool failSnapshots = false;

    // The caller must hold the mutex during the call and for as long as it uses the pointer: add
    // can reallocate the vector and reset replaces its contents.
    Process* find(DWORD id) {
        auto found = std::find_if(processes.begin(), processes.end(),
                                  [id](const Process& p) { return p.id == id; });
        return found == processes.end() ? nullptr : &*found;
    }
    // Calls programPath, which takes the module's mutex while the caller holds the table's. Code
    // that holds the module's mutex must therefore not call into the table, or the two could
    // deadlock.
    std::u16string pathOf(const Process& process) const {
        return process.id == kProgramId ? programPath() : process.executablePath;
    }
};

Table& table() {
    static Table instance;
    return instance;
}

// Carries the id instead of a Process pointer, which would dangle once the vector grows or is
// reset.
class ProcessObject : public KernelObject {
  public:
    explicit ProcessObject(DWORD id) : id(id) {}
    const DWORD id;
};

}  // namespace

void ProcessTable::reset() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // nextId is left as it is: if ids 1 to 3 were given out before the reset, the next add returns
    // 4.
    t.processes = {Process{kProgramId, {}, false, std::nullopt}};
    t.terminated.clear();
    t.failSnapshots = false;
}

DWORD ProcessTable::add(std::u16string_view devicePath) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const DWORD id = t.nextId++;
    t.processes.push_back(Process{id, std::u16string(devicePath), false, std::nullopt});
    return id;
}

DWORD ProcessTable::programId() { return kProgramId; }

void ProcessTable::refuseOpen(DWORD processId) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (Process* process = t.find(processId)) process->refused = true;
}

void ProcessTable::failSnapshots(bool fail) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.failSnapshots = fail;
}

bool ProcessTable::isRunning(DWORD processId) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const Process* process = t.find(processId);
    return process != nullptr && !process->exitCode;
}

// The result is empty both for an unknown id and for a process that is still running; isRunning
// tells the two apart.
std::optional<DWORD> ProcessTable::exitCode(DWORD processId) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const Process* process = t.find(processId);
    return process == nullptr ? std::nullopt : process->exitCode;
}

// Lists ids in the order they were terminated since the last reset, as a copy that the caller can
// read without the lock.
std::vector<DWORD> ProcessTable::terminated() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.terminated;
}

namespace processes {

std::optional<std::vector<RunningProcess>> snapshot() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    // Failure is kept apart from an empty list, which is a valid result once every process, the
    // program included, has been terminated.
    if (t.failSnapshots) return std::nullopt;
    std::vector<RunningProcess> running;
    for (const Process& process : t.processes)
        if (!process.exitCode) running.push_back({process.id, t.pathOf(process)});
    return running;
}

std::optional<std::u16string> executableOf(HANDLE processHandle) {
    const auto object = objectAs<ProcessObject>(processHandle);
    if (!object) return std::nullopt;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const Process* process = t.find(object->id);
    // A terminated process keeps its entry, so a handle opened earlier still leads to its path.
    return process == nullptr ? std::nullopt : std::optional(t.pathOf(*process));
}

}  // namespace processes
}  // namespace platform

extern "C" HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    auto& t = platform::table();
    {
        std::lock_guard lock(t.mutex);
        const platform::Process* process = t.find(processId);
        // Tested ahead of the refusal, so a refused process that has since ended gives
        // ERROR_INVALID_PARAMETER, just like an unknown id.
        if (process == nullptr || process->exitCode) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (process->refused) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    // The lock is already released, so the process may end before the handle exists. The handle
    // still works then, and GetExitCodeProcess reports the exit code through it.
    return platform::openHandle(std::make_shared<platform::ProcessObject>(processId));
}

extern "C" BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    const auto object = platform::objectAs<platform::ProcessObject>(process);
    if (!object || exitCode == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto& t = platform::table();
    std::lock_guard lock(t.mutex);
    const platform::Process* entry = t.find(object->id);
    // Happens when a reset dropped the entry while the handle stayed open.
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = entry->exitCode.value_or(STILL_ACTIVE);
    return TRUE;
}

extern "C" BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    const auto object = platform::objectAs<platform::ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto& t = platform::table();
    std::lock_guard lock(t.mutex);
    platform::Process* entry = t.find(object->id);
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A second termination fails and keeps the first exit code, so an id enters the terminated
    // list once at most between resets.
    if (entry->exitCode) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    entry->exitCode = exitCode;
    t.terminated.push_back(entry->id);
    return TRUE;
}

extern "C" DWORD GetCurrentProcessId() { return platform::kProgramId; }
