// The walk over a process snapshot: each process is opened to read its executable's path (50
// characters at most); one under "\FlashDisk\" is terminated once the user agrees. Every
// process handle and the snapshot are closed on every way out.
#include "shell/flash_disk_processes.h"

#include "shell/messages.h"
#include "tlhelp32.h"

namespace {

// The closing backslash keeps a sibling such as \FlashDisk2\a.exe from matching; the length 11
// counts both backslashes and must change with the text.
constexpr LPCWSTR kFlashDiskProcessPrefix = u"\\FlashDisk\\";
constexpr std::size_t kFlashDiskProcessPrefixLength = 11;
constexpr DWORD kExecutablePathCapacity = 50;
constexpr DWORD kProcessEntrySize = 564;

void warn(CWnd* owner, LPCWSTR text) {
    owner->MessageBox(text, kCaptionWarning, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

BOOL CloseFlashDiskProcesses(CWnd* owner) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        warn(owner, kNoSnapshotText);
        CloseToolhelp32Snapshot(snapshot);
        return FALSE;
    }
    PROCESSENTRY32 entry;
    // Process32First fails unless dwSize is set beforehand.
    entry.dwSize = kProcessEntrySize;
    if (!Process32First(snapshot, &entry)) {
        warn(owner, kNoProcessInfoText);
        CloseToolhelp32Snapshot(snapshot);
        return FALSE;
    }
    do {
        const HANDLE process = OpenProcess(0, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            warn(owner, kOpenProcessFailedText);
            // Here continue jumps to the Process32Next condition, so a process that cannot be
            // opened costs a message and the walk goes on.
            continue;
        }
        WCHAR executable[kExecutablePathCapacity];
        // Windows CE accepts a process handle in place of a module handle and gives the path of
        // that process's executable.
        const DWORD length =
            GetModuleFileNameW(static_cast<HMODULE>(process), executable, kExecutablePathCapacity);
        // Length 0 means the query failed, so it is tested before the buffer is read.
        if (length == 0 ||
            wcsncmp(executable, kFlashDiskProcessPrefix, kFlashDiskProcessPrefixLength) != 0) {
            CloseHandle(process);
            continue;
        }
        CString confirmation;
        confirmation.Format(kConfirmShutdownFormat, executable);
        // A refusal ends the whole walk; processes terminated earlier in it stay terminated.
        if (owner->MessageBox(confirmation, kCaptionWarning, MB_OKCANCEL) != IDOK) {
            warn(owner, kUserCancelledText);
            CloseHandle(process);
            CloseToolhelp32Snapshot(snapshot);
            return FALSE;
        }
        DWORD exitCode = 0;
        // A failed exit code query skips the termination, and the walk still goes on.
        if (GetExitCodeProcess(process, &exitCode)) TerminateProcess(process, exitCode);
        CloseHandle(process);
    } while (Process32Next(snapshot, &entry));
    CloseToolhelp32Snapshot(snapshot);
    return TRUE;
}
