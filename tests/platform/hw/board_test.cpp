/*
 * Checks the simulated board by using it as a driver would, with register macros on mapped windows
 * or whole chip operations through SlcBus. What happened is then read back from the Board
 * singleton, as register contents, write records, counters and stored pages, and from the
 * platform's bus fault records. That state belongs to the process and not to a test, so the
 * fixture resets the board before each one, and tests that need another chip reset it again.
 * Accesses the board must refuse are run from a table.
 */
#include <gtest/gtest.h>
#include <pkfuncs.h>

#include "platform/board.h"
#include "platform/io_space.h"
#include "platform/kernel_faults.h"
#include "slc_bus.h"
#include "support/same_bytes.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;
using testsupport::sameBytes;

class BoardTest : public ::testing::Test {
  protected:
    // There is no TearDown: whatever a test leaves behind is cleared by the reset before the next
    // one in this fixture.
    void SetUp() override { board.reset(hw::kChipEcDa); }
    hw::Board& board = hw::Board::instance();
};

// The address is zeroed first so that its high half is 0.
PHYSICAL_ADDRESS physical(ULONG low) {
    PHYSICAL_ADDRESS address{};
    address.LowPart = low;
    return address;
}

TEST_F(BoardTest, WindowsMapAtTheDriversSizesAndNoFurther) {
    // Mappings are counted for the whole process, so the test compares with the count at its start
    // instead of with zero.
    const auto before = platform::KernelFaults::liveMappings();
    {
        // The bus maps three windows, for SLC, SYSCON and GPIO, and gives them back when the scope
        // ends.
        SlcBus bus;
        EXPECT_EQ(before + 3, platform::KernelFaults::liveMappings());
    }
    EXPECT_EQ(before, platform::KernelFaults::liveMappings());
    // Four bytes more than the window is refused, and so is a short range that starts below it.
    EXPECT_EQ(nullptr, MmMapIoSpace(physical(hw::kSlcBase), hw::kWindowSize + 4, FALSE));
    EXPECT_EQ(nullptr, MmMapIoSpace(physical(hw::kSlcBase - 0x1000), 0x3C, FALSE));
}

TEST_F(BoardTest, RecordsTheControllerSetUp) {
    SlcBus bus;
    OUTREG32(bus.syscon(hw::syscon::kFlashClockControl), 5);
    OUTREG32(bus.slc(hw::slc::kControl), 4);
    OUTREG32(bus.slc(hw::slc::kConfig), 0);
    OUTREG32(bus.slc(hw::slc::kIntEnable), 1);
    OUTREG32(bus.slc(hw::slc::kIntClear), 3);
    OUTREG32(bus.slc(hw::slc::kTiming), 0x31233113);
    EXPECT_EQ(5u, board.flashClockControl());
    // Every register here was written exactly once above, so each record must show a count of 1
    // and that value.
    for (auto [offset, value] : {std::pair{hw::slc::kControl, 4u},
                                 {hw::slc::kConfig, 0u},
                                 {hw::slc::kIntEnable, 1u},
                                 {hw::slc::kIntClear, 3u},
                                 {hw::slc::kTiming, 0x31233113u}}) {
        EXPECT_EQ(1u, board.slcWrites(offset).count) << "offset " << offset;
        EXPECT_EQ(value, board.slcWrites(offset).last) << "offset " << offset;
    }
    EXPECT_EQ(0x31233113u, INREG32(bus.slc(hw::slc::kTiming)));
    EXPECT_EQ(0x31233113u, board.slcRegister(hw::slc::kTiming));
    // CLRREG32 reads, clears the bits and writes back, so 5 becomes 4 only if the register can be
    // read as well as written.
    CLRREG32(bus.syscon(hw::syscon::kFlashClockControl), 1);
    EXPECT_EQ(4u, board.flashClockControl());
    EXPECT_EQ(0u, platform::busFaultCount());
}

TEST_F(BoardTest, ControllerResetClearsTheConfiguration) {
    SlcBus bus;
    bus.chipEnable(true);
    OUTREG32(bus.slc(hw::slc::kTiming), 0x31233113);
    EXPECT_TRUE(board.chipEnableForced());
    EXPECT_EQ(hw::slc::kConfigForceChipEnable, INREG32(bus.slc(hw::slc::kConfig)));
    // slcRegister gives the present content, which the controller reset clears, while slcWrites is
    // a log of what was written and survives it.
    OUTREG32(bus.slc(hw::slc::kControl), hw::slc::kControlReset);
    EXPECT_FALSE(board.chipEnableForced());
    EXPECT_EQ(0u, board.slcRegister(hw::slc::kConfig));
    EXPECT_EQ(0u, board.slcRegister(hw::slc::kTiming));
    EXPECT_EQ(0x31233113u, board.slcWrites(hw::slc::kTiming).last) << "the record stays";
}

