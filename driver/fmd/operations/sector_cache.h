// The sector cache: serves a chip scan of SectorInfo records (one sector per request, no data,
// ascending) from a copy of one block's 64 records. The first request into a block loads the whole
// block, judges it (holes, corrupt and live sectors) and repairs it when no live sector can be
// read; a free block is learnt from its first sector and its pages are left to the free-page
// counters. The cache switches itself off at the first request that does not fit the pattern and
// stays off until FMD_CheckBlock. It is used from the calling thread only; the scan thread polls
// sectorCacheIsOn.
#pragma once

#include "fmd/nand_context.h"

// Cache on, nothing cached, lastAddr 0.
void resetSectorCache();

bool sectorCacheIsOn();

// Highest sector asked of the cache so far.
DWORD sectorCacheLastAddr();

// Offers a read request to the cache; TRUE when the cache has filled `info`. FMD_ReadSector calls
// it first while the cache is on.
BOOL lookUpSectorCache(SECTOR_ADDR sector, LPBYTE data, SectorInfo* info, DWORD count);
