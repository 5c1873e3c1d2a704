// Modules and their resources. The stand-in knows one module: the running program, whose
// executable path on the device is set by the host (platform/module.h) and whose resources are
// the ones its build registered (platform/resources.h). GetModuleFileNameW also accepts a
// process handle from OpenProcess and then names that process's executable, as on the device.
#pragma once

#include "ce_kernel.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

// Characters in the longest path, the terminator included.
#define MAX_PATH 260

#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// A resource name or type is either a string or a 16-bit number disguised as a pointer.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

extern "C" {
// The full path of `module` (NULL or the program's module: the program's executable; a process
// handle: that process's executable) into `buffer` of `capacity` characters. A path that does
// not fit is cut to capacity - 1 characters and terminated; the result is then `capacity` and
// the last error ERROR_INSUFFICIENT_BUFFER. Otherwise the result is the path's length. 0 on
// failure (unknown module, no program path set, zero capacity).
CE_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
// NULL or the program's file name ("Tindral.exe", any case) gives the program's module.
CE_EXPORT HMODULE GetModuleHandleW(LPCWSTR moduleName);

CE_EXPORT HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
CE_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC resource);
CE_EXPORT LPVOID LockResource(HGLOBAL data);
CE_EXPORT DWORD SizeofResource(HMODULE module, HRSRC resource);
}