TEST_F(BoardTest, GpioOutputDrivesTheWriteProtectLineOfTheChipsRow) {
    SlcBus bus;
    // Set and clear act only on the bits that are 1 in the value: 0x4001 set and then 0x4000
    // cleared leaves 0x0001.
    OUTREG32(bus.gpio(hw::gpio::kOutputSet), 0x4001);
    EXPECT_EQ(0x4001u, INREG32(bus.gpio(hw::gpio::kOutputState)));
    EXPECT_TRUE(board.writeEnableDriven());
    OUTREG32(bus.gpio(hw::gpio::kOutputClear), 0x4000);
    EXPECT_EQ(0x0001u, board.gpioOutputs());
    EXPECT_FALSE(board.writeEnableDriven());

    // The output that drives write protect depends on the chip, so a second chip shows that the
    // board looks it up. The bus made before the reset stays usable.
    board.reset(hw::kChip2cAa90);
    EXPECT_EQ(0u, board.gpioOutputs());
    OUTREG32(bus.gpio(hw::gpio::kOutputSet), 0x4000);
    EXPECT_FALSE(board.writeEnableDriven()) << "this chip's line is output 0x20";
    OUTREG32(bus.gpio(hw::gpio::kOutputSet), 0x20);
    EXPECT_TRUE(board.writeEnableDriven());
    OUTREG32(bus.gpio(hw::gpio::kOutputClear), 0x4020);
}

// One access that the board must refuse. The logged text need only occur somewhere in the fault's
// description, so a row can leave out parts that others already cover.
struct RefusedAccess {
    const char* name;
    ULONG base;
    ULONG offset;
    bool write;
    platform::BusFaultKind kind;
    const char* logged;
};

void PrintTo(const RefusedAccess& c, std::ostream* os) { *os << c.name; }

class RefusedAccesses : public BoardTest, public ::testing::WithParamInterface<RefusedAccess> {};

TEST_P(RefusedAccesses, AreLoggedAndCountedAsTheDriversErrorOrAGapOfTheModel) {
    const auto& c = GetParam();
    SlcBus bus;
    // Any base other than SLC and SYSCON selects the GPIO window, so a row for a fourth window
    // would need a new branch here.
    volatile ULONG* at = c.base == hw::kSlcBase      ? bus.slc(c.offset)
                         : c.base == hw::kSysconBase ? bus.syscon(c.offset)
                                                     : bus.gpio(c.offset);
    if (c.write) {
        OUTREG32(at, 0x77);
    } else {
        // A refused read yields 0 and does not fail, so the fault record is the only sign of it.
        EXPECT_EQ(0u, INREG32(at));
    }
    const auto faults = platform::busFaultRecords();
    // An assertion that stops the test, since the next lines index the first record.
    ASSERT_EQ(1u, faults.size());
    EXPECT_EQ(c.kind, faults[0].kind) << faults[0].description;
    EXPECT_NE(std::string::npos, faults[0].description.find(c.logged)) << faults[0].description;
    EXPECT_EQ(1u, platform::busFaultCount(c.kind));
    // A refused access still counts as a register access, but it is not a violation of the chip's
    // protocol.
    EXPECT_EQ(1u, board.counters().registerAccesses);
    EXPECT_EQ(0u, board.violationCount());
}

using platform::BusFaultKind;

