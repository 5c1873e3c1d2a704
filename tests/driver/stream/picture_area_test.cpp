/*
 * Sends picture writes and reads to the driver on a simulated chip and compares the raw pages with
 * expectations computed here. PictureAreaTest holds the chip in use and finds reserved blocks and
 * changed pages; the free functions build the expected area, sectors and spare bytes. The suites
 * cover a full update, the size limits, the choice of blocks, faults on the way and the resources
 * a write takes. Where a test must show that nothing else changed, it takes a snapshot first and
 * compares the flash with it after the request.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "platform/handles.h"
#include "platform/kernel_faults.h"
#include "platform/local_memory.h"
#include "quorvel_device.h"
#include "support/same_bytes.h"

namespace {

namespace hw = platform::hw;
using testsupport::kPictureCapacity;
using testsupport::randomBytes;
using testsupport::sameBytes;

// Index of spare byte 0 within a raw page. Spare byte 0 is the bad-block byte, 1 the OEM byte, 2
// to 5 the logical sector number and 6 to 7 the flag word.
constexpr std::size_t kSpare = hw::kPageDataBytes;
// The area holds 38 x 64 = 2432 sectors, or 4980736 bytes.
constexpr DWORD kPictureBlocks = 38;
constexpr DWORD kSectorsPerBlock = 64;
constexpr DWORD kSectorBytes = 2048;

struct ChipCase {
    const char* name;
    hw::ChipType chip;
    // Must agree with the chip's mode, because it selects the spare layout that the helpers write
    // and expect; they treat a value other than 1 as the 4-bit layout.
    DWORD eccBits;
};

void PrintTo(const ChipCase& row, std::ostream* out) { *out << row.name; }

const ChipCase kChips[] = {{"OneBitEcc", hw::kChipEcDa, 1}, {"FourBitEcc", hw::kChip2cAa90, 4}};

std::vector<DWORD> blockRange(DWORD first, DWORD last) {
    std::vector<DWORD> blocks;
    for (DWORD b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

const std::vector<DWORD> kAreaWithoutBadBlocks = blockRange(17, 54);

// The rule, stated over the list of good blocks: blocks 0 to 3 count as good whatever they
// hold; the area is good blocks 17 to 54 (counting from 0), and the device's last block may not
// be the area's last.
std::optional<std::vector<DWORD>> modelArea(const std::set<std::size_t>& bad, DWORD blockCount) {
    std::vector<DWORD> good = {0, 1, 2, 3};
    for (DWORD b = 4; b < blockCount; ++b)
        if (bad.count(b) == 0) good.push_back(b);
    // The size is checked first, so good[54] exists when it is read. With block 10 bad, good[17]
    // is 18 and good[54] is 55, which gives the area 18 to 55.
    if (good.size() < 55 || good[54] == blockCount - 1) return std::nullopt;
    return std::vector<DWORD>(good.begin() + 17, good.begin() + 55);
}

// The width and height prefix the program puts before a picture's 5-6-5 pixels.
std::vector<BYTE> pictureOf(int width, int height, unsigned seed) {
    auto bytes = randomBytes(8 + static_cast<std::size_t>(width) * height * 2, seed);
    // Overwrites the first eight random bytes with both numbers, low byte first: height 287 is
    // 0x11F and becomes 1F 01 00 00.
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<BYTE>(width >> (8 * i));
        bytes[4 + i] = static_cast<BYTE>(height >> (8 * i));
    }
    return bytes;
}

// Picture sector s as it must lie on the flash: the caller's bytes, 0xFF after their end.
std::vector<BYTE> expectedSector(const std::vector<BYTE>& picture, std::size_t s) {
    std::vector<BYTE> sector(kSectorBytes, 0xFF);
    const std::size_t start = s * kSectorBytes;
    // Sector s must start within the picture, or the unsigned subtraction wraps and the copy runs
    // past the end. For 2049 bytes, sector 1 starts at 2048 and gets one picture byte and 2047
    // bytes of 0xFF.
    const std::size_t count = std::min<std::size_t>(kSectorBytes, picture.size() - start);
    std::copy_n(picture.begin() + static_cast<std::ptrdiff_t>(start), count, sector.begin());
    return sector;
}

// SectorInfo bytes (spare 0-7) and protection record region of the reserved mark: logical
// sector none, OEM byte 0xFE, bad-block byte 0xFF, flag word 0xFFFF.
struct SpareImage {
    std::vector<BYTE> info;
    // Counted from the start of the spare area: 20 with 44 bytes in 1-bit mode, 36 with 28 bytes
    // in 4-bit mode. Both regions end at spare byte 64.
    std::size_t regionOffset;
    std::vector<BYTE> region;
};

SpareImage reservedMark(DWORD eccBits) {
    const std::vector<BYTE> info = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<BYTE> signature = {0x55, 0xAA, 0x55, 0xAA};
    // A flag bit that is set is recorded as four 0xFF bytes; filledPage writes a clear one as four
    // 0x00 bytes.
    const std::vector<BYTE> bitSet(4, 0xFF);
    std::vector<BYTE> region;
    if (eccBits == 1) {
        // The same eight bytes as info in another order: the OEM byte comes after the logical
        // sector number, so 0xFE is at index 5 here and at index 1 in info.
        const std::vector<BYTE> copy = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
        for (const auto* part : {&copy, &copy, &signature, &bitSet, &bitSet})
            region.insert(region.end(), part->begin(), part->end());
        // The parts above take 8 + 8 + 4 + 4 + 4 = 28 bytes; the other 16 must read erased.
        region.resize(44, 0xFF);
        return {info, 20, region};
    }
    for (const auto* part : {&signature, &bitSet, &bitSet})
        region.insert(region.end(), part->begin(), part->end());
    region.resize(28, 0xFF);  // no parity word: flags 0xFFFF, bits 0 and 2 set
    return {info, 36, region};
}

// Expected for pages that carry picture data or nothing at all: the driver writes neither a
// SectorInfo nor a record there, so both pieces read erased.
SpareImage noSectorInfo(DWORD eccBits) {
    return {std::vector<BYTE>(8, 0xFF), eccBits == 1 ? 20u : 36u,
            std::vector<BYTE>(eccBits == 1 ? 44 : 28, 0xFF)};
}

// The spare bytes between the two pieces, 8 to 19 in 1-bit mode and 8 to 35 in 4-bit mode, are not
// compared. A change to them passes this check unnoticed.
void expectSpare(const hw::RawPage& page, const SpareImage& image, std::size_t pageNumber) {
    EXPECT_TRUE(sameBytes(image.info, std::span(page).subspan(kSpare, image.info.size()), kSpare))
        << "SectorInfo bytes of page " << pageNumber;
    const std::size_t region = kSpare + image.regionOffset;
    EXPECT_TRUE(
        sameBytes(image.region, std::span(page).subspan(region, image.region.size()), region))
        << "record region of page " << pageNumber;
}

// Compares as many bytes as `data` has, from the start of the page, so `data` must not be longer
// than the page. The spare area is left to expectSpare.
testing::AssertionResult dataEquals(const hw::RawPage& page, const std::vector<BYTE>& data) {
    return sameBytes(data, std::span(page).first(data.size()));
}

// A page the file system above the driver could have written: data, a live SectorInfo with its
// record, and ECC bytes that nothing here reads.
hw::RawPage filledPage(std::size_t page, DWORD eccBits, std::mt19937& random) {
    hw::RawPage bytes;
    // Random bytes go everywhere first; the fixed fields below then overwrite their places, and
    // the ECC bytes keep the noise.
    for (auto& b : bytes) b = static_cast<BYTE>(random());
    const auto logical = static_cast<DWORD>(page);
    // The page number serves as the logical sector, low byte first: page 1920 is 0x780 and gives
    // 80 07 00 00. Flag byte 0xFB has bit 2 clear and bit 0 set, and the record below repeats both
    // bits.
    const BYTE info[8] = {0xFF,
                          0xFF,
                          static_cast<BYTE>(logical),
                          static_cast<BYTE>(logical >> 8),
                          static_cast<BYTE>(logical >> 16),
                          static_cast<BYTE>(logical >> 24),
                          0xFB,
                          0xFF};
    std::copy(std::begin(info), std::end(info), bytes.begin() + kSpare);
    BYTE* region = bytes.data() + kSpare + (eccBits == 1 ? 20 : 36);
    const BYTE signature[4] = {0x55, 0xAA, 0x55, 0xAA};
    if (eccBits == 1) {
        const BYTE copy[8] = {0xFF, info[2], info[3], info[4], info[5], 0xFF, 0xFB, 0xFF};
        std::copy_n(copy, 8, region);
        std::copy_n(copy, 8, region + 8);
        std::copy_n(signature, 4, region + 16);
        std::fill_n(region + 20, 4, 0xFF);  // flag bit 0 set
        std::fill_n(region + 24, 4, 0x00);  // flag bit 2 clear
        std::fill_n(region + 28, 16, 0xFF);
    } else {
        std::copy_n(signature, 4, region);
        std::fill_n(region + 4, 4, 0xFF);
        std::fill_n(region + 8, 4, 0x00);
        std::fill_n(region + 12, 16, 0xFF);
    }
    return bytes;
}

class PictureAreaTest : public testsupport::QuorvelDeviceTest {
  protected:
    // The default is the 1-bit chip, so the plain TEST_F tests of this class run in that mode.
    explicit PictureAreaTest(const ChipCase& chip = kChips[0])
        : QuorvelDeviceTest(chip.chip), chip_(chip) {}

    // Puts in a fresh chip of another type (same ECC mode) with its faults.
    void switchChip(const hw::ChipType& chip, hw::FaultPlan plan) {
        // chip_ has to follow the board, since blockCount() and through it reservedBlocks() take
        // the number of blocks from it. eccBits stays as it was, which is why the new chip must
        // have the same mode.
        chip_.chip = chip;
        useChip(chip, std::move(plan));
    }

    DWORD blockCount() const { return static_cast<DWORD>(chip_.chip.blocks); }

    // Blocks whose first page carries the reserved mark (OEM bit 0 clear).
    std::vector<DWORD> reservedBlocks() const {
        std::vector<DWORD> blocks;
        // Looks at the whole device and not just at the area, so a mark that landed elsewhere
        // spoils the comparison with the expected list. Pages from filledPage hold 0xFF in the OEM
        // byte and are not counted.
        for (DWORD b = 0; b < blockCount(); ++b)
            if ((board().readPage(b * kSectorsPerBlock)[kSpare + 1] & 0x01) == 0)
                blocks.push_back(b);
        return blocks;
    }

    // Fills blocks 0 to 70 and a few far ones, the last included, with written pages: the file
    // system's sectors everywhere but in the area, whose blocks hold an earlier picture's data
    // (pages without a SectorInfo, as a picture write leaves them).
    void fillChip(unsigned seed) {
        std::printf("chip filled from seed %u\n", seed);
        std::mt19937 random(seed);
        std::vector<std::size_t> blocks;
        for (std::size_t b = 0; b <= 70; ++b) blocks.push_back(b);
        // A fixed list: 2047 is the last block only on a chip of 2048 blocks.
        for (std::size_t b : {300u, 1000u, 2047u}) blocks.push_back(b);
        for (std::size_t b : blocks) {
            const bool inArea = b >= 17 && b <= 54;
            for (std::size_t p = 0; p < kSectorsPerBlock; ++p) {
                hw::RawPage page = filledPage(b * kSectorsPerBlock + p, chip_.eccBits, random);
                // Blanking the spare area makes these blocks read good and unreserved, so a
                // reserved mark found in them later comes from the update under test.
                if (inArea) std::fill(page.begin() + kSpare, page.end(), BYTE{0xFF});
                board().writePage(b * kSectorsPerBlock + p, page);
            }
        }
    }

    // Pages changed since `before` that lie outside `allowed` blocks.
    std::vector<std::size_t> changedOutside(const hw::Snapshot& before,
                                            const std::vector<DWORD>& allowed) const {
        // An empty result says nothing about the allowed blocks themselves; whether they changed
        // as they should needs its own check.
        std::vector<std::size_t> outside;
        for (std::size_t page : board().changedPages(before))
            if (std::find(allowed.begin(), allowed.end(), page / kSectorsPerBlock) == allowed.end())
                outside.push_back(page);
        return outside;
    }

    // Where the driver put picture sector s, given the area.
    static std::size_t pageOf(const std::vector<DWORD>& area, std::size_t s) {
        // Sectors run on from one area block to the next, whatever gap lies between them. In the
        // area 17 to 54, sector 67 is page 3 of block 18, so page 18 x 64 + 3 = 1155.
        return area[s / kSectorsPerBlock] * kSectorsPerBlock + s % kSectorsPerBlock;
    }

    ChipCase chip_;
};

// ---------------------------------------------------------------------------------------------
// The full sequence of one update, over lengths and both ECC modes.

struct LengthCase {
    const char* name;
    DWORD length;
    bool picture;  // a 240 x 287 picture with its prefix rather than random bytes
};

void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }

// The lengths cover a sector that is nearly all padding, one byte that spills into a second
// sector, a picture that ends in the area's second block, and a write that leaves no sector of the
// area unused.
const LengthCase kLengths[] = {
    {"OneByte", 1, false},
    {"TwoSectorsAndOneByte", 2049, false},
    {"Picture240x287WithPrefix", 8 + 240 * 287 * 2, true},
    {"FullCapacity", kPictureCapacity, false},
};

class UpdateSequence : public PictureAreaTest,
                       public testing::WithParamInterface<std::tuple<ChipCase, LengthCase>> {
  protected:
    UpdateSequence() : PictureAreaTest(std::get<0>(GetParam())) {}
};

TEST_P(UpdateSequence, ReadBackReturnsExactlyTheBytesWritten) {
    const auto& lengthCase = std::get<1>(GetParam());
    const DWORD length = lengthCase.length;
    const auto picture =
        lengthCase.picture ? pictureOf(240, 287, 287) : randomBytes(length, 1000 + length);
    EXPECT_EQ(1, request(IOCTL_QRV_DISMOUNT));
    EXPECT_FALSE(platform::StorageManager::partitionState(u"MSFlash", u"Part00")->mounted);
    EXPECT_EQ(1, writePicture(picture));

    constexpr std::size_t kGuard = 64;
    // The buffer is 64 bytes longer than the count in the request. Those bytes keep 0xA5 unless
    // the driver writes past the count, which is why the length is passed separately here.
    std::vector<BYTE> back(length + kGuard, 0xA5);
    EXPECT_EQ(1, request(IOCTL_QRV_READ_PICTURE, nullptr, 0, back.data(), length));
    EXPECT_TRUE(sameBytes(picture, std::span(back).first(length)))
        << "read back differs from what was written";
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(kGuard, 0xA5), std::span(back).subspan(length), length))
        << "the read wrote past the count";
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
    EXPECT_TRUE(platform::StorageManager::partitionState(u"MSFlash", u"Part00")->mounted);

    // All 38 blocks are erased and marked whatever the length, even for a single byte.
    EXPECT_EQ(kAreaWithoutBadBlocks, reservedBlocks());
    // Rounds up to whole sectors: 1 byte gives 1, 2049 bytes give 2 and the picture's 137768 bytes
    // give 68.
    const std::size_t sectors = (length + kSectorBytes - 1) / kSectorBytes;
    // Runs over all 2432 sectors of the area and not just those of the picture, so leftovers
    // behind its end are found too.
    for (std::size_t s = 0; s < kPictureBlocks * kSectorsPerBlock; ++s) {
        const std::size_t page = pageOf(kAreaWithoutBadBlocks, s);
        const auto raw = board().readPage(page);
        if (s < sectors) {
            ASSERT_TRUE(dataEquals(raw, expectedSector(picture, s))) << "picture sector " << s;
        } else {
            ASSERT_TRUE(dataEquals(raw, std::vector<BYTE>(kSectorBytes, 0xFF))) << "page " << page;
        }
        // The mark belongs to the first page of each area block, with or without picture data in
        // it. The other pages must show no SectorInfo even when they hold data.
        expectSpare(
            raw,
            s % kSectorsPerBlock == 0 ? reservedMark(chip_.eccBits) : noSectorInfo(chip_.eccBits),
            page);
        // An unused page without a mark must look as the erase left it, so it is compared whole,
        // with the spare bytes that expectSpare leaves out.
        if (s >= sectors && s % kSectorsPerBlock != 0) {
            ASSERT_TRUE(sameBytes(hw::erasedPage(), raw)) << "page " << page;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UpdateSequence,
                         testing::Combine(testing::ValuesIn(kChips), testing::ValuesIn(kLengths)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Size limits, one ECC mode suffices: the check sits before the flash is touched.

TEST_F(PictureAreaTest, ARequestBeyondTheAreaFailsBeforeAnythingIsErased) {
    // With an earlier picture on the flash, an erase or a program by the refused request would
    // show as a changed page. It also means that the read at the end could have succeeded before
    // the refusal.
    const auto earlier = randomBytes(5000, 5);
    ASSERT_EQ(1, request(IOCTL_QRV_DISMOUNT));
    ASSERT_EQ(1, writePicture(earlier));
    const auto before = board().snapshot();

    const auto oversized = randomBytes(kPictureCapacity + 1, 6);
    board().clearCounters();
    debugLog.clear();
    EXPECT_EQ(0, writePicture(oversized));
    EXPECT_TRUE(debugLog.contains("Too Much Sectors Needed!")) << debugLog.text();
    EXPECT_EQ(0u, board().counters().blocksErased);
    EXPECT_EQ(0u, board().counters().pagesProgrammed);
    EXPECT_EQ(std::vector<std::size_t>{}, board().changedPages(before));

    debugLog.clear();
    // The count claims far more than these 16 bytes, so the request has to be refused before the
    // buffer is read. Rounding up in 32 bits would wrap: 0xFFFFFFFF + 2047 becomes 2046, which is
    // 0 sectors and would pass a limit check.
    BYTE small[16] = {};
    EXPECT_EQ(0, request(IOCTL_QRV_WRITE_PICTURE, small, 0xFFFFFFFFu))
        << "a count whose sector number would overflow";
    EXPECT_TRUE(debugLog.contains("Too Much Sectors Needed!"));
    EXPECT_EQ(std::vector<std::size_t>{}, board().changedPages(before));

    std::vector<BYTE> back(earlier.size());
    // Cleared so that the count below belongs to the read alone; zero register accesses means that
    // it was refused without asking the chip.
    board().clearCounters();
    EXPECT_EQ(0, readPicture(back)) << "the last write failed, so there is nothing to read";
    EXPECT_EQ(0u, board().counters().registerAccesses);
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
}

TEST_F(PictureAreaTest, AReadBeyondTheAreaFailsWithoutReading) {
    const auto picture = randomBytes(kPictureCapacity, 8);
    // This write fills the area and succeeds, so the refusal below comes from the one byte too
    // many and not from a missing picture.
    ASSERT_EQ(1, writePicture(picture));
    std::vector<BYTE> back(kPictureCapacity + 1, 0x5A);
    board().clearCounters();
    debugLog.clear();
    EXPECT_EQ(0, readPicture(back));
    EXPECT_EQ("Too Much Sectors Needed!", debugLog.text());
    EXPECT_EQ(0u, board().counters().pagesRead);
    // The fill value must survive in the whole buffer: a refused read returns no part of the
    // picture.
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(back.size(), 0x5A), back));
}

// ---------------------------------------------------------------------------------------------
// Where the area lies.

struct AreaCase {
    const char* name;
    hw::ChipType chip;
    std::vector<hw::FactoryBadBlock> bad;
    std::vector<DWORD> expected;  // empty: the search fails
};

void PrintTo(const AreaCase& row, std::ostream* out) { *out << row.name; }

std::vector<hw::FactoryBadBlock> badRange(std::size_t first, std::size_t last) {
    std::vector<hw::FactoryBadBlock> bad;
    // Even blocks get their mark on page 0 and odd ones on page 1, so a range exercises both
    // places the driver has to look at.
    for (std::size_t b = first; b <= last; ++b) bad.push_back({b, static_cast<int>(b % 2)});
    return bad;
}

hw::FaultPlan withBadBlocks(std::vector<hw::FactoryBadBlock> bad) {
    hw::FaultPlan plan;
    plan.badBlocks = std::move(bad);
    return plan;
}

std::vector<DWORD> joined(std::vector<DWORD> a, const std::vector<DWORD>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows with long bad ranges use a chip whose last block is 1023. With 54 to 1021 bad, blocks 0
// to 53 are 54 good ones and 1022 is the 55th, just allowed. With 1022 bad as well, the 55th is
// 1023 and the search fails. With 10 to 1023 bad, the 17 blocks to skip are not even found. With 4
// to 1000 bad there are 4 + 23 = 27 good blocks, enough to skip but not to collect 38.
const AreaCase kAreaCases[] = {
    {"NoBadBlocks", hw::kChipEcDa, {}, blockRange(17, 54)},
    {"BadBlockBeforeTheArea", hw::kChipEcDa, {{10, 0}}, blockRange(18, 55)},
    {"BadBlockInsideTheArea",
     hw::kChipEcDa,
     {{30, 0}},
     joined(blockRange(17, 29), blockRange(31, 55))},
    {"BadMarkOnTheSecondPage",
     hw::kChipEcDa,
     {{30, 1}},
     joined(blockRange(17, 29), blockRange(31, 55))},
    {"FirstFourBlocksAreNeverAsked", hw::kChipEcDa, badRange(0, 3), blockRange(17, 54)},
    {"AreaEndsJustBeforeTheLastBlock", hw::kChipEcF1, badRange(54, 1021),
     joined(blockRange(17, 53), {1022})},
    {"AreaWouldEndOnTheLastBlock", hw::kChipEcF1, badRange(54, 1022), {}},
    {"SkippedBlocksReachTheLastBlock", hw::kChipEcF1, badRange(10, 1023), {}},
    {"TooFewGoodBlocks", hw::kChipEcF1, badRange(4, 1000), {}},
};

class AreaSelection : public PictureAreaTest, public testing::WithParamInterface<AreaCase> {
  protected:
    AreaSelection() : PictureAreaTest({"", GetParam().chip, 1}) {}
};

TEST_P(AreaSelection, FollowsTheRule) {
    const auto& row = GetParam();
    // The constructor put the chip in without bad blocks; this puts it in again with the row's.
    switchChip(row.chip, withBadBlocks(row.bad));
    std::set<std::size_t> bad;
    for (const auto& b : row.bad) bad.insert(b.block);
    const auto model = modelArea(bad, static_cast<DWORD>(row.chip.blocks));
    // Table and model state the same rule separately. Comparing them before the driver runs keeps
    // a slip in either from looking like a driver failure.
    ASSERT_EQ(row.expected.empty(), !model.has_value()) << "the table and the model disagree";
    if (model) {
        ASSERT_EQ(row.expected, *model);
    }

    const auto before = board().snapshot();
    // One byte is enough to see the choice of blocks, because a write marks the whole area
    // whatever its length.
    const BOOL written = writePicture({0x42});
    if (row.expected.empty()) {
        EXPECT_EQ(0, written);
        EXPECT_TRUE(debugLog.contains("Search LOGO Blocks fails!!!\r\n"));
        EXPECT_EQ(std::vector<std::size_t>{}, board().changedPages(before));
    } else {
        EXPECT_EQ(1, written);
        EXPECT_EQ(row.expected, reservedBlocks());
        EXPECT_EQ(0x42, board().readPage(row.expected[0] * kSectorsPerBlock)[0]);
        EXPECT_EQ(std::vector<std::size_t>{}, changedOutside(before, row.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(BadBlocks, AreaSelection, testing::ValuesIn(kAreaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureAreaTest, RandomBadBlockSetsFollowTheRule) {
    constexpr unsigned kSeed = 4303;
    constexpr int kSets = 40;
    std::printf("bad block sets from seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    int failures = 0;
    for (int set = 0; set < kSets; ++set) {
        const hw::ChipType chip = set % 2 == 0 ? hw::kChipEcF1 : hw::kChipEcDa;
        std::vector<hw::FactoryBadBlock> plan;
        std::set<std::size_t> bad;
        // True for sets 4, 9, 14 and so on, 8 of the 40. The search can fail in these alone.
        if (set % 5 == 4) {
            // Nearly everything bad from somewhere on: the search may reach the device's end.
            const std::size_t from = 4 + random() % 40;
            // Blocks below `from` are good and `keep` more lie above, so from + keep decides
            // whether the needed 55 exist. 10 and 20 give 30 good blocks and a failing search; 40
            // and 50 give 90 and an area.
            const std::size_t keep = random() % 60;
            // A set ignores repeats, so drawing goes on until `keep` different blocks are in it.
            // At most 59 are wanted out of many hundreds, so the loop ends soon.
            std::set<std::size_t> kept;
            while (kept.size() < keep) kept.insert(from + random() % (chip.blocks - from));
            for (std::size_t b = from; b < chip.blocks; ++b)
                if (kept.count(b) == 0) bad.insert(b);
        } else {
            // Between 0 and 59 percent of blocks 0 to 159 become bad. The good blocks behind them
            // are plenty, so these sets find an area. Blocks 0 to 3 can be hit too, which tests
            // that their marks are ignored.
            const double density = (random() % 60) / 100.0;
            for (std::size_t b = 0; b < 160; ++b)
                if ((random() % 1000) < density * 1000) bad.insert(b);
        }
        for (std::size_t b : bad) plan.push_back({b, static_cast<int>(random() % 2)});
        SCOPED_TRACE(testing::Message() << "set " << set << " with " << bad.size() << " bad");

        switchChip(chip, withBadBlocks(plan));
        const auto model = modelArea(bad, static_cast<DWORD>(chip.blocks));
        const auto before = board().snapshot();
        debugLog.clear();
        const BOOL written = writePicture({static_cast<BYTE>(set)});
        ASSERT_EQ(model ? 1 : 0, written);
        if (model) {
            ASSERT_EQ(*model, reservedBlocks());
            ASSERT_EQ(std::vector<std::size_t>{}, changedOutside(before, *model));
        } else {
            ++failures;
            ASSERT_TRUE(debugLog.contains("Search LOGO Blocks fails!!!\r\n"));
            ASSERT_EQ(std::vector<std::size_t>{}, board().changedPages(before));
        }
        ASSERT_EQ(0u, board().violationCount()) << violationList();
    }
    EXPECT_GT(failures, 0) << "the sets should reach the failing searches too";
    EXPECT_LT(failures, kSets);
}

// ---------------------------------------------------------------------------------------------
// Nothing outside the area changes, whether the update succeeds or fails on the way.

struct FaultCase {
    const char* name;
    // A function rather than a finished plan, because the number of flipped bits that defeats the
    // correction depends on the ECC mode. The rows' lambdas capture nothing and so convert to this
    // pointer.
    hw::FaultPlan (*plan)(DWORD eccBits);
    BOOL writeResult;
    BOOL readResult;
    // Text that the debug output must contain; null for a row that expects none, and then the
    // output is not checked.
    const char* message;
    std::vector<DWORD> changedBlocks;      // the only blocks allowed to change
    std::vector<DWORD> reservedAfter;      // the blocks marked reserved when the update ends
    std::vector<std::size_t> erasedPages;  // pages the update leaves erased
    std::size_t bytesReadBack;  // the picture's leading bytes the failing read still returns
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.name; }

hw::FaultPlan failingProgram(std::size_t page) {
    hw::FaultPlan plan;
    // The 0 is the number of programs of this page that succeed first, so the very first one
    // fails.
    plan.programFailures = {{page, 0}};
    return plan;
}

// 2 flipped bits defeat the Hamming code of a quarter, 5 the 4-bit BCH code.
hw::FaultPlan uncorrectable(DWORD eccBits) {
    hw::FaultPlan plan;
    // Page 1091 is picture sector 3, so sectors 0 to 2 can still be read: the 3 x 2048 = 6144
    // bytes of bytesReadBack.
    const std::size_t page = 17 * kSectorsPerBlock + 3;
    // The flips lie at bytes 100, 107 and, in 4-bit mode, 114, 121 and 128, all within the first
    // 512-byte quarter, so they count against one code word. They last forever, so reading again
    // does not help.
    for (int bit = 0; bit < (eccBits == 1 ? 2 : 5); ++bit)
        plan.flips.push_back({page, 100 + static_cast<std::size_t>(bit) * 7, bit, hw::kForever});
    return plan;
}

// Pages `first` to 63 of each of `blocks`: what an erase leaves of a block once page 0 (or pages
// 0 and 1) hold its mark.
std::vector<std::size_t> pagesAfterTheMark(const std::vector<DWORD>& blocks, DWORD first = 1) {
    std::vector<std::size_t> pages;
    for (DWORD b : blocks)
        for (DWORD p = first; p < kSectorsPerBlock; ++p) pages.push_back(b * kSectorsPerBlock + p);
    return pages;
}

// Blocks are erased and marked one after the other before picture data is written, and the
// expectations follow from that. A failing erase of block 21 leaves 17 to 20 reserved and 22 to 54
// with their old data. A failing mark on block 18 leaves 17 reserved alone. A failing program at
// page 1093, picture sector 5, comes when all 38 blocks are already marked, so the whole area has
// changed.
const FaultCase kFaultCases[] = {
    {"Succeeds",
     [](DWORD) { return hw::FaultPlan{}; },
     1,
     1,
     nullptr,
     blockRange(17, 54),
     blockRange(17, 54),
     {},
     0},
    {"EraseFailsAtTheFifthBlock",
     [](DWORD) {
         hw::FaultPlan plan;
         plan.eraseFailures = {{21, 0}};
         return plan;
     },
     0, 0, "FMD_EraseBlock fails!!!\r\n", blockRange(17, 21) /* 21 gets its bad mark */,
     blockRange(17, 20), pagesAfterTheMark(blockRange(17, 20)), 0},
    {"MarkFailsAtTheSecondBlock",
     [](DWORD) { return failingProgram(18 * kSectorsPerBlock); },
     0,
     0,
     "FMD_SetBlockStatus fails!!!\r\n",
     blockRange(17, 18),
     {17},
     pagesAfterTheMark({18}, 2),  // the failed mark leaves a part of its bits in page 0, the
                                  // bad mark is in page 1
     0},
    {"ProgramFailsInThePicture",
     [](DWORD) { return failingProgram(17 * kSectorsPerBlock + 5); },
     0,
     0,
     "Write Data was error!",
     blockRange(17, 54),
     blockRange(17, 54),
     {},
     0},
    {"UncorrectableRead",
     uncorrectable,
     1,
     0,
     "Read Data was error!",
     blockRange(17, 54),
     blockRange(17, 54),
     {},
     3 * kSectorBytes},
};

