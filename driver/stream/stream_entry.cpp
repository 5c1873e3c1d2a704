// The entry points do no work of their own: read, write and seek move no bytes, power
// notifications are ignored, and everything arrives through QRV_IOControl. Nothing is set up at
// load, Init or Open, and nothing is released at Close or Deinit: the flash media driver is
// initialised by each picture write and stays so until the library unloads. The device
// manager unloads the library after every update, so DllMain releases the flash media driver
// at DLL_PROCESS_DETACH; otherwise every update would leave its mappings, interrupt, handles and
// codec tables behind for good. The release writes no register: the system's own flash driver
// shares the controller and needs its clock on after the update.
#include "stream/stream_entry.h"

#include "common/qrv_protocol.h"
#include "stream/flash_disk.h"
#include "stream/picture_area.h"

namespace {

BOOL dismount() {
    if (UnMountFlashDisk()) return TRUE;
    NKDbgPrintfW(TEXT("Uninstall Flash Disk was fail!\r\n"));
    MountFlashDisk();
    return FALSE;
}

BOOL mount() {
    if (MountFlashDisk()) return TRUE;
    NKDbgPrintfW(TEXT("Install Flash Disk was failed!\r\n"));
    return FALSE;
}

}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH) ReleaseBootPictureArea();
    return TRUE;
}

DWORD QRV_Init(LPCWSTR, LPCVOID) { return 1; }

BOOL QRV_Deinit(DWORD) { return TRUE; }

DWORD QRV_Open(DWORD, DWORD, DWORD) { return 1; }

BOOL QRV_Close(DWORD) { return TRUE; }

DWORD QRV_Read(DWORD, LPVOID, DWORD) { return 0; }

DWORD QRV_Write(DWORD, LPCVOID, DWORD) { return 0; }

DWORD QRV_Seek(DWORD, LONG, WORD) { return 0; }

void QRV_PowerUp(DWORD) {}

void QRV_PowerDown(DWORD) {}

BOOL QRV_IOControl(DWORD, DWORD code, PBYTE in, DWORD inSize, PBYTE out, DWORD outSize, PDWORD) {
    if (code == IOCTL_QRV_DISMOUNT) return dismount();
    if (code == IOCTL_QRV_MOUNT) return mount();
    if (code == IOCTL_QRV_WRITE_PICTURE) {
        if (in == nullptr || inSize == 0) return FALSE;
        return WriteBootPicture(in, inSize);
    }
    if (code == IOCTL_QRV_READ_PICTURE) {
        if (out == nullptr || outSize == 0) return FALSE;
        return ReadBootPicture(out, outSize);
    }
    return FALSE;
}
}
