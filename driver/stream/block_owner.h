// Whether a block of the chip belongs to another of its owners, so that no picture update erases
// it. The chip also carries the flash disk's sectors, whose SectorInfo holds a logical sector
// number and a flag word, and read-only regions (the boot loader, an OS image). A picture block
// never shows either: picture pages carry no SectorInfo, and the reserved mark on a block's first
// page leaves the logical sector 0xFFFFFFFF and the flag word 0xFFFF. Neither do blank blocks nor
// blocks an interrupted update left partly erased or partly written, since an erase cut short
// only sets bits and a program cut short clears only bits it was clearing.
//
// The SectorInfo bytes are read raw from the spare: the read check would skip reserved blocks
// and would rewrite the fields it judges damaged.
#pragma once

#include "fmd/nand_context.h"

struct BlockOwner {
    enum Kind {
        None,         // no other owner's mark: blank, a picture block, or left by an update
        ReadOnly,     // the first page's OEM byte has the read-only bit clear
        SectorInUse,  // a page's SectorInfo holds a logical sector or a flag word
        Unreadable,   // a page could not be read: the owner cannot be told
    };
    Kind kind = None;
    DWORD page = 0;     // page within the block that shows it
    SectorInfo info{};  // that page's SectorInfo as the flash holds it
};

// Reads only what it needs: a block marked reserved and not read-only whose first page holds
// neither a logical sector nor a flag word is a picture block, told by that page alone; any other
// block is read page by page until a page shows another owner. The flash media driver must be
// set up.
BlockOwner CheckBlockOwner(BLOCK_ID block);

// One debug line naming the block and what shows its owner (nothing for BlockOwner::None).
void PrintBlockOwner(BLOCK_ID block, const BlockOwner& owner);
