// FMD_Init: brings the flash media driver up. It opens the system-wide NAND lock and holds it for
// its whole run, sets the controller up and identifies the chip, and resets the sector cache and
// the free-page counters. A repeated call first stops a free-block scan that may still run and
// releases what the earlier set-up took on the host side, so nothing leaks and no thread uses a
// stale mapping; the registers stay as they are until the new set-up writes them.
#include <cstring>

#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/free_block_scan.h"

namespace {

bool holdsSetUpResources(const NandContext& context) {
    return context.slcRegs != nullptr || context.sysconRegs != nullptr ||
           context.gpioRegs != nullptr || context.intrEvent != nullptr || context.lock != nullptr;
}

void clearContext() {
    std::memset(&nandContext, 0, sizeof(nandContext));
    nandContext.sysIntr = kNoSysIntr;
}

// Opens the named lock; a new event is signalled once so that the lock starts free, an existing
// one keeps its state. Then takes it.
bool openAndTakeLock() {
    nandContext.lock = CreateEventW(nullptr, FALSE, FALSE, kNandLockName);
    if (nandContext.lock == nullptr) {
        NKDbgPrintfW(TEXT("FMD: Cannot create mutex lock\r\n"));
        return false;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        EventModify(nandContext.lock, EVENT_SET);
    }
    WaitForSingleObject(nandContext.lock, INFINITE);
    return true;
}

}  // namespace

PVOID FMD_Init(LPCWSTR registryPath, PVOID busIn, PVOID busOut) {
    UNREFERENCED_PARAMETER(registryPath);
    UNREFERENCED_PARAMETER(busIn);
    UNREFERENCED_PARAMETER(busOut);

    NKDbgPrintfW(TEXT("FMD: +Init\r\n"));
    stopFreeBlockScan();
    if (holdsSetUpResources(nandContext)) {
        NandControllerRelease();
    }
    clearContext();

    bool lockTaken = openAndTakeLock();
    bool ok = lockTaken && NandControllerSetUp();
    if (ok) {
        FMD_CheckBlock();
    }

    if (lockTaken) {
        EventModify(nandContext.lock, EVENT_SET);
    }
    NKDbgPrintfW(TEXT("FMD: -Init\r\n"));
    if (!ok) {
        FMD_Deinit(&nandContext);
        return nullptr;
    }
    return &nandContext;
}

void ReleaseFlashMediaDriver() {
    releaseFreeBlockScan();
    if (holdsSetUpResources(nandContext)) {
        NandControllerRelease();
    }
}
