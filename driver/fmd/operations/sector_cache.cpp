// The sector cache: the lookup, the block load with its classification and repair, and the debug
// statistics of answered requests.
#include "fmd/operations/sector_cache.h"

#include <atomic>
#include <cstdint>

#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/free_block_scan.h"

namespace {

constexpr WORD kHoleFlags = 0xFFFE;
constexpr WORD kReportBits = 0x7000;
constexpr WORD kDirtyBit = 0x0001;
constexpr WORD kCompletedBit = 0x0004;
constexpr DWORD kProgressBlocks = 128;

constexpr SectorInfo kBlankEntry{kNoSector, 0xFF, 0xFF, kFreeFlags};

// Read by the scan thread; everything else belongs to the calling thread.
std::atomic<bool> cacheOn{false};
bool loading = false;
DWORD cachedFirstSector = kNoSector;
SectorInfo entries[kSectorsPerBlock];
DWORD cachedCount = 0;
DWORD lastAddr = 0;
DWORD freePageStatistic = 0;
DWORD freeBlockStatistic = 0;

bool isCorrupt(WORD flags) { return (flags & kReportBits) != kReportBits; }

bool isLive(WORD flags) {
    return (flags & kReportBits) == kReportBits && (flags & kDirtyBit) != 0 &&
           (flags & kCompletedBit) == 0;
}

void switchOff() { cacheOn = false; }

void forgetBlock() {
    cachedCount = 0;
    cachedFirstSector = kNoSector;
}

void clearEntries(WORD flags) {
    for (SectorInfo& entry : entries) {
        entry = kBlankEntry;
        entry.wReserved2 = flags;
    }
}

DWORD pointerBits(const void* pointer) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// A free entry with a non-free one after it is a hole; it is served as 0xFFFE so that the file
// system does not write into it out of order. The free entries at the end stay free.
void markHoles() {
    DWORD end = kSectorsPerBlock;
    while (end > 0 && entries[end - 1].wReserved2 == kFreeFlags) {
        --end;
    }
    for (DWORD page = 0; page < end; ++page) {
        if (entries[page].wReserved2 == kFreeFlags) {
            entries[page].wReserved2 = kHoleFlags;
        }
    }
}

// Looks for one live sector whose data still reads; a page that fails is marked dirty in the
// cache. Returns whether a live sector remains.
bool findReadableLiveSector(DWORD block) {
    for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
        if (!isLive(entries[page].wReserved2)) {
            continue;
        }
        if (FMD_ReadSector(firstSectorOf(block) + page, verifyBuffer, nullptr, 1)) {
            return true;
        }
        entries[page].wReserved2 &= static_cast<WORD>(~kDirtyBit);
    }
    return false;
}

// A block with corrupt sectors and no readable live one holds nothing worth keeping: it is
// erased and served as free.
void repairBlock(DWORD block) {
    NKDbgPrintfW(TEXT("FMD:check block %d.\r\n"), block);
    if (findReadableLiveSector(block)) {
        return;
    }
    if (FMD_EraseBlock(block)) {
        clearEntries(kFreeFlags);
        return;
    }
    NKDbgPrintfW(TEXT("FMD:block %d erase failed!\r\n"), block);
    forgetBlock();
    for (SectorInfo& entry : entries) {
        entry.wReserved2 &= static_cast<WORD>(~kDirtyBit);
    }
}

bool readEntries(DWORD block, DWORD fromPage, DWORD toPage) {
    for (DWORD page = fromPage; page < toPage; ++page) {
        DWORD sector = firstSectorOf(block) + page;
        if (!FMD_ReadSector(sector, nullptr, &entries[page], 1)) {
            NKDbgPrintfW(TEXT("FMD:read sector %d failed!\r\n"), sector);
            forgetBlock();
            return false;
        }
    }
    return true;
}

