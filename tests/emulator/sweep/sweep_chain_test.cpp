// One cut's way back, step by step, from the outcomes its runs report: what follows each run,
// when the way back ends, and the verdict with its reasons.
#include "sweep/sweep_chain.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

namespace hw = platform::hw;

// These tests feed a CutChain with run outcomes built by ran(), so no program is started, and look
// at step() to see what the chain wants next. The runs go in by order: the cut run, the first
// start, and a second start when the first one was refused. Once the step is done, outcome() joins
// what the runs showed with a FlashCheck into one verdict. The verdict holds when the way back
// recovered and the flash check found nothing, and its reason is the text expected for each
// failure.
const Cut kCut{12, hw::PowerCutMode::Torn, 12};

// The defaults let a row give just what matters to it. Fields not set here, such as the check and
// the cut's time, keep their initial values.
SweepRunOutcome ran(int status, std::vector<ShownMessage> messages = {}, std::string problem = "") {
    SweepRunOutcome outcome;
    outcome.status = status;
    outcome.messages = std::move(messages);
    outcome.problem = std::move(problem);
    return outcome;
}

// This box decides the path: a failed first start that showed it leads to a second start, while
// kWriteFailed with the same exit status ends the chain.
const ShownMessage kRefused{"Error", "Release file failed"};
const ShownMessage kUpdated{"Success", "Windows CE Boot picture updated successfully!"};
const ShownMessage kWriteFailed{"Error", "Image update failed!"};
// Zero bytes changed, no blocks, an identical image and no problem: with this check, a verdict
// that does not hold must owe it to the runs.
const FlashCheck kClean{0, {}, true, ""};

TEST(SweepChainTest, TheCutRunCarriesThePowerCutAndOnlyIt) {
    CutChain chain(kCut);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(chain.powerCut().has_value());
    EXPECT_EQ(chain.powerCut()->operation, 12u);
    EXPECT_EQ(chain.powerCut()->mode, hw::PowerCutMode::Torn);
    EXPECT_EQ(chain.powerCut()->seed, 12u);
    // After the cut run the chain must give no power cut any more, or the start that should
    // recover would be cut as well.
    chain.takeRun(ran(kExitPowerCut));
    EXPECT_EQ(chain.step(), CutChain::Step::firstStart);
    EXPECT_FALSE(chain.powerCut().has_value());
}

TEST(SweepChainTest, TheUsersWayBackRecovers) {
    CutChain chain(kCut);
    chain.takeRun(ran(kExitPowerCut));
    // The status is a failure and a problem is set, yet the chain goes on, because the box shown
    // is the refusal.
    chain.takeRun(ran(kExitUpdateFailed, {kRefused}, "the program ended before the update"));
    EXPECT_EQ(chain.step(), CutChain::Step::secondStart);
    chain.takeRun(ran(kExitOk, {kUpdated}));
    EXPECT_EQ(chain.step(), CutChain::Step::done);
    const CutOutcome verdict = chain.outcome("tindral update ...", kClean);
    EXPECT_TRUE(verdict.held());
    EXPECT_EQ(verdict.reason, "");
    EXPECT_EQ(verdict.command, "tindral update ...");
}

TEST(SweepChainTest, AFirstStartThatUpdatesIsTheRecovery) {
    CutChain chain(kCut);
    chain.takeRun(ran(kExitPowerCut));
    chain.takeRun(ran(kExitOk, {kUpdated}));
    // No second start is asked for once the first has updated the picture.
    EXPECT_EQ(chain.step(), CutChain::Step::done);
    EXPECT_TRUE(chain.outcome("", kClean).recovered);
}

