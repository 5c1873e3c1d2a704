// FMD_EraseBlock. The erase that follows a failed write into the block is a checked erase: every
// page must read back blank, or the caller is told not to use the block again. The failed-write
// record is forgotten by that erase either way.
#include <algorithm>

#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"

namespace {

bool isBlank(const BYTE* bytes, DWORD length) {
    return std::all_of(bytes, bytes + length, [](BYTE b) { return b == 0xFF; });
}

bool allPagesBlank(BLOCK_ID block) {
    for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
        BYTE data[kBytesPerSector] = {};
        SectorInfo info{};
        if (!FMD_ReadSector(firstSectorOf(block) + page, data, &info, 1) ||
            !isBlank(data, kBytesPerSector) ||
            !isBlank(reinterpret_cast<const BYTE*>(&info), sizeof(info))) {
            return false;
        }
    }
    return true;
}

}  // namespace

BOOL FMD_EraseBlock(BLOCK_ID block) {
    if (block >= totalBlocks) {
        NKDbgPrintfW(TEXT("FMD_EraseBlock::illegle blockID %u,failed!\r\n"), block);
        return FALSE;
    }
    if (!NandEraseBlock(block)) {
        return FALSE;
    }
    DWORD failed = lastFailedSector;
    if (failed == kNoSector || blockOf(failed) != block) {
        return TRUE;
    }
    NKDbgPrintfW(TEXT("FMD_EraseBlock: check %d blocks is Valid? \r\n"), block);
    bool blank = allPagesBlank(block);
    lastFailedSector = kNoSector;
    if (!blank) {
        NKDbgPrintfW(TEXT("FMD_EraseBlock: checked %d blocks is Bad, will not use it.\r\n"), block);
        return FALSE;
    }
    NKDbgPrintfW(TEXT("FMD_EraseBlock: checked %d blocks is OK, will use it.\r\n"), block);
    return TRUE;
}
