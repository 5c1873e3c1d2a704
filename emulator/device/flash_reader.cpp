/*
 * Builds a report of the flash by comparing two views of it: what the driver's FMD calls return
 * and the raw pages the board holds. readFlash opens the driver, collects block statuses, locates
 * the picture area, works out who owns the blocks and then decodes the picture. The driver object
 * has to stay alive through all of these steps. Sector counts are gathered along the way by
 * readSector, which sets each driver read against the raw page.
 */
#include "device/flash_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "fmd/ecc/bch.h"
#include "fmd/ecc/hamming.h"
#include "device/flash_media_driver.h"
#include "platform/board.h"
#include "stream/block_owner.h"
#include "stream/picture_walk.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// The chip's pages as the board holds them, read past the bus and its faults.
class BoardPages final : public hw::PageStore {
  public:
    // The object holds no state and asks the board on each call, so temporaries can be passed
    // wherever a PageStore is wanted.
    std::size_t pageCount() const override { return hw::Board::instance().chip().pages(); }
    hw::RawPage read(std::size_t page) const override {
        return hw::Board::instance().readPage(page);
    }
    void write(std::size_t, const hw::RawPage&) override {
        throw std::logic_error("the flash is only read here");
    }
    void eraseBlock(std::size_t) override { throw std::logic_error("the flash is only read here"); }
};

// The area by the driver's own walk; empty, with the reason, when the chip has too few good
// blocks (`goodBlocks` of them, counting blocks 0 to 3).
std::vector<std::size_t> findArea(DWORD blocks, std::size_t goodBlocks, std::string& problem) {
    PictureBlockList area;
    // The list is used only when the walk succeeds, so a partly filled area is never returned.
    if (walkPictureBlocks(blocks, area)) return {std::begin(area), std::end(area)};
    problem = "too few good blocks: the area needs " + std::to_string(kSkippedGoodBlocks) +
              " good blocks before it and " + std::to_string(kPictureBlockCount) +
              " in it, with a block after it, and the chip has " + std::to_string(goodBlocks) +
              " good blocks";
    return {};
}

