// The sector cache: chip scans answered from memory, the ways the cache switches itself off, hole
// marking and the repair of blocks without a readable live sector.
#include <gtest/gtest.h>

#include "fmd/operations/free_block_scan.h"
#include "fmd/operations/sector_cache.h"
#include "fmd_fixture.h"

namespace {

using namespace fmdtest;

// Checks how FMD_ReadSector answers a chip scan, meaning single-sector requests for SectorInfo
// only, at addresses that never step back. The page loads counted by the test board show whether
// an answer came from memory or from the flash. The helpers write a fully used block and issue one
// scan request; the derived fixtures run tables of requests that break the pattern and of damaged
// blocks. The scan, switch-off and repair tests prepare the flash first and then call FMD_Init, so
// that the scan starts on a freshly set up driver.
class SectorCacheTest : public FmdFixture {
  protected:
    // Writes the SectorInfo of every page of `block`: live, logical sector = physical sector.
    static void writeUsedBlock(DWORD block) {
        SectorInfo infos[kSectorsPerBlock];
        for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
            infos[page] = makeInfo(block * kSectorsPerBlock + page, kFlagsLive);
        }
        // One info-only request covers all 64 pages, so the records go in without sector data and
        // without a read-back.
        ASSERT_TRUE(FMD_WriteSector(block * kSectorsPerBlock, nullptr, infos, kSectorsPerBlock));
    }

    // The request shape the cache answers: no data buffer, one SectorInfo, count 1. A failed read
    // is reported but does not end the test.
    static SectorInfo scan(DWORD sector) {
        SectorInfo info{};
        EXPECT_TRUE(FMD_ReadSector(sector, nullptr, &info, 1)) << "sector " << sector;
        return info;
    }

    // Page loads of one spare-only request.
    static std::size_t readsOfScan(DWORD sector) {
        // Clearing first makes the result the cost of this one request; counts gathered earlier in
        // the test are lost.
        board().clearCounters();
        scan(sector);
        return counters().pagesRead;
    }
};

enum class BlockKind { Used, Free, Reserved };

struct ScanBlock {
    DWORD block;
    BlockKind kind;
    std::size_t firstReads;  // page loads of the block's first request
    std::size_t laterReads;  // page loads of each of the other 63
};

// A used block costs 64 page loads on its first page and none on the other 63, while a free or
// reserved block costs one load per request. Block 24 follows a free and a reserved block to show
// that caching resumes after them. The blocks are listed in ascending order because a step back
// would switch the cache off.
TEST_F(SectorCacheTest, ChipScanIsAnsweredFromTheCacheAfterEachBlocksFirstRequest) {
    const ScanBlock blocks[] = {{20, BlockKind::Used, 64, 0},
                                {21, BlockKind::Used, 64, 0},
                                {22, BlockKind::Free, 1, 1},
                                {23, BlockKind::Reserved, 1, 1},
                                {24, BlockKind::Used, 64, 0}};
    for (const ScanBlock& b : blocks) {
        if (b.kind == BlockKind::Used) writeUsedBlock(b.block);
        if (b.kind == BlockKind::Reserved) {
            ASSERT_TRUE(FMD_SetBlockStatus(b.block, BLOCK_STATUS_RESERVED));
        }
    }
    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);

    for (const ScanBlock& b : blocks) {
        for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
            DWORD sector = b.block * kSectorsPerBlock + page;
            ASSERT_EQ(readsOfScan(sector), page == 0 ? b.firstReads : b.laterReads)
                << "block " << b.block << " page " << page;
            if (b.kind == BlockKind::Used) {
                // Asks for the same sector a second time: a repeated address is no step back, and
                // the cache is still expected to be on after the loop.
                ASSERT_EQ(scan(sector), makeInfo(sector, kFlagsLive));
            }
        }
    }
    EXPECT_TRUE(sectorCacheIsOn());
    EXPECT_EQ(freePagesToProve(22), 64);
}

// A request for no sectors does not break the pattern, although its count is not 1 and sector 300
// lies in the middle of a block (page 44 of block 4).
TEST_F(SectorCacheTest, CountZeroKeepsTheCacheOn) {
    SectorInfo info;
    EXPECT_TRUE(FMD_ReadSector(300, nullptr, &info, 0));
    EXPECT_TRUE(sectorCacheIsOn());
}

struct SwitchOffCase {
    const char* name;
    std::vector<DWORD> scanFirst;  // spare-only requests before the one that breaks the pattern
    DWORD sector;
    bool withData;
    bool withInfo;
    DWORD count;
    const char* message;  // nullptr: switches off silently
};

