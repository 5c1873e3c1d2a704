// The sweep's cut points and the fault each one reproduces with.
#include "sweep/sweep_plan.h"

#include <gtest/gtest.h>

#include "options/options.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// The plan runs through the operations from 1 to the count given, once for each mode, and keeps
// the modes in the order of the list. Three operations in two modes thus give six cuts, first 1 to
// 3 torn, then 1 to 3 none. Each cut must yield both the fault text for the command line and the
// matching power cut.
TEST(SweepPlanTest, CoversEveryOperationInEachModeInTheOrderGiven) {
    const std::vector modes = {hw::PowerCutMode::Torn, hw::PowerCutMode::None};
    const auto cuts = cutPlan(3, modes);
    ASSERT_EQ(cuts.size(), 6u);
    const std::vector<std::string> texts = {"power-cut=1:torn:1", "power-cut=2:torn:2",
                                            "power-cut=3:torn:3", "power-cut=1:none:1",
                                            "power-cut=2:none:2", "power-cut=3:none:3"};
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        EXPECT_EQ(faultSpec(cuts[i]), texts[i]);
        EXPECT_EQ(cuts[i].powerCut().operation, cuts[i].operation);
        EXPECT_EQ(cuts[i].powerCut().seed, cuts[i].operation) << "the seed is N, as by default";
    }
    EXPECT_TRUE(cutPlan(0, modes).empty());
}

TEST(SweepPlanTest, ReadsTheModeList) {
    EXPECT_EQ(parseModes("torn,none"),
              (std::vector{hw::PowerCutMode::Torn, hw::PowerCutMode::None}));
    // The word stands for a mode of its own and not for the whole list, so one element comes back.
    EXPECT_EQ(parseModes("all"), std::vector{hw::PowerCutMode::All});
    EXPECT_EQ(parseModes("none,all,torn").size(), 3u);
}

TEST(SweepPlanTest, RefusesModeListsItCannotRead) {
    // Empty items, a wrong case, a repeated mode, an unknown word and a wrong separator are each
    // refused.
    for (const char* list : {"", "torn,", ",none", "Torn", "torn,torn", "half", "torn;none"})
        EXPECT_THROW(parseModes(list), UsageError) << '"' << list << '"';
}

}  // namespace
}  // namespace emulator
