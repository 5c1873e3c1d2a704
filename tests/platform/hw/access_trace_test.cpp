// The access trace: every register access and the chip commands and operations they form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/board.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::SlcBus;

// Every line starts with the simulated time, "%10u.%03u us ": the lines without it.
constexpr std::size_t kTimeColumn = 18;

std::string withoutTimes(const std::string& text) {
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);) result += line.substr(kTimeColumn) + '\n';
    return result;
}

std::vector<std::string> timesOf(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> times;
    for (std::string line; std::getline(lines, line);) times.push_back(line.substr(0, 17));
    return times;
}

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
        withoutTimes(trace.str()));
}

// Each line carries the simulated time its access started: a register access is one AHB
// transfer, a command, address or data cycle adds the NAND strobe (SLC_TAC still 0 after reset:
// one clock for each of setup, width and hold). Read ID keeps the chip ready.
TEST_F(AccessTrace, EachLineCarriesTheTimeItsAccessStarted) {
    SlcBus bus;
    std::ostringstream trace;
    board.setAccessTrace(&trace);
    bus.readId();
    board.setAccessTrace(nullptr);
    const hw::SimTime reg = hw::bus::cycles(4);
    const hw::SimTime cycle = reg + hw::bus::cycles(3);
    // What each line costs before the next starts: CFG read, CFG write, command (its chip line
    // costs nothing), address, status, three data reads, CFG read, CFG write.
    const hw::SimTime costs[] = {reg, reg, cycle, 0, cycle, reg, cycle, cycle, cycle, reg, reg};
    std::vector<std::string> expected;
    hw::SimTime at = 0;
    for (const hw::SimTime cost : costs) {
        char text[32];
        std::snprintf(text, sizeof text, "%10llu.%03llu us",
                      static_cast<unsigned long long>(at / 1'000'000),
                      static_cast<unsigned long long>(at / 1000 % 1000));
        expected.emplace_back(text);
        at += cost;
    }
    EXPECT_EQ(expected, timesOf(trace.str()));
    EXPECT_EQ(at, board.nandTime().now);
    EXPECT_EQ("         0.144 us", expected[3]) << "the command ends 144.232 ns in";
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
        withoutTimes(trace.str()));
    EXPECT_EQ(9u, board.counters().registerAccesses);
}

// A page read polls the busy chip's status until tR has passed: the first poll is a line, the
// rest one line that counts them, and the poll that sees ready (another value) a line again.
TEST_F(AccessTrace, ARunOfTheSameReadIsItsFirstLineAndACount) {
    SlcBus bus;
    std::ostringstream trace;
    board.setAccessTrace(&trace);
    bus.readPage(65, 0, 2);
    board.setAccessTrace(nullptr);
    const std::string text = withoutTimes(trace.str());
    const std::string busy = "SLC    R 0x018 SLC_STAT       0x00000000\n";
    const std::size_t first = text.find(busy);
    ASSERT_NE(std::string::npos, first) << text;
    const std::size_t count = first + busy.size();
    EXPECT_EQ(count, text.find("  the same read ", count)) << text;
    EXPECT_EQ(std::string::npos, text.find(busy, count)) << text;
    EXPECT_NE(std::string::npos, text.find("SLC    R 0x018 SLC_STAT       0x00000001\n", count))
        << text;
    EXPECT_EQ(std::string::npos, text.find("SLC_DATA       0x000000FF\nSLC    R 0x000 SLC_DATA"))
        << "the two erased bytes are one line and a count\n"
        << text;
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
    const std::string text = withoutTimes(trace.str());
    for (const char* line :
         {"  nand: command 0x80 (program)\n", "  nand: page 65 programmed\n",
          "  nand: program of page 70 failed\n", "  nand: page 65 loaded, output from column 0\n",
          "  nand: block 1 erased\n", "GPIO   W 0x004 P3_OUTP_SET    0x00004000\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "in\n" << text;
    }
    OUTREG32(bus.gpio(hw::gpio::kOutputClear), 0x4000);
}

}  // namespace
