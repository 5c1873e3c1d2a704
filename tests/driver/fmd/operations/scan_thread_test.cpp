// The free-block scan thread: when it starts, at which priority, what it proves, how a second
// FMD_Init stops it, and writes running beside it. Labelled "threads": CI runs these under
// ThreadSanitizer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "fmd/operations/free_block_scan.h"
#include "fmd_fixture.h"
#include "platform/handles.h"
#include "platform/local_memory.h"

namespace {

// Drives the background thread that proves the remaining free blocks. Cached spare reads mark
// blocks as free, a status request for the last block then creates the thread, and the thread
// holds off until a read past the cached part switches the cache off. Tests wait for its closing
// log message and compare page reads and erases with exact totals, since a block proven by a write
// must not be proven again by the scan. Starting a new set-up or releasing the scan state must
// stop the thread before its counters go away.
std::atomic<int> priorityKept{-1};

}  // namespace

// Watches the driver's CeSetThreadPriority at the kernel's edge and keeps the priority the kernel
// then holds for the thread, since the driver closes the thread's handle at once.
extern "C" BOOL CeSetThreadPriority(HANDLE thread, int priority) {
    using Kernel = BOOL (*)(HANDLE, int);
    // RTLD_NEXT finds the next definition after this one, so the call reaches the kernel's
    // function instead of recursing into this one.
    static const auto kernel = reinterpret_cast<Kernel>(dlsym(RTLD_NEXT, "CeSetThreadPriority"));
    BOOL result = kernel(thread, priority);
    // Read while the handle is still open; once the driver has closed it, the priority could no
    // longer be queried through it.
    priorityKept = CeGetThreadPriority(thread);
    return result;
}

namespace {

using namespace fmdtest;

constexpr const char* kScanFinished = "FMD::Freeblock scan finished.\r\n";

class ScanThreadTest : public FmdFixture {
  protected:
    void TearDown() override {
        // The thread has to be stopped before the base class takes the board down, also when a
        // test ended early on a failed assertion.
        stopFreeBlockScan();
        FmdFixture::TearDown();
    }

    // The chip scan's first request of every block from `first` to the last: each is found free.
    void findFreeBlocksUpToTheEnd(DWORD first) {
        SectorInfo info;
        for (DWORD block = first; block <= kLastBlock; ++block) {
            ASSERT_TRUE(FMD_ReadSector(block * kSectorsPerBlock, nullptr, &info, 1));
        }
    }

    // The chip scan runs past the cached part of the (free) last block: the cache goes off.
    void endChipScan() {
        SectorInfo info;
        ASSERT_TRUE(FMD_ReadSector(kLastBlock * kSectorsPerBlock + 1, nullptr, &info, 1));
    }

