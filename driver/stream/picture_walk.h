// The rule that finds the boot picture area, which nothing on the flash records: skip the first
// 17 good blocks, take the next 38 good ones. Blocks 0 to 3 always count as good and are never
// asked; reserved and read-only blocks count as good; a block counts as bad only when its status
// says so. A block whose status cannot be read (its spare read failed) ends the walk: the rule
// cannot be followed past a block it cannot judge.
#pragma once

#include "fmd/nand_context.h"

inline constexpr DWORD kPictureBlockCount = 38;
using PictureBlockList = DWORD[kPictureBlockCount];

// Walks a chip of `blockCount` blocks with FMD_GetBlockStatus and fills `blocks` with the area,
// ascending. FALSE when a status cannot be read, or when the chip ends before the 17th or the
// 38th good block or at it (the device's last block can end neither walk); the entries listed
// until then stay in `blocks`. The flash media driver must be set up.
bool FindPictureBlocks(DWORD blockCount, PictureBlockList& blocks);
