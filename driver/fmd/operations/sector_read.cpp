// FMD_ReadSector: sector reads, offered first to the sector cache. A sector of a normal block
// whose SectorInfo the read check reports undecided is marked dirty on the flash; one reported
// inconsistent is only warned about.
#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/sector_cache.h"
#include "fmd/operations/sector_range.h"

namespace {

constexpr WORD kInconsistentReport = 0x1000;
constexpr WORD kUndecidedReports = 0x6000;

// Acts on the read check's reports; FALSE when a needed dirty mark could not be written.
bool handleReports(DWORD sector, SectorInfo* info) {
    if (!isNormalBlock(*info)) {
        return true;
    }
    if ((info->wReserved2 & kUndecidedReports) != kUndecidedReports) {
        if (!markSectorDirty(sector, info)) {
            NKDbgPrintfW(TEXT("FMD::fail to mark as dirty!\r\n"));
            return false;
        }
    } else if ((info->wReserved2 & kInconsistentReport) == 0) {
        NKDbgPrintfW(TEXT("FMD::Warnning sector%d is corrupt, ignore...\r\n"), sector);
    }
    return true;
}

}  // namespace

BOOL FMD_ReadSector(SECTOR_ADDR start, LPBYTE data, SectorInfo* info, DWORD count) {
    if (!sectorRangeOnDevice(start, count,
                             TEXT("FMD_ReadSector::illegle sector addr %u,failed!\r\n"))) {
        return FALSE;
    }
    if (sectorCacheIsOn() && lookUpSectorCache(start, data, info, count)) {
        return TRUE;
    }
    for (DWORD index = 0; index < count; ++index) {
        DWORD sector = start + index;
        if (!NandReadSectors(sector, data, info, 1)) {
            return FALSE;
        }
        if (info != nullptr) {
            if (!handleReports(sector, info)) {
                return FALSE;
            }
            ++info;
        }
        if (data != nullptr) {
            data += kBytesPerSector;
        }
    }
    return TRUE;
}
