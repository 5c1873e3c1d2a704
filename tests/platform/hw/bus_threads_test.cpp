/*
 * Checks that the one shared board keeps exact counts and a consistent state while several threads
 * use it at once. Each worker reaches the registers through its own SlcBus, while calls on the
 * Board object itself come from other threads too. Every test starts with a reset and compares
 * exact totals only after joining its threads; checks made while they run use bounds. The last
 * three tests deal with a thread that keeps chip enable forced.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/board.h"
#include "platform/kernel_faults.h"
#include "slc_bus.h"

namespace {

namespace hw = platform::hw;
using test::pattern;
using test::SlcBus;

TEST(BusThreads, ConcurrentTrafficKeepsEveryCount) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    const auto mappings = platform::KernelFaults::liveMappings();
    constexpr int kAccesses = 20'000;
    // One thread only writes the timing register and the other only reads GPIO, so the count and
    // last value of the timing record belong to the writer alone.
    std::thread writer([] {
        SlcBus bus;
        for (int i = 0; i < kAccesses; ++i) OUTREG32(bus.slc(hw::slc::kTiming), i);
    });
    std::thread reader([] {
        SlcBus bus;
        for (int i = 0; i < kAccesses; ++i) INREG32(bus.gpio(hw::gpio::kOutputState));
    });
    std::thread watcher([&] {
        for (int i = 0; i < 1000; ++i) {
            EXPECT_LE(board.counters().registerAccesses, 2u * kAccesses);
        }
    });
    writer.join();
    reader.join();
    watcher.join();
    // A lost increment would leave the total below 40,000.
    EXPECT_EQ(2u * kAccesses, board.counters().registerAccesses);
    EXPECT_EQ(static_cast<std::size_t>(kAccesses), board.slcWrites(hw::slc::kTiming).count);
    EXPECT_EQ(static_cast<ULONG>(kAccesses - 1), board.slcWrites(hw::slc::kTiming).last);
    EXPECT_EQ(mappings, platform::KernelFaults::liveMappings());
}

TEST(BusThreads, PageOperationsSerialisedByAnEventLockStayCorrect) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    // An auto-reset event that starts signalled works as a mutex: a wait lets one thread through
    // and resets it, and EVENT_SET lets the next one in.
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, u"bus_threads_lock");
    constexpr int kPagesEach = 20;
    auto worker = [&](std::size_t firstPage, unsigned seed) {
        SlcBus bus;
        for (int n = 0; n < kPagesEach; ++n) {
            const auto bytes = pattern(hw::kRawPageBytes, seed + n);
            // Programming and reading back take many register accesses each, so the lock spans
            // both; a command from the other thread in between would break the operation.
            WaitForSingleObject(lock, INFINITE);
            bus.program(firstPage + n, bytes);
            const auto back = bus.readPage(firstPage + n);
            EventModify(lock, EVENT_SET);
            EXPECT_EQ(bytes, back);
        }
    };
    // The workers use pages 64 to 83 and 128 to 147, with seeds 1 to 20 and 100 to 119, so neither
    // pages nor seeds overlap.
    std::thread a(worker, 64, 1);
    std::thread b(worker, 128, 100);
    a.join();
    b.join();
    CloseHandle(lock);
    board.expectIdle();
    EXPECT_EQ(0u, board.violationCount());
    EXPECT_EQ(2u * kPagesEach, board.counters().pagesProgrammed);
}

// The board's lock is kept between the accesses of a thread that forces chip enable; these show
// that nobody is locked out for good by it.
TEST(BusThreads, AThreadThatEndsWithChipEnableForcedDoesNotBlockTheBoard) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    std::thread([] {
        SlcBus bus;
        // Never released: the thread ends with chip enable still forced and a command sent.
        bus.chipEnable(true);
        bus.command(0x70);
    }).join();
    EXPECT_TRUE(board.chipEnableForced());
    SlcBus bus;
    EXPECT_EQ(hw::kChipEcDa.device, bus.readId()[1]) << "the bus is free for this thread";
    board.reset(hw::kChipEcDa);
    EXPECT_FALSE(board.chipEnableForced());
}

TEST(BusThreads, AccessesOfAnotherThreadGetInBetweenThoseOfTheChipEnableHolder) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    constexpr int kAccesses = 10'000;
    std::thread holder([] {
        SlcBus bus;
        bus.chipEnable(true);
        for (int i = 0; i < kAccesses; ++i) OUTREG32(bus.slc(hw::slc::kTiming), i);
        bus.chipEnable(false);
    });
    std::thread other([] {
        SlcBus bus;
        for (int i = 0; i < kAccesses; ++i) INREG32(bus.gpio(hw::gpio::kOutputState));
    });
    holder.join();
    other.join();
    // Each chipEnable call reads and writes the configuration, so switching on and off adds 4 to
    // the 20,000.
    EXPECT_EQ(2u * kAccesses + 4, board.counters().registerAccesses);
    EXPECT_EQ(static_cast<std::size_t>(kAccesses), board.slcWrites(hw::slc::kTiming).count);
    EXPECT_FALSE(board.chipEnableForced());
    SlcBus bus;
    EXPECT_EQ(hw::kChipEcDa.device, bus.readId()[1]) << "nobody holds the board any more";
}

TEST(BusThreads, AHostCallGetsInWhileAnotherThreadHoldsChipEnable) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    std::atomic<bool> forced{false};
    std::atomic<bool> done{false};
    std::atomic<std::size_t> polls{0};
    std::thread holder([&] {
        SlcBus bus;
        bus.chipEnable(true);
        // Set only after chip enable is forced, so the main thread's checks cannot start too
        // early.
        forced = true;
        while (!done) {
            bus.ready();
            // Counted after the poll returns, so this number can lag behind the board's count by
            // one but never lead it.
            ++polls;
        }
        bus.chipEnable(false);
    });
    while (!forced) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(board.chipEnableForced());
        // The order of the reads matters: polls is read before the board's count and again after
        // it. If 10 polls are done and an eleventh is already counted, the count of 11 still meets
        // both bounds.
        const std::size_t before = polls;
        const std::size_t counted = board.counters().statusPolls;
        EXPECT_LE(before, counted) << "every poll done is counted";
        EXPECT_LE(counted, polls + 1) << "at most the one under way besides";
    }
    SlcBus bus;
    OUTREG32(bus.slc(hw::slc::kTiming), 7);  // and so does an access of this thread
    // Comes after the timing write, so that write has to get through while the holder still forces
    // chip enable.
    done = true;
    holder.join();
    board.expectIdle();
    EXPECT_EQ(0u, board.violationCount());
    EXPECT_EQ(7u, board.slcWrites(hw::slc::kTiming).last);
    EXPECT_EQ(polls.load(), board.counters().statusPolls);
    EXPECT_EQ(polls.load() + 5, board.counters().registerAccesses)
        << "the polls, the two read-modify-writes of the configuration and the timing write";
}

}  // namespace
