// The program's directory, cut from its module path, and the driver library resource written
// to a file that must not exist yet.
#include "shell/startup_files.h"

void GetAppDirectory(LPWSTR directory) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (LPWSTR lastBackslash = wcsrchr(path, u'\\')) lastBackslash[1] = 0;
    wsprintfW(directory, u"%s", path);
}

BOOL ExtractDriverLibrary(UINT id, LPCWSTR type, LPCWSTR path) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    const HGLOBAL data = resource != nullptr ? LoadResource(module, resource) : nullptr;
    if (data == nullptr) return FALSE;
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, LockResource(data), SizeofResource(module, resource), &written, nullptr);
    // Closed on failure too: an open handle would keep the file from being deleted on exit.
    CloseHandle(file);
    return wrote;
}
