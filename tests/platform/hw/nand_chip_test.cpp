/*
 * Checks how the simulated NAND chip answers commands when it works normally: identification,
 * addressing, programming, erasing, write protection and reset. Operations go through the bus, and
 * their effect is then looked up directly in the board's store, so a mistake made the same way in
 * writing and reading cannot hide. The parameterized suites repeat the basic checks for each chip
 * type, and the other fixture uses one type. Both reset the shared board before a test and compare
 * its violation count afterwards.
 */
#include <gtest/gtest.h>

#include "platform/board.h"
#include "slc_bus.h"
#include "support/same_bytes.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;
using testsupport::sameBytes;

// Takes the bytes from the store and not over the bus, so it does not raise pagesRead.
std::vector<BYTE> raw(std::size_t page) {
    const auto bytes = hw::Board::instance().readPage(page);
    return {bytes.begin(), bytes.end()};
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so the spaces in a
// chip's name are replaced.
std::string chipName(const ::testing::TestParamInfo<hw::ChipType>& info) {
    std::string name = info.param.name;
    for (auto& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

class EveryChip : public ::testing::TestWithParam<hw::ChipType> {
  protected:
    void SetUp() override { hw::Board::instance().reset(GetParam()); }
    void TearDown() override {
        hw::Board::instance().expectIdle();
        EXPECT_EQ(0u, hw::Board::instance().violationCount());
    }
};

TEST_P(EveryChip, IdentifiesThroughTheBus) {
    SlcBus bus;
    const auto id = bus.readId();
    EXPECT_EQ(GetParam().maker, id[0]);
    EXPECT_EQ(GetParam().device, id[1]);
    EXPECT_EQ(GetParam().third, id[2]);
}

TEST_P(EveryChip, LastPageRoundTripsThroughItsAddressCycles) {
    SlcBus bus;
    // The highest page number exercises the full row address: with 65536 pages it is 0xFFFF, all
    // ones in two address cycles, and a chip with more pages needs a third.
    const std::size_t last = GetParam().pages() - 1;
    const auto bytes = pattern(hw::kRawPageBytes, 3);
    EXPECT_EQ(0, bus.program(last, bytes) & hw::kNandStatusFail);
    EXPECT_TRUE(sameBytes(bytes, raw(last)));
    EXPECT_TRUE(sameBytes(bytes, bus.readPage(last)));
    // Page 0 is where the data would land if the row cycles were dropped.
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(hw::kRawPageBytes, 0xFF), raw(0)))
        << "row decoded wrongly";
}

INSTANTIATE_TEST_SUITE_P(Supported, EveryChip, ::testing::ValuesIn(hw::kSupportedChips), chipName);
// The unsupported types must answer on the bus just as correctly, so they run the same tests.
INSTANTIATE_TEST_SUITE_P(Unsupported, EveryChip, ::testing::ValuesIn(hw::kUnsupportedChips),
                         chipName);

class NandChip : public ::testing::Test {
  protected:
    void SetUp() override { board.reset(hw::kChipEcDa); }
    void TearDown() override {
        board.expectIdle();
        EXPECT_EQ(expectedViolations, board.violationCount());
    }

    hw::Board& board = hw::Board::instance();
    SlcBus bus;
    // A test that breaks a rule on purpose sets this before it ends; TearDown compares it with the
    // total over all kinds, so an unplanned violation of another kind fails too.
    std::size_t expectedViolations = 0;
};

TEST_F(NandChip, PageOutputStartsAtTheColumn) {
    const auto bytes = pattern(hw::kRawPageBytes, 1);
    hw::RawPage page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    board.writePage(130, page);
    EXPECT_TRUE(sameBytes(bytes, bus.readPage(130)));
    // Columns 2048 to 2111 are the 64 spare bytes.
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(bytes.begin() + 2048, bytes.end()),
                          bus.readPage(130, 2048, 64)));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(bytes.begin() + 1000, bytes.begin() + 1010),
                          bus.readPage(130, 1000, 10)));
    // Each transfer loads the page anew, however few bytes it takes: three calls, three page
    // reads.
    EXPECT_EQ(3u, board.counters().pagesRead);
}