// `digits` is a minimum width, padded with zeros: 0xFC with 2 digits gives "0xFC", and 0x1 with 8
// gives "0x00000001", 10 characters that fit the buffer.
std::string hex(DWORD value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string markText(const BlockOwner& owner) {
    switch (owner.kind) {
        case BlockOwner::None:
            return {};
        case BlockOwner::ReadOnly:
            return "read-only mark, OEM byte " + hex(owner.info.bOEMReserved, 2);
        case BlockOwner::SectorInUse:
            return "page " + std::to_string(owner.page) + " holds logical sector " +
                   hex(owner.info.dwReserved1, 8) + ", flag word " + hex(owner.info.wReserved2, 4);
        case BlockOwner::Unreadable:
            return "page " + std::to_string(owner.page) + " cannot be read to tell its owner";
    }
    return {};
}

// The area's blocks that the driver's check before the first erase finds another owner in.
std::vector<ForeignBlock> foreignBlocks(const std::vector<std::size_t>& area) {
    // Results keep the order of the area, and an empty area gives an empty list.
    std::vector<ForeignBlock> foreign;
    for (std::size_t block : area) {
        const BlockOwner owner = CheckBlockOwner(static_cast<BLOCK_ID>(block));
        if (owner.kind != BlockOwner::None)
            foreign.push_back({block, blockUse(BoardPages{}, block, area), markText(owner)});
    }
    return foreign;
}

struct SectorRead {
    bool ok;
    std::vector<BYTE> data;
};

// Spare bytes 8 on: the data ECC, 3 bytes a quarter (Hamming) or 7 (BCH).
constexpr std::size_t kEccOffset = kBytesPerSector + 8;
constexpr std::size_t kQuarterBytes = 512;

// Whether the read mended anything: the data differs from what is stored, or the ECC of the
// data as returned (computed by the driver's codec) differs from the stored ECC. A 4-bit page
// whose parity is erased is taken unchecked by the driver, and so here.
bool mended(const std::vector<BYTE>& data, const hw::RawPage& raw) {
    // Compares the sector's data bytes only; the raw page goes on with the spare bytes.
    if (!std::equal(data.begin(), data.end(), raw.begin())) return true;
    const BYTE* stored = raw.data() + kEccOffset;
    if (fourBitMode()) {
        if (std::memcmp(stored, erasedParity, sizeof erasedParity) == 0) return false;
        // A bit error in the parity itself leaves the data equal, so it shows only by encoding
        // again. Quarter 2, for example, has its parity at spare byte 8 + 7 * 2 = 22.
        for (std::size_t q = 0; q < 4; ++q) {
            BYTE parity[7];
            bch13Encode(data.data() + q * kQuarterBytes, parity);
            if (std::memcmp(parity, stored + 7 * q, sizeof parity) != 0) return true;
        }
        return false;
    }
    // The same test with 3 bytes a quarter: quarter 2 has its ECC at spare byte 8 + 3 * 2 = 14.
    for (std::size_t q = 0; q < 4; ++q) {
        BYTE ecc[3];
        eccCalculate(data.data() + q * kQuarterBytes, kQuarterBytes, ecc);
        if (std::memcmp(ecc, stored + 3 * q, sizeof ecc) != 0) return true;
    }
    return false;
}

// Raises exactly one counter per call. The erased test comes first, so a page of all 0xFF counts
// as erased even if the driver's read failed; read.ok still carries the driver's answer.
SectorRead readSector(DWORD sector, SectorCounts& counts) {
    const hw::RawPage raw = hw::Board::instance().readPage(sector);
    // The buffer has full size from the start, so after a failed read the header can still be
    // parsed and later sectors keep their offsets.
    SectorRead read{false, std::vector<BYTE>(kBytesPerSector, 0)};
    read.ok = FMD_ReadSector(sector, read.data.data(), nullptr, 1) != FALSE;
    if (std::all_of(raw.begin(), raw.end(), [](BYTE b) { return b == 0xFF; }))
        ++counts.erased;
    else if (!read.ok)
        ++counts.uncorrectable;
    else if (mended(read.data, raw))
        ++counts.corrected;
    else
        ++counts.clean;
    return read;
}

std::int32_t int32At(const std::vector<BYTE>& bytes, std::size_t at) {
    // Assembled unsigned, so that shifting into the top bit is well defined. Bytes 40 01 00 00
    // give 320; four 0xFF bytes give -1, which plausible() rejects as a size.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return static_cast<std::int32_t>(value);
}

StoredPicture readPicture(const std::vector<std::size_t>& area, SectorCounts& counts) {
    // Maps the picture's sector number to the chip's through the area list, because the area's
    // blocks need not be adjacent.
    const auto physical = [&](std::size_t s) {
        return static_cast<DWORD>(area[s / kSectorsPerBlock] * kSectorsPerBlock +
                                  s % kSectorsPerBlock);
    };
    SectorRead first = readSector(physical(0), counts);
    StoredPicture picture;
    picture.width = int32At(first.data, 0);
    picture.height = int32At(first.data, 4);
    // The sizes are checked before they are used for a length. When they fail, reading stops after
    // one sector, no pixels are set, and `readable` speaks for that sector alone.
    if (!picture.plausible()) {
        picture.readable = first.ok;
        return picture;
    }
    const std::size_t total = static_cast<std::size_t>(picture.bytes()) + 8;
    // Rounds up. A 320 x 240 picture has 153600 bytes of pixels, exactly 75 sectors of 2048; the
    // 8-byte prefix makes it 153608 and needs a 76th.
    const std::size_t sectors = (total + kBytesPerSector - 1) / kBytesPerSector;
    std::vector<BYTE> bytes = std::move(first.data);
    bool readable = first.ok;
    // Goes on after a failed sector so that the counts cover the whole picture.
    for (std::size_t s = 1; s < sectors; ++s) {
        SectorRead read = readSector(physical(s), counts);
        readable = readable && read.ok;
        bytes.insert(bytes.end(), read.data.begin(), read.data.end());
    }
    picture.readable = readable;
    if (readable) {
        picture.pixels.resize(static_cast<std::size_t>(picture.bytes()) / 2);
        // Pixels start after the 8-byte prefix, low byte first: 34 12 becomes 0x1234. Bytes beyond
        // the last pixel in the final sector are ignored.
        for (std::size_t i = 0; i < picture.pixels.size(); ++i)
            picture.pixels[i] =
                static_cast<std::uint16_t>(bytes[8 + 2 * i] | bytes[9 + 2 * i] << 8);
    }
    return picture;
}

}  // namespace

FlashReport readFlash() {
    // Taken before the driver is set up, so readTime includes its initialisation and the block
    // checks as well as the picture.
    const hw::SimTime start = hw::Board::instance().nandTime().now;
    FlashReport report;
    const hw::ChipType chip = hw::Board::instance().chip();
    report.chip = chip.name;
    FlashMediaDriver driver;
    report.eccBits = static_cast<int>(nandContext.eccBits);
    report.blocks = driver.info().dwNumBlocks;
    for (DWORD block = kFirstAskedBlock; block < driver.info().dwNumBlocks; ++block) {
        const DWORD status = FMD_GetBlockStatus(block);
        // The two bits are tested separately, so a block can appear in both lists.
        if (status & BLOCK_STATUS_BAD) report.badBlocks.push_back(block);
        if (status & BLOCK_STATUS_RESERVED) report.reservedBlocks.push_back(block);
    }
    report.pictureArea = findArea(driver.info().dwNumBlocks,
                                  report.blocks - report.badBlocks.size(), report.areaProblem);
    report.owners = blockRuns(BoardPages{}, report.pictureArea);
    report.nextUpdateForeign = foreignBlocks(report.pictureArea);
    if (!report.pictureArea.empty())
        report.picture = readPicture(report.pictureArea, report.sectors);
    report.readTime = hw::Board::instance().nandTime().now - start;
    return report;
}

}  // namespace emulator
