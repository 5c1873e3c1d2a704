// FMD_WriteSector: sector writes. With both data and SectorInfo each sector's data is written
// alone, read back and compared before its SectorInfo is written, so a record never vouches for
// data that did not reach the flash; one verification per call may be repeated once. A write
// without data or without SectorInfo is one controller call without read-back. Free blocks the
// request touches are proven blank first while the free-page counters exist.
#include <cstring>

#include "fmd/controller/nand_controller.h"
#include "fmd/fmd.h"
#include "fmd/operations/fmd_state.h"
#include "fmd/operations/free_block_scan.h"
#include "fmd/operations/sector_range.h"

namespace {

// A read-back record that may precede the data: report bits intact, not dirty, bit 1 cleared
// (the SectorInfo was written ahead of its data), bit 2 still set.
constexpr WORD kVerifiedStateMask = 0x7007;
constexpr WORD kVerifiedState = 0x7005;

bool isLegalLogicalSector(DWORD logical) {
    return logical < deviceSectors() || logical == kNoSector;
}

// Refuses the request when any entry names an illegal logical sector, before anything is written.
bool checkLogicalSectors(SECTOR_ADDR start, const SectorInfo* info, DWORD count) {
    for (DWORD index = 0; index < count; ++index) {
        if (!isLegalLogicalSector(info[index].dwReserved1)) {
            NKDbgPrintfW(TEXT("FMD_WriteSector::illegle logic sector addr %u(phy %u),failed!\r\n"),
                         info[index].dwReserved1, start);
            lastFailedSector = start + index;
            return false;
        }
    }
    return true;
}

void checkTouchedFreeBlocks(SECTOR_ADDR start, DWORD count) {
    if (count == 0) {
        return;
    }
    for (DWORD block = blockOf(start); block <= blockOf(start + count - 1); ++block) {
        checkFreeBlock(block);
    }
}

bool readBackMatches(const BYTE* data, const SectorInfo& expected, const SectorInfo& readBack) {
    WORD flags = readBack.wReserved2;
    return readBack.dwReserved1 == expected.dwReserved1 &&
           (flags == kFreeFlags || (flags & kVerifiedStateMask) == kVerifiedState) &&
           std::memcmp(verifyBuffer, data, kBytesPerSector) == 0;
}

// Per call: only the first verification of a request may be repeated, once.
class VerifiedWrite {
  public:
    BOOL writeSector(SECTOR_ADDR sector, const BYTE* data, const SectorInfo& info) {
        if (!NandWriteSectors(sector, data, nullptr, 1)) {
            return FALSE;
        }
        for (;;) {
            SectorInfo readBack;
            if (!FMD_ReadSector(sector, verifyBuffer, &readBack, 1)) {
                NKDbgPrintfW(TEXT("FMD_WriteSector: ReadBack sector %d error.\r\n"), sector);
                lastFailedSector = sector;
                return FALSE;
            }
            bool firstVerification = verifications_++ == 0;
            if (readBackMatches(data, info, readBack)) {
                break;
            }
            if (!firstVerification) {
                NKDbgPrintfW(TEXT("FMD_WriteSector: Verify sector %d fail!\r\n"), sector);
                lastFailedSector = sector;
                return FALSE;
            }
            NKDbgPrintfW(TEXT("FMD_WriteSector: Verify sector %d fail, try again........\r\n"),
                         sector);
        }
        return NandWriteSectors(sector, nullptr, &info, 1);
    }

  private:
    DWORD verifications_ = 0;
};

BOOL writeVerified(SECTOR_ADDR start, const BYTE* data, const SectorInfo* info, DWORD count) {
    VerifiedWrite write;
    for (DWORD index = 0; index < count; ++index) {
        if (!write.writeSector(start + index, data + index * kBytesPerSector, info[index])) {
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

BOOL FMD_WriteSector(SECTOR_ADDR start, LPBYTE data, SectorInfo* info, DWORD count) {
    if (!sectorRangeOnDevice(start, count,
                             TEXT("FMD_WriteSector::illegle sector addr %u,failed!\r\n"))) {
        return FALSE;
    }
    if (info != nullptr && !checkLogicalSectors(start, info, count)) {
        return FALSE;
    }
    checkTouchedFreeBlocks(start, count);

    nandContext.writeVerify = 1;
    BOOL result = (data == nullptr || info == nullptr) ? NandWriteSectors(start, data, info, count)
                                                       : writeVerified(start, data, info, count);
    nandContext.writeVerify = 0;
    return result;
}
