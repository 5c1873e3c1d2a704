/*
 * Tells whether a block carries another owner's marks by reading its spare records in page order
 * and stopping at the first page that decides. The page number is stored before each read, so a
 * failed read is still reported with its page. The print routine turns the result into one debug
 * line, or none.
 */
#include "stream/block_owner.h"

#include "fmd/controller/nand_controller.h"

namespace {

constexpr DWORD kNoLogicalSector = 0xFFFFFFFFu;
constexpr WORD kFreeFlags = 0xFFFF;

bool holdsSector(const SectorInfo& info) {
    // One field off its erased value is enough: logical sector 5 with flag word 0xFFFF counts as
    // in use.
    return info.dwReserved1 != kNoLogicalSector || info.wReserved2 != kFreeFlags;
}

// Both marks are active low, so an erased byte of 0xFF carries neither.
bool readOnly(const SectorInfo& info) { return (info.bOEMReserved & OEM_BLOCK_READONLY) == 0; }
bool reserved(const SectorInfo& info) { return (info.bOEMReserved & OEM_BLOCK_RESERVED) == 0; }

}  // namespace

BlockOwner CheckBlockOwner(BLOCK_ID block) {
    BlockOwner owner;
    const DWORD first = block * kSectorsPerBlock;
    for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
        owner.page = page;
        if (!NandReadSectorInfoRaw(first + page, &owner.info)) {
            owner.kind = BlockOwner::Unreadable;
            return owner;
        }
        if (page == 0 && readOnly(owner.info)) {
            owner.kind = BlockOwner::ReadOnly;
            return owner;
        }
        if (holdsSector(owner.info)) {
            owner.kind = BlockOwner::SectorInUse;
            return owner;
        }
        // Comes after the sector test, so a reserved first page that also holds a sector is
        // reported in use.
        if (page == 0 && reserved(owner.info)) return BlockOwner{};
    }
    return BlockOwner{};
}

void PrintBlockOwner(BLOCK_ID block, const BlockOwner& owner) {
    const SectorInfo& info = owner.info;
    switch (owner.kind) {
        case BlockOwner::None:
            return;
        case BlockOwner::ReadOnly:
            NKDbgPrintfW(
                TEXT("Block %u belongs to another owner: read-only mark, OEM byte 0x%02X\r\n"),
                block, info.bOEMReserved);
            return;
        case BlockOwner::SectorInUse:
            NKDbgPrintfW(
                TEXT("Block %u belongs to another owner: page %u holds logical sector 0x%08X, "
                     "flag word 0x%04X\r\n"),
                block, owner.page, info.dwReserved1, info.wReserved2);
            return;
        case BlockOwner::Unreadable:
            NKDbgPrintfW(TEXT("Block %u: page %u cannot be read to tell its owner\r\n"), block,
                         owner.page);
            return;
    }
}
