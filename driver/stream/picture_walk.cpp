#include "stream/picture_walk.h"

#include "fmd/fmd.h"

namespace {

// Only the bad bit counts: reserved, read-only and unknown blocks are good.
bool isGoodBlock(DWORD block) { return (FMD_GetBlockStatus(block) & BLOCK_STATUS_BAD) == 0; }

}  // namespace

bool walkPictureBlocks(DWORD blockCount, PictureBlockList& blocks) {
    DWORD block = kFirstAskedBlock;
    for (DWORD good = kFirstAskedBlock; good < kSkippedGoodBlocks; ++block) {
        if (block >= blockCount) return false;
        if (isGoodBlock(block)) ++good;
    }
    if (block >= blockCount) return false;
    for (DWORD found = 0; found < kPictureBlockCount; ++block) {
        if (block >= blockCount) return false;
        if (isGoodBlock(block)) blocks[found++] = block;
    }
    return block < blockCount;
}