struct BrokenWay {
    const char* name;
    std::vector<SweepRunOutcome> runs;
    const char* reason;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenWay. It makes a failing row print its name.
void PrintTo(const BrokenWay& row, std::ostream* out) { *out << row.name; }

class SweepChainFailures : public testing::TestWithParam<BrokenWay> {};

TEST_P(SweepChainFailures, EndTheWayBackWithTheirReason) {
    CutChain chain(kCut);
    for (const SweepRunOutcome& run : GetParam().runs) {
        // Checked before each run, so a row with a run too many fails here; the check after the
        // loop catches a row whose last run does not end the chain.
        ASSERT_NE(chain.step(), CutChain::Step::done) << "the chain ended too early";
        chain.takeRun(run);
    }
    EXPECT_EQ(chain.step(), CutChain::Step::done);
    const CutOutcome verdict = chain.outcome("", kClean);
    EXPECT_FALSE(verdict.recovered);
    EXPECT_FALSE(verdict.held());
    EXPECT_EQ(verdict.reason, GetParam().reason);
}

// A reason is a prefix for the stage that failed, followed by that run's summary. In
// SecondStartFails the last run shows \"Error2\" and then the write failure, and the reason
// carries the later box. A second refusal ends the chain too, so there is no third start.
const BrokenWay kBrokenWays[] = {
    {"CutDidNotHappen",
     {ran(kExitOk, {kUpdated})},
     "the power cut did not happen: Windows CE Boot picture updated successfully!"},
    {"FirstStartFailsOtherwise",
     {ran(kExitPowerCut), ran(kExitUpdateFailed, {kWriteFailed})},
     "the first start after the cut: Image update failed!"},
    {"FirstStartHangs",
     {ran(kExitPowerCut), ran(kExitDeviceSetupFailed, {}, "the run was stopped by signal 14")},
     "the first start after the cut: the run was stopped by signal 14"},
    {"SecondStartFails",
     {ran(kExitPowerCut), ran(kExitUpdateFailed, {kRefused}),
      ran(kExitUpdateFailed, {{"Error", "Error2"}, kWriteFailed})},
     "the update after the cut failed: Image update failed!"},
    {"SecondStartRefusedAgain",
     {ran(kExitPowerCut), ran(kExitUpdateFailed, {kRefused}), ran(kExitUpdateFailed, {kRefused})},
     "the update after the cut failed: Release file failed"},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, SweepChainFailures, testing::ValuesIn(kBrokenWays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepChainTest, TheFlashChecksJoinTheReason) {
    CutChain chain(kCut);
    chain.takeRun(ran(kExitPowerCut));
    chain.takeRun(ran(kExitOk, {kUpdated}));
    // Each entry is first block, last block and owner. The two entries cover three blocks, 55, 63
    // and 64, but the size expected below is 2, as runs are counted and not blocks.
    const std::vector<BlockRun> changed = {{55, 55, {OwnerKind::osImage}},
                                           {63, 64, {OwnerKind::flashDisk, 8}}};
    // Recovery and the flash are judged apart: the runs succeeded, so recovered stays true while
    // held() is false.
    const CutOutcome verdict = chain.outcome("", {3, changed, false, ""});
    EXPECT_TRUE(verdict.recovered);
    EXPECT_EQ(verdict.outsideChangedBytes, 3u);
    EXPECT_EQ(verdict.outsideChangedBlocks.size(), 2u);
    EXPECT_FALSE(verdict.held());
    EXPECT_EQ(verdict.reason,
              "3 bytes changed outside the area (block 55: OS image (reserved, read-only); "
              "blocks 63-64: flash-disk sectors (8 in use)); the final image differs from the "
              "uncut update's");
    // The same chain is asked again with another check, so its reason must carry nothing over from
    // the first. With 0 bytes changed, the part about the area is left out and the check's own
    // problem comes first.
    const CutOutcome unread = chain.outcome("", {0, {}, false, "the copy's flash cannot be read"});
    EXPECT_EQ(unread.reason,
              "the copy's flash cannot be read; the final image differs from the uncut update's");
}

TEST(SweepChainTest, ASummaryGivesTheLastBoxAndTheProblem) {
    EXPECT_EQ(ran(kExitUpdateFailed, {kRefused}, "the program ended").summary(),
              "Release file failed; the program ended");
    EXPECT_EQ(ran(kExitUpdateFailed, {kRefused, kWriteFailed}).summary(), "Image update failed!");
    EXPECT_EQ(ran(kExitUpdateFailed, {}, "no idle").summary(), "no idle");
    // With neither a box nor a problem, the exit status is all there is to tell.
    EXPECT_EQ(ran(kExitUpdateFailed).summary(), "status 4");
    // shown() looks through all the boxes, while summary() takes the last: here the text sits in
    // the second of the two, and below it is absent.
    EXPECT_TRUE(ran(kExitUpdateFailed, {kWriteFailed, kRefused}).shown("Release file failed"));
    EXPECT_FALSE(ran(kExitUpdateFailed, {kWriteFailed}).shown("Release file failed"));
}

// A run whose host failed under it (its copy's delta on a full $TMPDIR) is told by that cause,
// not by the success the program showed before.
TEST(SweepChainTest, ASetUpFailureIsSummedUpByItsCause) {
    EXPECT_EQ(
        ran(kExitDeviceSetupFailed, {kRefused}, "cannot write d.delta: No space left on device")
            .summary(),
        "cannot write d.delta: No space left on device");
}

}  // namespace
}  // namespace emulator
