// ToolHelp snapshots of the device's process list. A snapshot copies the list once; processes
// started or ended afterwards do not change it.
#pragma once

#include "ce_module.h"

#define TH32CS_SNAPPROCESS 0x00000002u

#define ERROR_NO_MORE_FILES 18L

// The device's layout: every field is 32 bits wide, so the record is 564 bytes on any host.
struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];  // the executable's file name, without its directory
    DWORD th32MemoryBase;
    DWORD th32AccessKey;
};
using PPROCESSENTRY32 = PROCESSENTRY32*;
using LPPROCESSENTRY32 = PROCESSENTRY32*;
static_assert(sizeof(PROCESSENTRY32) == 564, "PROCESSENTRY32 has the device's size");

extern "C" {
// Only TH32CS_SNAPPROCESS is served (processId is ignored for it); INVALID_HANDLE_VALUE otherwise
// or when the device is told to fail snapshots.
CE_EXPORT HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first entry. FALSE when dwSize is smaller than the record (ERROR_INVALID_PARAMETER) or the
// list is empty (ERROR_NO_MORE_FILES).
CE_EXPORT BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
// The next entry; FALSE with ERROR_NO_MORE_FILES after the last.
CE_EXPORT BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
CE_EXPORT BOOL CloseToolhelp32Snapshot(HANDLE snapshot);
}
