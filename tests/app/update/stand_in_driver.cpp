// A stand-in for quorvel with prefix QRV, for the update worker's tests: it answers the dismount
// with STAND_IN_DISMOUNT_RESULT, the mount with STAND_IN_MOUNT_RESULT and the picture requests
// with 2 (a BOOL that is true but not 1), keeping the written bytes to give them back to the
// read. It touches no flash and no partition; each request is printed to the debug output, so a
// test sees which ones arrived.
#include <windows.h>

#include <cstring>
#include <vector>

#include "common/qrv_protocol.h"

namespace {
std::vector<BYTE> stored;
}

extern "C" {

CE_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}

CE_EXPORT DWORD QRV_Init(LPCWSTR, LPCVOID) { return 1; }
CE_EXPORT BOOL QRV_Deinit(DWORD) { return TRUE; }
CE_EXPORT DWORD QRV_Open(DWORD, DWORD, DWORD) { return 1; }
CE_EXPORT BOOL QRV_Close(DWORD) { return TRUE; }

CE_EXPORT BOOL QRV_IOControl(DWORD, DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize,
                             PDWORD) {
    NKDbgPrintfW(u"stand-in request %x\r\n", code);
    switch (code) {
        case IOCTL_QRV_DISMOUNT:
            return STAND_IN_DISMOUNT_RESULT;
        case IOCTL_QRV_MOUNT:
            return STAND_IN_MOUNT_RESULT;
        case IOCTL_QRV_WRITE_PICTURE:
            stored.assign(in, in + inSize);
            return 2;
        case IOCTL_QRV_READ_PICTURE:
            if (outSize > stored.size()) return FALSE;
            std::memcpy(out, stored.data(), outSize);
            return 2;
        default:
            return FALSE;
    }
}

}  // extern "C"
