/*
 * Sends wrong cycle sequences to the board's NAND chip and expects exactly one recorded violation
 * of the right kind for each, then sends correct sequences and expects none. The wrong ones form a
 * table: a row pairs a function that drives the bus with the kind it must provoke and, where it
 * matters, the chip it runs on. A single parameterised test runs every row. The board is one
 * shared instance, so a test resets it before driving it. The idle check has to run after the
 * sequence and before the violations are read, because lines left enabled are recorded there.
 */
#include <gtest/gtest.h>

#include "platform/board.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;

struct BadSequence {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Rows that
    // need more than the bus reach the board through its shared instance.
    void (*run)(const SlcBus& bus);
    hw::ViolationKind kind;
    // Rows that choose a chip write {} here to get to the field after it.
    hw::FaultPlan plan = {};
    hw::ChipType chip = hw::kChipEcDa;  // five address cycles; EC F1 takes four
};

void PrintTo(const BadSequence& c, std::ostream* os) { *os << c.name; }

std::string describe(const std::vector<hw::Violation>& violations) {
    std::string text;
    for (const auto& v : violations)
        text += std::string(hw::toString(v.kind)) + ": " + v.description + "\n";
    return text;
}

// A row may break one rule over many cycles but must not break a second rule, since the test
// accepts one violation in total. This is why rows that are wrong in one respect otherwise enable
// the lines, wait for ready and tidy up. The read past the spare asks for 65 bytes from column
// 2048, one more than the 64 that are left in a page of 2112.
const std::vector<BadSequence> kBadSequences = {
    {"PageReadWithoutChipEnable",
     [](const SlcBus& bus) {
         // All cycles here lack the chip enable, the 2112 data reads included, and still the
         // sequence may be reported only once.
         bus.command(0x00);
         bus.pageAddress(0, 1);
         bus.command(0x30);
         bus.readBytes(hw::kRawPageBytes);
     },
     hw::ViolationKind::NoChipEnable},
    {"PageReadWithFourCyclesOnAFiveCycleChip",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x00);
         // Two column bytes and two row bytes; a five-cycle chip expects a third row byte.
         bus.address({0, 0, 1, 0});
         bus.command(0x30);
         bus.chipEnable(false);
     },
     hw::ViolationKind::AddressCycles},
    {"EraseWithTwoRowCyclesOnAFiveCycleChip",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x60);
         // An erase sends row bytes only, three on a five-cycle chip and two on a four-cycle one.
         // 0x40 is page 64, the first page of block 1.
         bus.address({0x40, 0x00});
         bus.command(0xD0);
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::AddressCycles},
    // One cycle too many is as wrong as one too few: the chip would take the extra byte as the
    // next command's or data, or (a 4-cycle chip) address a page that is not there.
    {"PageReadWithFiveCyclesOnAFourCycleChip",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x00);
         bus.address({0, 0, 1, 0, 0});
         bus.command(0x30);
         bus.chipEnable(false);
     },
     hw::ViolationKind::AddressCycles,
     {},
     hw::kChipEcF1},
    {"ProgramWithSixCyclesOnAFiveCycleChip",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x80);
         bus.address({0, 0, 9, 0, 0, 0});
         bus.writeBytes(pattern(16, 1));
         bus.command(0x10);
         // Waits before dropping the lines, so that if the chip does start the program, no
         // complaint about a busy chip is added to the one about the address.
         bus.waitReady();
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::AddressCycles},
    {"EraseWithFourRowCyclesOnAFiveCycleChip",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x60);
         bus.address({0x40, 0x00, 0x00, 0x00});
         bus.command(0xD0);
         bus.waitReady();
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::AddressCycles},
    {"EraseWithThreeRowCyclesOnAFourCycleChip",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x60);
         // The same three bytes would be right on a five-cycle chip. The rule depends on the chip
         // in the row, not on the command alone.
         bus.address({0x40, 0x00, 0x00});
         bus.command(0xD0);
         bus.waitReady();
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::AddressCycles,
     {},
     hw::kChipEcF1},
    {"ReadIdWithoutItsAddress",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x90);
         // Read ID takes an address byte between the command and the data, and this sequence goes
         // straight to the data.
         bus.readBytes(3);
         bus.chipEnable(false);
     },
     hw::ViolationKind::AddressCycles},
    {"ReadPastTheSpare", [](const SlcBus& bus) { bus.readPage(9, 2048, 65); },
     hw::ViolationKind::PastPageEnd},
    {"ProgramPastTheSpare",
     [](const SlcBus& bus) { bus.program(9, pattern(hw::kRawPageBytes + 3, 1)); },
     hw::ViolationKind::PastPageEnd},
    {"ProgramWhileWriteProtected",
     [](const SlcBus& bus) {
         // Write enable is left out; apart from that this is an ordinary short program.
         bus.chipEnable(true);
         bus.command(0x80);
         bus.pageAddress(0, 9);
         bus.writeBytes({1, 2, 3});
         bus.command(0x10);
         bus.chipEnable(false);
     },
     hw::ViolationKind::WriteProtected},
    // The controller holds a data cycle while the chip is busy, but not for a chip that will
    // never be ready: the cycle reaches it.
    {"DataReadFromAChipThatStopsBeingReady",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x00);
         bus.pageAddress(0, 9);
         bus.command(0x30);
         // The fault is switched on in the middle of the sequence, after the read has been started
         // properly. In the row's fault plan it would hold from the first command on.
         hw::Board::instance().setFaults({.neverReady = true});
         bus.readBytes(16);
         bus.chipEnable(false);
     },
     hw::ViolationKind::WhileBusy},
    {"CommandWhileAnEraseIsBusy",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x60);
         bus.blockAddress(2);
         bus.command(0xD0);
         // Follows the erase confirmation with no wait for ready, and so reaches the chip while it
         // is still erasing.
         bus.command(0x00);
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::WhileBusy},
    {"ChipEnableLeftOn",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.readStatus();
         // Checks while the line is still on and only then drops it, so the idle check that the
         // test makes after each row finds nothing more to report.
         hw::Board::instance().expectIdle();
         bus.chipEnable(false);
     },
     hw::ViolationKind::LeftEnabled},
    {"WriteEnableLeftOn",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         hw::Board::instance().expectIdle();
         bus.writeEnable(false);
     },
     hw::ViolationKind::LeftEnabled},
    {"UnknownCommand",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x12);
         bus.chipEnable(false);
     },
     hw::ViolationKind::Sequence},
    {"AddressWithoutACommand",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.address({0, 0});
         bus.chipEnable(false);
     },
     hw::ViolationKind::Sequence},
    {"ReadStartWithoutAReadCommand",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x30);
         bus.chipEnable(false);
     },
     hw::ViolationKind::Sequence},
    {"ChipEnableDroppedDuringAPageRead",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0x00);
         bus.pageAddress(0, 9);
         bus.command(0x30);
         bus.waitReady();
         bus.readBytes(100);
         bus.chipEnable(false);
         // Ten data cycles without chip enable in the middle of a read that otherwise has it. They
         // are one lapse and must count once, not ten times.
         bus.readBytes(10);
         bus.chipEnable(true);
         bus.readBytes(100);
         bus.chipEnable(false);
     },
     hw::ViolationKind::NoChipEnable},
    {"ChipEnableDroppedDuringAProgram",
     [](const SlcBus& bus) {
         bus.writeEnable(true);
         bus.chipEnable(true);
         bus.command(0x80);
         bus.pageAddress(0, 9);
         bus.writeBytes(pattern(50, 1));
         bus.chipEnable(false);
         // The same gap on the writing side. Write enable stays on throughout, so only the missing
         // chip enable can be objected to.
         bus.writeBytes(pattern(5, 2));
         bus.chipEnable(true);
         bus.writeBytes(pattern(50, 3));
         bus.command(0x10);
         bus.waitReady();
         bus.chipEnable(false);
         bus.writeEnable(false);
     },
     hw::ViolationKind::NoChipEnable},
    {"DataReadWithNothingToOutput",
     [](const SlcBus& bus) {
         bus.chipEnable(true);
         bus.command(0xFF);
         bus.waitReady();
         // After a reset command there is no page, ID or status selected for output, so these
         // reads have no source. A hundred of them still make one violation.
         bus.readBytes(100);
         bus.chipEnable(false);
     },
     hw::ViolationKind::Sequence},
};

