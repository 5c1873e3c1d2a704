// State the FMD operations share between their files: the last failed sector record, the verify
// buffer, block arithmetic, and the dirty marking that the sector read uses.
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

// First sector of `block`, and the block holding `sector`.
inline DWORD firstSectorOf(DWORD block) { return block * kSectorsPerBlock; }
inline DWORD blockOf(DWORD sector) { return sector / kSectorsPerBlock; }

// Programs a dirty mark into `sector`'s spare from the read check's report in `info`, and clears
// bit 0 of `info`'s flag word. Only the flag word and its copies change on the flash.
BOOL markSectorDirty(DWORD sector, SectorInfo* info);