    void waitForScanEnd() {
        // Polls about once a millisecond for up to 120000 rounds, at least two minutes or so. A
        // finish message from an earlier scan would end the wait at once, so the log must not hold
        // one when this is called.
        for (int waited = 0; waited < 120000 && !debugLog.contains(kScanFinished); ++waited) {
            Sleep(1);
        }
        ASSERT_TRUE(debugLog.contains(kScanFinished)) << debugLog.text();
    }
};

TEST_F(ScanThreadTest, StartsOnceAtIdlePriorityAndProvesTheRemainingBlocks) {
    constexpr DWORD kFirst = 2040;
    constexpr DWORD kDirtyBlock = 2042;
    setRawBytes(kDirtyBlock * kSectorsPerBlock + 5, kSpare + 40, {0x00});
    // Blocks 2040 to 2047 are found free, eight in all, including the one whose page 5 was dirtied
    // above.
    findFreeBlocksUpToTheEnd(kFirst);
    endChipScan();
    board().clearCounters();
    debugLog.clear();
    priorityKept = -1;

    FMD_GetBlockStatus(kLastBlock);
    // The second request must not create a second thread; the two message counts below check that.
    FMD_GetBlockStatus(kLastBlock);
    waitForScanEnd();

    EXPECT_EQ(debugLog.count("finished.@"), 1u);
    EXPECT_EQ(debugLog.count("FMD::Create scan freeblock thread.\r\n"), 1u);
    // Windows CE priorities run from 0, the most urgent, to 255, so 254 is next to the lowest.
    EXPECT_EQ(priorityKept, 254);
    EXPECT_EQ(debugLog.count("FMD::check freeblock 2042, sector 5 is dirty.\r\n"), 1u);
    EXPECT_EQ(counters().blocksErased, 1u);
    // Two status requests read 2 pages each, seven blank blocks take 64 reads each, and the dirty
    // block stops at its sixth page: 4 + 448 + 6 = 458.
    EXPECT_EQ(counters().pagesRead, 2 * 2 + 7 * 64 + 6u) << "each page proven once";
    EXPECT_TRUE(sameBytes(platform::hw::erasedPage(),
                          board().readPage(kDirtyBlock * kSectorsPerBlock + 5)));
    EXPECT_EQ(freePagesToProve(kFirst), -1) << "the counters are released";

    board().clearCounters();
    std::vector<BYTE> data = patternData(91, 1);
    ASSERT_TRUE(FMD_WriteSector(kFirst * kSectorsPerBlock + 9, data.data(), nullptr, 1));
    EXPECT_EQ(counters().pagesRead, 0u) << "no proving once the counters are gone";
}

TEST_F(ScanThreadTest, WaitsForTheChipScanAndIsStoppedByTheNextInit) {
    findFreeBlocksUpToTheEnd(2040);
    // endChipScan has not run, so the cache is still on and the new thread can only wait.
    FMD_GetBlockStatus(kLastBlock);
    ASSERT_TRUE(debugLog.contains("FMD::Create scan freeblock thread.\r\n"));
    board().clearCounters();
    std::size_t liveBlocks = platform::LocalMemory::liveBlocks();
    Sleep(20);

    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);

    EXPECT_EQ(counters().pagesRead, 0u) << "nothing proven while the cache was on";
    EXPECT_FALSE(debugLog.contains(kScanFinished));
    EXPECT_EQ(freePagesToProve(2040), 0) << "fresh counters";
    // The old counters were freed and new ones allocated, so the number of live blocks stays the
    // same.
    EXPECT_EQ(platform::LocalMemory::liveBlocks(), liveBlocks);

    debugLog.clear();
    findFreeBlocksUpToTheEnd(2046);
    endChipScan();
    Sleep(50);
    // Conditions for proving are met again, but no status request has been made since FMD_Init. A
    // drop below 64 would mean that the old thread was still alive.
    EXPECT_EQ(freePagesToProve(2046), 64) << "the stopped scan must not wake up";
    EXPECT_FALSE(debugLog.contains(kScanFinished));
    FMD_GetBlockStatus(kLastBlock);
    EXPECT_EQ(debugLog.count("FMD::Create scan freeblock thread.\r\n"), 1u) << "once per init";
    waitForScanEnd();
}

// The test holds the NAND lock while the scan is proving, and runs FMD_Init meanwhile: the scan
// is stopped before the controller context is torn down, whatever it was doing.
TEST_F(ScanThreadTest, InitDuringTheProofLeavesNothingBehind) {
    // Leaves 1048 blocks to prove, enough work for the scan to be still running when FMD_Init is
    // called.
    findFreeBlocksUpToTheEnd(1000);
    endChipScan();
    // Taken before the thread exists, so memory left behind by a stopped scan would show up in the
    // comparison at the end.
    std::size_t liveBlocks = platform::LocalMemory::liveBlocks();
    FMD_GetBlockStatus(kLastBlock);
    HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, kNandLockName);
    ASSERT_NE(lock, nullptr);
    WaitForSingleObject(lock, INFINITE);

    PVOID handle = nullptr;
    std::thread initThread([&] { handle = FMD_Init(nullptr, nullptr, nullptr); });
    Sleep(20);
    // Releasing the lock lets the scan and FMD_Init, both of which need it, go on.
    EventModify(lock, EVENT_SET);
    initThread.join();
    CloseHandle(lock);

    EXPECT_EQ(handle, &nandContext);
    EXPECT_EQ(freePagesToProve(1000), 0);
    EXPECT_EQ(freePagesToProve(kLastBlock), 0);
    EXPECT_EQ(platform::LocalMemory::liveBlocks(), liveBlocks);
    std::vector<BYTE> data = patternData(93, 1);
    ASSERT_TRUE(FMD_WriteSector(1500 * kSectorsPerBlock, data.data(), nullptr, 1));
}

