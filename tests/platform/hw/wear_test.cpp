// The chip's wear counts: programs per page since its block's erase, checked against the chip's
// partial-program limit, and erases per block.
#include <gtest/gtest.h>

#include "platform/board.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;

// Programs and erases pages through the bus and compares the board's wear counts and recorded
// violations with hand-counted figures. One parameterised test programs a single page up to and
// past a chosen limit; the other mixes programs, good erases and failing erases over two blocks.
// The board is one shared instance, so each test resets it before opening its bus. The page used
// is 3 * 64 + 7 = 199, in block 3.
constexpr std::size_t kPage = 3 * hw::kPagesPerBlock + 7;

struct LimitCase {
    const char* name;
    int limit;
    int programs;
    // One violation for each program past the limit: six programs against a limit of 4 give two,
    // for the fifth and the sixth.
    std::size_t violations;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PartialPrograms : public ::testing::TestWithParam<LimitCase> {
  protected:
    // Puts the unmodified chip back, so the changed limit does not reach later tests.
    void TearDown() override { board.reset(hw::kChipEcDa); }
    hw::Board& board = hw::Board::instance();
};

// Each program sends one 528-byte quarter of the page, as partial-page programming does.
TEST_P(PartialPrograms, BeyondTheChipsLimitAreViolations) {
    const auto& c = GetParam();
    hw::ChipType chip = hw::kChipEcDa;
    chip.partialProgramLimit = c.limit;
    board.reset(chip);
    SlcBus bus;
    for (int n = 0; n < c.programs; ++n) {
        // Columns run 0, 528, 1056, 1584 and then wrap, so the fifth program lands on the first
        // quarter again.
        const std::size_t column = static_cast<std::size_t>(n % 4) * 528;
        // Going past the limit is reported as a violation only; the chip's status must still show
        // success.
        ASSERT_EQ(0, bus.program(kPage, pattern(528, static_cast<unsigned>(n)), column) &
                         hw::kNandStatusFail);
    }
    board.expectIdle();
    EXPECT_EQ(c.violations, board.violationCount(hw::ViolationKind::PartialProgram));
    // The total equals the partial-program count, so no other kind of violation was recorded.
    EXPECT_EQ(c.violations, board.violationCount());
    if (c.violations > 0) {
        // The first violation comes from the first program past the limit, hence limit + 1 even
        // when more follow.
        EXPECT_EQ("page 199 programmed " + std::to_string(c.limit + 1) +
                      " times since its block was erased; the chip allows " +
                      std::to_string(c.limit),
                  board.violations()[0].description);
    }
    EXPECT_EQ(c.programs, board.wear().programsSinceErase[kPage]);
}

INSTANTIATE_TEST_SUITE_P(Board, PartialPrograms,
                         ::testing::Values(LimitCase{"FourOfFour", 4, 4, 0},
                                           LimitCase{"FiveOfFour", 4, 5, 1},
                                           LimitCase{"SixOfFour", 4, 6, 2},
                                           LimitCase{"OneOfOne", 1, 1, 0},
                                           LimitCase{"TwoOfOne", 1, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Wear, EraseStartsTheCountAgainAndIsCountedPerBlock) {
    auto& board = hw::Board::instance();
    // Block 4 gets one good erase; the second and third below fail.
    board.reset(hw::kChipEcDa, {.eraseFailures = {{4, 1}}});
    // The three programs of one page below must stay within this limit for the test to end without
    // violations.
    EXPECT_EQ(4, hw::kChipEcDa.partialProgramLimit);
    SlcBus bus;
    for (int n = 0; n < 3; ++n) bus.program(kPage, pattern(16, 1));
    bus.program(kPage + 1, pattern(16, 1));
    // Clears the counts of both pages programmed in block 3, so the next program of kPage brings
    // it to 1, not 4.
    bus.erase(3);
    bus.program(kPage, pattern(16, 1));
    EXPECT_EQ(0, bus.erase(4) & hw::kNandStatusFail);
    EXPECT_NE(0, bus.erase(4) & hw::kNandStatusFail);  // worn all the same
    bus.program(4 * 64, pattern(16, 1));
    EXPECT_NE(0, bus.erase(4) & hw::kNandStatusFail);

    const hw::Wear wear = board.wear();
    ASSERT_EQ(hw::kChipEcDa.pages(), wear.programsSinceErase.size());
    ASSERT_EQ(hw::kChipEcDa.blocks, wear.erases.size());
    EXPECT_EQ(1, wear.programsSinceErase[kPage]);
    EXPECT_EQ(0, wear.programsSinceErase[kPage + 1]);
    EXPECT_EQ(1, wear.programsSinceErase[4 * 64]) << "the failed erase did not reset it";
    EXPECT_EQ(1, wear.erases[3]);
    EXPECT_EQ(3, wear.erases[4]);
    // The pair holds the count first, then the index.
    EXPECT_EQ((std::pair{3, std::size_t{4}}), wear.mostErasedBlock());
    // Page 256 also stands at 1; the tie goes to the lower page number.
    EXPECT_EQ((std::pair{1, kPage}), wear.mostProgrammedPage());
    EXPECT_EQ(6u, board.counters().programsStarted);
    EXPECT_EQ(6u, board.counters().pagesProgrammed);
    // One erase of block 3 and three of block 4 were started; the two that failed count as wear
    // but not as blocks erased.
    EXPECT_EQ(4u, board.counters().erasesStarted);
    EXPECT_EQ(2u, board.counters().blocksErased);
    board.expectIdle();
    EXPECT_EQ(0u, board.violationCount());

    board.reset(hw::kChipEcDa);
    EXPECT_EQ((std::pair{0, std::size_t{0}}), board.wear().mostProgrammedPage());
    EXPECT_EQ((std::pair{0, std::size_t{0}}), board.wear().mostErasedBlock());
}

}  // namespace
