/*
 * Runs the simulated NAND chip under a fault plan and compares three views: what a transfer over
 * the bus returns, what the board's store holds, and what the counters say. A test hands its plan
 * to start(), which resets the shared board and puts a known page into the store; bus traffic
 * comes after that, and the fixture finally expects an idle chip and no violations. Read faults
 * must leave the store alone, while failed programs and erases must change a part of it. The last
 * suite feeds in plans the board has to refuse and checks that the earlier plan survives.
 */
#include <gtest/gtest.h>

#include <bit>

#include "platform/board.h"
#include "slc_bus.h"
#include "support/same_bytes.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;
using testsupport::sameBytes;

// std::copy checks no bounds, so the vector must not be longer than a raw page.
hw::RawPage rawPage(const std::vector<BYTE>& bytes) {
    hw::RawPage page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    return page;
}

// XOR leaves a 1 wherever two bytes differ, so 0xF0 against 0xF3 adds 2. The loop runs to the size
// of a, so b must be at least as long. The cast is needed because the XOR of two bytes is an int
// and std::popcount takes unsigned types.
std::size_t differingBits(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    std::size_t bits = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        bits += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return bits;
}

class ChipFaults : public ::testing::Test {
  protected:
    // The page goes straight into the store after the reset, without a program command, so it does
    // not raise pagesProgrammed.
    void start(hw::FaultPlan plan) {
        board.reset(hw::kChipEcDa, std::move(plan));
        board.writePage(kPage, rawPage(stored));
    }
    void TearDown() override {
        board.expectIdle();
        EXPECT_EQ(0u, board.violationCount());
    }

    // Page 8 of block 3 (3 * 64 + 8); the erase test derives its block from it by dividing by 64.
    static constexpr std::size_t kPage = 200;
    hw::Board& board = hw::Board::instance();
    const std::vector<BYTE> stored = pattern(hw::kRawPageBytes, 9);
    std::unique_ptr<SlcBus> bus = std::make_unique<SlcBus>();
};

TEST_F(ChipFaults, FactoryBadBlocksCarryTheMarkInPageZeroOrOne) {
    // Each entry is a block and the page in it that carries the mark. Column 2048 is the first
    // spare byte; page 320 is page 0 of block 5, page 577 is page 1 of block 9, and the other page
    // of each pair must still read 0xFF.
    start({.badBlocks = {{5, 0}, {9, 1}}});
    EXPECT_EQ(0x00, bus->readPage(5 * 64, 2048, 1)[0]);
    EXPECT_EQ(0xFF, bus->readPage(5 * 64 + 1, 2048, 1)[0]);
    EXPECT_EQ(0xFF, bus->readPage(9 * 64, 2048, 1)[0]);
    EXPECT_EQ(0x00, bus->readPage(9 * 64 + 1, 2048, 1)[0]);
    auto marked = board.readPage(5 * 64);
    marked[2048] = 0xFF;
    EXPECT_TRUE(sameBytes(hw::erasedPage(), marked)) << "only the bad-block byte is marked";
    EXPECT_EQ(1u, board.snapshot(5, 1).writtenPages.size());
    EXPECT_EQ(1u, board.snapshot(9, 1).writtenPages.size());
}

TEST_F(ChipFaults, ReadFlipLastsForTheChosenNumberOfReads) {
    // An entry gives page, byte, bit and number of reads. Bit 3 of byte 100 is mask 0x08 and shows
    // in reads 0 and 1; bit 7 of byte 2050 is mask 0x80 and shows in all four.
    start({.flips = {{kPage, 100, 3, 2}, {kPage, 2050, 7, hw::kForever}}});
    for (int read = 0; read < 4; ++read) {
        auto expected = stored;
        if (read < 2) expected[100] ^= 0x08;
        expected[2050] ^= 0x80;
        EXPECT_TRUE(sameBytes(expected, bus->readPage(kPage))) << "read " << read;
    }
    EXPECT_EQ(rawPage(stored), board.readPage(kPage)) << "flips never reach the store";
    EXPECT_EQ(stored, test::pattern(hw::kRawPageBytes, 9));
}

