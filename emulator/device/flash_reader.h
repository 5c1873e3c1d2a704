// What the flash holds, read with the driver's own code (its flash media driver, linked from
// quorvel_core) on the board as the session set it up, so that the tool reads block statuses,
// spare records and ECC exactly as the device does. The area is found by the driver's own walk
// (stream/picture_walk.h), asking the driver's FMD_GetBlockStatus, and its blocks are checked for
// other owners by the driver's own check (stream/block_owner.h), as the next update will; the
// picture is read sector by sector with FMD_ReadSector. Nothing is written (the session's store is
// a copy-on-write view anyway).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/block_owners.h"
#include "platform/board.h"

namespace emulator {

// The program sends at most its 2 MB transfer buffer: an 8-byte prefix and the pixels.
inline constexpr std::int64_t kMaxPictureBytes = 0x200000 - 8;

struct StoredPicture {
    std::int32_t width = 0;   // as stored: the first 4 bytes of the area, little-endian
    std::int32_t height = 0;  // the next 4
    std::int64_t bytes() const { return std::int64_t{width} * height * 2; }
    // Positive sizes whose pixels fit the program's transfer buffer.
    bool plausible() const { return width > 0 && height > 0 && bytes() <= kMaxPictureBytes; }
    bool readable = false;              // every sector of it read without an ECC failure
    std::vector<std::uint16_t> pixels;  // width x height, top row first, when readable
};

struct SectorCounts {
    std::size_t clean = 0;
    std::size_t corrected = 0;      // read, with bit errors in data or ECC mended
    std::size_t uncorrectable = 0;  // the driver's read failed
    std::size_t erased = 0;         // data and spare all 0xFF
};

// A block of the next update's area that belongs to another owner of the chip, as the driver's
// own check before its first erase finds it; the update then refuses and erases nothing.
struct ForeignBlock {
    std::size_t block = 0;
    BlockUse use;      // what the block holds
    std::string mark;  // what the driver's check saw: "read-only mark, OEM byte 0xFC", ...
};

struct FlashReport {
    std::string chip;
    int eccBits = 0;
    std::size_t blocks = 0;
    std::vector<std::size_t> badBlocks;       // blocks 4 on whose status has the bad bit
    std::vector<std::size_t> reservedBlocks;  // blocks 4 on with the reserved bit
    std::vector<std::size_t> pictureArea;     // empty when not found
    // The next update walks to the same area; these are its blocks of other owners.
    std::vector<ForeignBlock> nextUpdateForeign;
    std::vector<BlockRun> owners;          // every block, in runs of one owner
    std::string areaProblem;               // why not, when not
    std::optional<StoredPicture> picture;  // none when no area is found
    // Over the picture's sectors (only the first when its header is not plausible).
    SectorCounts sectors;
    // How long the driver's reads took on the device: bus and NAND time, simulated.
    platform::hw::SimTime readTime = 0;
};

// Throws std::runtime_error when the driver cannot be set up on the chip.
FlashReport readFlash();

}  // namespace emulator
