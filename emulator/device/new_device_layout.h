// What the NAND chip of a new device holds. The boot picture area is not alone on the chip: a
// device leaves the factory with its boot loader, its OS image and its flash disk on the same
// chip, and a new device folder carries them so that every run shows what an update must never
// touch. Only the first pages of each of their blocks are written, so that a new folder is made
// about as quickly as an erased one:
//
//   blocks 0-16    the boot loader and its data (the blocks the picture walk skips): pages 0-3
//                  of each written with the reserved, read-only mark in every SectorInfo
//   blocks 17-54   the picture area, erased
//   blocks 55-62   the OS image, right after the area: pages 0-3 of each, marked as above
//   blocks 63-66   the flash disk's sectors: pages 0-3 of each hold logical sectors 0-15 in
//                  use; logical sector 1 was written again as page 4 of block 66, so its first
//                  copy (block 63, page 1) is dirty
//   the rest       erased (the flash disk's free space)
//
// The regions are placed from the driver's own walk on the new chip (the boot loader ends where
// the area starts, the OS image starts after its last block) and written through the driver's
// own FMD_WriteSector, with its records and ECC; the flash disk's sectors carry the flags the
// system's flash driver sets: the SectorInfo first as a write in progress (0xFFFD), then the
// data with the write completed (0xFFF9); a stale copy is then marked dirty (0xFFF8).
#pragma once

#include <cstddef>
#include <map>

#include "platform/board.h"

namespace emulator {

inline constexpr std::size_t kOsImageBlocks = 8;
inline constexpr std::size_t kFlashDiskBlocks = 4;
inline constexpr std::size_t kWrittenPagesPerBlock = 4;

// The pages of a new `chip` that are not erased, by page number. Writes them on a fresh
// in-memory chip that the board then keeps; the driver's debug output is not shown. Throws
// std::runtime_error when the driver cannot write them.
std::map<std::size_t, platform::hw::RawPage> newDevicePages(const platform::hw::ChipType& chip);

}  // namespace emulator