TEST_F(ChipFaults, RandomFlipsFollowTheSeedAndTheRate) {
    constexpr std::uint64_t kSeed = 20240611;
    RecordProperty("seed", std::to_string(kSeed));
    const hw::FaultPlan plan{.randomFlips = hw::RandomFlips{kSeed, 0.001}};
    // start() takes the plan by value, so the const plan serves both runs; its reset also restarts
    // the flips from the seed, which the comparison of the two runs depends on.
    auto readAll = [&] {
        start(plan);
        std::vector<std::vector<BYTE>> reads;
        for (int i = 0; i < 20; ++i) reads.push_back(bus->readPage(kPage));
        return reads;
    };
    const auto first = readAll();
    // Each read is compared with the stored page, so a bit flipped in two reads counts twice. The
    // standard deviation is about 18 (the root of 338), which puts both limits almost five
    // deviations away.
    std::size_t flipped = 0;
    for (const auto& r : first) flipped += differingBits(r, stored);
    // 20 reads of 16896 bits at 0.001: 338 expected.
    EXPECT_GT(flipped, 250u) << "seed " << kSeed;
    EXPECT_LT(flipped, 430u) << "seed " << kSeed;
    EXPECT_EQ(first, readAll()) << "the same seed gives the same flips, seed " << kSeed;
}

TEST_F(ChipFaults, StuckBitsReadAsTheirValue) {
    // The first entry holds bit 0 of byte 0 at the opposite of its stored value, so XOR gives the
    // expected byte. Bit 6 of the last byte is held at 1 and may be 1 already, so that one needs
    // OR.
    start({.stuckBits = {{kPage, 0, 0, !(stored[0] & 1)}, {kPage, 2111, 6, true}}});
    auto expected = stored;
    expected[0] ^= 0x01;
    expected[2111] |= 0x40;
    EXPECT_TRUE(sameBytes(expected, bus->readPage(kPage)));
    // A second read shows that reads do not use up a stuck bit, unlike a flip with a count.
    EXPECT_TRUE(sameBytes(expected, bus->readPage(kPage)));
    EXPECT_EQ(rawPage(stored), board.readPage(kPage));
}

// Bits a partial operation from `before` toward `target` may have changed, and how many of those
// it changed; it changed no other bit.
struct PartialChange {
    std::size_t changing = 0;
    std::size_t changed = 0;
    std::size_t stray = 0;
};

// With before 0xF0, target 0x00 and after 0x31, four bits were to change (0xF0), two of them did
// (0xC0), and bit 0 is one stray.
PartialChange partialChange(const hw::RawPage& before, const hw::RawPage& target,
                            const hw::RawPage& after) {
    PartialChange change;
    for (std::size_t i = 0; i < hw::kRawPageBytes; ++i) {
        const unsigned changing = before[i] ^ target[i];
        const unsigned changed = before[i] ^ after[i];
        change.changing += std::popcount(changing);
        change.changed += std::popcount(changed & changing);
        change.stray += std::popcount(changed & ~changing);
    }
    return change;
}

// A failed program leaves a part of the bits it was clearing cleared, and no other bit; a
// second failure clears more of them.
TEST_F(ChipFaults, ProgramFailsAfterItsSuccessesAndLeavesSomeBitsProgrammed) {
    // Page 300 takes one program and fails from then on.
    start({.programFailures = {{300, 1}}});
    const auto first = pattern(hw::kRawPageBytes, 1);
    EXPECT_EQ(0, bus->program(300, first) & hw::kNandStatusFail);
    const hw::RawPage before = board.readPage(300);
    // All-zero data asks the chip to clear every bit still set, so the all-zero RawPage is the
    // target and each 1 left in `before` counts as changing.
    EXPECT_EQ(hw::kNandStatusFail,
              bus->program(300, std::vector<BYTE>(hw::kRawPageBytes, 0)) & hw::kNandStatusFail);
    const hw::RawPage after = board.readPage(300);
    const PartialChange change = partialChange(before, hw::RawPage{}, after);
    EXPECT_EQ(0u, change.stray);
    EXPECT_GT(change.changed, 0u) << "some bits programmed";
    EXPECT_LT(change.changed, change.changing) << "not all of them";
    EXPECT_EQ(0, bus->program(301, first) & hw::kNandStatusFail) << "other pages program";
    // These are the good programs of pages 300 and 301; the failed one is not counted.
    EXPECT_EQ(2u, board.counters().pagesProgrammed);
}