class CacheSwitchOffTest : public SectorCacheTest,
                           public ::testing::WithParamInterface<SwitchOffCase> {};

// Block 30 tells the two states apart: with the cache on, its first page would cost 64 loads and
// its second none, while with the cache off each costs 1. It has to be a used block, since a free
// one costs one load per request either way.
TEST_P(CacheSwitchOffTest, SwitchesOffForGood) {
    const SwitchOffCase& row = GetParam();
    writeUsedBlock(30);
    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
    for (DWORD sector : row.scanFirst) scan(sector);
    // Drops the output of the preparing scans, so that a message found below belongs to the
    // request under test.
    debugLog.clear();

    std::vector<BYTE> data(2 * kBytesPerSector);
    SectorInfo infos[2];
    FMD_ReadSector(row.sector, row.withData ? data.data() : nullptr, row.withInfo ? infos : nullptr,
                   row.count);

    EXPECT_FALSE(sectorCacheIsOn());
    if (row.message != nullptr) {
        EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    } else {
        EXPECT_FALSE(debugLog.contains("FMD::sectorAddr")) << debugLog.text();
    }
    EXPECT_EQ(readsOfScan(30 * kSectorsPerBlock), 1u) << "later spare reads go to the flash";
    EXPECT_EQ(readsOfScan(30 * kSectorsPerBlock + 1), 1u);
}

// Block 2047 of 2048: 2047 * 64 = 131008, or 1FFC0 in the hex the cache messages use.
constexpr DWORD kLastBlockFirst = kLastBlock * kSectorsPerBlock;

// The messages print addresses in hex: 257 is 101, 100 is 64 and 200 is C8. DataRead matches only
// up to the buffer address, which differs from run to run. Once the scan has reached the last
// block, a data read switches the cache off silently, even for sector 5 at the other end of the
// chip. In the last row the last block is blank, so its first request caches one entry and page 1
// is already past it.
INSTANTIATE_TEST_SUITE_P(
    Requests, CacheSwitchOffTest,
    ::testing::Values(
        SwitchOffCase{"DataRead", {256}, 257, true, true, 1, "FMD::sectorAddr 101, pSectorBuff "},
        SwitchOffCase{"NoInfoBuffer",
                      {256},
                      257,
                      false,
                      false,
                      1,
                      "FMD::sectorAddr 101, pSectorBuff 00000000, pSectorInfoBuff 00000000.\r\n"},
        SwitchOffCase{"DataReadInTheLastBlock", {kLastBlockFirst}, 5, true, false, 1, nullptr},
        SwitchOffCase{
            "TwoSectors", {256}, 257, false, true, 2, "FMD::sectorAddr 101, dwNum 2.\r\n"},
        SwitchOffCase{
            "Backwards", {200}, 100, false, true, 1, "FMD::sectorAddr 64, lastAddr C8.\r\n"},
        SwitchOffCase{"PastTheCachedPartOfTheLastBlock",
                      {kLastBlockFirst},
                      kLastBlockFirst + 1,
                      false,
                      true,
                      1,
                      "FMD::sectorAddr 1FFC1, Cached 1.\r\n"}),
    [](const ::testing::TestParamInfo<SwitchOffCase>& info) { return info.param.name; });

// Page 10 is blank but lies below the written page 11, which makes it a hole: it is served with
// bit 0 of the flag word cleared (0xFFFE). Pages 12 to 63 have nothing written after them and stay
// free. The marking exists only in the served copy, so the snapshot must show no changed page.
TEST_F(SectorCacheTest, HolesAreServedAsUsedWithoutTouchingTheFlash) {
    constexpr DWORD kBlock = 40;
    constexpr DWORD kFirst = kBlock * kSectorsPerBlock;
    for (DWORD page = 0; page < 10; ++page) writeInfo(kFirst + page, makeInfo(page, kFlagsLive));
    writeInfo(kFirst + 11, makeInfo(11, kFlagsDirty));
    platform::hw::Snapshot before = board().snapshot(kBlock, 1);

    for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
        SectorInfo info = scan(kFirst + page);
        WORD expected = page < 10    ? kFlagsLive
                        : page == 10 ? 0xFFFE
                        : page == 11 ? kFlagsDirty
                                     : kFlagsFree;
        EXPECT_EQ(info.wReserved2, expected) << "page " << page;
    }
    EXPECT_TRUE(board().changedPages(before).empty());
    EXPECT_EQ(counters().blocksErased, 0u);
}

