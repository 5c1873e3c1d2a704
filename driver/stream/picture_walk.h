// The rule that finds the boot picture area, which nothing on the flash records: blocks 0 to 3
// always count as good and are never asked for their status; the first 17 good blocks are
// skipped and the next 38 good ones are the area. The device's last block can end neither part
// of the walk. Reserved and read-only blocks count as good. A block whose status cannot be read
// (its spare read failed) ends the walk: the rule cannot be followed past a block it cannot
// judge. The picture writer and every tool that looks for the picture walk with this one
// function, so that they cannot disagree on where it is.
#pragma once

#include <windows.h>

inline constexpr DWORD kPictureBlockCount = 38;
inline constexpr DWORD kFirstAskedBlock = 4;
inline constexpr DWORD kSkippedGoodBlocks = 17;

using PictureBlockList = DWORD[kPictureBlockCount];

// Walks the blocks below `blockCount`, asking FMD_GetBlockStatus of the flash media driver that
// is set up, and lists the area in `blocks`, ascending. FALSE when a status cannot be read or the
// chip has too few good blocks for the area (or the walk would end on the last block); the
// entries found stay in `blocks`.
bool walkPictureBlocks(DWORD blockCount, PictureBlockList& blocks);
