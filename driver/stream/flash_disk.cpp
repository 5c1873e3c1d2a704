// UnMountFlashDisk and MountFlashDisk walk the partitions of "MSFlash" with one PARTINFO record
// on the stack and close every handle they open before returning.
#include "stream/flash_disk.h"

#include <storemgr.h>

#include <cstring>

namespace {

constexpr WCHAR kFlashStore[] = TEXT("MSFlash");

// Applies `change` to every partition of the flash store. `storeMessage` and `searchMessage`
// (NULL for none) are printed when the store or the partition search cannot be opened.
BOOL changeEveryPartition(BOOL (*change)(HANDLE), LPCWSTR storeMessage, LPCWSTR searchMessage) {
    HANDLE store = OpenStore(kFlashStore);
    if (store == INVALID_HANDLE_VALUE) {
        if (storeMessage != nullptr) NKDbgPrintfW(storeMessage);
        return FALSE;
    }
    PARTINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof(PARTINFO);
    HANDLE search = FindFirstPartition(store, &info);
    if (search == INVALID_HANDLE_VALUE) {
        if (searchMessage != nullptr) NKDbgPrintfW(searchMessage);
        CloseHandle(store);
        return FALSE;
    }
    do {
        HANDLE partition = OpenPartition(store, info.szPartitionName);
        if (partition != INVALID_HANDLE_VALUE) {
            change(partition);
            CloseHandle(partition);
        }
    } while (FindNextPartition(search, &info));
    FindClosePartition(search);
    CloseHandle(store);
    return TRUE;
}

}  // namespace

BOOL UnMountFlashDisk() {
    return changeEveryPartition(DismountPartition, TEXT("UnMountFlashDisk hStore is null!\r\n"),
                                TEXT("UnMountFlashDisk hSearch is null!\r\n"));
}

BOOL MountFlashDisk() { return changeEveryPartition(MountPartition, nullptr, nullptr); }