// A failed erase sets a part of the block's cleared bits, and the same part again on a second
// run with the same plan: the part is seeded.
TEST_F(ChipFaults, EraseFailsForTheChosenBlockAndLeavesItPartlyErased) {
    hw::RawPage firstRun{};
    for (int run = 0; run < 2; ++run) {
        // The reset and rewrite give both runs the same starting contents; without them the two
        // partial results could not be compared.
        start({.eraseFailures = {{kPage / 64, 0}}});
        const hw::RawPage before = board.readPage(kPage);
        EXPECT_EQ(hw::kNandStatusFail, bus->erase(kPage / 64) & hw::kNandStatusFail);
        const hw::RawPage after = board.readPage(kPage);
        const PartialChange change = partialChange(before, hw::erasedPage(), after);
        EXPECT_EQ(0u, change.stray);
        EXPECT_GT(change.changed, 0u) << "some bits erased";
        EXPECT_LT(change.changed, change.changing) << "not all of them";
        // In run 0 the check below compares the page with itself; it gains its weight in run 1.
        if (run == 0) firstRun = after;
        EXPECT_EQ(firstRun, after) << "run " << run;
    }
    // Block 7 is not in the plan. Filling its first page beforehand gives the erase something to
    // remove.
    board.writePage(64 * 7, rawPage(stored));
    EXPECT_EQ(0, bus->erase(7) & hw::kNandStatusFail);
    EXPECT_TRUE(sameBytes(hw::erasedPage(), board.readPage(64 * 7)));
}

// A transient failure: the counted failures come after the successes, then the page (block)
// works again.
TEST_F(ChipFaults, CountedFailuresEndAndTheOperationWorksAgain) {
    start({.programFailures = {{300, 1, 2}}, .eraseFailures = {{2, 0, 1}}});
    const std::vector<BYTE> zeros(hw::kRawPageBytes, 0);
    // {300, 1, 2} is one success and then two failures, so the fourth program works again. The
    // erase entry {2, 0, 1} fails at once, a single time.
    const int expected[] = {0, hw::kNandStatusFail, hw::kNandStatusFail, 0};
    for (int status : expected) EXPECT_EQ(status, bus->program(300, zeros) & hw::kNandStatusFail);
    EXPECT_EQ(hw::kNandStatusFail, bus->erase(2) & hw::kNandStatusFail);
    EXPECT_EQ(0, bus->erase(2) & hw::kNandStatusFail);
    EXPECT_EQ(0, bus->erase(2) & hw::kNandStatusFail);
}

