// State the FMD operations share between their files: the last failed sector record, the verify
// buffer, the device size, and the dirty marking that the sector read uses.
#pragma once

#include <atomic>

#include "fmd/nand_context.h"

// No sector recorded; also the logical sector number of a SectorInfo that names none.
constexpr DWORD kNoSector = 0xFFFFFFFFu;

// Flag word of a free sector.
constexpr WORD kFreeFlags = 0xFFFF;

// Sector of the last failed write, kNoSector when none; consumed by the next erase of its block.
// Atomic because the free-block scan thread erases blocks while writers may record failures.
extern std::atomic<DWORD> lastFailedSector;

// One sector's data as read back by the write verification and the cache's block repair.
extern BYTE verifyBuffer[kBytesPerSector];

// Sectors on the device: totalBlocks * 64.
inline DWORD deviceSectors() { return totalBlocks * kSectorsPerBlock; }

// First sector of `block`, and the block holding `sector`.
inline DWORD firstSectorOf(DWORD block) { return block * kSectorsPerBlock; }
inline DWORD blockOf(DWORD sector) { return sector / kSectorsPerBlock; }

// A block the driver checks records in: bad-block byte 0xFF, OEM bits 0 and 1 set.
inline bool isNormalBlock(const SectorInfo& info) {
    return info.bBadBlock == 0xFF &&
           (info.bOEMReserved & (OEM_BLOCK_RESERVED | OEM_BLOCK_READONLY)) ==
               (OEM_BLOCK_RESERVED | OEM_BLOCK_READONLY);
}

// Programs a dirty mark into `sector`'s spare from the read check's report in `info`, and clears
// bit 0 of `info`'s flag word. Only the flag word and its copies change on the flash.
BOOL markSectorDirty(DWORD sector, SectorInfo* info);
