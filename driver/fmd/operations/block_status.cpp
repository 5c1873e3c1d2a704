// FMD_GetBlockStatus and FMD_SetBlockStatus: the bad, read-only and reserved marks kept in the
// bad-block and OEM bytes of a block's first sectors. Blocks 0 to 3 hold the boot loader and are
// always reported reserved, without a flash access, and never marked.
//
// A mark is programmed as a SectorInfo that is 0xFF everywhere except in the bits the mark
// clears. Programming turns bits from 1 to 0 only, so every other bit of the spare area keeps
// what the flash holds, and the protection record built for the mark changes the stored one
// only where it copies the mark's bits. Writing back the record as it was read would
// instead copy a misread bit onto the flash for good: one transient bit error in the bad-block
// byte while a just-erased block is read for its reserved mark would make a healthy block bad.
#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/free_block_scan.h"

namespace {

constexpr DWORD kBootBlocks = 4;
constexpr BYTE kBadBlockMark = 0x00;

// The SectorInfo that programs exactly the marks of `status` (BLOCK_STATUS_UNKNOWN is ignored).
SectorInfo markFor(DWORD status) {
    SectorInfo mark{kNoSector, 0xFF, 0xFF, kFreeFlags};
    if (status & BLOCK_STATUS_BAD) {
        mark.bBadBlock = kBadBlockMark;
    }
    if (status & BLOCK_STATUS_READONLY) {
        mark.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_READONLY);
    }
    if (status & BLOCK_STATUS_RESERVED) {
        mark.bOEMReserved &= static_cast<BYTE>(~OEM_BLOCK_RESERVED);
    }
    return mark;
}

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
    // A block whose first record cannot be read is not marked; the read also lets the sector
    // cache learn the block, as for any record the file system asks for.
    SectorInfo stored;
    if (!FMD_ReadSector(firstSectorOf(block), nullptr, &stored, 1)) {
        NKDbgPrintfW(TEXT("FMD: Cannot read block\r\n"));
        return FALSE;
    }
    SectorInfo mark = markFor(status);
    if (FMD_WriteSector(firstSectorOf(block), nullptr, &mark, 1)) {
        return TRUE;
    }
    // FMD_GetBlockStatus reads the bad-block byte of the second sector too, so a block whose
    // first page no longer programs can still be marked bad there.
    SectorInfo badMark = markFor(BLOCK_STATUS_BAD);
    if ((status & BLOCK_STATUS_BAD) != 0 &&
        FMD_WriteSector(firstSectorOf(block) + 1, nullptr, &badMark, 1)) {
        return TRUE;
    }
    NKDbgPrintfW(TEXT("FMD: Write sector failure\r\n"));
    return FALSE;
}
