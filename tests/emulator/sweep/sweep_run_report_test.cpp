// A sweep child's report reaches the parent whole: every field, the changed blocks with their
// owners, and texts with any byte in them; a report cut short is refused.
#include "sweep/sweep_run_report.h"

#include <gtest/gtest.h>

#include "sweep/sweep_checks.h"

namespace emulator {
namespace {

// The outcome built here has a value in every field the tests compare, and goes through
// runReport() and back through runOutcomeOf(). The report is text with one entry to a line, which
// the second test uses to spoil a single line and expect the whole report to be refused.
SweepRunOutcome checkedRun() {
    SweepRunOutcome outcome;
    outcome.status = kExitUpdateFailed;
    outcome.operations = 77;
    // The line break would split the entry in two if it were written as it is, so it must survive
    // the trip in some other form.
    outcome.problem = "a line\nand \"quotes\"";
    outcome.cutAt = 123'456'789'012;
    // Two boxes, so that their order and number are tested, the second with control bytes in its
    // text.
    outcome.messages = {{"Error", "Image update failed!"}, {"Success", "\x01\x7F"}};
    outcome.check =
        FlashCheck{12,
                   {{55, 55, {OwnerKind::osImage}}, {63, 66, {OwnerKind::flashDisk, 16}}},
                   false,
                   "the copy's flash cannot be read"};
    return outcome;
}

TEST(SweepRunReportTest, EveryFieldComesBack) {
    const SweepRunOutcome sent = checkedRun();
    const std::optional<SweepRunOutcome> back = runOutcomeOf(runReport(sent));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->status, sent.status);
    EXPECT_EQ(back->operations, sent.operations);
    EXPECT_EQ(back->problem, sent.problem);
    EXPECT_EQ(back->cutAt, sent.cutAt);
    ASSERT_EQ(back->messages.size(), 2u);
    EXPECT_EQ(back->messages[1].text, "\x01\x7F");
    // The check is optional in an outcome, so it must be there before its fields are read.
    ASSERT_TRUE(back->check.has_value());
    EXPECT_EQ(back->check->outsideChangedBytes, 12u);
    EXPECT_FALSE(back->check->identical);
    EXPECT_EQ(back->check->problem, sent.check->problem);
    EXPECT_EQ(describeBlocks(back->check->outsideChangedBlocks),
              "block 55: OS image (reserved, read-only); blocks 63-66: flash-disk sectors (16 in "
              "use)");
}

TEST(SweepRunReportTest, AMalformedReportIsRefused) {
    const std::string report = runReport(checkedRun());
    EXPECT_FALSE(runOutcomeOf("").has_value()) << "no status";
    // The start of the entry for the second block run, blocks 63 to 66.
    const std::size_t changed = report.find("changed 63");
    ASSERT_NE(changed, std::string::npos);
    // First an owner that does not exist, then a line that ends before its owner.
    for (const char* line : {"changed 63 66 nobody 0", "changed 63 66"}) {
        std::string broken = report;
        // Replaces the entry up to its line break, so the lines around it stay as they were and
        // the refusal is due to this line alone.
        broken.replace(changed, report.find('\n', changed) - changed, line);
        EXPECT_FALSE(runOutcomeOf(broken).has_value()) << line;
    }
}

}  // namespace
}  // namespace emulator
