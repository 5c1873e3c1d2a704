/*
 * Carries one block cursor through two loops, the first counting good blocks up to the skip and
 * the second recording the picture's blocks, with each block judged by a single status call.
 */
#include "stream/picture_walk.h"

#include "fmd/fmd.h"

namespace {

enum class Judged { Good, Bad, Unreadable };

// Reserved and read-only blocks are good; a status that could not be read judges nothing.
Judged judge(DWORD block) {
    const DWORD status = FMD_GetBlockStatus(block);
    if ((status & BLOCK_STATUS_UNKNOWN) != 0) return Judged::Unreadable;
    return (status & BLOCK_STATUS_BAD) != 0 ? Judged::Bad : Judged::Good;
}

}  // namespace

bool walkPictureBlocks(DWORD blockCount, PictureBlockList& blocks) {
    // The cursor and the count both start at 4. With no bad block the skip stops at 17, the area
    // is 17 to 54 and the chip needs at least 56 blocks.
    DWORD block = kFirstAskedBlock;
    for (DWORD good = kFirstAskedBlock; good < kSkippedGoodBlocks; ++block) {
        if (block >= blockCount) return false;
        const Judged judged = judge(block);
        if (judged == Judged::Unreadable) return false;
        if (judged == Judged::Good) ++good;
    }
    if (block >= blockCount) return false;
    for (DWORD found = 0; found < kPictureBlockCount; ++block) {
        if (block >= blockCount) return false;
        const Judged judged = judge(block);
        if (judged == Judged::Unreadable) return false;
        if (judged == Judged::Good) blocks[found++] = block;
    }
    return block < blockCount;
}
