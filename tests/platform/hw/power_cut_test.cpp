// Faults of the board rather than of the driver: the write-protect input held active, power cut
// during a program or erase, and a page store that fails under the chip. Each ends in what the
// chip's status shows and in what the store holds afterwards.
#include <gtest/gtest.h>

#include <thread>

#include "platform/board.h"
#include "platform/io_space.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;

constexpr std::size_t kBlock = 2;
// Page 2 * 64 + 5 = 133, the number the power cut message is expected to name.
constexpr std::size_t kPage = kBlock * hw::kPagesPerBlock + 5;

// The copy has no bound of its own, so the vector must not be longer than a raw page. The callers
// pass exactly one page of bytes.
hw::RawPage rawPage(const std::vector<BYTE>& bytes) {
    hw::RawPage page;
    std::copy(bytes.begin(), bytes.end(), page.begin());
    return page;
}

// Programming NAND can clear bits but not set them, so a page programmed over old data ends as the
// AND of both: 0x0F over 0x3C leaves 0x0C.
hw::RawPage andOf(const hw::RawPage& a, const std::vector<BYTE>& b) {
    hw::RawPage result = a;
    for (std::size_t i = 0; i < result.size(); ++i) result[i] &= b[i];
    return result;
}

// Every bit of `torn` lies between `before` and `after`: it holds `before`'s value or `after`'s.
bool between(const hw::RawPage& torn, const hw::RawPage& before, const hw::RawPage& after) {
    for (std::size_t i = 0; i < torn.size(); ++i) {
        // Has a one wherever before and after agree; there the torn byte may not differ. With 0xF0
        // before and 0x30 after, the mask is 0x3F: a torn 0x70 passes, since only bit 7 and bit 6
        // may vary, while 0xF1 fails on bit 0. The cast drops the upper bits that ~ sets after
        // promotion to int.
        const BYTE same = static_cast<BYTE>(~(before[i] ^ after[i]));
        if (((torn[i] ^ before[i]) & same) != 0) return false;
    }
    return true;
}

class BoardFaults : public ::testing::Test {
  protected:
    // Puts a new chip with the given faults on the board and fills pages in directly. These writes
    // are not driver operations: they do not count towards the operation at which power is cut,
    // nor in the program counters the tests check.
    void start(hw::FaultPlan plan) {
        board.reset(hw::kChipEcDa, std::move(plan));
        // The handler captures this fixture, while the board is a shared instance that outlives
        // it. It also stays in place across a later reset, which the store failure test relies on.
        board.setHaltHandler([this](const hw::Halt& halt) {
            halts.push_back(halt);
            handlerThreads.push_back(std::this_thread::get_id());
            countersInHandler = board.counters();  // the board may be called from the handler
        });
        board.writePage(kPage, old);
        // Pages 128 to 130, with page 133 above, are the four written pages of block 2 that an
        // erase is later expected to change.
        for (std::size_t page = kBlock * 64; page < kBlock * 64 + 3; ++page) {
            board.writePage(page, rawPage(pattern(hw::kRawPageBytes, static_cast<unsigned>(page))));
        }
    }
    void TearDown() override {
        // The handler goes first because it points into the fixture about to be destroyed. The
        // idle check has to precede the count, since a line left enabled is recorded as a
        // violation only at that check.
        board.setHaltHandler(nullptr);
        board.expectIdle();
        EXPECT_EQ(0u, board.violationCount());
        EXPECT_EQ(0u, platform::busFaultCount());
    }

    hw::Board& board = hw::Board::instance();
    const hw::RawPage old = rawPage(pattern(hw::kRawPageBytes, 3));
    const std::vector<BYTE> data = pattern(hw::kRawPageBytes, 40);
    std::vector<hw::Halt> halts;
    std::vector<std::thread::id> handlerThreads;
    hw::Counters countersInHandler;
};

TEST_F(BoardFaults, WriteProtectedChipIgnoresProgramsAndErasesAndBlamesNobody) {
    start({.writeProtected = true});
    SlcBus bus;
    const BYTE protectedStatus = hw::kNandStatusReady | 0x20;  // the array ready bit, no bit 7
    // Comparing the whole byte also shows that the fail bit stays clear: a protected chip ignores
    // the operation and does not report it as failed.
    EXPECT_EQ(protectedStatus, bus.program(kPage, data));
    EXPECT_EQ(protectedStatus, bus.erase(kBlock));
    EXPECT_EQ(old, board.readPage(kPage));
    const auto counters = board.counters();
    // An ignored operation does not even count as started, so it could not use up the operation
    // number of a planned power cut.
    EXPECT_EQ(0u, counters.programsStarted + counters.erasesStarted);
    EXPECT_EQ(0u, counters.pagesProgrammed + counters.blocksErased);
    EXPECT_EQ(0u, board.violationCount(hw::ViolationKind::WriteProtected));
    EXPECT_EQ(std::vector<BYTE>(old.begin(), old.end()), bus.readPage(kPage)) << "reads work";
}

