// FLASHCLK_CTRL bit 0 gates the SLC controller, and the system's own flash driver needs that
// clock while the flash disk it serves is mounted: what the controller does with the clock off,
// and which sequences of clock and mount changes the checker counts.
#include <gtest/gtest.h>
#include <storemgr.h>

#include "platform/board.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::SlcBus;

constexpr ULONG kClockOn = 0x05;
constexpr ULONG kClockOff = 0x04;  // bit 2 still set: only bit 0 gates the controller

class FlashClock : public ::testing::Test {
  protected:
    void SetUp() override { board.reset(hw::kChipEcDa); }
    void TearDown() override { board.setFlashDiskMounted(true); }

    std::size_t clockViolations() const {
        return board.violationCount(hw::ViolationKind::ClockOff);
    }
    void setClock(ULONG value) const {
        OUTREG32(bus.syscon(hw::syscon::kFlashClockControl), value);
    }

    hw::Board& board = hw::Board::instance();
    SlcBus bus;
};

TEST_F(FlashClock, IsOnAtPowerOn) {
    EXPECT_EQ(board.flashClockControl(), kClockOn);
    EXPECT_EQ(INREG32(bus.slc(hw::slc::kStatus)), hw::slc::kStatusReady);
}

// With the clock off every register reads 0 and no write arrives; the whole stretch of such
// accesses is one violation, and a later stretch is another.
TEST_F(FlashClock, OffGatesTheController) {
    board.setFlashDiskMounted(false);
    OUTREG32(bus.slc(hw::slc::kTiming), 0x31233113);
    setClock(kClockOff);

    EXPECT_EQ(INREG32(bus.slc(hw::slc::kStatus)), 0u) << "the ready chip is not seen";
    EXPECT_EQ(INREG32(bus.slc(hw::slc::kTiming)), 0u);
    OUTREG32(bus.slc(hw::slc::kTiming), 0x11111111);
    bus.chipEnable(true);
    EXPECT_FALSE(board.chipEnableForced()) << "the configuration write was ignored";
    bus.command(0x90);
    EXPECT_EQ(clockViolations(), 1u);

    setClock(kClockOn);
    EXPECT_EQ(INREG32(bus.slc(hw::slc::kTiming)), 0x31233113u) << "kept through the gap";
    EXPECT_EQ(board.slcWrites(hw::slc::kTiming).count, 1u);
    setClock(kClockOff);
    INREG32(bus.slc(hw::slc::kData));
    EXPECT_EQ(clockViolations(), 2u);
}

struct ClockStep {
    enum Kind { Clock, Mount } kind;
    ULONG value;  // FLASHCLK_CTRL, or 1 = mounted
};

struct ClockCase {
    const char* name;
    std::vector<ClockStep> steps;
    std::size_t violations;
};
void PrintTo(const ClockCase& row, std::ostream* out) { *out << row.name; }

const ClockCase kClockCases[] = {
    {"OffWhileMounted", {{ClockStep::Clock, kClockOff}}, 1},
    {"OffAndOnWhileMounted", {{ClockStep::Clock, kClockOff}, {ClockStep::Clock, kClockOn}}, 1},
    {"OffWhileDismountedOnBeforeTheMount",
     {{ClockStep::Mount, 0},
      {ClockStep::Clock, kClockOff},
      {ClockStep::Clock, kClockOn},
      {ClockStep::Mount, 1}},
     0},
    {"MountedWithTheClockOff",
     {{ClockStep::Mount, 0}, {ClockStep::Clock, kClockOff}, {ClockStep::Mount, 1}},
     1},
    {"BitZeroAloneKeepsItOn", {{ClockStep::Clock, 0x01}}, 0},
    {"OnWritesWhileMounted", {{ClockStep::Clock, kClockOn}, {ClockStep::Clock, 0x07}}, 0},
};

class ClockAndMount : public FlashClock, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockAndMount, CountTheTimesTheClockIsOffUnderTheMountedFlashDisk) {
    for (const ClockStep& step : GetParam().steps) {
        if (step.kind == ClockStep::Clock) {
            setClock(step.value);
        } else {
            board.setFlashDiskMounted(step.value != 0);
        }
    }
    EXPECT_EQ(clockViolations(), GetParam().violations);
}

INSTANTIATE_TEST_SUITE_P(Board, ClockAndMount, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The storage manager tells the board: dismounting the flash store lets the clock go off, and
// mounting it again with the clock off is the violation.
TEST_F(FlashClock, LearnsTheMountStateFromTheStorageManager) {
    HANDLE store = OpenStore(u"MSFlash");
    ASSERT_NE(store, INVALID_HANDLE_VALUE);
    PARTINFO info{};
    info.cbSize = sizeof info;
    HANDLE search = FindFirstPartition(store, &info);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    HANDLE partition = OpenPartition(store, info.szPartitionName);
    ASSERT_NE(partition, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(DismountPartition(partition));
    setClock(kClockOff);
    EXPECT_EQ(clockViolations(), 0u);
    ASSERT_TRUE(MountPartition(partition));
    EXPECT_EQ(clockViolations(), 1u);

    CloseHandle(partition);
    FindClosePartition(search);
    CloseHandle(store);
}

}  // namespace
