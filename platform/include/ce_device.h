// The device manager and the stream-interface driver model. ActivateDeviceEx loads the library
// named by a driver's registry key from "\Windows", calls its entry points and makes the device
// "PFXn:"; CreateFileW on that name opens it, DeviceIoControl, ReadFile, WriteFile and
// SetFilePointer reach the driver's IOControl, Read, Write and Seek, CloseHandle its Close.
#pragma once

#include "ce_files.h"

// DllMain reasons.
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

// A registry value handed to ActivateDeviceEx for the device's key.
struct REGINI {
    LPCWSTR lpszVal;
    LPBYTE pData;
    DWORD dwLen;
    DWORD dwType;
};

#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_DEVICE_REMOVED 1617L
#define ERROR_DEVICE_IN_USE 2404L

extern "C" {
// keyPath is below HKEY_LOCAL_MACHINE and holds "Prefix" (three letters), "Dll" (a file in
// "\Windows") and optionally "Index" (0 to 9, default 1). Registry overrides are not supported:
// a non-zero count fails with ERROR_NOT_SUPPORTED. Returns the activation handle or
// INVALID_HANDLE_VALUE.
CE_EXPORT HANDLE ActivateDeviceEx(LPCWSTR keyPath, const REGINI* overrides, DWORD overrideCount,
                                  LPVOID context);
CE_EXPORT BOOL DeactivateDevice(HANDLE activation);
CE_EXPORT BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                               DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped);
CE_EXPORT BOOL DisableThreadLibraryCalls(HMODULE module);
}
