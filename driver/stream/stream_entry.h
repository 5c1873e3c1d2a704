// The stream-interface entry points of the boot-picture driver (device prefix QRV) and its
// DllMain, exported by name with C linkage for the device manager. There is no per-device or
// per-open context: Init and Open hand back 1 and nothing looks at a context it is given.
#pragma once

#include <windows.h>

extern "C" {
CE_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
CE_EXPORT DWORD QRV_Init(LPCWSTR registryPath, LPCVOID busContext);
CE_EXPORT BOOL QRV_Deinit(DWORD device);
CE_EXPORT DWORD QRV_Open(DWORD device, DWORD access, DWORD shareMode);
CE_EXPORT BOOL QRV_Close(DWORD open);
CE_EXPORT DWORD QRV_Read(DWORD open, LPVOID buffer, DWORD count);
CE_EXPORT DWORD QRV_Write(DWORD open, LPCVOID buffer, DWORD count);
CE_EXPORT DWORD QRV_Seek(DWORD open, LONG amount, WORD moveMethod);
CE_EXPORT void QRV_PowerUp(DWORD device);
CE_EXPORT void QRV_PowerDown(DWORD device);
// Serves the four requests of common/qrv_protocol.h: 1 on success, 0 on failure or for any
// other code. The returned byte count is never written.
CE_EXPORT BOOL QRV_IOControl(DWORD open, DWORD code, PBYTE in, DWORD inSize, PBYTE out,
                             DWORD outSize, PDWORD returned);
}
