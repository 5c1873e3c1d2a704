#include <gtest/gtest.h>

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
    EXPECT_EQ(2u * kAccesses, board.counters().registerAccesses);
    EXPECT_EQ(static_cast<std::size_t>(kAccesses), board.slcWrites(hw::slc::kTiming).count);
    EXPECT_EQ(static_cast<ULONG>(kAccesses - 1), board.slcWrites(hw::slc::kTiming).last);
    EXPECT_EQ(mappings, platform::KernelFaults::liveMappings());
}

TEST(BusThreads, PageOperationsSerialisedByAnEventLockStayCorrect) {
    auto& board = hw::Board::instance();
    board.reset(hw::kChipEcDa);
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, u"bus_threads_lock");
    constexpr int kPagesEach = 20;
    auto worker = [&](std::size_t firstPage, unsigned seed) {
        SlcBus bus;
        for (int n = 0; n < kPagesEach; ++n) {
            const auto bytes = pattern(hw::kRawPageBytes, seed + n);
            WaitForSingleObject(lock, INFINITE);
            bus.program(firstPage + n, bytes);
            const auto back = bus.readPage(firstPage + n);
            EventModify(lock, EVENT_SET);
            EXPECT_EQ(bytes, back);
        }
    };
    std::thread a(worker, 64, 1);
    std::thread b(worker, 128, 100);
    a.join();
    b.join();
    CloseHandle(lock);
    board.expectIdle();
    EXPECT_EQ(0u, board.violationCount());
    EXPECT_EQ(2u * kPagesEach, board.counters().pagesProgrammed);
}

}  // namespace