struct RepairCase {
    const char* name;
    bool firstPageLive;      // else dirty
    bool firstPageReadable;  // its data reads without an ECC failure
    bool eraseFails;
    bool erased;
    // Compared only in rows whose erase does not fail.
    WORD firstPageServed;
};

class BlockRepairTest : public SectorCacheTest, public ::testing::WithParamInterface<RepairCase> {};

// Page 0 is live or dirty, page 1 has a record that no longer agrees with itself (corrupt).
TEST_P(BlockRepairTest, BlockWithoutReadableLiveSectorIsErasedAndServedFree) {
    constexpr DWORD kBlock = 41;
    constexpr DWORD kFirst = kBlock * kSectorsPerBlock;
    const RepairCase& row = GetParam();
    std::vector<BYTE> data = patternData(71, 1);
    ASSERT_TRUE(FMD_WriteSector(kFirst, data.data(), nullptr, 1));
    writeInfo(kFirst, makeInfo(0, row.firstPageLive ? kFlagsLive : kFlagsDirty));
    writeInfo(kFirst + 1, makeInfo(1, kFlagsLive));
    RawPage raw = board().readPage(kFirst + 1);
    // Flips five bits of one record byte around the driver, because a write through
    // FMD_WriteSector would produce a record that agrees with itself.
    setRawBytes(kFirst + 1, kRecord + 9, {static_cast<BYTE>(raw[kRecord + 9] ^ 0x1F)});
    platform::hw::FaultPlan faults;
    // Two wrong bits, in bytes 20 and 30, are enough to make the data of page 0 unreadable.
    if (!row.firstPageReadable) faults.flips = {{kFirst, 20, 1}, {kFirst, 30, 2}};
    if (row.eraseFails) faults.eraseFailures = {{kBlock}};
    // Set after the preparing writes, so that the faults meet only the check and repair of the
    // block.
    board().setFaults(faults);
    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
    board().clearCounters();
    debugLog.clear();

    SectorInfo first = scan(kFirst);

    EXPECT_TRUE(debugLog.contains("FMD:check block 41.\r\n")) << debugLog.text();
    EXPECT_EQ(counters().blocksErased, row.erased ? 1u : 0u);
    if (row.eraseFails) {
        // The failed erase set a part of the block's bits, the old record's among them: what
        // is served is not a free sector.
        EXPECT_NE(first.wReserved2, kFlagsFree);
    } else {
        EXPECT_EQ(first.wReserved2, row.firstPageServed);
    }
    if (row.erased) {
        for (DWORD page = 0; page < kSectorsPerBlock; ++page) {
            EXPECT_EQ(scan(kFirst + page), makeInfo(kNoSector, kFlagsFree));
            EXPECT_TRUE(sameBytes(platform::hw::erasedPage(), board().readPage(kFirst + page)));
        }
    }
    if (row.eraseFails) {
        EXPECT_TRUE(debugLog.contains("FMD:block 41 erase failed!\r\n")) << debugLog.text();
    }
}

// The corrupt page 1 never counts as a live sector, so page 0 decides: dirty, or live but
// unreadable, gets the block erased, while one readable live sector keeps it as it is.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockRepairTest,
    ::testing::Values(RepairCase{"NoLiveSector", false, true, false, true, kFlagsFree},
                      RepairCase{"LiveSectorReadable", true, true, false, false, kFlagsLive},
                      RepairCase{"LiveSectorUnreadable", true, false, false, true, kFlagsFree},
                      RepairCase{"EraseFails", false, true, true, false, kFlagsDirty}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

// The first scan is in block 2046 and must not print the report; the first request in block 2047
// prints it, exactly once.
TEST_F(SectorCacheTest, ReportsTheFreeStatisticsAtTheLastBlock) {
    scan(kLastBlockFirst - kSectorsPerBlock);
    EXPECT_FALSE(debugLog.contains("Total Freepages "));
    scan(kLastBlockFirst);
    EXPECT_EQ(debugLog.count("Total Freepages "), 1u) << debugLog.text();
}

// Of blocks 126 to 130 only 128 is a multiple of 128, so the whole log is a single dot.
TEST_F(SectorCacheTest, PrintsProgressEvery128Blocks) {
    for (DWORD block = 126; block <= 130; ++block) scan(block * kSectorsPerBlock);
    EXPECT_EQ(debugLog.text(), ".");
}

}  // namespace