class ProtocolViolations : public ::testing::TestWithParam<BadSequence> {};

TEST_P(ProtocolViolations, AreCountedOnceWithTheirKind) {
    const auto& c = GetParam();
    auto& board = hw::Board::instance();
    board.reset(c.chip, c.plan);
    SlcBus bus;
    c.run(bus);
    board.expectIdle();
    // A copy, which survives the reset on the next line.
    const auto violations = board.violations();
    // Resets before the assertions, because a failed ASSERT leaves the test at once and would pass
    // a dirty board on to the next one.
    board.reset(hw::kChipEcDa);
    ASSERT_EQ(1u, violations.size()) << describe(violations);
    EXPECT_EQ(c.kind, violations[0].kind) << violations[0].description;
    EXPECT_FALSE(violations[0].description.empty());
}

INSTANTIATE_TEST_SUITE_P(Board, ProtocolViolations, ::testing::ValuesIn(kBadSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// The chip acts on the data cycles the checker objects to: the column moves on through them.
TEST(ProtocolChecker, DataCyclesWithoutChipEnableStillMoveTheColumn) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    const auto stored = pattern(hw::kRawPageBytes, 4);
    hw::RawPage raw;
    std::copy(stored.begin(), stored.end(), raw.begin());
    board.writePage(9, raw);
    SlcBus bus;
    bus.chipEnable(true);
    bus.command(0x00);
    bus.pageAddress(0, 9);
    bus.command(0x30);
    bus.waitReady();
    auto bytes = bus.readBytes(100);
    bus.chipEnable(false);
    // These ten bytes are kept and joined to the others. If the column stood still without chip
    // enable, the rest of the page would arrive shifted by ten.
    const auto withoutChipEnable = bus.readBytes(10);
    bytes.insert(bytes.end(), withoutChipEnable.begin(), withoutChipEnable.end());
    bus.chipEnable(true);
    // 100 + 10 + 2002 make the full 2112 bytes, so the comparison covers the page from first byte
    // to last.
    const auto rest = bus.readBytes(hw::kRawPageBytes - 110);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    bus.chipEnable(false);
    EXPECT_EQ(stored, bytes);
    EXPECT_EQ(1u, board.violationCount(hw::ViolationKind::NoChipEnable));
    board.reset(hw::kChipEcDa);
}

// The parameter is the number of busy polls in the fault plan, so the same clean sequences run
// with different waiting times.
class CleanSequences : public ::testing::TestWithParam<int> {};

TEST_P(CleanSequences, OfEveryOperationGiveNoViolation) {
    auto& board = hw::Board::instance();
    for (const auto& chip : hw::kSupportedChips) {
        // Resetting for each chip keeps the counts apart, and a failure names the chip it belongs
        // to.
        board.reset(chip, hw::FaultPlan{.busyPolls = GetParam()});
        SlcBus bus;
        OUTREG32(bus.slc(hw::slc::kControl), hw::slc::kControlReset);
        bus.chipEnable(true);
        bus.command(0xFF);
        // Without a ready chip every later step would fail too, so the test stops here.
        ASSERT_TRUE(bus.waitReady());
        bus.chipEnable(false);
        bus.readId();
        // Erases block 1 first, since the two programs below go to its pages 64 and 65 and
        // programming can only clear bits.
        bus.erase(1);
        bus.program(64, pattern(hw::kRawPageBytes, 2));
        // Programs the spare alone by starting at the column where the data area ends. The read of
        // page 65 below uses the same column and length, so operations on part of a page are
        // covered as well.
        bus.program(65, pattern(hw::kPageSpareBytes, 3), hw::kPageDataBytes);
        bus.readPage(64);
        bus.readPage(65, hw::kPageDataBytes, hw::kPageSpareBytes);
        board.expectIdle();
        EXPECT_EQ(0u, board.violationCount()) << chip.name << ": " << describe(board.violations());
    }
}

// Zero and five busy polls: a wait that is right for one only would show up as a violation or a
// failed wait in the other.
INSTANTIATE_TEST_SUITE_P(Board, CleanSequences, ::testing::Values(0, 5),
                         [](const auto& info) { return "BusyPolls" + std::to_string(info.param); });

}  // namespace
