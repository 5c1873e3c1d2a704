// The flash time report of a known short update, sent on the bus by hand: every figure computed
// from the datasheet table and the bus figures.
#include "output/flash_time_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/board.h"
#include "platform/hw/slc_bus.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// Each step is sent on the bus and its time added by hand: a register access is one AHB transfer
// (reg), a command, address or data write adds the write strobe of SLC_TAC 0x31233113 (setup 3,
// width 1, hold 2 clocks), a data read the read strobe (3, 1, 1). No polls: the controller holds
// the first data access after a command until the chip is ready, then tRR.
TEST(FlashTimeReport, OfAKnownUpdateIsTheTablesFigures) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    test::SlcBus bus;
    const hw::ChipTiming& table = hw::kChipEcDa.timing;
    const hw::SimTime reg = hw::bus::cycles(4);
    const hw::SimTime write = reg + hw::bus::cycles(3 + 1 + 2);
    const hw::SimTime read = reg + hw::bus::cycles(3 + 1 + 1);
    hw::SimTime now = 0;
    hw::SimTime busyEnd = 0;
    const auto confirm = [&](BYTE command, std::uint32_t busyNs) {
        bus.command(command);
        now += write;
        busyEnd = now + hw::nanoseconds(table.busyDelayNs + busyNs);
    };
    const auto firstRead = [&] {
        bus.readByte();
        now = busyEnd + hw::nanoseconds(table.readyToReadNs) + read;
    };
    const auto enables = [&](bool on, bool writing) {
        if (writing) bus.writeEnable(on);
        bus.chipEnable(on);  // a read and a write of the configuration
        now += (writing ? 3 : 2) * reg;
    };
    // Starts an operation with its first command; returns its start.
    const auto begin = [&](BYTE command) {
        bus.command(command);
        now += write;
        return now;
    };
    const auto readOperation = [&](std::size_t column, std::size_t bytes) {
        enables(true, false);
        const hw::SimTime start = begin(0x00);
        bus.pageAddress(column, 65);
        now += 5 * write;
        confirm(0x30, table.readNs);
        firstRead();
        bus.readBytes(bytes - 1);
        now += (bytes - 1) * read;
        enables(false, false);
        return start;
    };
    const auto status = [&] {
        bus.command(0x70);
        now += write;
        firstRead();
        enables(false, true);
    };
    const auto programOperation = [&](std::size_t row, std::size_t column, std::size_t bytes) {
        enables(true, true);
        const hw::SimTime start = begin(0x00);
        bus.command(0x80);
        bus.pageAddress(column, row);
        bus.writeBytes(std::vector<BYTE>(bytes, 0x00));
        now += write + 5 * write + bytes * write;
        confirm(0x10, table.programTypicalNs);
        const hw::SimTime end = busyEnd;
        status();
        return std::pair{start, end};
    };

    OUTREG32(bus.slc(hw::slc::kTiming), 0x31233113);
    now += reg;
    const hw::SimTime walkStart = readOperation(2048, 8);
    enables(true, true);
    const hw::SimTime eraseStart = begin(0x60);
    bus.blockAddress(2);
    now += 3 * write;
    confirm(0xD0, table.eraseTypicalNs);
    status();
    readOperation(2048, 8);  // a check of the erased block: part of erase and mark, not a walk
    const hw::SimTime markStart = programOperation(128, 2048, 8).first;
    const auto [writeStart, lastProgramEnd] = programOperation(129, 0, 2048);
    const hw::SimTime readBackStart = readOperation(0, 2048);
    const hw::NandTime time = board.nandTime();

    EXPECT_EQ(now, time.now);
    const FlashPhases phases = flashPhases(time);
    EXPECT_EQ(walkStart, phases.setUp);
    EXPECT_EQ(eraseStart - walkStart, phases.walks);
    EXPECT_EQ(writeStart - eraseStart, phases.eraseAndMark);
    EXPECT_EQ(readBackStart - writeStart, phases.write);
    EXPECT_EQ(now - readBackStart, phases.readBack);
    EXPECT_EQ(eraseStart, time.firstEraseStart);
    EXPECT_EQ(lastProgramEnd, time.lastProgramEnd);
    const hw::SimTime slower = hw::nanoseconds(table.eraseMaximumNs - table.eraseTypicalNs) +
                               2 * hw::nanoseconds(table.programMaximumNs - table.programTypicalNs);
    EXPECT_EQ(slower, time.slowerAtMaximaInWindow);
    EXPECT_LT(markStart, writeStart);

    std::ostringstream out;
    printFlashTime(time, out);
    EXPECT_EQ("flash time: " + milliseconds(now) +
                  " on the device (bus and NAND chip; the CPU's own time is left out)\n"
                  "flash time by phase: set-up " +
                  milliseconds(walkStart) + ", walks " + milliseconds(eraseStart - walkStart) +
                  ", erase and mark " + milliseconds(writeStart - eraseStart) + ", write " +
                  milliseconds(readBackStart - writeStart) + ", read-back " +
                  milliseconds(now - readBackStart) + "\nflash time without a whole picture: " +
                  milliseconds(lastProgramEnd - eraseStart) + ", first erase to last program (" +
                  milliseconds(lastProgramEnd - eraseStart + slower) +
                  " at the datasheet maxima)\n",
              out.str());
    // tBERS 1.5 ms, a tR of 25 us and two tPROG of 0.2 ms, each with its tWB, and the bus:
    // 2064 write cycles of 96.2 ns and some 2100 more accesses.
    EXPECT_EQ("2.127 ms", milliseconds(lastProgramEnd - eraseStart));
    board.expectIdle();
    EXPECT_EQ(0u, board.violationCount());
}

TEST(FlashTimeReport, SaysSoWhenNothingWasErased) {
    std::ostringstream out;
    printFlashTime(hw::NandTime{}, out);
    EXPECT_NE(std::string::npos,
              out.str().find("flash time without a whole picture: none, nothing was erased"));
}

}  // namespace
}  // namespace emulator
