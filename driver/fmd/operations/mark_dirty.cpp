// Dirty marking of a sector whose SectorInfo the read check could not decide: the flag word and
// its copies in the protection record lose bit 0 (and bit 2 when the bit-2 copy was undecided).
// Every other spare byte is programmed with 0xFF, which leaves it as it is.
#include "fmd/controller/nand_controller.h"
#include "fmd/operations/fmd_state.h"

namespace {

constexpr WORD kInconsistentReport = 0x1000;
constexpr WORD kBit2Undecided = 0x2000;
constexpr WORD kBit0Undecided = 0x4000;
constexpr WORD kClearDirty = 0xFFFE;
constexpr WORD kClearDirtyAndCompleted = 0xFFFA;

}  // namespace

BOOL markSectorDirty(DWORD sector, SectorInfo* info) {
    SectorInfo mark{kNoSector, 0xFF, 0xFF, kFreeFlags};
    WORD reports = info->wReserved2;
    if ((reports & kBit0Undecided) == 0) {
        mark.wReserved2 &= kClearDirty;
    }
    if ((reports & kBit2Undecided) == 0) {
        mark.wReserved2 &= kClearDirtyAndCompleted;
    }
    if ((reports & kInconsistentReport) == 0) {
        mark.wReserved2 &= kClearDirty;
    }
    NKDbgPrintfW(TEXT("FMD::Warnning!!Sector %d is corrupted, mark as dirty.\r\n"), sector);
    info->wReserved2 &= kClearDirty;
    return NandWriteSectors(sector, nullptr, &mark, 1);
}
