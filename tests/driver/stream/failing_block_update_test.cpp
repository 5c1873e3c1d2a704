// A block of the picture area that keeps failing its erase or a program: the update that meets
// it erases and writes it once more, fails again, then fails with its message and marks the
// block bad (on its second page where the first no longer programs), and the user's next update
// passes over it, chooses the next good block and succeeds, leaving the flash as a correct run on a
// device with that block bad leaves it.
#include <gtest/gtest.h>

#include <tuple>

#include "faulty_update_fixture.h"

namespace safetytest {
namespace {

constexpr std::size_t kPages = hw::kPagesPerBlock;
constexpr std::size_t kBadBlockByte = hw::kPageDataBytes;

struct FailingBlock {
    const char* name;
    hw::FaultPlan plan;
    const char* message;
    std::size_t block;  // the block that fails
    int markedPage;     // the page of the block that carries its bad mark afterwards
    std::vector<std::size_t> changedBlocks;  // by the failing update
};

void PrintTo(const FailingBlock& row, std::ostream* out) { *out << row.name; }

hw::FaultPlan failingErase(std::size_t block) {
    hw::FaultPlan plan;
    plan.eraseFailures = {{block, 0}};
    return plan;
}

hw::FaultPlan failingProgram(std::size_t page, int successesFirst) {
    hw::FaultPlan plan;
    plan.programFailures = {{page, successesFirst}};
    return plan;
}

// The 240 x 287 picture fills block 17 and four pages of block 18.
const FailingBlock kFailingBlocks[] = {
    {"EraseOfTheFifthBlock", failingErase(21), "FMD_EraseBlock fails!!!\r\n", 21, 0,
     blockRange(17, 21)},
    {"ReservedMarkOfTheSecondBlock", failingProgram(18 * kPages, 0),
     "FMD_SetBlockStatus fails!!!\r\n", 18, 1, blockRange(17, 18)},
    {"SectorInTheFirstBlock", failingProgram(17 * kPages + 5, 0), "Write Data was error!", 17, 0,
     blockRange(17, 54)},
    {"SectorOnTheFirstPageOfTheSecondBlock", failingProgram(18 * kPages, 1),
     "Write Data was error!", 18, 1, blockRange(17, 54)},
};

class FailingBlocks : public FaultyUpdateTest,
                      public testing::WithParamInterface<std::tuple<ChipMode, FailingBlock>> {
  protected:
    FailingBlocks() : FaultyUpdateTest(std::get<0>(GetParam())) {}
};

TEST_P(FailingBlocks, AreMarkedBadAndPassedOverByTheNextUpdate) {
    const auto& row = std::get<1>(GetParam());
    hw::FaultPlan alreadyBad;
    alreadyBad.badBlocks = {{row.block, row.markedPage}};
    makeCorrectRun(alreadyBad);
    board().setFaults(row.plan);
    const auto area = without(blockRange(17, 55), row.block);

    EXPECT_EQ(update(), kWriteRefused);
    EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    EXPECT_EQ(changedBlocks(filled), row.changedBlocks);
    EXPECT_EQ(board().readPage(row.block * kPages + row.markedPage)[kBadBlockByte], 0x00);
    EXPECT_EQ(ruleArea(), area);
    expectDriverRemoved();

    debugLog.clear();
    EXPECT_EQ(update(), std::vector{kSucceeded}) << "the next update passes over the block";
    EXPECT_EQ(ruleArea(), area);
    EXPECT_TRUE(pictureAt(area) == sentPicture());
    for (std::size_t page : differingFromCorrectRun())
        ASSERT_EQ(page / kPages, row.block) << "page " << page << " differs from the correct run";

    EXPECT_EQ(update(), std::vector{kSucceeded}) << "and so does every later one";
    EXPECT_TRUE(pictureAt(area) == sentPicture());
}

INSTANTIATE_TEST_SUITE_P(Faults, FailingBlocks,
                         testing::Combine(testing::ValuesIn(kChipModes),
                                          testing::ValuesIn(kFailingBlocks)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace safetytest
