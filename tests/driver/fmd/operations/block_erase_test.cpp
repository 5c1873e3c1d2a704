// FMD_EraseBlock: the range check and the checked erase that follows a failed write.
#include <gtest/gtest.h>

#include "fmd_fixture.h"

namespace {

using namespace fmdtest;

// Checks how FMD_EraseBlock treats the record of a failed write, which the driver keeps in
// lastFailedSector. failVerificationAt first makes a write fail so that the record names a sector,
// then the test erases a block and counts the pages read. Erasing the recorded block reads its
// pages back until one is not blank and clears the record whatever the verdict. An erase that
// fails, or one of another block, leaves the record as it was.
constexpr DWORD kFailedSector = 1000;  // page 40 of block 15
constexpr DWORD kFailedBlock = 15;

class BlockEraseTest : public FmdFixture {
  protected:
    // A write whose read-back never matches: the entry names a logical sector that the sector's
    // spare does not hold yet.
    void failVerificationAt(DWORD sector) {
        std::vector<BYTE> data = patternData(61, 1);
        SectorInfo info = makeInfo(9, kFlagsLive);
        ASSERT_FALSE(FMD_WriteSector(sector, data.data(), &info, 1));
        ASSERT_EQ(lastFailedSector, sector);
        // The failed write has itself touched pages and the log, so both are cleared here and
        // later counts belong to the erase alone.
        board().clearCounters();
        debugLog.clear();
    }
};

TEST_F(BlockEraseTest, ChecksTheBlockNumber) {
    EXPECT_FALSE(FMD_EraseBlock(kBlocks));
    EXPECT_TRUE(debugLog.contains("FMD_EraseBlock::illegle blockID 2048,failed!\r\n"));
    EXPECT_EQ(counters().blocksErased, 0u);

    EXPECT_TRUE(FMD_EraseBlock(kLastBlock));
    EXPECT_EQ(counters().blocksErased, 1u);
    EXPECT_EQ(counters().pagesRead, 0u) << "no check without a failed write";
}

TEST_F(BlockEraseTest, EraseOfAnotherBlockKeepsTheRecord) {
    failVerificationAt(kFailedSector);
    // Sector 1000 lies in block 15, since 1000 / 64 is 15, so erasing block 16 neither checks that
    // block nor clears the record.
    EXPECT_TRUE(FMD_EraseBlock(kFailedBlock + 1));
    EXPECT_EQ(counters().pagesRead, 0u);
    EXPECT_EQ(lastFailedSector, kFailedSector);
}

TEST_F(BlockEraseTest, FailedEraseKeepsTheRecord) {
    failVerificationAt(kFailedSector);
    injectEraseFailure(kFailedBlock);
    EXPECT_FALSE(FMD_EraseBlock(kFailedBlock));
    EXPECT_FALSE(debugLog.contains("FMD_EraseBlock: check"));
    EXPECT_EQ(lastFailedSector, kFailedSector);
}

struct CheckedCase {
    const char* name;
    bool stuckBadByte;  // page 40's bad-block byte reads 0xFE after the erase
    bool accepted;
    std::size_t pagesRead;
    const char* verdict;
};

class CheckedEraseTest : public BlockEraseTest,
                         public ::testing::WithParamInterface<CheckedCase> {};

TEST_P(CheckedEraseTest, ReadsThePagesBackOnceAndForgetsTheRecord) {
    const CheckedCase& row = GetParam();
    failVerificationAt(kFailedSector);
    if (row.stuckBadByte) {
        // Forcing bit 0 of an erased 0xFF to zero gives 0xFE. The check then reads pages 0 to 40
        // and stops, which makes the 41 reads of this row.
        injectStuckBit({kFailedSector, kSpare, 0, false});
    }

    EXPECT_EQ(FMD_EraseBlock(kFailedBlock) != FALSE, row.accepted);

    EXPECT_TRUE(debugLog.contains("FMD_EraseBlock: check 15 blocks is Valid? \r\n"));
    EXPECT_TRUE(debugLog.contains(row.verdict)) << debugLog.text();
    EXPECT_EQ(counters().pagesRead, row.pagesRead) << "stops at the first page that is not blank";
    EXPECT_EQ(lastFailedSector, kNoSector);

    board().clearCounters();
    // The record is gone even after a bad verdict, so this erase reports success without looking
    // at the page whose bit is stuck.
    EXPECT_TRUE(FMD_EraseBlock(kFailedBlock));
    EXPECT_EQ(counters().pagesRead, 0u) << "a later erase does no check";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CheckedEraseTest,
    ::testing::Values(CheckedCase{"AllBlank", false, true, 64,
                                  "FMD_EraseBlock: checked 15 blocks is OK, will use it.\r\n"},
                      CheckedCase{
                          "PageNotBlank", true, false, 41,
                          "FMD_EraseBlock: checked 15 blocks is Bad, will not use it.\r\n"}),
    [](const ::testing::TestParamInfo<CheckedCase>& info) { return info.param.name; });

}  // namespace