class UpdateFaults : public PictureAreaTest,
                     public testing::WithParamInterface<std::tuple<ChipCase, FaultCase>> {
  protected:
    UpdateFaults() : PictureAreaTest(std::get<0>(GetParam())) {}
};

TEST_P(UpdateFaults, OnlyTheAreaChanges) {
    const auto& row = std::get<1>(GetParam());
    fillChip(77);
    // Taken of the filled chip, since erasing a block that is already blank would change nothing
    // and stay unseen.
    const auto before = board().snapshot();
    board().setFaults(row.plan(chip_.eccBits));
    // 143483 bytes need 71 sectors, block 17 and seven pages of block 18, so the data reaches past
    // the sectors where the rows make a program or a read fail.
    const auto picture = randomBytes(70 * kSectorBytes + 123, 70);

    EXPECT_EQ(1, request(IOCTL_QRV_DISMOUNT));
    EXPECT_EQ(row.writeResult, writePicture(picture));
    std::vector<BYTE> back(picture.size(), 0);
    // Counted after the write, so that pages read by the write itself are not taken for the
    // read's.
    const auto readsBefore = board().counters().pagesRead;
    EXPECT_EQ(row.readResult, readPicture(back));
    if (row.writeResult == 0) {
        EXPECT_EQ(readsBefore, board().counters().pagesRead) << "no read after a failed write";
    }
    EXPECT_EQ(1, request(IOCTL_QRV_MOUNT));
    if (row.message != nullptr) {
        EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    }

    EXPECT_EQ(std::vector<std::size_t>{}, changedOutside(before, row.changedBlocks));
    if (row.readResult == 1) {
        EXPECT_EQ(picture, back);
    }
    EXPECT_EQ(row.reservedAfter, reservedBlocks());
    for (std::size_t page : row.erasedPages)
        ASSERT_TRUE(sameBytes(hw::erasedPage(), board().readPage(page))) << "page " << page;
    // For rows with bytesReadBack 0 both spans are empty and this passes; it has something to
    // compare for the uncorrectable read.
    EXPECT_TRUE(sameBytes(std::span(picture).first(row.bytesReadBack),
                          std::span(back).first(row.bytesReadBack)))
        << "the sectors before the failing one are returned";
}

