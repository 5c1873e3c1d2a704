// Which of the program's threads count as running: from CreateThread until the start routine
// returns, except while blocked in a wait without a time limit; a signal counts the waiter as
// running again at once, and a sleep or a wait with a timeout is running.
#include "platform/program_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "windows.h"

namespace {

std::size_t running() { return platform::ProgramThreads::runningOutsideWaits().size(); }

// Polls until `done` holds; a thread cannot be observed blocking in any other way.
template <typename Condition>
bool eventually(Condition done) {
    for (int tries = 0; tries < 2000 && !done(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

struct Waiter {
    HANDLE event;
    DWORD timeout;
    std::atomic<bool> returned{false};
};

DWORD WINAPI waitOnEvent(LPVOID parameter) {
    auto* waiter = static_cast<Waiter*>(parameter);
    WaitForSingleObject(waiter->event, waiter->timeout);
    waiter->returned = true;
    return 0;
}

TEST(ProgramThreadsTest, InfiniteWaitIsNotRunningUntilSignalled) {
    Waiter waiter{CreateEventW(nullptr, FALSE, FALSE, nullptr), INFINITE};
    const HANDLE thread = CreateThread(nullptr, 0, waitOnEvent, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(eventually([] { return running() == 0; }));
    EventModify(waiter.event, EVENT_SET);
    // Counted as running from the signal on, whether or not it has run yet, until it ends.
    EXPECT_TRUE(running() == 1 || waiter.returned);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(eventually([] { return running() == 0; }));
    CloseHandle(thread);
    CloseHandle(waiter.event);
}

TEST(ProgramThreadsTest, WaitWithATimeoutCountsAsRunning) {
    Waiter waiter{CreateEventW(nullptr, TRUE, FALSE, nullptr), 300};
    const HANDLE thread = CreateThread(nullptr, 0, waitOnEvent, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(running(), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(waiter.returned);
    CloseHandle(thread);
    CloseHandle(waiter.event);
}

DWORD WINAPI waitForThread(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 0;
}

TEST(ProgramThreadsTest, ThreadWaitingForAnotherWaitsUntilItEnds) {
    Waiter waiter{CreateEventW(nullptr, FALSE, FALSE, nullptr), INFINITE};
    const HANDLE first = CreateThread(nullptr, 0, waitOnEvent, &waiter, 0, nullptr);
    const HANDLE second = CreateThread(nullptr, 0, waitForThread, first, 0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(eventually([] { return running() == 0; }));
    EventModify(waiter.event, EVENT_SET);
    EXPECT_EQ(WaitForSingleObject(second, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(eventually([] { return running() == 0; }));
    CloseHandle(first);
    CloseHandle(second);
    CloseHandle(waiter.event);
}

}  // namespace