TEST_F(NandChip, ProgramAndsBitsIntoThePage) {
    const std::vector<BYTE> first(hw::kRawPageBytes, 0xF0);
    const auto second = pattern(hw::kRawPageBytes, 2);
    EXPECT_EQ(hw::kNandStatusReady | 0x20 | hw::kNandStatusWritable, bus.program(77, first));
    bus.program(77, second);
    std::vector<BYTE> anded(second.size());
    // Programming can clear bits but not set them: 0xF0 followed by 0x3C leaves 0x30.
    for (std::size_t i = 0; i < second.size(); ++i) anded[i] = static_cast<BYTE>(0xF0 & second[i]);
    EXPECT_TRUE(sameBytes(anded, raw(77)));
    EXPECT_EQ(2u, board.counters().pagesProgrammed);
}

TEST_F(NandChip, ProgramFromTheSpareColumnLeavesTheDataBytes) {
    const auto spare = pattern(hw::kPageSpareBytes, 4);
    bus.program(5, spare, hw::kPageDataBytes);
    // Columns that were not sent must keep their erased value, 0xFF.
    const auto stored = raw(5);
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(hw::kPageDataBytes, 0xFF),
                          std::vector<BYTE>(stored.begin(), stored.begin() + hw::kPageDataBytes)));
    EXPECT_TRUE(
        sameBytes(spare, std::vector<BYTE>(stored.begin() + hw::kPageDataBytes, stored.end())));
}

TEST_F(NandChip, EraseSetsTheWholeBlockAndNothingElse) {
    const auto bytes = pattern(hw::kRawPageBytes, 5);
    // These are the first and last page of block 3 (192 and 255) and the pages right beside it,
    // 256 in block 4 and 191 in block 2, where an erase one page too wide would show.
    for (std::size_t page : {3 * 64, 3 * 64 + 63, 4 * 64, 2 * 64 + 63}) bus.program(page, bytes);
    const auto before = board.snapshot(2, 3);
    EXPECT_EQ(hw::kNandStatusReady | 0x20 | hw::kNandStatusWritable, bus.erase(3));
    // The snapshot covers blocks 2 to 4. The other 62 pages of block 3 were erased already and so
    // do not count as changed.
    EXPECT_EQ((std::vector<std::size_t>{3 * 64, 3 * 64 + 63}), board.changedPages(before));
    EXPECT_TRUE(sameBytes(std::vector<BYTE>(hw::kRawPageBytes, 0xFF), raw(3 * 64 + 63)));
    EXPECT_EQ(1u, board.counters().blocksErased);
}

// A write-protected chip ignores program and erase, as the datasheets give it: the status shows
// ready, no failure and the write-protect bit (bit 7) low.
TEST_F(NandChip, WriteProtectionMakesTheChipIgnoreProgramAndErase) {
    const auto bytes = pattern(hw::kRawPageBytes, 6);
    // Page 64 lies in block 1, which the protected erase below aims at; with an empty block, an
    // erase that went through would change nothing and pass unnoticed.
    bus.program(64, bytes);
    const auto before = board.snapshot();

    // The commands are sent by hand without writeEnable(true), which leaves the chip protected.
    bus.chipEnable(true);
    bus.command(0x80);
    bus.pageAddress(0, 65);
    bus.writeBytes(bytes);
    bus.command(0x10);
    EXPECT_EQ(hw::kNandStatusReady | 0x20, bus.readStatus())
        << "no fail bit, write-protect bit shows protection";
    bus.command(0x60);
    bus.blockAddress(1);
    bus.command(0xD0);
    EXPECT_EQ(hw::kNandStatusReady | 0x20, bus.readStatus());
    bus.chipEnable(false);

    EXPECT_TRUE(board.changedPages(before).empty());
    EXPECT_EQ(1u, board.counters().pagesProgrammed);
    EXPECT_EQ(0u, board.counters().blocksErased);
    // One violation for the program and one for the erase.
    EXPECT_EQ(2u, board.violationCount(hw::ViolationKind::WriteProtected));
    expectedViolations = 2;
}

TEST_F(NandChip, ResetClearsTheFailedStatus) {
    board.setFaults({.eraseFailures = {{0, 0}}});
    bus.writeEnable(true);
    bus.chipEnable(true);
    bus.command(0x60);
    bus.blockAddress(0);
    bus.command(0xD0);
    // This proves that the fail bit was set, so that its absence after the reset means something.
    EXPECT_EQ(hw::kNandStatusFail, bus.readStatus() & hw::kNandStatusFail);
    bus.command(0xFF);
    EXPECT_TRUE(bus.waitReady());
    EXPECT_EQ(0, bus.readStatus() & hw::kNandStatusFail);
    bus.chipEnable(false);
    bus.writeEnable(false);
}

}  // namespace