INSTANTIATE_TEST_SUITE_P(Faults, UpdateFaults,
                         testing::Combine(testing::ValuesIn(kChips),
                                          testing::ValuesIn(kFaultCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// Set-up of the flash media driver by each write.

class FlashMediaDriverResources : public PictureAreaTest,
                                  public testing::WithParamInterface<ChipCase> {
  protected:
    FlashMediaDriverResources() : PictureAreaTest(GetParam()) {}
};

TEST_P(FlashMediaDriverResources, ASecondWriteTakesNothingMoreThanTheFirst) {
    const auto first = randomBytes(9000, 1);
    const auto second = randomBytes(20000, 2);
    ASSERT_EQ(1, writePicture(first));
    // The baselines are taken after the first write, so what the driver takes once and keeps is
    // part of them. A second set-up that does not release or reuse it raises a count.
    const auto handles = platform::openHandleCount();
    const auto mappings = platform::KernelFaults::liveMappings();
    const auto sysIntrs = platform::KernelFaults::liveSysIntrs();
    const auto memory = platform::LocalMemory::liveBlocks();

    ASSERT_EQ(1, writePicture(second));
    EXPECT_EQ(handles, platform::openHandleCount());
    EXPECT_EQ(mappings, platform::KernelFaults::liveMappings());
    EXPECT_EQ(sysIntrs, platform::KernelFaults::liveSysIntrs());
    EXPECT_EQ(memory, platform::LocalMemory::liveBlocks());
    std::vector<BYTE> back(second.size());
    // Reading the second picture shows that the driver still works after its repeated set-up, not
    // merely that the counts agree.
    EXPECT_EQ(1, readPicture(back));
    EXPECT_EQ(second, back);
}

TEST_P(FlashMediaDriverResources, UnloadingTheLibraryReleasesWhatItsWritesTook) {
    // The fixture starts with the driver installed, so it is removed before the baselines are
    // taken.
    uninstall();
    const auto handles = platform::openHandleCount();
    const auto mappings = platform::KernelFaults::liveMappings();
    const auto sysIntrs = platform::KernelFaults::liveSysIntrs();
    const auto memory = platform::LocalMemory::liveBlocks();
    // The counts must be back at the same baseline after each round, so something left behind by
    // one load is seen in that round.
    for (int update = 0; update < 3; ++update) {
        install();
        ASSERT_EQ(1, writePicture(randomBytes(3000, 40 + update)));
        uninstall();
        EXPECT_EQ(handles, platform::openHandleCount()) << "update " << update;
        EXPECT_EQ(mappings, platform::KernelFaults::liveMappings());
        EXPECT_EQ(sysIntrs, platform::KernelFaults::liveSysIntrs());
        EXPECT_EQ(memory, platform::LocalMemory::liveBlocks());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FlashMediaDriverResources, testing::ValuesIn(kChips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureAreaTest, AChipTheDriverDoesNotKnowFailsTheWrite) {
    // Goes past switchChip, so chip_ still describes the earlier chip. blockCount() and
    // reservedBlocks() must not be used in this test.
    useChip(hw::kChipOtherMaker);
    const auto before = board().snapshot();
    const auto handles = platform::openHandleCount();
    const auto mappings = platform::KernelFaults::liveMappings();
    const auto sysIntrs = platform::KernelFaults::liveSysIntrs();
    EXPECT_EQ(0, writePicture(randomBytes(100, 3)));
    EXPECT_TRUE(debugLog.contains("FMD_Init was failed!\r\n")) << debugLog.text();
    EXPECT_EQ(std::vector<std::size_t>{}, board().changedPages(before));
    // A set-up that fails halfway has to give back the handles, mappings and interrupts it had
    // taken by then.
    EXPECT_EQ(handles, platform::openHandleCount());
    EXPECT_EQ(mappings, platform::KernelFaults::liveMappings());
    EXPECT_EQ(sysIntrs, platform::KernelFaults::liveSysIntrs());
    std::vector<BYTE> back(100);
    // Cleared after the failed write, so zero shows that the read is refused without another
    // attempt to reach the chip.
    board().clearCounters();
    EXPECT_EQ(0, readPicture(back));
    EXPECT_EQ(0u, board().counters().registerAccesses);
}

}  // namespace
