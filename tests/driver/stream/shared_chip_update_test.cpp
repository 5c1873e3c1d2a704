// Whole updates on a chip the picture area shares: flash-disk sectors, written the way the
// system's own flash driver writes them, lie in block 55, right after the area of 17 to 54. Each
// fault that used to end with block 55 erased or the area moved for good now leaves that block
// byte for byte as it was, tells the user, and the next clean update ends as it should. A blank
// block 55 still lets the area move onto it. No update switches the controller's clock off.
#include <gtest/gtest.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <tuple>

#include <ceddk.h>

#include "faulty_update_fixture.h"
#include "fmd/fmd.h"
#include "support/flash_disk_sectors.h"

namespace safetytest {
namespace {

constexpr std::size_t kPages = hw::kPagesPerBlock;
constexpr std::size_t kBadBlockByte = hw::kPageDataBytes;
constexpr std::size_t kOwnersBlock = 55;

hw::FaultPlan flip(std::size_t page, int reads) {
    hw::FaultPlan plan;
    plan.flips = {{page, kBadBlockByte, 0, reads}};
    return plan;
}

hw::FaultPlan eraseFailsOnce(std::size_t block) {
    hw::FaultPlan plan;
    plan.eraseFailures = {{block, 0, 1}};
    return plan;
}

hw::FaultPlan programFailsOnce(std::size_t page) {
    hw::FaultPlan plan;
    plan.programFailures = {{page, 0, 1}};
    return plan;
}

hw::FaultPlan goesBad(std::size_t block, int markedPage) {
    hw::FaultPlan plan;
    plan.badBlocks = {{block, markedPage}};
    return plan;
}

hw::FaultPlan busy() {
    hw::FaultPlan plan;
    plan.busyPolls = 300000;
    return plan;
}

struct SharedChipCase {
    const char* name;
    hw::FaultPlan plan;
    bool succeeds;
    const char* message;  // in the debug output
    // The next clean update: succeeds and leaves the correct run's flash, or is refused again
    // (a block in front of or inside the area really is bad: the area would need block 55).
    bool nextSucceeds;
};
void PrintTo(const SharedChipCase& row, std::ostream* out) { *out << row.name; }

const char kOwnersMark[] =
    "Block 55 belongs to another owner: page 0 holds logical sector 0x000003E8";

const SharedChipCase kSharedChipCases[] = {
    // Both walks misread block 10's bad-block byte and agree on 18 to 55.
    {"BadBlockByteMisreadTwice", flip(10 * kPages, 2), false, kOwnersMark, true},
    {"BadBlockByteMisreadThreeTimes", flip(10 * kPages, 3), false, kOwnersMark, true},
    {"EraseFailsOnce", eraseFailsOnce(30), true, "FMD_EraseBlock fails!!!\r\n", true},
    {"ReservedMarkFailsOnce", programFailsOnce(18 * kPages), true,
     "FMD_SetBlockStatus fails!!!\r\n", true},
    {"ProgramFailsOnce", programFailsOnce(17 * kPages + 5), true, "Write Data was error!", true},
    {"BlockInFrontGoesBad", goesBad(10, 0), false, kOwnersMark, false},
    {"BlockInsideGoesBad", goesBad(30, 1), false, kOwnersMark, false},
    {"StatusReadsTimeOut", busy(), false, "FMD: Cannot read block\r\n", true},
};

// The user tries again later: by then a chip left busy has long become ready. The board's busy
// time passes by polls, so the time between the two updates is polls of the status register.
void waitUntilTheChipIsReady() {
    PHYSICAL_ADDRESS base{};
    base.QuadPart = hw::kSlcBase;
    auto* slc = static_cast<volatile ULONG*>(MmMapIoSpace(base, hw::kWindowSize, FALSE));
    ASSERT_NE(slc, nullptr);
    bool ready = false;
    for (int poll = 0; poll < (1 << 20) && !ready; ++poll)
        ready = (INREG32(slc + hw::slc::kStatus / 4) & hw::slc::kStatusReady) != 0;
    MmUnmapIoSpace(const_cast<ULONG*>(slc), hw::kWindowSize);
    EXPECT_TRUE(ready);
}

// Flash-disk sectors in block 55, as the system's flash driver leaves them, written with the
// driver's FMD_WriteSector (from the tests' own link of the driver code) before the correct run.
class SharedChip : public FaultyUpdateTest {
  protected:
    explicit SharedChip(const ChipMode& mode) : FaultyUpdateTest(mode) {}

    void SetUp() override {
        FaultyUpdateTest::SetUp();
        board().eraseBlock(kOwnersBlock);
        ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr);
        ASSERT_TRUE(testsupport::writeFlashDiskSectors(kOwnersBlock, 0, 6, 1000));
        ReleaseFlashMediaDriver();
        filled = board().snapshot();
        owners = board().snapshot(kOwnersBlock, 1);
        debugLog.clear();
    }

