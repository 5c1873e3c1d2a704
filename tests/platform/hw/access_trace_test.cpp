// The access trace: every register access and the chip commands and operations they form.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/board.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::SlcBus;

class AccessTrace : public ::testing::Test {
  protected:
    void SetUp() override { board.reset(hw::kChipEcF1); }
    void TearDown() override { board.setAccessTrace(nullptr); }
    hw::Board& board = hw::Board::instance();
};

TEST_F(AccessTrace, ShowsEveryAccessAndTheCommandsTheyForm) {
    SlcBus bus;
    std::ostringstream trace;
    board.setAccessTrace(&trace);
    bus.readId();
    board.setAccessTrace(nullptr);
    bus.readId();
    EXPECT_EQ(
        "SLC    R 0x014 SLC_CFG        0x00000000\n"
        "SLC    W 0x014 SLC_CFG        0x00000020\n"
        "SLC    W 0x008 SLC_CMD        0x00000090\n"
        "  nand: command 0x90 (read ID)\n"
        "SLC    W 0x004 SLC_ADDR       0x00000000\n"
        "SLC    R 0x018 SLC_STAT       0x00000001\n"
        "SLC    R 0x000 SLC_DATA       0x000000EC\n"
        "SLC    R 0x000 SLC_DATA       0x000000F1\n"
        "SLC    R 0x000 SLC_DATA       0x00000000\n"
        "SLC    R 0x014 SLC_CFG        0x00000020\n"
        "SLC    W 0x014 SLC_CFG        0x00000000\n",
        trace.str());
}

// Chip enable forced lets the forcing thread's accesses skip the lock; a trace started or
// stopped in the middle of an operation must still see exactly the accesses made while it is on.
TEST_F(AccessTrace, StartedAndStoppedInTheMiddleOfAnOperationSeesWhatHappenedMeanwhile) {
    SlcBus bus;
    bus.chipEnable(true);
    bus.command(0x90);
    bus.address({0x00});
    std::ostringstream trace;
    board.setAccessTrace(&trace);
    bus.readByte();
    bus.readByte();
    board.setAccessTrace(nullptr);
    bus.readByte();
    bus.chipEnable(false);
    EXPECT_EQ(
        "SLC    R 0x000 SLC_DATA       0x000000EC\n"
        "SLC    R 0x000 SLC_DATA       0x000000F1\n",
        trace.str());
    EXPECT_EQ(9u, board.counters().registerAccesses);
}

TEST_F(AccessTrace, NamesTheOperationsAndTheirOutcome) {
    board.reset(hw::kChipEcF1, {.programFailures = {{70, 0}}});
    SlcBus bus;
    std::ostringstream trace;
    board.setAccessTrace(&trace);
    bus.program(65, {0x00});
    bus.program(70, {0x00});
    bus.readPage(65, 0, 1);
    bus.erase(1);
    OUTREG32(bus.gpio(hw::gpio::kOutputSet), 0x4000);
    const std::string text = trace.str();
    for (const char* line :
         {"  nand: command 0x80 (program)\n", "  nand: page 65 programmed\n",
          "  nand: program of page 70 failed\n", "  nand: page 65 loaded, output from column 0\n",
          "  nand: block 1 erased\n", "GPIO   W 0x004 P3_OUTP_SET    0x00004000\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "in\n" << text;
    }
    OUTREG32(bus.gpio(hw::gpio::kOutputClear), 0x4000);
}

}  // namespace