// The plan's busy polls come on top of the datasheet's busy time: once tWB + tR have passed the
// chip still shows busy for that many polls.
TEST_F(ChipFaults, BusyLastsTheChosenNumberOfPollsPastTheBusyTime) {
    start({.busyPolls = 3});
    bus->chipEnable(true);
    bus->command(0x00);
    bus->pageAddress(0, kPage);
    bus->command(0x30);
    const hw::SimTime loaded = board.nandTime().now;
    const hw::SimTime busyEnd = loaded + hw::nanoseconds(100 + 25'000);
    const auto pollsBefore = board.counters().statusPolls;
    int busyPolls = 0;
    while (!bus->ready()) ++busyPolls;
    const hw::SimTime poll = hw::bus::cycles(hw::bus::kRegisterAccessCycles);
    // A poll that falls exactly on busyEnd already sees ready, hence the minus one: with a span of
    // 100 and polls of 10, 99 / 10 gives 9 busy polls.
    const auto pollsInBusyTime = static_cast<int>((busyEnd - loaded - 1) / poll);
    EXPECT_EQ(pollsInBusyTime + 3, busyPolls);
    // The extra one is the poll that saw ready and ended the loop.
    EXPECT_EQ(pollsBefore + static_cast<std::size_t>(busyPolls) + 1, board.counters().statusPolls);
    EXPECT_TRUE(sameBytes(stored, bus->readBytes(hw::kRawPageBytes)));
    bus->chipEnable(false);
}

// A data access in the plan's busy polls is held as well: the controller waits them out.
TEST_F(ChipFaults, HeldDataAccessWaitsOutTheChosenPolls) {
    start({.busyPolls = 3});
    bus->chipEnable(true);
    bus->command(0x00);
    bus->pageAddress(0, kPage);
    bus->command(0x30);
    const hw::SimTime loaded = board.nandTime().now;
    EXPECT_TRUE(sameBytes(stored, bus->readBytes(hw::kRawPageBytes)));
    bus->chipEnable(false);
    const hw::SimTime poll = hw::bus::cycles(hw::bus::kRegisterAccessCycles);
    // The test itself does not poll here, yet each of the plan's three polls still costs the time
    // of one register access.
    const hw::SimTime firstRead = loaded + hw::nanoseconds(100 + 25'000) + 3 * poll;
    const hw::SimTime readCycle = poll + hw::bus::cycles(3);
    EXPECT_EQ(firstRead + hw::nanoseconds(20) + hw::kRawPageBytes * readCycle + 2 * poll,
              board.nandTime().now)
        << "tRR after the wait, then 2112 read cycles and the configuration's read and write";
}

TEST_F(ChipFaults, NeverReadyChipShowsBusyForever) {
    // Both ways of looking must come back although the chip stays busy: waitReady() gives up with
    // false, and the status read returns with the ready bit clear.
    start({.neverReady = true});
    EXPECT_FALSE(bus->waitReady(10'000));
    bus->chipEnable(true);
    EXPECT_EQ(0, bus->readStatus() & hw::kNandStatusReady);
    bus->chipEnable(false);
}

TEST_F(ChipFaults, NewPlanKeepsContentsAndCounters) {
    start({.flips = {{kPage, 5, 0, hw::kForever}}});
    bus->readPage(kPage);
    // setFaults() swaps the plan without a reset, so the page stays and the counter runs on: one
    // read under each plan makes 2.
    board.setFaults({});
    EXPECT_TRUE(sameBytes(stored, bus->readPage(kPage)));
    EXPECT_EQ(2u, board.counters().pagesRead);
}

struct BadPlan {
    const char* name;
    hw::FaultPlan plan;
    // A fragment that the exception's text must contain, not the whole text.
    const char* message;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// BadPlan.
void PrintTo(const BadPlan& c, std::ostream* os) { *os << c.name; }

class UnusablePlans : public ::testing::TestWithParam<BadPlan> {};

TEST_P(UnusablePlans, AreRefusedWithAReasonAndChangeNothing) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcF1, {.flips = {{0, 0, 0, hw::kForever}}});
    // EXPECT_THROW would not give access to the text, so the exception is caught by hand; FAIL()
    // ends the test if the plan is accepted.
    try {
        board.setFaults(GetParam().plan);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find(GetParam().message))
            << error.what();
    }
    EXPECT_THROW(board.reset(hw::kChipEcF1, GetParam().plan), std::invalid_argument);
    EXPECT_EQ(hw::kChipEcF1.device, board.chip().device);
    SlcBus bus;
    // Page 0 is erased, so the lasting flip of bit 0 turns 0xFF into 0xFE.
    EXPECT_EQ(0xFE, bus.readPage(0, 0, 1)[0]) << "the earlier plan still applies";
}

// Several cases sit on the first value past a limit: 1024 blocks of 64 pages make 65536 pages, so
// block 1024, page 65536, byte 2112 and bit 8 are each one too far.
INSTANTIATE_TEST_SUITE_P(
    Board, UnusablePlans,
    ::testing::Values(
        BadPlan{"BadBlockBeyondTheChip", {.badBlocks = {{1024, 0}}}, "the chip has 1024 blocks"},
        BadPlan{"MarkInPageTwo", {.badBlocks = {{3, 2}}}, "page 0 or 1"},
        BadPlan{"FlipBeyondTheChip", {.flips = {{65536, 0, 0}}}, "the chip has 65536 pages"},
        BadPlan{"FlipPastThePage", {.flips = {{1, 2112, 0}}}, "a page has 2112"},
        BadPlan{"FlipOfBitEight", {.flips = {{1, 0, 8}}}, "bits are 0-7"},
        BadPlan{"FlipForNoReads", {.flips = {{1, 0, 0, 0}}}, "positive count"},
        BadPlan{"StuckBitPastThePage", {.stuckBits = {{1, 4000, 0, true}}}, "a page has 2112"},
        BadPlan{"RateAboveOne", {.randomFlips = hw::RandomFlips{1, 1.5}}, "between 0 and 1"},
        BadPlan{"ProgramFailureBeyondTheChip", {.programFailures = {{70000, 0}}}, "page 70000"},
        BadPlan{"EraseFailureBeyondTheChip", {.eraseFailures = {{2000, 0}}}, "block 2000"},
        BadPlan{"NoFailuresCounted", {.programFailures = {{300, 0, 0}}}, "0 times"},
        BadPlan{"NegativeBusy", {.busyPolls = -1}, "busy for -1 polls"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
