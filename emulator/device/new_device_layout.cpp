#include "device/new_device_layout.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/flash_media_driver.h"
#include "platform/debug_log.h"
#include "stream/picture_walk.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// The OEM byte of a reserved, read-only block: bits 0 (reserved) and 1 (read-only) cleared.
constexpr BYTE kReservedReadOnly = 0xFC;
constexpr BYTE kNormalBlock = 0xFF;
constexpr DWORD kNoLogicalSector = 0xFFFFFFFF;
constexpr WORD kFree = 0xFFFF;
constexpr WORD kWriteInProgress = 0xFFFD;
constexpr WORD kWriteCompleted = 0xFFF9;
constexpr WORD kDirty = 0xFFF8;

// The flash disk's sector that is written twice, and where its second copy goes.
constexpr DWORD kRewrittenLogicalSector = 1;

SectorInfo sectorInfo(DWORD logical, BYTE oem, WORD flags) {
    SectorInfo info{};
    info.dwReserved1 = logical;
    info.bOEMReserved = oem;
    info.bBadBlock = 0xFF;
    info.wReserved2 = flags;
    return info;
}

// Bytes that differ from page to page and from erased, as code and file data do.
std::vector<BYTE> contentOf(DWORD sector) {
    std::vector<BYTE> data(kBytesPerSector);
    std::uint32_t state = 0x9E3779B9u ^ (sector * 2654435761u);
    for (BYTE& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<BYTE>(state);
    }
    return data;
}

void write(DWORD sector, std::vector<BYTE>* data, SectorInfo info) {
    if (!FMD_WriteSector(sector, data != nullptr ? data->data() : nullptr, &info, 1))
        throw std::runtime_error("the driver cannot write sector " + std::to_string(sector) +
                                 " of the new device's chip");
}

DWORD firstSector(DWORD block) { return block * kSectorsPerBlock; }

void writeReservedReadOnly(DWORD block) {
    for (DWORD page = 0; page < kWrittenPagesPerBlock; ++page) {
        std::vector<BYTE> data = contentOf(firstSector(block) + page);
        write(firstSector(block) + page, &data,
              sectorInfo(kNoLogicalSector, kReservedReadOnly, kFree));
    }
}

// As the system's flash driver writes a sector: its SectorInfo first, marked as a write in
// progress, then the data, which the driver verifies against that record before it programs
// the record again, now marked as completed. Three programs of the page; a later dirty mark is
// the fourth, which the chip allows.
void writeFlashDiskSector(DWORD sector, DWORD logical) {
    write(sector, nullptr, sectorInfo(logical, kNormalBlock, kWriteInProgress));
    std::vector<BYTE> data = contentOf(sector);
    write(sector, &data, sectorInfo(logical, kNormalBlock, kWriteCompleted));
}

void writeFlashDisk(DWORD firstBlock) {
    DWORD logical = 0;
    for (DWORD block = firstBlock; block < firstBlock + kFlashDiskBlocks; ++block)
        for (DWORD page = 0; page < kWrittenPagesPerBlock; ++page)
            writeFlashDiskSector(firstSector(block) + page, logical++);
    const DWORD lastBlock = firstBlock + kFlashDiskBlocks - 1;
    writeFlashDiskSector(firstSector(lastBlock) + kWrittenPagesPerBlock, kRewrittenLogicalSector);
    write(firstSector(firstBlock) + kRewrittenLogicalSector, nullptr,
          sectorInfo(kRewrittenLogicalSector, kNormalBlock, kDirty));
}

void writeOwners() {
    FlashMediaDriver driver;
    PictureBlockList area;
    if (!walkPictureBlocks(driver.info().dwNumBlocks, area))
        throw std::runtime_error("the new device's chip has no picture area");
    for (DWORD block = 0; block < area[0]; ++block) writeReservedReadOnly(block);
    const DWORD osImage = area[kPictureBlockCount - 1] + 1;
    for (DWORD block = osImage; block < osImage + kOsImageBlocks; ++block)
        writeReservedReadOnly(block);
    writeFlashDisk(osImage + kOsImageBlocks);
}

}  // namespace

std::map<std::size_t, hw::RawPage> newDevicePages(const hw::ChipType& chip) {
    hw::Board& board = hw::Board::instance();
    board.reset(chip);
    {
        const platform::DebugSilence silence;
        writeOwners();
    }
    return board.snapshot().writtenPages;
}

}  // namespace emulator