TEST_F(BoardFaults, WriteProtectedChipStillBlamesADriverThatDoesNotDriveTheLine) {
    start({.writeProtected = true});
    SlcBus bus;
    // Sends the erase cycles by hand and leaves out the write enable, which is what separates this
    // from the test above: there the driver does its part and only the board holds the line.
    bus.chipEnable(true);
    bus.command(0x60);
    bus.blockAddress(kBlock);
    bus.command(0xD0);
    EXPECT_EQ(0, bus.readStatus() & (hw::kNandStatusFail | 0x80));
    bus.chipEnable(false);
    EXPECT_EQ(1u, board.violationCount(hw::ViolationKind::WriteProtected));
    // TearDown expects no violations, so the one provoked here has to be cleared first.
    board.reset(hw::kChipEcDa);  // the checker's business is done
}

struct CutCase {
    const char* name;
    hw::PowerCutMode mode;
    bool erase;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class PowerCuts : public BoardFaults, public ::testing::WithParamInterface<CutCase> {};

// The third operation is cut. A program refused at once (the driver did not drive the
// write-protect line) starts nothing, so the cut falls on the program or erase the test means.
TEST_P(PowerCuts, LeaveTheTargetAsTheModeSaysAndHaltTheChip) {
    const auto& c = GetParam();
    // Cut at the third operation started, in the mode of the case, with 77 as the seed for the
    // torn bits.
    start({.powerCut = hw::PowerCut{3, c.mode, 77}});
    SlcBus bus;
    // The two operations that come first work on blocks 5 and 3, so block 2 still has its starting
    // contents when the cut falls.
    ASSERT_EQ(0u, bus.program((kBlock + 3) * 64, data) & hw::kNandStatusFail);  // 1
    ASSERT_EQ(0u, bus.erase(kBlock + 1) & hw::kNandStatusFail);                 // 2
    bus.chipEnable(true);
    bus.command(0x80);
    bus.pageAddress(0, kPage);
    bus.command(0x10);
    bus.chipEnable(false);
    EXPECT_EQ(1u, board.violationCount(hw::ViolationKind::WriteProtected));
    // If the refused program counted as an operation, it would be the third and the chip would
    // have halted here.
    EXPECT_FALSE(board.halted());
    // Taken right before the cut operation, so the pages that differ later are its work alone.
    const auto blockBefore = board.snapshot(kBlock, 1);

    const BYTE status = c.erase ? bus.erase(kBlock) : bus.program(kPage, data);

    EXPECT_EQ(0u, status & hw::kNandStatusReady) << "a halted chip never shows ready";
    EXPECT_FALSE(bus.ready());
    ASSERT_TRUE(board.halted());
    EXPECT_EQ(hw::Halt::Kind::PowerCut, board.halted()->kind);
    EXPECT_EQ(c.erase ? "power cut during erase of block 2"
                      : "power cut during program of page 133 (block 2)",
              board.halted()->description);
    ASSERT_EQ(1u, halts.size());
    EXPECT_EQ(board.halted()->description, halts[0].description);
    // The handler runs within the bus access that caused the halt, on the same thread, and not on
    // a thread of the board's own.
    EXPECT_EQ(std::this_thread::get_id(), handlerThreads[0]);
    // The cut operation is already counted as started when the handler runs: an erase case has the
    // earlier erase plus the cut one and a single program, a program case the reverse.
    EXPECT_EQ(c.erase ? 2u : 1u, countersInHandler.erasesStarted) << "with the one before";
    EXPECT_EQ(c.erase ? 1u : 2u, countersInHandler.programsStarted);

    // What the page would hold had the operation finished. A cut leaves the old contents, this
    // result, or a mixture of the two, depending on the mode.
    const hw::RawPage after = c.erase ? hw::erasedPage() : andOf(old, data);
    const hw::RawPage now = board.readPage(kPage);
    switch (c.mode) {
        case hw::PowerCutMode::None:
            EXPECT_EQ(old, now);
            break;
        case hw::PowerCutMode::All:
            EXPECT_EQ(after, now);
            break;
        case hw::PowerCutMode::Torn:
            // A torn page has to differ from both ends, or it could not be told from the other two
            // modes. Whether it does depends on the seed, so another seed might need a look at
            // these two lines.
            EXPECT_NE(old, now);
            EXPECT_NE(after, now);
            EXPECT_TRUE(between(now, old, after));
            break;
    }
    if (c.erase) {
        // The other pages of the block were erased from the start, so erasing them again changes
        // nothing and only 128, 129, 130 and 133 can show up. A torn erase must leave its mark on
        // all four.
        EXPECT_EQ(c.mode == hw::PowerCutMode::None ? 0u : 4u,
                  board.changedPages(blockBefore).size())
            << "the block's four written pages";
    }

    // Nothing more is written, whatever the driver tries; the handler is not called again.
    const auto snapshot = board.snapshot();
    bus.program(kPage + 1, data);
    bus.erase(kBlock + 5);
    EXPECT_TRUE(board.changedPages(snapshot).empty());
    EXPECT_EQ(1u, halts.size());
    EXPECT_EQ(0u, bus.readPage(kPage, 0, 4)[0]) << "nothing drives the bus";

    board.reset(hw::kChipEcDa);  // clears the checker of the refused program, too
    EXPECT_FALSE(board.halted()) << "a new chip is powered";
    EXPECT_TRUE(bus.ready());
}

INSTANTIATE_TEST_SUITE_P(Board, PowerCuts,
                         ::testing::Values(CutCase{"ProgramNone", hw::PowerCutMode::None, false},
                                           CutCase{"ProgramTorn", hw::PowerCutMode::Torn, false},
                                           CutCase{"ProgramAll", hw::PowerCutMode::All, false},
                                           CutCase{"EraseNone", hw::PowerCutMode::None, true},
                                           CutCase{"EraseTorn", hw::PowerCutMode::Torn, true},
                                           CutCase{"EraseAll", hw::PowerCutMode::All, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardFaults, PowerCutCountsOperationsStartedAndIsRepeatableBySeed) {
    const auto tornWith = [&](std::uint64_t seed) {
        // Resets the board and refills the same pages, so two runs differ in nothing but the seed.
        start({.powerCut = hw::PowerCut{2, hw::PowerCutMode::Torn, seed}});
        SlcBus bus;
        bus.program(kPage - 1, data);
        EXPECT_FALSE(board.halted()) << "the first operation completes";
        bus.program(kPage, data);
        EXPECT_TRUE(board.halted());
        // The cut program counts as started but not as a programmed page, hence two against one.
        EXPECT_EQ(2u, board.counters().programsStarted);
        EXPECT_EQ(1u, board.counters().pagesProgrammed);
        return board.readPage(kPage);
    };
    const auto first = tornWith(5);
    EXPECT_EQ(first, tornWith(5));
    EXPECT_NE(first, tornWith(6));
    board.reset(hw::kChipEcDa);
}

TEST_F(BoardFaults, PowerCutAtOperationZeroIsRefused) {
    // Operations are counted from 1, so a cut at 0 could never happen. The plan is refused
    // outright instead of being accepted without effect.
    EXPECT_THROW(board.reset(hw::kChipEcDa, {.powerCut = hw::PowerCut{0}}), std::invalid_argument);
    // Gives the board a known chip again after the refused reset, for the checks in TearDown.
    start({});
}

// A store whose writes fail as a full disk does.
class FullDiskStore final : public hw::PageStore {
  public:
    std::size_t pageCount() const override { return memory_.pageCount(); }
    hw::RawPage read(std::size_t page) const override { return memory_.read(page); }
    // Throws before anything reaches the memory behind it, so a page that failed to be written
    // still reads as erased. Erases do work, which means that only the halt can stop the one at
    // the end of the test.
    void write(std::size_t, const hw::RawPage&) override {
        throw hw::ImageError("NAND image dev/nand.bin: cannot write: No space left on device");
    }
    void eraseBlock(std::size_t block) override { memory_.eraseBlock(block); }

  private:
    hw::MemoryStore memory_{hw::kChipEcDa.pages()};
};

TEST_F(BoardFaults, StoreFailureHaltsTheBoardInsteadOfThrowingThroughTheAccess) {
    start({});
    // The ordinary start comes first because its direct page writes would throw on this store. The
    // second reset swaps the store and keeps the handler.
    board.reset(hw::kChipEcDa, std::make_unique<FullDiskStore>());
    SlcBus bus;
    // Starts with the ready bit set, so the check below cannot pass merely because the status was
    // never assigned.
    BYTE status = 0xFF;
    EXPECT_NO_THROW(status = bus.program(kPage, data));
    EXPECT_EQ(0u, status & hw::kNandStatusReady);
    ASSERT_TRUE(board.halted());
    EXPECT_EQ(hw::Halt::Kind::StoreError, board.halted()->kind);
    EXPECT_EQ("NAND image dev/nand.bin: cannot write: No space left on device",
              board.halted()->description);
    ASSERT_EQ(1u, halts.size());
    EXPECT_EQ(hw::Halt::Kind::StoreError, halts[0].kind);
    EXPECT_EQ(0u, board.counters().pagesProgrammed);
    EXPECT_EQ(hw::erasedPage(), board.readPage(kPage));
    EXPECT_NO_THROW(bus.erase(kBlock));
    EXPECT_EQ(0u, board.counters().erasesStarted) << "a halted chip starts nothing";
    // Takes the failing store off the shared board, and with it the halt.
    board.reset(hw::kChipEcDa);
}

}  // namespace
