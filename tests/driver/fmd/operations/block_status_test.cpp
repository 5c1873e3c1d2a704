// FMD_GetBlockStatus and FMD_SetBlockStatus on the emulated chip.
#include <gtest/gtest.h>

#include <algorithm>

#include "fmd_fixture.h"

namespace {

using namespace fmdtest;

// Exercises the block marks kept in the spare bytes of a block's first pages. Raw spare edits
// prepare the marks that FMD_GetBlockStatus turns into status bits, and FMD_SetBlockStatus is
// judged by comparing the raw page before and after and by reading the status back. A mark is a
// cleared bit or byte, so an erased spare means a normal block. Blocks 0 to 3 are answered without
// touching the chip, and failed reads or writes must surface as an unknown status or a FALSE
// result.
class BlockStatusTest : public FmdFixture {};

TEST_F(BlockStatusTest, BootBlocksAreReservedWithoutFlashAccess) {
    // Block 2 gets marks that would decode to bad, read-only and reserved (0x0E). A plain reserved
    // answer for it therefore shows that the spare was not consulted.
    setRawBytes(2 * kSectorsPerBlock, kSpare, {0x00, 0x00});
    platform::hw::Snapshot before = board().snapshot(0, 4);
    board().clearCounters();

    for (DWORD block = 0; block < 4; ++block) {
        EXPECT_EQ(FMD_GetBlockStatus(block), static_cast<DWORD>(BLOCK_STATUS_RESERVED));
        // Marking a boot block reports success yet writes nothing, which the snapshot comparison
        // below confirms.
        EXPECT_TRUE(FMD_SetBlockStatus(block, BLOCK_STATUS_BAD));
    }

    EXPECT_EQ(counters().registerAccesses, 0u);
    EXPECT_TRUE(board().changedPages(before).empty());
}

struct StatusCase {
    const char* name;
    // Spare bytes 0 and 1 of the block's first page, then of its second page.
    BYTE firstBad, firstOem, secondBad, secondOem;
    DWORD expected;
};

class GetBlockStatusTest : public FmdFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(GetBlockStatusTest, ReportsTheMarksOfTheFirstTwoPages) {
    constexpr DWORD kBlock = 100;
    const StatusCase& row = GetParam();
    setRawBytes(kBlock * kSectorsPerBlock, kSpare, {row.firstBad, row.firstOem});
    setRawBytes(kBlock * kSectorsPerBlock + 1, kSpare, {row.secondBad, row.secondOem});

