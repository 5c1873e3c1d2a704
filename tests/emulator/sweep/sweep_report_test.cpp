// What a sweep reports: the reproducing command of each failing cut, the summary line, the
// JSON object, and the totals that decide the exit status.
#include "sweep/sweep_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace emulator {
namespace {

namespace hw = platform::hw;

// The tests start from outcomes that passed, spoil single fields and compare the printed text or
// JSON with the exact string expected. An outcome carries its own command and reason, which the
// printers put out for the cuts that failed, while totals() sums up all of them. The order of the
// outcomes is kept in the output.
CutOutcome held(std::size_t operation) {
    const Cut cut{operation, hw::PowerCutMode::Torn, operation};
    return {cut, "tindral update --fault " + faultSpec(cut) + " p.png", true, 0, {}, true, ""};
}

TEST(SweepReportTest, AllHeldIsOneSummaryLine) {
    const std::vector outcomes = {held(1), held(2), held(3)};
    std::ostringstream out;
    printSweepText(outcomes, out);
    EXPECT_EQ(out.str(),
              "sweep: 3 cuts, 3 recovered, 0 bytes changed outside the area, 3 final images "
              "identical\n");
    EXPECT_TRUE(totals(outcomes).allHeld());
}

TEST(SweepReportTest, EachFailingCutIsItsReproducingCommand) {
    std::vector outcomes = {held(1), held(2), held(3), held(4)};
    // Two checks fail for this cut, but it gets one line, with its one reason.
    outcomes[1].recovered = false;
    outcomes[1].identical = false;
    outcomes[1].reason = "the update after the cut failed: Image update failed!";
    // This cut still counts as recovered and identical, so both counts come to 3 of 4 although two
    // cuts failed.
    outcomes[3].outsideChangedBytes = 12;
    outcomes[3].reason = "12 bytes changed outside the area";
    std::ostringstream out;
    printSweepText(outcomes, out);
    EXPECT_EQ(out.str(),
              "tindral update --fault power-cut=2:torn:2 p.png  # the update after the cut "
              "failed: Image update failed!\n"
              "tindral update --fault power-cut=4:torn:4 p.png  # 12 bytes changed outside "
              "the area\n"
              "sweep: 4 cuts, 3 recovered, 12 bytes changed outside the area, 3 final images "
              "identical\n");
    EXPECT_FALSE(totals(outcomes).allHeld());
}

TEST(SweepReportTest, AnyFailedCheckFailsTheSweep) {
    // Each round breaks one check of the first outcome and leaves the second whole, so one failed
    // check in one cut must be enough.
    for (int check = 0; check < 3; ++check) {
        std::vector outcomes = {held(1), held(2)};
        if (check == 0) outcomes[0].recovered = false;
        if (check == 1) outcomes[0].outsideChangedBytes = 1;
        if (check == 2) outcomes[0].identical = false;
        EXPECT_FALSE(outcomes[0].held()) << check;
        EXPECT_FALSE(totals(outcomes).allHeld()) << check;
    }
    // Without outcomes no check can have failed, so an empty sweep counts as held.
    EXPECT_TRUE(totals({}).allHeld()) << "nothing to cut, nothing failed";
}

TEST(SweepReportTest, JsonCarriesTheTotalsAndTheFailures) {
    std::vector outcomes = {held(1), held(2)};
    // held() built the command with the torn mode, so changing the mode here means the command has
    // to be set again as well.
    outcomes[1].cut.mode = hw::PowerCutMode::None;
    // The quotes around the file name must come out escaped in the JSON string.
    outcomes[1].command = "tindral update --fault power-cut=2:none:2 \"a b.png\"";
    outcomes[1].identical = false;
    outcomes[1].outsideChangedBytes = 5;
    outcomes[1].outsideChangedBlocks = {{55, 56, {OwnerKind::osImage}}};
    outcomes[1].reason = "the final image differs";
    // This cut holds and so is missing from the failures, but its time is still listed among the
    // cut times.
    outcomes[0].cutAt = hw::microseconds(1500);
    // The time counts in picoseconds, and 1600007 ns and 999 ps must print as 1600007. Rounding to
    // the nearest would give 1600008.
    outcomes[1].cutAt = hw::nanoseconds(1'600'007) + 999;  // picoseconds are dropped
    std::ostringstream out;
    printSweepJson(outcomes, out);
    EXPECT_EQ(out.str(),
              "{\"cuts\":2,\"recovered\":2,\"outside_changed_bytes\":5,\"identical\":1,"
              "\"failures\":[{\"command\":\"tindral update --fault power-cut=2:none:2 \\\"a "
              "b.png\\\"\",\"operation\":2,\"mode\":\"none\",\"seed\":2,\"reason\":\"the final "
              "image differs\",\"changed_blocks\":[{\"first\":55,\"last\":56,\"owner\":"
              "\"os_image\"}]}],\"cut_times\":[{\"operation\":1,\"mode\":\"torn\","
              "\"at_ns\":1500000},{\"operation\":2,\"mode\":\"none\",\"at_ns\":1600007}]}\n");
}

}  // namespace
}  // namespace emulator
