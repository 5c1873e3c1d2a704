// The free-page counters and the background scan that proves free blocks blank.
//
// For every block the sector cache finds free, a counter holds the number of its pages still to
// be proven blank (all 64 spare bytes 0xFF); pages are proven in order from page 0. A write proves
// the blocks it touches first; a background thread at idle priority proves the rest once a chip
// scan has ended, then releases the counters. A page whose spare is not blank gets its block
// erased.
//
// The counters are guarded by one unnamed auto-reset event used as a lock. It is held across the
// proof of one whole block, so a block is never proven twice at once and no writer sees the
// counters after the scan released them. Lock order: the counters lock is taken before the NAND
// lock (the controller calls inside a proof take it), never while holding it; nothing that runs
// under the counters lock asks the sector cache to load a block.
#pragma once

#include "fmd/nand_context.h"

// Resets the sector cache and the free-page counters (all 0, fresh allocation) and notes the start
// time; prints "FMD_CheckBlock::". Run by FMD_Init under the NAND lock, after stopFreeBlockScan.
void FMD_CheckBlock();

// Asks a running scan thread to stop and waits until it has released the counters. FMD_Init calls
// it before it takes the NAND lock or tears down the controller context.
void stopFreeBlockScan();

// Notes that `block` was found free: all 64 of its pages are to be proven. No-op without counters.
void noteFreeBlock(DWORD block);

// Proves the rest of free `block` blank, erasing it at the first dirty spare; TRUE. Called by
// FMD_WriteSector for every block a request touches; no-op once the counters are released.
BOOL checkFreeBlock(DWORD block);

// Scan trigger at the end of FMD_GetBlockStatus: starts the scan thread once per FMD_Init, on a
// status query of the device's last block made after cached reads.
void triggerFreeBlockScan(DWORD block);

// Pages of `block` still to be proven, or -1 when the counters do not exist.
int freePagesToProve(DWORD block);

// Stops a running scan and releases the counters and their lock, for the library's unload (the
// repeated set-up of FMD_Init keeps the lock and renews the counters instead).
void releaseFreeBlockScan();
