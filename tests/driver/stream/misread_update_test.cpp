// One transient misread while an update reads the flash: of a bad-block byte in the walk that
// skips the first good blocks or in the walk that collects the area, or of the record read to
// mark a just-erased block reserved. The update never erases a block outside the area the rule
// gives, never reports success for a picture a later walk would not find, and never leaves a
// mark it did not mean to write; the user's next update leaves the flash exactly as a correct
// run does.
#include <gtest/gtest.h>

#include <tuple>

#include "faulty_update_fixture.h"

namespace safetytest {
namespace {

using updatetest::BoxSeen;

constexpr std::size_t kPages = hw::kPagesPerBlock;
constexpr std::size_t kBadBlockByte = hw::kPageDataBytes;

hw::FaultPlan flipOnce(std::size_t page, std::size_t byte, int bit, int reads = 1) {
    hw::FaultPlan plan;
    plan.flips = {{page, byte, bit, reads}};
    return plan;
}

// A good block's bad-block byte that reads 0xFE once: the walk that reads it would take the
// block for bad and shift the area by one block.
struct WalkMisread {
    const char* name;
    std::size_t page;
};

void PrintTo(const WalkMisread& row, std::ostream* out) { *out << row.name; }

const WalkMisread kWalkMisreads[] = {
    {"SkipWalkFirstPage", 10 * kPages},       // the area would be 18 to 55
    {"SkipWalkSecondPage", 10 * kPages + 1},  // the same, through the second page's byte
    {"CollectWalkFirstBlock", 17 * kPages},   // 18 to 55
    {"CollectWalkInside", 30 * kPages + 1},   // 17 to 29 and 31 to 55
    {"CollectWalkLastBlock", 54 * kPages},    // 17 to 53 and 55
};

class WalkMisreads : public FaultyUpdateTest,
                     public testing::WithParamInterface<std::tuple<ChipMode, WalkMisread>> {
  protected:
    WalkMisreads() : FaultyUpdateTest(std::get<0>(GetParam())) {}
};

TEST_P(WalkMisreads, FailTheUpdateBeforeAnythingIsErased) {
    makeCorrectRun();
    board().setFaults(flipOnce(std::get<1>(GetParam()).page, kBadBlockByte, 0));

    EXPECT_EQ(update(), kWriteRefused);
    EXPECT_TRUE(debugLog.contains("Search LOGO Blocks fails!!!\r\n")) << debugLog.text();
    EXPECT_EQ(board().counters().blocksErased, 0u);
    EXPECT_EQ(board().changedPages(filled), std::vector<std::size_t>{}) << "nothing is written";
    expectDriverRemoved();

    EXPECT_EQ(update(), std::vector{kSucceeded}) << "the user's next update";
    EXPECT_EQ(differingFromCorrectRun(), std::vector<std::size_t>{});
    EXPECT_EQ(ruleArea(), blockRange(17, 54));
    EXPECT_TRUE(pictureAt(ruleArea()) == sentPicture());
}

INSTANTIATE_TEST_SUITE_P(Flips, WalkMisreads,
                         testing::Combine(testing::ValuesIn(kChipModes),
                                          testing::ValuesIn(kWalkMisreads)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A bit of page 0's record that reads inverted once, right after the block was erased, while
// the driver reads the record to mark the block reserved.
struct MarkMisread {
    const char* name;
    std::size_t block;
    std::size_t byte;
    int bit;
};

void PrintTo(const MarkMisread& row, std::ostream* out) { *out << row.name; }

const MarkMisread kMarkMisreads[] = {
    {"BadBlockByteOfTheFirstBlock", 17, kBadBlockByte, 0},
    {"ReadOnlyBitInside", 30, kBadBlockByte + 1, 1},
    // The dirty bit of the flag word: the 1-bit record check mends this one by itself.
    {"FlagWordOfTheLastBlock", 54, kBadBlockByte + 6, 0},
};

class MarkMisreads : public FaultyUpdateTest,
                     public testing::WithParamInterface<std::tuple<ChipMode, MarkMisread>> {
  protected:
    MarkMisreads() : FaultyUpdateTest(std::get<0>(GetParam())) {}
};

TEST_P(MarkMisreads, LeaveTheMarkTheDriverMeant) {
    const auto& row = std::get<1>(GetParam());
    makeCorrectRun();
    store().arm(row.block * kPages, row.byte, row.bit);

    EXPECT_EQ(update(), std::vector{kSucceeded});
    EXPECT_TRUE(store().misreadDone()) << "the record was not read after the erase";
    EXPECT_EQ(differingFromCorrectRun(), std::vector<std::size_t>{});
    EXPECT_EQ(ruleArea(), blockRange(17, 54)) << "a later walk finds the same area";
    EXPECT_EQ(board().readPage(row.block * kPages)[kBadBlockByte + 1], 0xFE)
        << "reserved, not read-only";
}

INSTANTIATE_TEST_SUITE_P(Flips, MarkMisreads,
                         testing::Combine(testing::ValuesIn(kChipModes),
                                          testing::ValuesIn(kMarkMisreads)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class RepeatedMisread : public FaultyUpdateTest, public testing::WithParamInterface<ChipMode> {
  protected:
    RepeatedMisread() : FaultyUpdateTest(GetParam()) {}
};

// The same byte misread by both walks is beyond what the two walks can tell apart: the area
// moves to 18 to 55 and block 55 is erased. The read-back walks again, finds 17 to 54, and
// the user is told that the update failed instead of a success that no later walk would find.
TEST_P(RepeatedMisread, IsReportedAsAFailedVerification) {
    makeCorrectRun();
    board().setFaults(flipOnce(10 * kPages, kBadBlockByte, 0, 2));

    EXPECT_EQ(update(), kReadBackRefused);
    EXPECT_TRUE(debugLog.contains("Search LOGO Blocks fails!!!\r\n")) << debugLog.text();
    EXPECT_EQ(changedBlocks(filled), blockRange(18, 55));

    EXPECT_EQ(update(), std::vector{kSucceeded});
    EXPECT_TRUE(pictureAt(blockRange(17, 54)) == sentPicture());
    for (std::size_t page : differingFromCorrectRun())
        ASSERT_EQ(page / kPages, 55u) << "only the block beyond the area differs";
}

INSTANTIATE_TEST_SUITE_P(Modes, RepeatedMisread, testing::ValuesIn(kChipModes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace safetytest
