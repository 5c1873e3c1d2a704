// Who a NAND block belongs to, read from its raw pages: the picture area shares the chip with
// the boot loader, the OS image and the flash disk, and every tool that reports a change or a
// risk names the owner of the block concerned. The marks read are those the chip maker and the
// system leave:
//   factory-bad    a bad-block byte other than 0xFF in the first or second page, without the
//                  spare record the system's flash driver writes with its own marks
//   marked bad     the first page's bad-block byte cleared together with that record
//   read-only      the first page's OEM byte with the read-only bit cleared; in front of the
//                  picture area the boot loader's, behind it the OS image's
//   flash disk     a page whose SectorInfo holds a logical sector or a flag word that is not
//                  blank; its sectors in use hold live data (flag bit 2 cleared, bit 0 set)
//   picture area   a block of the area the driver's walk found, holding nothing of the above
//   erased         every byte of every page 0xFF
//   other data     anything else
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nand_store.h"

namespace emulator {

enum class OwnerKind {
    factoryBad,
    markedBad,
    bootLoader,
    osImage,
    readOnly,  // reserved read-only where no picture area says whose
    flashDisk,
    pictureArea,
    erased,
    otherData,
};

struct BlockUse {
    OwnerKind owner = OwnerKind::erased;
    std::size_t sectorsInUse = 0;  // of the flash disk
};

// A run of neighbouring blocks of one owner; a flash-disk run counts the sectors of all of them.
struct BlockRun {
    std::size_t first = 0;
    std::size_t last = 0;
    BlockUse use;
};

// What `block` of `flash` holds; `area` is the picture area (ascending, empty when none).
BlockUse blockUse(const platform::hw::PageStore& flash, std::size_t block,
                  const std::vector<std::size_t>& area);

// Every block of `flash`, in runs.
std::vector<BlockRun> blockRuns(const platform::hw::PageStore& flash,
                                const std::vector<std::size_t>& area);

// "boot loader (reserved, read-only)", "flash-disk sectors (16 in use)", ...
std::string describe(const BlockUse& use);
// The owner as a JSON name: "boot_loader", "flash_disk", ...
const char* ownerKey(OwnerKind owner);
// The owner of that name, or nothing.
std::optional<OwnerKind> ownerNamed(std::string_view key);

}  // namespace emulator
