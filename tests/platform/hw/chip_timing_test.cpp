// The chip's busy times on the simulated clock, as each supported part's datasheet gives them:
// R/B and the status byte, the controller's hold on data accesses, and the commands a busy chip
// takes (status and reset) and ignores (all others).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/board.h"
#include "slc_bus.h"
#include "support/same_bytes.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;
using testsupport::sameBytes;

hw::RawPage rawPage(const std::vector<BYTE>& bytes) {
    hw::RawPage page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    return page;
}

const hw::SimTime kPoll = hw::bus::cycles(hw::bus::kRegisterAccessCycles);

struct TimedOperation {
    const char* name;
    hw::FaultPlan plan;
    // Sends the operation up to its confirming command, with chip enable (and write enable)
    // forced; leaves them on.
    void (*start)(const SlcBus& bus);
    std::uint32_t (*busyNs)(const hw::ChipTiming& timing);
};

void startRead(const SlcBus& bus) {
    bus.chipEnable(true);
    bus.command(0x00);
    bus.pageAddress(0, 70);
    bus.command(0x30);
}

void startProgram(const SlcBus& bus) {
    bus.writeEnable(true);
    bus.chipEnable(true);
    bus.command(0x80);
    bus.pageAddress(0, 70);
    bus.writeBytes(pattern(100, 3));
    bus.command(0x10);
}

void startErase(const SlcBus& bus) {
    bus.writeEnable(true);
    bus.chipEnable(true);
    bus.command(0x60);
    bus.blockAddress(1);
    bus.command(0xD0);
}

void startReset(const SlcBus& bus) {
    bus.chipEnable(true);
    bus.command(0xFF);
}

const TimedOperation kOperations[] = {
    {"PageRead", {}, startRead, [](const hw::ChipTiming& t) { return t.readNs; }},
    {"Program", {}, startProgram, [](const hw::ChipTiming& t) { return t.programTypicalNs; }},
    {"FailedProgram",
     {.programFailures = {{70, 0}}},
     startProgram,
     [](const hw::ChipTiming& t) { return t.programMaximumNs; }},
    {"Erase", {}, startErase, [](const hw::ChipTiming& t) { return t.eraseTypicalNs; }},
    {"FailedErase",
     {.eraseFailures = {{1, 0}}},
     startErase,
     [](const hw::ChipTiming& t) { return t.eraseMaximumNs; }},
    {"Reset", {}, startReset, [](const hw::ChipTiming& t) { return t.resetNs; }},
};

struct Case {
    hw::ChipType chip;
    TimedOperation operation;
};

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (const auto& chip : hw::kSupportedChips)
        for (const auto& operation : kOperations) cases.push_back({chip, operation});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::string(info.param.chip.name) + "_" + info.param.operation.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

class BusyTime : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        board.reset(GetParam().chip, GetParam().operation.plan);
        GetParam().operation.start(bus);
        started = board.nandTime().now;
        busyEnd = started + hw::nanoseconds(GetParam().chip.timing.busyDelayNs +
                                            GetParam().operation.busyNs(GetParam().chip.timing));
    }
    void TearDown() override {
        bus.chipEnable(false);
        bus.writeEnable(false);
        board.expectIdle();
        EXPECT_EQ(0u, board.violationCount());
    }

    hw::Board& board = hw::Board::instance();
    SlcBus bus;
    hw::SimTime started = 0;
    hw::SimTime busyEnd = 0;
};

// R/B shows busy from the confirming command until tWB plus the operation's time have passed,
// and ready at the first look after that.
TEST_P(BusyTime, ShowsOnTheReadyLineForTheDatasheetTime) {
    int busyPolls = 0;
    while (!bus.ready()) ++busyPolls;
    const hw::SimTime readyAt = board.nandTime().now;
    EXPECT_GE(readyAt, busyEnd);
    EXPECT_LT(readyAt - kPoll, busyEnd);
    EXPECT_EQ(static_cast<int>((busyEnd - started - 1) / kPoll), busyPolls);
}

// The controller holds the status byte's data cycle until the chip is ready: the byte shows
// ready, and the fail bit only for the operation that failed.
TEST_P(BusyTime, HoldsTheStatusReadUntilTheChipIsReady) {
    ASSERT_FALSE(bus.ready());
    const BYTE status = bus.readStatus();
    EXPECT_EQ(hw::kNandStatusReady, status & hw::kNandStatusReady);
    const bool failing = !GetParam().operation.plan.programFailures.empty() ||
                         !GetParam().operation.plan.eraseFailures.empty();
    EXPECT_EQ(failing, (status & hw::kNandStatusFail) != 0);
    const hw::SimTime readCycle = kPoll + hw::bus::cycles(3);
    const hw::SimTime commandCycle = readCycle;
    EXPECT_EQ(std::max(busyEnd, started + kPoll + commandCycle) +
                  hw::nanoseconds(GetParam().chip.timing.readyToReadNs) + readCycle,
              board.nandTime().now);
    EXPECT_TRUE(bus.ready());
}

INSTANTIATE_TEST_SUITE_P(Chips, BusyTime, ::testing::ValuesIn(everyCase()), caseName);

class WhileBusy : public ::testing::Test {
  protected:
    void SetUp() override {
        board.reset(hw::kChipEcDa);
        board.writePage(64, rawPage(stored));
        board.writePage(130, rawPage(stored));
        startErase(bus);
    }
    void finish() {
        bus.readStatus();
        bus.chipEnable(false);
        bus.writeEnable(false);
        board.expectIdle();
    }

    hw::Board& board = hw::Board::instance();
    SlcBus bus;
    const std::vector<BYTE> stored = pattern(hw::kRawPageBytes, 5);
};

// Commands other than status and reset, and their address cycles, are ignored while the chip is
// busy; the checker counts the first of them.
TEST_F(WhileBusy, ProgramEraseAndReadAreIgnored) {
    bus.command(0x60);
    bus.blockAddress(2);
    bus.command(0xD0);
    bus.command(0x80);
    bus.pageAddress(0, 200);
    bus.command(0x10);
    bus.command(0x00);
    bus.pageAddress(0, 130);
    bus.command(0x30);
    finish();
    EXPECT_TRUE(sameBytes(stored, board.readPage(130))) << "block 2 was not erased";
    EXPECT_EQ(1u, board.counters().erasesStarted);
    EXPECT_EQ(0u, board.counters().programsStarted);
    EXPECT_EQ(0u, board.counters().pagesRead);
    EXPECT_EQ(1u, board.violationCount(hw::ViolationKind::WhileBusy));
    EXPECT_EQ(1u, board.violationCount());
    EXPECT_TRUE(sameBytes(hw::erasedPage(), board.readPage(64))) << "block 1 erased";
}

// Status is taken while busy, and so is a reset, which ends the busy time tRST later.
TEST_F(WhileBusy, StatusAndResetAreTaken) {
    bus.command(0x70);
    const hw::SimTime resetAt = board.nandTime().now + kPoll + hw::bus::cycles(3);
    bus.command(0xFF);
    int polls = 1;
    while (!bus.ready()) ++polls;
    EXPECT_LT(board.nandTime().now, resetAt + hw::microseconds(6));
    EXPECT_GE(board.nandTime().now, resetAt + hw::nanoseconds(5'100));
    finish();
    EXPECT_EQ(0u, board.violationCount());
    EXPECT_GT(polls, 1);
}

}  // namespace
