/*
 * Tells from a block's raw pages who it belongs to, testing the marks in a fixed order: bad-block
 * bytes, the read-only bit, SectorInfo, the picture area, then blank or not. The first match wins,
 * so changing the order changes the answers. blockRuns applies this to the whole chip and joins
 * neighbours, and the naming functions turn owners into text and JSON names and back. Nothing is
 * kept between calls.
 */
#include "device/block_owners.h"

#include <algorithm>
#include <cstdint>

namespace emulator {
namespace {

namespace hw = platform::hw;

// Spare bytes of a page: the SectorInfo first, then the data ECC and the protection record of
// the SectorInfo, whose signature lies at spare byte 36 in both ECC modes (1-bit: the record
// starts at 20 with the signature 16 bytes in; 4-bit: the record starts with it at 36).
constexpr std::size_t kBadBlockByte = hw::kPageDataBytes;
// Offsets count from the start of the raw page, where the spare bytes follow the data. The logical
// sector fills spare bytes 2 to 5, the flag word 6 and 7.
constexpr std::size_t kOemByte = hw::kPageDataBytes + 1;
constexpr std::size_t kLogicalSector = hw::kPageDataBytes + 2;
constexpr std::size_t kFlagWord = hw::kPageDataBytes + 6;
constexpr std::size_t kRecordSignature = hw::kPageDataBytes + 36;
constexpr std::uint8_t kSignature[] = {0x55, 0xAA, 0x55, 0xAA};

// Erased NAND reads as ones and programming clears bits, so a mark is set when its bit is 0: an
// OEM byte of 0xFD is read-only, 0xFF is not.
constexpr std::uint8_t kReadOnlyBit = 0x02;
constexpr std::uint16_t kDirtyBit = 0x0001;
constexpr std::uint16_t kLiveDataBit = 0x0004;  // cleared while the sector holds live data

std::uint32_t logicalSector(const hw::RawPage& page) {
    std::uint32_t value = 0;
    // Lowest byte first: 05 01 00 00 gives 0x105, or 261. Widening before the shift keeps a high
    // top byte from overflowing a signed int.
    for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{page[kLogicalSector + i]} << (8 * i);
    return value;
}

std::uint16_t flagWord(const hw::RawPage& page) {
    return static_cast<std::uint16_t>(page[kFlagWord] | page[kFlagWord + 1] << 8);
}

bool hasRecord(const hw::RawPage& page) {
    return std::equal(std::begin(kSignature), std::end(kSignature),
                      page.begin() + kRecordSignature);
}

bool holdsSectorInfo(const hw::RawPage& page) {
    // Either field is enough, so a page with a blank sector number but a written flag word counts
    // too.
    return logicalSector(page) != 0xFFFFFFFF || flagWord(page) != 0xFFFF;
}

bool inUse(const hw::RawPage& page) {
    const std::uint16_t flags = flagWord(page);
    // 0xFFFB is in use (bit 2 cleared, bit 0 set); 0xFFFA is dirty and 0xFFFF was never written,
    // so neither counts.
    return (flags & kDirtyBit) != 0 && (flags & kLiveDataBit) == 0;
}

OwnerKind readOnlyOwner(std::size_t block, const std::vector<std::size_t>& area) {
    if (area.empty()) return OwnerKind::readOnly;
    // With an area starting at block 100, block 99 is the boot loader's. Everything from 100 on
    // goes to the OS image, even a read-only block lying between blocks of the area.
    return block < area.front() ? OwnerKind::bootLoader : OwnerKind::osImage;
}

}  // namespace

BlockUse blockUse(const hw::PageStore& flash, std::size_t block,
                  const std::vector<std::size_t>& area) {
    const std::size_t firstPage = block * hw::kPagesPerBlock;
    const hw::RawPage first = flash.read(firstPage);
    const hw::RawPage second = flash.read(firstPage + 1);
    // Only the first page can prove a mark made by the system. A bad byte in the second page alone
    // gives factoryBad, whatever record is there.
    if (first[kBadBlockByte] != 0xFF || second[kBadBlockByte] != 0xFF)
        return {first[kBadBlockByte] != 0xFF && hasRecord(first) ? OwnerKind::markedBad
                                                                 : OwnerKind::factoryBad};
    if ((first[kOemByte] & kReadOnlyBit) == 0) return {readOnlyOwner(block, area)};
    BlockUse use{OwnerKind::erased};
    bool sectorInfo = false;
    for (std::size_t page = 0; page < hw::kPagesPerBlock; ++page) {
        // The first two pages were read for the tests above and are not read again.
        const hw::RawPage raw = page == 0   ? first
                                : page == 1 ? second
                                            : flash.read(firstPage + page);
        if (holdsSectorInfo(raw)) {
            sectorInfo = true;
            use.sectorsInUse += inUse(raw) ? 1 : 0;
        }
        // One byte other than 0xFF in any page is enough to stop the block being erased.
        if (raw != hw::erasedPage()) use.owner = OwnerKind::otherData;
    }
    // Decided after the loop because the count needs every page. It comes before the picture area,
    // so a block of the area that holds sectors is reported as the flash disk's.
    if (sectorInfo) return {OwnerKind::flashDisk, use.sectorsInUse};
    // The search relies on the area being in ascending order. A blank block of the area is
    // pictureArea, not erased.
    if (std::binary_search(area.begin(), area.end(), block)) return {OwnerKind::pictureArea};
    return {use.owner};
}

std::vector<BlockRun> blockRuns(const hw::PageStore& flash, const std::vector<std::size_t>& area) {
    std::vector<BlockRun> runs;
    const std::size_t blocks = flash.pageCount() / hw::kPagesPerBlock;
    for (std::size_t block = 0; block < blocks; ++block) {
        const BlockUse use = blockUse(flash, block, area);
        // Both ends of a run are inclusive: flash-disk blocks 7 and 8 with 10 and 6 sectors in use
        // become one run from 7 to 8 with 16.
        if (!runs.empty() && runs.back().use.owner == use.owner) {
            runs.back().last = block;
            runs.back().use.sectorsInUse += use.sectorsInUse;
        } else {
            runs.push_back({block, block, use});
        }
    }
    return runs;
}

std::string describe(const BlockUse& use) {
    switch (use.owner) {
        case OwnerKind::factoryBad:
            return "factory-bad";
        case OwnerKind::markedBad:
            return "marked bad";
        case OwnerKind::bootLoader:
            return "boot loader (reserved, read-only)";
        case OwnerKind::osImage:
            return "OS image (reserved, read-only)";
        case OwnerKind::readOnly:
            return "reserved, read-only";
        case OwnerKind::flashDisk:
            return "flash-disk sectors (" + std::to_string(use.sectorsInUse) + " in use)";
        case OwnerKind::pictureArea:
            return "picture area";
        case OwnerKind::erased:
            return "erased";
        case OwnerKind::otherData:
            return "other data";
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new owner is not handled.
    return {};
}

const char* ownerKey(OwnerKind owner) {
    switch (owner) {
        case OwnerKind::factoryBad:
            return "factory_bad";
        case OwnerKind::markedBad:
            return "marked_bad";
        case OwnerKind::bootLoader:
            return "boot_loader";
        case OwnerKind::osImage:
            return "os_image";
        case OwnerKind::readOnly:
            return "reserved_read_only";
        case OwnerKind::flashDisk:
            return "flash_disk";
        case OwnerKind::pictureArea:
            return "picture_area";
        case OwnerKind::erased:
            return "erased";
        case OwnerKind::otherData:
            return "other_data";
    }
    return "";
}

std::optional<OwnerKind> ownerNamed(std::string_view key) {
    // Searches through ownerKey, so the names are spelled in one place. A new owner must be added
    // to this list as well, or its name is not found.
    for (OwnerKind owner : {OwnerKind::factoryBad, OwnerKind::markedBad, OwnerKind::bootLoader,
                            OwnerKind::osImage, OwnerKind::readOnly, OwnerKind::flashDisk,
                            OwnerKind::pictureArea, OwnerKind::erased, OwnerKind::otherData})
        if (key == ownerKey(owner)) return owner;
    return std::nullopt;
}

}  // namespace emulator