    // Block 55 holds exactly what the flash disk wrote there.
    void expectOwnersBlockIntact() const {
        EXPECT_EQ(board().changedPages(owners), std::vector<std::size_t>{})
            << "the flash disk's block changed";
    }

    hw::Snapshot owners;
};

class SharedChipFaults : public SharedChip,
                         public testing::WithParamInterface<std::tuple<ChipMode, SharedChipCase>> {
  protected:
    SharedChipFaults() : SharedChip(std::get<0>(GetParam())) {}
};

TEST_P(SharedChipFaults, NeverTouchTheFlashDisksBlock) {
    const auto& row = std::get<1>(GetParam());
    makeCorrectRun();
    board().setFaults(row.plan);

    if (row.succeeds) {
        EXPECT_EQ(update(), std::vector{kSucceeded});
        EXPECT_EQ(ruleArea(), blockRange(17, 54)) << "no block was marked bad";
        EXPECT_EQ(differingFromCorrectRun(), std::vector<std::size_t>{});
    } else {
        EXPECT_EQ(update(), kWriteRefused);
        EXPECT_TRUE(debugLog.contains("Search LOGO Blocks fails!!!\r\n")) << debugLog.text();
        EXPECT_EQ(board().counters().erasesStarted, 0u);
        EXPECT_EQ(board().counters().programsStarted, 0u);
    }
    EXPECT_TRUE(debugLog.contains(row.message)) << debugLog.text();
    expectOwnersBlockIntact();
    expectDriverRemoved();

    hw::FaultPlan factoryMarksOnly;
    factoryMarksOnly.badBlocks = row.plan.badBlocks;
    board().setFaults(factoryMarksOnly);
    waitUntilTheChipIsReady();
    debugLog.clear();
    if (row.nextSucceeds) {
        EXPECT_EQ(update(), std::vector{kSucceeded}) << "the next clean update";
        EXPECT_EQ(differingFromCorrectRun(), std::vector<std::size_t>{});
    } else {
        EXPECT_EQ(update(), kWriteRefused) << "the device keeps refusing until it is serviced";
        EXPECT_TRUE(debugLog.contains(kOwnersMark)) << debugLog.text();
    }
    expectOwnersBlockIntact();
}

INSTANTIATE_TEST_SUITE_P(Faults, SharedChipFaults,
                         testing::Combine(testing::ValuesIn(kChipModes),
                                          testing::ValuesIn(kSharedChipCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class SharedChipModes : public SharedChip, public testing::WithParamInterface<ChipMode> {
  protected:
    SharedChipModes() : SharedChip(GetParam()) {}
};

// The rule's own shift loses nothing when the block after the area is blank: the area moves.
TEST_P(SharedChipModes, ABlankBlockAfterTheAreaStillTakesTheShift) {
    board().eraseBlock(kOwnersBlock);
    board().setFaults(goesBad(30, 0));
    EXPECT_EQ(update(), std::vector{kSucceeded});
    const auto area = without(blockRange(17, 55), 30);
    EXPECT_EQ(ruleArea(), area);
    EXPECT_TRUE(pictureAt(area) == sentPicture());
}

// The lines of a board trace that write FLASHCLK_CTRL, kept as the trace is written: a whole
// update traces millions of accesses, too many to hold.
class ClockWriteLines final : public std::streambuf {
  public:
    const std::vector<std::string>& lines() const { return lines_; }

  protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) take(text[i]);
        return count;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) take(static_cast<char>(c));
        return c;
    }

  private:
    void take(char c) {
        if (c != '\n') {
            line_.push_back(c);
            return;
        }
        if (line_.find("FLASHCLK_CTRL") != std::string::npos &&
            line_.find(" W ") != std::string::npos)
            lines_.push_back(line_);
        line_.clear();
    }

    std::string line_;
    std::vector<std::string> lines_;
};

// Every write to FLASHCLK_CTRL in a successful update's trace keeps bit 0, the controller's
// clock, set: the system's own flash driver uses the controller again once the flash disk is
// mounted back.
TEST_P(SharedChipModes, ASuccessfulUpdateNeverSwitchesTheClockOff) {
    ClockWriteLines clockWrites;
    std::ostream trace(&clockWrites);
    board().setAccessTrace(&trace);
    const auto boxes = update();
    board().setAccessTrace(nullptr);
    EXPECT_EQ(boxes, std::vector{kSucceeded});

    for (const std::string& line : clockWrites.lines()) {
        const auto value = std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16);
        EXPECT_NE(value & 1u, 0u) << line;
    }
    EXPECT_EQ(clockWrites.lines().size(), 1u) << "the set-up's own write, and no other";
    EXPECT_EQ(board().flashClockControl(), 0x05u);
    expectOwnersBlockIntact();
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedChipModes, testing::ValuesIn(kChipModes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace safetytest
