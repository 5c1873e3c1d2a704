// Free-page counters, the block check of writes and the background scan thread.
#include "fmd/operations/free_block_scan.h"

#include <atomic>

#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/sector_cache.h"

namespace {

constexpr int kScanThreadPriority = 254;
constexpr DWORD kChipScanPollMs = 10;
constexpr DWORD kStopPollMs = 1;
constexpr DWORD kResumeFailed = 0xFFFFFFFFu;

// Created once per library load and kept: a scan thread or a writer may wait on it at any time.
HANDLE countersLock = nullptr;
// Guarded by countersLock.
BYTE* freePageCounters = nullptr;
// Set before the thread is created and cleared in the same guarded section that frees the
// counters, so a false value means no scan will touch them again.
bool scanRunning = false;

std::atomic<bool> stopRequested{false};
bool scanStarted = false;
DWORD checkBlockTime = 0;

// Uses an auto-reset event as a mutex. Unlike a critical section it is not recursive: a thread
// that takes it twice waits forever, so code run under the guard must not call back into functions
// that take it.
class CountersGuard {
  public:
    CountersGuard() { WaitForSingleObject(countersLock, INFINITE); }
    ~CountersGuard() { EventModify(countersLock, EVENT_SET); }
    CountersGuard(const CountersGuard&) = delete;
    CountersGuard& operator=(const CountersGuard&) = delete;
};

// Proves the pages of `block` its counter still holds; the counters lock is held.
void proveFreeBlock(DWORD block) {
    BYTE& counter = freePageCounters[block];
    while (counter != 0) {
        // The counter holds the pages still to prove, counted from the front: 64 gives page 0, 60
        // gives page 4, 1 gives page 63.
        DWORD page = kSectorsPerBlock - counter;
        if (NandCheckErased(firstSectorOf(block) + page, kBytesPerSector, kSpareBytesPerSector)) {
            --counter;
        } else {
            NKDbgPrintfW(TEXT("FMD::check freeblock %d, sector %d is dirty.\r\n"), block, page);
            FMD_EraseBlock(block);
            // The erase covers the whole block, so the remaining pages are not checked one by one.
            counter = 0;
        }
    }
}

DWORD scanFreeBlocks(LPVOID) {
    while (sectorCacheIsOn() && !stopRequested) {
        Sleep(kChipScanPollMs);
    }
    for (DWORD block = 0; block < totalBlocks && !stopRequested; ++block) {
        bool proven = false;
        {
            // Taken anew for each block, so a writer waits for at most one block's check rather
            // than the whole scan.
            CountersGuard guard;
            if (freePageCounters != nullptr && freePageCounters[block] != 0) {
                proveFreeBlock(block);
                proven = true;
            }
        }
        if (proven) {
            Sleep(0);
        }
    }
    // Read before scanRunning is cleared, because a waiting FMD_Init may then go on to
    // FMD_CheckBlock, which resets the flag.
    bool stopped = stopRequested;
    {
        CountersGuard guard;
        LocalFree(freePageCounters);
        freePageCounters = nullptr;
        scanRunning = false;
    }
    if (!stopped) {
        NKDbgPrintfW(TEXT("FMD::Freeblock scan finished.\r\n"));
    }
    return 0;
}

bool isScanRunning() {
    CountersGuard guard;
    return scanRunning;
}

void setScanRunning(bool running) {
    CountersGuard guard;
    scanRunning = running;
}

void startScanThread() {
    setScanRunning(true);
    // Starts suspended so that no scan code runs before the low priority is set.
    HANDLE thread = CreateThread(nullptr, 0, scanFreeBlocks, nullptr, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) {
        setScanRunning(false);
        return;
    }
    CeSetThreadPriority(thread, kScanThreadPriority);
    if (ResumeThread(thread) == kResumeFailed) {
        setScanRunning(false);  // it never runs, so it never ends on its own
    } else {
        NKDbgPrintfW(TEXT("FMD::Create scan freeblock thread.\r\n"));
    }
    CloseHandle(thread);
}

}  // namespace

void FMD_CheckBlock() {
    NKDbgPrintfW(TEXT("FMD_CheckBlock::"));
    resetSectorCache();
    if (countersLock == nullptr) {
        countersLock = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    }
    LocalFree(freePageCounters);
    freePageCounters = nullptr;
    if (countersLock != nullptr) {
        // LPTR zeroes the counters, so no block has pages to prove until noteFreeBlock sets it to
        // 64. If the allocation fails, the null pointer turns the checks off.
        freePageCounters = static_cast<BYTE*>(LocalAlloc(LPTR, totalBlocks));
    }
    stopRequested = false;
    scanStarted = false;
    checkBlockTime = GetTickCount();
}

void stopFreeBlockScan() {
    if (countersLock == nullptr) {
        return;
    }
    // Stays set until FMD_CheckBlock. The scan looks at it between blocks, so the wait below can
    // last for the rest of one block.
    stopRequested = true;
    while (isScanRunning()) {
        Sleep(kStopPollMs);
    }
}

void noteFreeBlock(DWORD block) {
    if (countersLock == nullptr) {
        return;
    }
    CountersGuard guard;
    if (freePageCounters != nullptr) {
        freePageCounters[block] = kSectorsPerBlock;
    }
}

// Proves on the caller's thread what the scan has not reached yet; at counter 0 it costs only the
// lock.
BOOL checkFreeBlock(DWORD block) {
    if (countersLock == nullptr) {
        return TRUE;
    }
    CountersGuard guard;
    if (freePageCounters != nullptr) {
        proveFreeBlock(block);
    }
    return TRUE;
}

// Starts the scan at most once per FMD_CheckBlock, when the status of the last block is read, such
// as block 2047 of 2048.
void triggerFreeBlockScan(DWORD block) {
    if (scanStarted || block != totalBlocks - 1 || sectorCacheLastAddr() == 0) {
        return;
    }
    scanStarted = true;
    NKDbgPrintfW(TEXT("finished.@%dms.\r\n"), GetTickCount() - checkBlockTime);
    if (countersLock != nullptr) {
        startScanThread();
    }
}

// Returns -1 without counters or for a block out of range, otherwise 0 to 64.
int freePagesToProve(DWORD block) {
    if (countersLock == nullptr || block >= totalBlocks) {
        return -1;
    }
    CountersGuard guard;
    return freePageCounters == nullptr ? -1 : freePageCounters[block];
}

void releaseFreeBlockScan() {
    stopFreeBlockScan();
    if (countersLock == nullptr) {
        return;
    }
    LocalFree(freePageCounters);
    freePageCounters = nullptr;
    // The scan thread has ended by now, so it cannot wait on the closed handle. The null handle
    // makes later calls return early until FMD_CheckBlock creates a new one.
    CloseHandle(countersLock);
    countersLock = nullptr;
}