BOOL loadEntries(DWORD block) {
    if (!readEntries(block, 0, 1)) {
        return FALSE;
    }
    cachedCount = 1;
    if (entries[0].bBadBlock != 0xFF || entries[0].bOEMReserved != 0xFF) {
        return TRUE;  // bad, reserved or read-only: only the first record is served
    }
    if (entries[0].wReserved2 == kFreeFlags) {
        clearEntries(kFreeFlags);
        noteFreeBlock(block);
        return TRUE;  // the other pages are read from the flash when asked
    }
    if (!readEntries(block, 1, kSectorsPerBlock)) {
        return FALSE;
    }
    cachedCount = kSectorsPerBlock;
    markHoles();
    bool anyCorrupt = false;
    for (const SectorInfo& entry : entries) {
        anyCorrupt = anyCorrupt || isCorrupt(entry.wReserved2);
    }
    if (anyCorrupt) {
        repairBlock(block);
    }
    return TRUE;
}

BOOL loadBlock(DWORD block) {
    loading = true;
    cachedCount = 0;
    cachedFirstSector = firstSectorOf(block);
    clearEntries(kHoleFlags);
    if (block % kProgressBlocks == 0) {
        NKDbgPrintfW(TEXT("."));
    }
    BOOL result = loadEntries(block);
    loading = false;
    return result;
}

void countAnswer(SECTOR_ADDR sector, const SectorInfo& entry) {
    bool free = entry.wReserved2 == kFreeFlags;
    if (free) {
        if (sector % kSectorsPerBlock == 0) {
            freePageStatistic += 32;
            freeBlockStatistic += 1;
        } else {
            freePageStatistic += 1;
        }
    }
    bool inLastBlock = blockOf(sector) == totalBlocks - 1;
    if ((inLastBlock && free) || sector == deviceSectors() - 1) {
        NKDbgPrintfW(TEXT("Total Freepages %d, freeblock %d.\r\n"), freePageStatistic,
                     freeBlockStatistic / 2);
    }
}

// Declines a request and, when it asked for more than one sector, switches the cache off.
BOOL declineBatch(SECTOR_ADDR sector, DWORD count) {
    if (count > 1) {
        NKDbgPrintfW(TEXT("FMD::sectorAddr %X, dwNum %d.\r\n"), sector, count);
        switchOff();
    }
    return FALSE;
}

}  // namespace

void resetSectorCache() {
    cacheOn = true;
    loading = false;
    forgetBlock();
    lastAddr = 0;
}

bool sectorCacheIsOn() { return cacheOn; }

DWORD sectorCacheLastAddr() { return lastAddr; }

BOOL lookUpSectorCache(SECTOR_ADDR sector, LPBYTE data, SectorInfo* info, DWORD count) {
    if (!cacheOn || loading || count != 1) {
        return declineBatch(sector, count);
    }
    if (data != nullptr || info == nullptr) {
        if (lastAddr < firstSectorOf(totalBlocks - 1)) {
            NKDbgPrintfW(TEXT("FMD::sectorAddr %X, pSectorBuff %08X, pSectorInfoBuff %08X.\r\n"),
                         sector, pointerBits(data), pointerBits(info));
        }
        switchOff();
        return FALSE;
    }
    if (sector < lastAddr) {
        NKDbgPrintfW(TEXT("FMD::sectorAddr %X, lastAddr %X.\r\n"), sector, lastAddr);
        switchOff();
        return FALSE;
    }
    if (cachedFirstSector == kNoSector || blockOf(sector) != blockOf(cachedFirstSector)) {
        loadBlock(blockOf(sector));
    }
    lastAddr = sector;
    DWORD page = sector % kSectorsPerBlock;
    if (page < cachedCount) {
        *info = entries[page];
        countAnswer(sector, *info);
        return TRUE;
    }
    if (lastAddr >= firstSectorOf(totalBlocks - 1) + cachedCount - 1) {
        NKDbgPrintfW(TEXT("FMD::sectorAddr %X, Cached %d.\r\n"), sector, cachedCount);
        switchOff();
    }
    return FALSE;
}
