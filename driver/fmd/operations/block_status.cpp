// FMD_GetBlockStatus and FMD_SetBlockStatus: the bad, read-only and reserved marks kept in the
// bad-block and OEM bytes of a block's first sectors. Blocks 0 to 3 hold the boot loader and are
// always reported reserved, without a flash access, and never marked.
#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/free_block_scan.h"

namespace {

constexpr DWORD kBootBlocks = 4;
constexpr BYTE kBadBlockMark = 0x00;

}  // namespace

DWORD FMD_GetBlockStatus(BLOCK_ID block) {
    if (block < kBootBlocks) {
        return BLOCK_STATUS_RESERVED;
    }
    SectorInfo info[2];
    if (block >= totalBlocks || !NandReadSectors(firstSectorOf(block), nullptr, info, 2)) {
        NKDbgPrintfW(TEXT("FMD: Cannot read block\r\n"));
        return BLOCK_STATUS_UNKNOWN;
    }
    DWORD status = 0;
    if (info[0].bBadBlock != 0xFF || info[1].bBadBlock != 0xFF) {
        status |= BLOCK_STATUS_BAD;
    }
    if ((info[0].bOEMReserved & OEM_BLOCK_READONLY) == 0) {
        status |= BLOCK_STATUS_READONLY;
    }
    if ((info[0].bOEMReserved & OEM_BLOCK_RESERVED) == 0) {
        status |= BLOCK_STATUS_RESERVED;
    }
    triggerFreeBlockScan(block);
    return status;
}

BOOL FMD_SetBlockStatus(BLOCK_ID block, DWORD status) {
    if (block < kBootBlocks) {
        return TRUE;
    }
    SectorInfo info;
    if (!FMD_ReadSector(firstSectorOf(block), nullptr, &info, 1)) {
        NKDbgPrintfW(TEXT("FMD: Cannot read block\r\n"));
        return FALSE;
    }
    if (status & BLOCK_STATUS_BAD) {
        info.bBadBlock = kBadBlockMark;
    }
    if (status & BLOCK_STATUS_READONLY) {
        info.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_READONLY);
    }
    if (status & BLOCK_STATUS_RESERVED) {
        info.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_RESERVED);
    }
    if (!FMD_WriteSector(firstSectorOf(block), nullptr, &info, 1)) {
        NKDbgPrintfW(TEXT("FMD: Write sector failure\r\n"));
        return FALSE;
    }
    return TRUE;
}