TEST_F(ScanThreadTest, ReleaseForUnloadStopsTheScanAndFreesItsState) {
    findFreeBlocksUpToTheEnd(2040);
    FMD_GetBlockStatus(kLastBlock);
    ASSERT_TRUE(debugLog.contains("FMD::Create scan freeblock thread.\r\n"));
    // Baselines are taken while the thread waits with the cache on; the differences of one below
    // are thus the counters' lock and their memory.
    std::size_t handles = platform::openHandleCount();
    std::size_t liveBlocks = platform::LocalMemory::liveBlocks();

    releaseFreeBlockScan();

    EXPECT_EQ(freePagesToProve(2040), -1);
    EXPECT_EQ(platform::openHandleCount(), handles - 1) << "the counters lock is closed";
    EXPECT_EQ(platform::LocalMemory::liveBlocks(), liveBlocks - 1) << "the counters are freed";
    EXPECT_FALSE(debugLog.contains(kScanFinished));
    ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(freePagesToProve(2040), 0) << "a later set-up starts afresh";
}

TEST_F(ScanThreadTest, WritesBesideTheScanProveEachBlockOnce) {
    constexpr DWORD kFirst = 1800;
    constexpr DWORD kDirtyBlock = 1900;
    constexpr std::uint32_t kSeed = 95;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    setRawBytes(kDirtyBlock * kSectorsPerBlock + 5, kSpare + 40, {0x00});
    findFreeBlocksUpToTheEnd(kFirst);
    endChipScan();
    board().clearCounters();
    debugLog.clear();
    // Includes the last block and the dirty one, and is out of block order, so some writes may
    // come before the scan reaches a block and others after.
    const DWORD written[] = {kLastBlock, kDirtyBlock, 1850, 2000, kFirst + 1, 1901, 1802};
    std::vector<BYTE> data = patternData(kSeed, std::size(written));

    FMD_GetBlockStatus(kLastBlock);
    for (std::size_t i = 0; i < std::size(written); ++i) {
        SectorInfo info = makeInfo(kNoSector, kFlagsLive);
        // Odd entries pass a SectorInfo, which makes the driver read the sector back; entries 1, 3
        // and 5 give the three verified writes counted below.
        ASSERT_TRUE(FMD_WriteSector(written[i] * kSectorsPerBlock + 1,
                                    data.data() + i * kBytesPerSector, i % 2 ? &info : nullptr, 1))
            << "block " << written[i];
    }
    waitForScanEnd();

    constexpr std::size_t kBlocksFound = kLastBlock - kFirst + 1;
    constexpr std::size_t kVerifiedWrites = 3;
    // The status request reads 2 pages, 247 of the 248 blocks take 64 reads, the dirty one 6 and
    // the verified writes 3: 2 + 15808 + 6 + 3 = 15819. The sum holds whether a write or the scan
    // proves a block first.
    EXPECT_EQ(counters().pagesRead, 2 + (kBlocksFound - 1) * 64 + 6 + kVerifiedWrites);
    EXPECT_EQ(debugLog.count("FMD::check freeblock 1900, sector 5 is dirty.\r\n"), 1u);
    EXPECT_EQ(counters().blocksErased, 1u);
    for (std::size_t i = 0; i < std::size(written); ++i) {
        RawPage raw = board().readPage(written[i] * kSectorsPerBlock + 1);
        // Checked after the scan has ended, because an erase of block 1900 that came after its
        // write would have wiped the data.
        EXPECT_TRUE(sameBytes(std::span(data).subspan(i * kBytesPerSector, kBytesPerSector),
                              std::span(raw).first(kBytesPerSector)))
            << "block " << written[i];
    }
}

}  // namespace
