// The program's module: its executable path (set by the host), GetModuleFileNameW for the
// module and for process handles, and GetModuleHandleW. The module handle is the address of a
// private object, so it can never equal a handle from the handle table.
#include <mutex>

#include "platform/module.h"
#include "process_table.h"
#include "program_module.h"
#include "windows.h"

namespace platform {
namespace {

// Holds the program's path behind a mutex and answers path and handle queries from it. Readers get
// a copy, so the lock is not held while they work on the text. GetModuleFileNameW takes the path
// from here for the program's module, or from the process table for a process handle, and then
// copies it into the caller's buffer. Until the host sets a path it is empty, and GetModuleHandleW
// finds no module by name.
struct ProgramModule {
    std::mutex mutex;
    std::u16string path;
};

ProgramModule& programModule() {
    static ProgramModule instance;
    return instance;
}

const char programImage = 0;

// Needs a capacity of at least 1, because capacity - 1 would wrap at 0; GetModuleFileNameW checks
// this first. The terminator takes one place: with capacity 4, "abc" fits and returns 3, while
// "abcd" is cut to "abc" and returns 4 with ERROR_INSUFFICIENT_BUFFER.
DWORD copyCut(std::u16string_view text, LPWSTR buffer, DWORD capacity) {
    if (text.size() < capacity) {
        text.copy(buffer, text.size());
        buffer[text.size()] = 0;
        return static_cast<DWORD>(text.size());
    }
    text.copy(buffer, capacity - 1);
    buffer[capacity - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
}

}  // namespace

void setProgramPath(std::u16string_view devicePath) {
    auto& module = programModule();
    std::lock_guard lock(module.mutex);
    module.path = devicePath;
}

std::u16string programPath() {
    auto& module = programModule();
    std::lock_guard lock(module.mutex);
    return module.path;
}

std::u16string_view fileNameOf(std::u16string_view path) {
    const auto slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

HMODULE programModuleHandle() { return const_cast<char*>(&programImage); }

bool isProgramModule(HMODULE module) {
    return module == nullptr || module == programModuleHandle();
}

}  // namespace platform

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
    std::u16string path;
    // Tested first, so null means the program and never reaches the process lookup.
    if (platform::isProgramModule(module)) {
        path = platform::programPath();
    } else if (auto process = platform::processes::executableOf(module)) {
        path = *process;
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (buffer == nullptr || capacity == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.empty()) {
        buffer[0] = 0;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return platform::copyCut(path, buffer, capacity);
}

extern "C" HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName == nullptr) return platform::programModuleHandle();
    const std::u16string path = platform::programPath();
    const std::u16string fileName(platform::fileNameOf(path));
    // Only the bare file name is compared, so a moduleName with a directory in it does not match.
    // The empty check keeps an empty moduleName from matching while no path is set.
    if (!fileName.empty() && _wcsicmp(fileName.c_str(), moduleName) == 0)
        return platform::programModuleHandle();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}
