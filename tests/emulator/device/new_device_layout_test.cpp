// What a new device's chip holds: the boot loader, the OS image and the flash disk's sectors
// around the erased picture area, written by the driver's own code so that the driver reads
// every record back as the system's flash driver left it, in both ECC modes.
#include "device/new_device_layout.h"

#include <gtest/gtest.h>

#include "device/block_owners.h"
#include "fmd/fmd.h"
#include "fmd/operations/free_block_scan.h"
#include "platform/debug_log.h"
#include "support/board_fixture.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

struct ChipCase {
    const char* name;
    hw::ChipType chip;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const ChipCase& row, std::ostream* out) { *out << row.name; }

std::vector<std::size_t> blockRange(std::size_t first, std::size_t last) {
    std::vector<std::size_t> blocks;
    for (std::size_t b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

// BoardFixture::SetUp has to run first, because the driver test later reads the new pages from the
// board that it prepares. The violation count is checked before anything is copied, so a layout
// that broke the chip's rules stops the test at once. The pages also go into a plain memory store,
// where the ownership test can inspect them without the driver.
class NewDeviceLayoutTest : public testsupport::BoardFixture,
                            public testing::WithParamInterface<ChipCase> {
  protected:
    NewDeviceLayoutTest() : BoardFixture(GetParam().chip) {}
    void SetUp() override {
        BoardFixture::SetUp();
        pages = newDevicePages(GetParam().chip);
        ASSERT_EQ(board().violationCount(), 0u) << violationList();
        for (const auto& [page, bytes] : pages) flash.write(page, bytes);
    }

    std::map<std::size_t, hw::RawPage> pages;
    hw::MemoryStore flash{GetParam().chip.pages()};
};

TEST_P(NewDeviceLayoutTest, HoldsTheOwnersAroundTheErasedArea) {
    const std::size_t last = GetParam().chip.blocks - 1;
    struct Run {
        std::size_t first, last;
        OwnerKind owner;
        std::size_t sectorsInUse;
    };
    // Both bounds of a run are inclusive, and runs follow each other without a gap. The flash
    // disk's 4 blocks hold 17 records, one of them superseded, which leaves 16 sectors in use.
    const Run expected[] = {{0, 16, OwnerKind::bootLoader, 0},
                            {17, 54, OwnerKind::pictureArea, 0},
                            {55, 62, OwnerKind::osImage, 0},
                            {63, 66, OwnerKind::flashDisk, 16},
                            {67, last, OwnerKind::erased, 0}};
    const std::vector<BlockRun> runs = blockRuns(flash, blockRange(17, 54));
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(describe(runs[i].use));
        EXPECT_EQ(runs[i].first, expected[i].first);
        EXPECT_EQ(runs[i].last, expected[i].last);
        EXPECT_EQ(runs[i].use.owner, expected[i].owner);
        EXPECT_EQ(runs[i].use.sectorsInUse, expected[i].sectorsInUse);
    }
    // With no picture blocks named, the same blocks count as erased: the picture area is known
    // from the list passed in, not from anything on the flash.
    for (std::size_t block = 17; block <= 54; ++block)
        EXPECT_EQ(blockUse(flash, block, {}).owner, OwnerKind::erased) << block;
}

TEST_P(NewDeviceLayoutTest, WritesOnlyTheFirstPagesOfEachBlock) {
    std::map<std::size_t, std::size_t> pagesOfBlock;
    for (const auto& [page, bytes] : pages) {
        // The bound lets one more page through for the sake of block 66; the counts below hold the
        // other blocks to the exact number.
        EXPECT_LT(page % hw::kPagesPerBlock, kWrittenPagesPerBlock + 1) << page;
        ++pagesOfBlock[page / hw::kPagesPerBlock];
    }
    for (const auto& [block, count] : pagesOfBlock)
        EXPECT_EQ(count, block == 66 ? kWrittenPagesPerBlock + 1 : kWrittenPagesPerBlock) << block;
    // The 17 are the boot loader's blocks 0 to 16. The picture area and the blocks after 66 must
    // have no entry in the map.
    EXPECT_EQ(pagesOfBlock.size(), 17 + kOsImageBlocks + kFlashDiskBlocks);
}

// The driver's own reads take every record as written: the reserved, read-only marks, the
// flash disk's sectors in use and its stale copy; nothing is mended or marked dirty.
TEST_P(NewDeviceLayoutTest, TheDriverReadsEveryRecordAsTheSystemLeftIt) {
    PVOID handle = FMD_Init(nullptr, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    for (DWORD block : {4u, 16u, 55u, 62u})
        EXPECT_EQ(FMD_GetBlockStatus(block), DWORD{BLOCK_STATUS_RESERVED | BLOCK_STATUS_READONLY})
            << block;
    for (DWORD block : {17u, 63u, 67u}) EXPECT_EQ(FMD_GetBlockStatus(block), 0u) << block;

    // Taken before the reads, so that a page rewritten or re-marked while reading shows up in
    // changedPages.
    const hw::Snapshot before = board().snapshot();
    std::vector<BYTE> data(kBytesPerSector);
    for (const auto& [page, bytes] : pages) {
        SectorInfo info{};
        ASSERT_TRUE(FMD_ReadSector(static_cast<DWORD>(page), data.data(), &info, 1)) << page;
        // The comparison ends with the sector's data; the spare bytes that follow in the raw page
        // are left out.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin())) << page;
    }
    EXPECT_TRUE(board().changedPages(before).empty());
    EXPECT_FALSE(debugLog.contains("corrupt")) << debugLog.text();
    EXPECT_FALSE(debugLog.contains("ECC failure")) << debugLog.text();

    struct Sector {
        DWORD page;
        DWORD logical;
        WORD flags;
    };
    // Logical sector 1 appears twice: page 4033 (63 * 64 + 1) holds the stale copy and page 4228
    // (66 * 64 + 4) the current one. Their flags differ only in the lowest bit, 0xFFF8 against
    // 0xFFF9, and NAND can clear a bit without erasing the block. The OS image page carries no
    // logical number, so that field reads as all ones.
    for (const Sector& sector : {Sector{63 * 64 + 0, 0, 0xFFF9}, Sector{63 * 64 + 1, 1, 0xFFF8},
                                 Sector{66 * 64 + 3, 15, 0xFFF9}, Sector{66 * 64 + 4, 1, 0xFFF9},
                                 Sector{55 * 64 + 0, 0xFFFFFFFF, 0xFFFF}}) {
        SectorInfo info{};
        ASSERT_TRUE(FMD_ReadSector(sector.page, nullptr, &info, 1));
        EXPECT_EQ(info.dwReserved1, sector.logical) << sector.page;
        EXPECT_EQ(info.wReserved2, sector.flags) << sector.page;
    }
    releaseFreeBlockScan();
    FMD_Deinit(handle);
}

// The body runs nothing itself: the log it examines is what SetUp left while making the layout.
TEST_P(NewDeviceLayoutTest, ShowsNoneOfTheDriversOutput) { EXPECT_EQ(debugLog.text(), ""); }

INSTANTIATE_TEST_SUITE_P(Modes, NewDeviceLayoutTest,
                         testing::Values(ChipCase{"OneBitEcc", hw::kChipEcF1},
                                         ChipCase{"FourBitEcc", hw::kChip2cAa90}),
                         [](const testing::TestParamInfo<ChipCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace emulator