// A known register used in the wrong direction is a DriverError; an offset the model does not know
// is NotModelled. The row names become test names, so they must be unique and contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Board, RefusedAccesses,
    ::testing::Values(
        RefusedAccess{"SlcStopRegister", hw::kSlcBase, 0x0C, true, BusFaultKind::NotModelled,
                      "SLC: write of 0x00000077 to an unknown register at offset 0x00C is not "
                      "modelled"},
        RefusedAccess{"SlcDmaData", hw::kSlcBase, 0x38, false, BusFaultKind::NotModelled,
                      "read of an unknown register at offset 0x038 is not modelled"},
        RefusedAccess{"SlcStatusWrite", hw::kSlcBase, 0x18, true, BusFaultKind::DriverError,
                      "SLC: write of 0x00000077 to read-only register SLC_STAT at offset 0x018"},
        RefusedAccess{"SlcCommandRead", hw::kSlcBase, 0x08, false, BusFaultKind::DriverError,
                      "SLC: read of write-only register SLC_CMD at offset 0x008"},
        RefusedAccess{"SlcAddressRead", hw::kSlcBase, 0x04, false, BusFaultKind::DriverError,
                      "read of write-only register SLC_ADDR"},
        RefusedAccess{"SlcInterruptClearRead", hw::kSlcBase, 0x28, false, BusFaultKind::DriverError,
                      "read of write-only register SLC_ICR"},
        RefusedAccess{"SysconOtherRegister", hw::kSysconBase, 0x00, false,
                      BusFaultKind::NotModelled, "SYSCON: read of an unknown register"},
        RefusedAccess{"GpioSetRead", hw::kGpioBase, 0x04, false, BusFaultKind::DriverError,
                      "GPIO: read of write-only register P3_OUTP_SET"},
        RefusedAccess{"GpioClearRead", hw::kGpioBase, 0x08, false, BusFaultKind::DriverError,
                      "read of write-only register P3_OUTP_CLR"},
        RefusedAccess{"GpioStateWrite", hw::kGpioBase, 0x0C, true, BusFaultKind::DriverError,
                      "to read-only register P3_OUTP_STATE"},
        RefusedAccess{"GpioInputs", hw::kGpioBase, 0x00, false, BusFaultKind::NotModelled,
                      "GPIO: read of an unknown register at offset 0x000 is not modelled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, CountsEveryRegisterAccess) {
    SlcBus bus;
    bus.readId();
    // Set and clear of chip enable are two accesses each; command, address, one poll, three
    // bytes.
    EXPECT_EQ(10u, board.counters().registerAccesses);
    EXPECT_EQ(1u, board.counters().statusPolls);
    board.clearCounters();
    EXPECT_EQ(0u, board.counters().registerAccesses);
}

TEST_F(BoardTest, ResetPutsInAFreshChipAndClearsEverything) {
    SlcBus bus;
    // These steps leave something of each kind for the reset to remove: a programmed page, forced
    // chip enable, a command under way, a bus fault from the unmodelled offset 0x0C, and a clock
    // query set to fail.
    bus.program(10, pattern(100, 1));
    bus.chipEnable(true);
    bus.command(0x12);
    OUTREG32(bus.slc(0x0C), 1);
    platform::KernelFaults::failClockQuery();
    board.reset(hw::kChipEcF1);

    EXPECT_EQ(0u, board.violationCount());
    // Checked before readId below, which makes register accesses of its own.
    EXPECT_EQ(0u, board.counters().registerAccesses);
    EXPECT_EQ(0u, platform::busFaultCount());
    EXPECT_FALSE(board.chipEnableForced());
    EXPECT_TRUE(sameBytes(hw::erasedPage(), board.readPage(10)));
    EXPECT_EQ(hw::kChipEcF1.device, bus.readId()[1]);
    DWORD rate = 0;
    EXPECT_TRUE(KernelIoControl(IOCTL_HAL_SLC_CLOCK_RATE, nullptr, 0, &rate, 4, nullptr))
        << "pending kernel faults are cleared";
}

TEST_F(BoardTest, RefusesAStoreOrChipThatDoesNotFit) {
    try {
        board.reset(hw::kChipEcDa, std::make_unique<hw::MemoryStore>(hw::kChipEcF1.pages()));
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ("the store holds 65536 pages; chip EC DA has 131072 pages", error.what());
    }
    hw::ChipType sixCycles = hw::kChipEcDa;
    sixCycles.addressCycles = 6;
    EXPECT_THROW(board.reset(sixCycles), std::invalid_argument);
    // 1024 blocks of 64 pages are the 65536 pages of this chip; 2048 blocks would need twice as
    // many page numbers.
    hw::ChipType tooBig = hw::kChipEcF1;
    tooBig.blocks = 2048;
    EXPECT_THROW(board.reset(tooBig), std::invalid_argument) << "4 cycles address 1024 blocks";
    EXPECT_THROW(board.reset(hw::kChipEcDa, nullptr), std::invalid_argument);
    // A refused reset leaves the chip that was there before in place.
    EXPECT_EQ(hw::kChipEcDa.device, board.chip().device);
}

TEST_F(BoardTest, SnapshotShowsExactlyThePagesThatChanged) {
    const auto page = [](unsigned seed) {
        hw::RawPage bytes;
        const auto p = pattern(hw::kRawPageBytes, seed);
        std::copy(p.begin(), p.end(), bytes.begin());
        return bytes;
    };
    board.writePage(3 * 64 + 1, page(1));
    // Covers three blocks from block 2 on, so 2, 3 and 4. Page 193 in block 3 is already written,
    // which gives the one written page.
    const auto range = board.snapshot(2, 3);
    const auto whole = board.snapshot();
    EXPECT_EQ(1u, range.writtenPages.size());
    board.writePage(4 * 64 + 9, page(2));
    board.writePage(100 * 64, page(3));
    // Erasing changes page 193 back, so it is reported; the other pages of block 3 were erased
    // before and are not. Page 6400 lies in block 100, outside the range, and shows only in the
    // whole snapshot.
    board.eraseBlock(3);
    EXPECT_EQ((std::vector<std::size_t>{3 * 64 + 1, 4 * 64 + 9}), board.changedPages(range));
    EXPECT_EQ((std::vector<std::size_t>{3 * 64 + 1, 4 * 64 + 9, 100 * 64}),
              board.changedPages(whole));
    // The chip has 2048 blocks, so two blocks from 2047 run one past the end.
    EXPECT_THROW(board.snapshot(2047, 2), std::out_of_range);
    EXPECT_THROW(board.readPage(hw::kChipEcDa.pages()), std::out_of_range);
    EXPECT_THROW(board.eraseBlock(2048), std::out_of_range);
}

}  // namespace