    EXPECT_EQ(FMD_GetBlockStatus(kBlock), row.expected);
    // Both pages are read in every row, even when the first one already carries the bad mark.
    EXPECT_EQ(counters().pagesRead, 2u);
    EXPECT_EQ(counters().pagesProgrammed, 0u);
}

// In the OEM byte a cleared bit 0 gives 0x08 and a cleared bit 1 gives 0x04. For
// BadKeepsReadOnlyAndReserved, bad byte 0x00 gives 0x02 and OEM byte 0xFC gives 0x0C, together
// 0x0E. The second page contributes its bad byte but not its OEM byte.
INSTANTIATE_TEST_SUITE_P(
    Marks, GetBlockStatusTest,
    ::testing::Values(StatusCase{"Normal", 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
                      StatusCase{"BadInFirstPage", 0x00, 0xFF, 0xFF, 0xFF, 0x02},
                      StatusCase{"BadInSecondPage", 0xFF, 0xFF, 0x00, 0xFF, 0x02},
                      StatusCase{"AnyNonFfByteIsBad", 0x7F, 0xFF, 0xFF, 0xFF, 0x02},
                      StatusCase{"ReadOnly", 0xFF, 0xFD, 0xFF, 0xFF, 0x04},
                      StatusCase{"Reserved", 0xFF, 0xFE, 0xFF, 0xFF, 0x08},
                      StatusCase{"BadKeepsReadOnlyAndReserved", 0x00, 0xFC, 0xFF, 0xFF, 0x0E},
                      StatusCase{"SecondPageOemIgnored", 0xFF, 0xFF, 0xFF, 0xFC, 0x00}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(BlockStatusTest, UnreadableBlockIsUnknown) {
    injectNeverReady();
    EXPECT_EQ(FMD_GetBlockStatus(100), static_cast<DWORD>(BLOCK_STATUS_UNKNOWN));
    EXPECT_TRUE(debugLog.contains("FMD: Cannot read block\r\n"));
}

TEST_F(BlockStatusTest, BlockPastTheDeviceIsUnknownWithoutFlashAccess) {
    // Block numbers end at 2047, so 2048 is the first one refused; the message matches that of a
    // failed read, but no page is read.
    EXPECT_EQ(FMD_GetBlockStatus(kBlocks), static_cast<DWORD>(BLOCK_STATUS_UNKNOWN));
    EXPECT_TRUE(debugLog.contains("FMD: Cannot read block\r\n"));
    EXPECT_EQ(counters().pagesRead, 0u);
}

struct SetCase {
    const char* name;
    DWORD status;
    BYTE bad, oem;
};

class SetBlockStatusTest : public FmdFixture, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetBlockStatusTest, ProgramsOnlyTheMarksIntoTheSpare) {
    constexpr DWORD kBlock = 200;
    constexpr DWORD kSector = kBlock * kSectorsPerBlock;
    const SetCase& row = GetParam();
    std::vector<BYTE> data = patternData(7, 1);
    // The sector gets real data and ECC first, so that a mark write which disturbed them would
    // show in the comparison.
    ASSERT_TRUE(FMD_WriteSector(kSector, data.data(), nullptr, 1));
    // This also clears the counters, so the one programmed page expected below is the mark's own.
    switchCacheOff();
    RawPage before = board().readPage(kSector);

    ASSERT_TRUE(FMD_SetBlockStatus(kBlock, row.status));

    RawPage after = board().readPage(kSector);
    EXPECT_TRUE(sameBytes(std::span(before).first(kSpare), std::span(after).first(kSpare)))
        << "data bytes changed";
    EXPECT_EQ(after[kSpare], row.bad);
    EXPECT_EQ(after[kSpare + 1], row.oem);
    // Covers spare bytes 2 to 19, the part between the two marks and the protection record.
    EXPECT_TRUE(sameBytes(std::span(before).subspan(kSpare + 2, kRecord - kSpare - 2),
                          std::span(after).subspan(kSpare + 2, kRecord - kSpare - 2), kSpare + 2))
        << "logical sector, flags or data ECC changed";
    EXPECT_EQ(counters().pagesProgrammed, 1u);
    // The unknown bit has no mark in the spare, so it is masked out: the UnknownIgnored row still
    // programs a page but reads back as 0.
    EXPECT_EQ(FMD_GetBlockStatus(kBlock), row.status & ~DWORD{BLOCK_STATUS_UNKNOWN});
}

INSTANTIATE_TEST_SUITE_P(
    Marks, SetBlockStatusTest,
    ::testing::Values(SetCase{"Bad", BLOCK_STATUS_BAD, 0x00, 0xFF},
                      SetCase{"ReadOnly", BLOCK_STATUS_READONLY, 0xFF, 0xFD},
                      SetCase{"Reserved", BLOCK_STATUS_RESERVED, 0xFF, 0xFE},
                      SetCase{"All",
                              BLOCK_STATUS_BAD | BLOCK_STATUS_READONLY | BLOCK_STATUS_RESERVED,
                              0x00, 0xFC},
                      SetCase{"UnknownIgnored", BLOCK_STATUS_UNKNOWN, 0xFF, 0xFF}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return info.param.name; });

TEST_F(BlockStatusTest, SetFailsWhenTheFirstSectorCannotBeRead) {
    switchCacheOff();
    // Setting a status starts with a read of the first sector. With the cache off that read must
    // reach the chip, where it fails before anything is programmed.
    injectNeverReady();
    EXPECT_FALSE(FMD_SetBlockStatus(200, BLOCK_STATUS_RESERVED));
    EXPECT_TRUE(debugLog.contains("FMD: Cannot read block\r\n"));
    EXPECT_EQ(counters().pagesProgrammed, 0u);
}

TEST_F(BlockStatusTest, SetFailsWhenTheMarkCannotBeWritten) {
    switchCacheOff();
    injectProgramFailure(200 * kSectorsPerBlock);
    EXPECT_FALSE(FMD_SetBlockStatus(200, BLOCK_STATUS_RESERVED));
    EXPECT_TRUE(debugLog.contains("FMD: Write sector failure\r\n"));
}

}  // namespace
