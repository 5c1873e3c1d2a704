// The owner check over every kind of block the picture area may meet, in both ECC modes: what it
// finds, on which page, and how many pages it loads to find it.
#include <gtest/gtest.h>

#include <tuple>

#include "fmd/fmd.h"
#include "stream/block_owner.h"
#include "support/board_fixture.h"
#include "support/flash_disk_sectors.h"

namespace {

namespace hw = platform::hw;
using testsupport::writeFlashDiskSectors;

constexpr DWORD kBlock = 55;
constexpr DWORD kPages = kSectorsPerBlock;

struct ChipCase {
    const char* name;
    hw::ChipType chip;
};
void PrintTo(const ChipCase& row, std::ostream* out) { *out << row.name; }
const ChipCase kChips[] = {{"OneBitEcc", hw::kChipEcDa}, {"FourBitEcc", hw::kChip2cAa90}};

void writePictureSectors(DWORD firstPage, DWORD count) {
    std::vector<BYTE> data(kBytesPerSector, 0x5A);
    for (DWORD p = firstPage; p < firstPage + count; ++p)
        ASSERT_TRUE(FMD_WriteSector(kBlock * kPages + p, data.data(), nullptr, 1));
}

void writeRecord(DWORD page, SectorInfo info) {
    ASSERT_TRUE(FMD_WriteSector(kBlock * kPages + page, nullptr, &info, 1));
}

struct OwnerCase {
    const char* name;
    void (*prepare)();
    BlockOwner::Kind kind;
    DWORD page;             // where the check finds the mark
    std::size_t pageLoads;  // what it costs
};
void PrintTo(const OwnerCase& row, std::ostream* out) { *out << row.name; }

const OwnerCase kOwnerCases[] = {
    {"Blank", [] {}, BlockOwner::None, 0, kPages},
    {"PictureBlock",
     [] {
         ASSERT_TRUE(FMD_SetBlockStatus(kBlock, BLOCK_STATUS_RESERVED));
         writePictureSectors(0, 20);
     },
     BlockOwner::None, 0, 1},
    // An update cut off between the erase and the mark, or while writing a block it had marked
    // whose mark a torn erase later took back.
    {"PictureDataWithoutTheMark", [] { writePictureSectors(0, 40); }, BlockOwner::None, 0, kPages},
    {"FlashDiskSectors", [] { ASSERT_TRUE(writeFlashDiskSectors(kBlock, 0, 3, 500)); },
     BlockOwner::SectorInUse, 0, 1},
    {"FlashDiskSectorOnTheLastPage", [] { ASSERT_TRUE(writeFlashDiskSectors(kBlock, 63, 1, 9)); },
     BlockOwner::SectorInUse, 63, kPages},
    {"LogicalSectorZero", [] { ASSERT_TRUE(writeFlashDiskSectors(kBlock, 7, 1, 0)); },
     BlockOwner::SectorInUse, 7, 8},
    {"FreedSectorWithOnlyItsFlagWord",
     [] {
         writeRecord(10, {0xFFFFFFFF, 0xFF, 0xFF, 0xFFFE});
     },
     BlockOwner::SectorInUse, 10, 11},
    {"ReadOnlyRegion",
     [] { ASSERT_TRUE(FMD_SetBlockStatus(kBlock, BLOCK_STATUS_RESERVED | BLOCK_STATUS_READONLY)); },
     BlockOwner::ReadOnly, 0, 1},
    {"ReadOnlyWithoutReserved",
     [] { ASSERT_TRUE(FMD_SetBlockStatus(kBlock, BLOCK_STATUS_READONLY)); }, BlockOwner::ReadOnly,
     0, 1},
    {"ReservedMarkOverAFlashDiskSector",
     [] {
         ASSERT_TRUE(writeFlashDiskSectors(kBlock, 0, 2, 77));
         ASSERT_TRUE(FMD_SetBlockStatus(kBlock, BLOCK_STATUS_RESERVED));
     },
     BlockOwner::SectorInUse, 0, 1},
};

// A fresh chip of the test's type with the flash media driver set up on it.
class OwnerFixture : public testsupport::BoardFixture {
  protected:
    explicit OwnerFixture(const hw::ChipType& chip) : BoardFixture(chip) {}

    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr) << debugLog.text();
    }
    void TearDown() override {
        FMD_Deinit(&nandContext);
        BoardFixture::TearDown();
    }
};

class BlockOwnerTest : public OwnerFixture,
                       public testing::WithParamInterface<std::tuple<ChipCase, OwnerCase>> {
  protected:
    BlockOwnerTest() : OwnerFixture(std::get<0>(GetParam()).chip) {}
};

TEST_P(BlockOwnerTest, FindsTheOwnersMarkReadingOnlyWhatItNeeds) {
    const auto& row = std::get<1>(GetParam());
    row.prepare();
    const auto before = board().snapshot(kBlock, 1);
    board().clearCounters();

    const BlockOwner owner = CheckBlockOwner(kBlock);

    EXPECT_EQ(owner.kind, row.kind);
    EXPECT_EQ(owner.page, row.page);
    EXPECT_EQ(board().counters().pagesRead, row.pageLoads);
    EXPECT_EQ(board().counters().pagesProgrammed + board().counters().blocksErased, 0u);
    EXPECT_EQ(board().changedPages(before), std::vector<std::size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockOwnerTest,
                         testing::Combine(testing::ValuesIn(kChips),
                                          testing::ValuesIn(kOwnerCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class BlockOwnerReport : public OwnerFixture, public testing::WithParamInterface<ChipCase> {
  protected:
    BlockOwnerReport() : OwnerFixture(GetParam().chip) {}
};

// The raw SectorInfo is handed back and named in one debug line.
TEST_P(BlockOwnerReport, NamesTheBlockAndTheMark) {
    ASSERT_TRUE(writeFlashDiskSectors(kBlock, 4, 1, 0x1234));
    const BlockOwner owner = CheckBlockOwner(kBlock);
    ASSERT_EQ(owner.kind, BlockOwner::SectorInUse);
    EXPECT_EQ(owner.info.dwReserved1, 0x1234u);
    EXPECT_EQ(owner.info.wReserved2, testsupport::kFlashDiskInUse);

    debugLog.clear();
    PrintBlockOwner(kBlock, owner);
    EXPECT_EQ(debugLog.text(),
              "Block 55 belongs to another owner: page 4 holds logical sector 0x00001234, flag "
              "word 0xFFF9\r\n");
}

// A chip that stays busy past every poll: the owner cannot be told, and the check says so.
TEST_P(BlockOwnerReport, AChipThatNeverGetsReadyLeavesTheOwnerUnknown) {
    injectsFaults();
    hw::FaultPlan plan;
    plan.busyPolls = 300000;
    board().setFaults(plan);
    const BlockOwner owner = CheckBlockOwner(kBlock);
    EXPECT_EQ(owner.kind, BlockOwner::Unreadable);
    EXPECT_EQ(owner.page, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, BlockOwnerReport, testing::ValuesIn(kChips),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
