// Free-page counters: free blocks found by the cache are proven blank by the first write into
// them; a dirty spare gets the block erased. The scan thread's own tests are in
// scan_thread_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "fmd/operations/free_block_scan.h"
#include "fmd_fixture.h"
#include "platform/local_memory.h"

namespace {

using namespace fmdtest;

// Follows the per-block count of pages still to be proven blank, as freePagesToProve reports it. A
// spare-only read of a block's first sector lets the cache find the block free and sets the count
// to 64. The first write into the block then reads its spares from page 0 and drops the count to
// 0, erasing the block first if a spare is dirty. A count of 0 means nothing is left to prove, and
// -1 means that there are no counters.
constexpr DWORD kBlock = 300;
constexpr DWORD kFirst = kBlock * kSectorsPerBlock;

class FreeBlockTest : public FmdFixture {
  protected:
    // A spare-only read of the block's first sector lets the cache find it free.
    void findFree(DWORD block) {
        SectorInfo info;
        ASSERT_TRUE(FMD_ReadSector(block * kSectorsPerBlock, nullptr, &info, 1));
        ASSERT_EQ(freePagesToProve(block), 64);
        board().clearCounters();
        debugLog.clear();
    }
};

TEST_F(FreeBlockTest, CountersStartAtZero) {
    EXPECT_EQ(freePagesToProve(kBlock), 0);
    std::vector<BYTE> data = patternData(81, 1);
    ASSERT_TRUE(FMD_WriteSector(kFirst, data.data(), nullptr, 1));
    EXPECT_EQ(counters().pagesRead, 0u) << "a block the cache never found free is not proven";
}

TEST_F(FreeBlockTest, WithoutMemoryForTheCountersNothingIsProven) {
    // Counter memory is allocated during FMD_Init, so the failure is armed before a second set-up,
    // which must still succeed.
    platform::LocalMemory::failAfter(0);
    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(freePagesToProve(kBlock), -1);
    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kFirst, nullptr, &info, 1));
    // The cache has now seen a free block, but with no counters there is nothing to set, and the
    // write below goes ahead unproven.
    EXPECT_EQ(freePagesToProve(kBlock), -1);
    board().clearCounters();

    std::vector<BYTE> data = patternData(89, 1);
    ASSERT_TRUE(FMD_WriteSector(kFirst, data.data(), nullptr, 1));
    EXPECT_EQ(counters().pagesRead, 0u);
}

TEST_F(FreeBlockTest, FirstWriteProvesAllSparesBlankBeforeWriting) {
    findFree(kBlock);
    std::vector<BYTE> data = patternData(83, 2);

    // The write targets page 5, yet the proof covers the whole block: 64 reads and then one
    // program.
    ASSERT_TRUE(FMD_WriteSector(kFirst + 5, data.data(), nullptr, 1));
    EXPECT_EQ(counters().pagesRead, 64u);
    EXPECT_EQ(counters().pagesProgrammed, 1u);
    EXPECT_EQ(freePagesToProve(kBlock), 0);

    board().clearCounters();
    ASSERT_TRUE(FMD_WriteSector(kFirst + 6, data.data() + kBytesPerSector, nullptr, 1));
    EXPECT_EQ(counters().pagesRead, 0u) << "proven once";
}

TEST_F(FreeBlockTest, WriteProvesEveryBlockItTouches) {
    SectorInfo info;
    ASSERT_TRUE(FMD_ReadSector(kFirst, nullptr, &info, 1));
    ASSERT_TRUE(FMD_ReadSector(kFirst + kSectorsPerBlock, nullptr, &info, 1));
    board().clearCounters();
    std::vector<BYTE> data = patternData(85, 2);

    // Two sectors starting at page 63 are the last page of block 300 and the first page of block
    // 301, so two proofs of 64 reads are due.
    ASSERT_TRUE(FMD_WriteSector(kFirst + 63, data.data(), nullptr, 2));

    EXPECT_EQ(counters().pagesRead, 128u);
    EXPECT_EQ(freePagesToProve(kBlock), 0);
    EXPECT_EQ(freePagesToProve(kBlock + 1), 0);
}

TEST_F(FreeBlockTest, DirtySpareErasesTheBlockBeforeTheWrite) {
    // The dirty byte is in page 5, out of sight of findFree, which looks at the first sector and
    // still reports the block free.
    setRawBytes(kFirst + 5, kSpare + 30, {0x00});
    findFree(kBlock);
    std::vector<BYTE> data = patternData(87, 1);

    ASSERT_TRUE(FMD_WriteSector(kFirst, data.data(), nullptr, 1));

    EXPECT_TRUE(debugLog.contains("FMD::check freeblock 300, sector 5 is dirty.\r\n"))
        << debugLog.text();
    EXPECT_EQ(counters().pagesRead, 6u) << "pages 0 to 5";
    EXPECT_EQ(counters().blocksErased, 1u);
    EXPECT_EQ(freePagesToProve(kBlock), 0);
    EXPECT_TRUE(sameBytes(platform::hw::erasedPage(), board().readPage(kFirst + 5)));
    // The data survives in page 0, which shows that the erase came before the write.
    RawPage written = board().readPage(kFirst);
    EXPECT_TRUE(sameBytes(data, std::span(written).first(data.size())));
}

// The picture writer's order: erase, mark reserved, write.
TEST_F(FreeBlockTest, MarkingAnErasedBlockProvesItThroughTheCache) {
    ASSERT_TRUE(FMD_EraseBlock(kBlock));
    board().clearCounters();

    ASSERT_TRUE(FMD_SetBlockStatus(kBlock, BLOCK_STATUS_RESERVED));

    // Setting the mark first reads the spare, which makes the cache find the block free;
    // programming the mark is then the first write and triggers the 64 reads.
    EXPECT_EQ(counters().pagesRead, 1u + 64u) << "the cache's load, then the proof";
    EXPECT_EQ(counters().pagesProgrammed, 1u);
    EXPECT_EQ(FMD_GetBlockStatus(kBlock), static_cast<DWORD>(BLOCK_STATUS_RESERVED));
}

TEST_F(FreeBlockTest, StatusOfTheLastBlockBeforeCachedReadsStartsNoScan) {
    // A status request for the last block is what starts the scan thread, but not while no cached
    // read has been made since FMD_Init.
    FMD_GetBlockStatus(kLastBlock);
    EXPECT_FALSE(debugLog.contains("finished.@"));
    EXPECT_FALSE(debugLog.contains("FMD::Create scan freeblock thread.\r\n"));
}

}  // namespace
