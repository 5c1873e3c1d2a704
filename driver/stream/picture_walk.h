// The rule that finds the boot picture area, which nothing on the flash records: blocks 0 to 3
// always count as good and are never asked for their status; the first 17 good blocks are
// skipped and the next 38 good ones are the area. The device's last block can end neither part
// of the walk. The picture writer and every tool that looks for the picture walk with this one
// function, so that they cannot disagree on where it is.
#pragma once

#include <windows.h>

inline constexpr DWORD kPictureBlockCount = 38;
inline constexpr DWORD kFirstAskedBlock = 4;
inline constexpr DWORD kSkippedGoodBlocks = 17;

using PictureBlockList = DWORD[kPictureBlockCount];

// Walks the blocks below `blockCount`, asking FMD_GetBlockStatus of the flash media driver that
// is set up, and lists the area in `blocks`, ascending. FALSE when the chip has too few good
// blocks for it (or the walk would end on the last block); the entries found stay in `blocks`.
bool walkPictureBlocks(DWORD blockCount, PictureBlockList& blocks);
