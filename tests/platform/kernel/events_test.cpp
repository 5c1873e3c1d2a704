/*
 * Exercises kernel events through the Win32 calls: creation, set, reset and pulse, waits and
 * closing. A table of cases checks the state each action leaves by polling, threaded tests check
 * who is released, and further tests cover shared names, refused calls and injected creation
 * failures. A name lasts as long as a handle to it is open, so the named tests close theirs; a
 * leftover handle would make a later creation open the old event.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/handles.h"
#include "platform/kernel_faults.h"

namespace {

// Must differ from the EVENT_ codes, because the test skips EventModify on this value.
constexpr DWORD kNoAction = 0;

struct EventCase {
    const char* name;
    bool manualReset;
    bool initiallySignalled;
    DWORD action;  // EVENT_SET, EVENT_RESET, EVENT_PULSE or kNoAction
    DWORD firstWait;
    // Tells the two kinds of event apart: a successful first wait uses up an auto-reset signal, so
    // the second times out, while a manual-reset event satisfies both.
    DWORD secondWait;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the struct's raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class EventStates : public ::testing::TestWithParam<EventCase> {};

// Both waits have a timeout of 0, so they poll the state and never block. For an auto-reset event
// that was set, the first returns WAIT_OBJECT_0 and resets it, and the second returns
// WAIT_TIMEOUT.
TEST_P(EventStates, WaitsSeeTheStateTheActionLeaves) {
    const auto& c = GetParam();
    HANDLE event = CreateEventW(nullptr, c.manualReset, c.initiallySignalled, nullptr);
    ASSERT_NE(nullptr, event);
    if (c.action != kNoAction) {
        EXPECT_TRUE(EventModify(event, c.action));
    }
    EXPECT_EQ(c.firstWait, WaitForSingleObject(event, 0));
    EXPECT_EQ(c.secondWait, WaitForSingleObject(event, 0));
    EXPECT_TRUE(CloseHandle(event));
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only characters GoogleTest accepts there, with no spaces.
INSTANTIATE_TEST_SUITE_P(
    Kernel, EventStates,
    ::testing::Values(
        EventCase{"AutoResetSetReleasesOneWait", false, false, EVENT_SET, WAIT_OBJECT_0,
                  WAIT_TIMEOUT},
        EventCase{"AutoResetStartsSignalled", false, true, kNoAction, WAIT_OBJECT_0, WAIT_TIMEOUT},
        EventCase{"AutoResetStartsReset", false, false, kNoAction, WAIT_TIMEOUT, WAIT_TIMEOUT},
        EventCase{"ManualResetStaysSignalled", true, false, EVENT_SET, WAIT_OBJECT_0,
                  WAIT_OBJECT_0},
        EventCase{"ManualResetIsReset", true, true, EVENT_RESET, WAIT_TIMEOUT, WAIT_TIMEOUT},
        EventCase{"PulseWithoutWaitersLeavesItReset", true, true, EVENT_PULSE, WAIT_TIMEOUT,
                  WAIT_TIMEOUT},
        EventCase{"AutoResetPulseWithoutWaitersIsLost", false, false, EVENT_PULSE, WAIT_TIMEOUT,
                  WAIT_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Events, AutoResetSetWakesOneOfTwoWaiters) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
        });
    }
    // It does not matter whether a waiter is blocked yet: an auto-reset event stays signalled
    // until one wait takes it.
    EXPECT_TRUE(SetEvent(event));
    while (woken.load() == 0) std::this_thread::yield();
    // Gives a wrongly released second waiter time to be counted before the check for exactly one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, woken.load());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0)) << "the set was consumed by one waiter";
    // Releases the remaining waiter, which waits without a timeout; without this set the join
    // below would hang.
    EXPECT_TRUE(SetEvent(event));
    for (auto& t : waiters) t.join();
    EXPECT_EQ(2, woken.load());
    CloseHandle(event);
}

TEST(Events, WaitWithTimeoutIsReleasedBySetFromAnotherThread) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Nothing has set the event yet, so the full 20 ms pass.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 20));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        SetEvent(event);
    });
    // The 10 seconds are only an upper limit: the set comes after about 10 ms. If it comes before
    // this wait begins, the event is still signalled and the wait returns at once.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 10'000));
    setter.join();
    CloseHandle(event);
}

TEST(Events, ManualPulseReleasesBlockedWaitersAndLeavesTheEventReset) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
        });
    }
    // A pulse reaches only threads already waiting, and there is no way to see when all three are.
    // Pulsing until each has counted itself covers late starters; a single pulse could leave one
    // blocked forever and hang the join.
    while (woken.load() < 3) {
        EXPECT_TRUE(EventModify(event, EVENT_PULSE));
        std::this_thread::yield();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    CloseHandle(event);
}

TEST(Events, AutoResetEventWorksAsALockBetweenThreads) {
    // Auto-reset and initially signalled, which means unlocked: a successful wait takes the lock
    // by resetting the event, and EVENT_SET hands it to one other thread.
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, u"events_test_lock");
    // Deliberately not atomic: only the event guards it. Four workers adding 1000 each must give
    // 4000, and overlapping increments could lose some.
    int shared = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int n = 0; n < 1000; ++n) {
                ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(lock, INFINITE));
                ++shared;
                EventModify(lock, EVENT_SET);
            }
        });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(4000, shared);
    CloseHandle(lock);
}

TEST(NamedEvents, SecondCreationOpensTheSameEvent) {
    // Compared again at the end, to show that closing both handles releases everything opened
    // here.
    const auto before = platform::openHandleCount();
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, u"named_same");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // Asks for a manual-reset, signalled event, but the name exists, so both arguments are
    // ignored. The call still succeeds, and only the last error tells opening from creating.
    HANDLE second = CreateEventW(nullptr, TRUE, TRUE, u"named_same");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_NE(first, second);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(second, 0)) << "the existing event's state wins";
    SetEvent(first);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
    // The wait through the second handle used up the signal set through the first, so both reach
    // one event.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first, 0)) << "still auto-reset";
    CloseHandle(first);
    CloseHandle(second);
    EXPECT_EQ(before, platform::openHandleCount());
}

TEST(NamedEvents, LivesWhileAnyHandleIsOpen) {
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"named_lives");
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, u"named_lives");
    SetEvent(first);
    // The second handle keeps the event and its signalled state alive, which the third then sees.
    CloseHandle(first);
    HANDLE third = CreateEventW(nullptr, TRUE, FALSE, u"named_lives");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(third, 0));
    CloseHandle(second);
    CloseHandle(third);

    // With every earlier handle closed the name is free again, so this creates a new, unsignalled
    // event.
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"named_lives");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(fresh, 0)) << "a new event after the last close";
    CloseHandle(fresh);
}

TEST(NamedEvents, DifferentNamesAndUnnamedEventsAreNotShared) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"named_a");
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, u"named_b");
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    HANDLE unnamed1 = CreateEventW(nullptr, TRUE, FALSE, u"");
    HANDLE unnamed2 = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    // One event of each pair is set; its partner must still time out.
    SetEvent(a);
    SetEvent(unnamed1);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(unnamed2, 0));
    for (HANDLE h : {a, b, unnamed1, unnamed2}) CloseHandle(h);
}

TEST(Events, BadHandlesAndActionsAreRefused) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The handle is still open here, so the error can only concern the action code.
    EXPECT_FALSE(EventModify(event, 7));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    CloseHandle(event);
    EXPECT_FALSE(EventModify(event, EVENT_SET));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(event, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // Must fail at once despite INFINITE; a wait that really blocked here would hang the test.
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, INFINITE));
}

TEST(Events, CreationFailsOnceWhenTheKernelIsToldTo) {
    // The switch stays armed through the named creation, fails the first unnamed one and is then
    // spent, so the next unnamed creation succeeds.
    platform::KernelFaults::failUnnamedEvent();
    HANDLE named = CreateEventW(nullptr, FALSE, FALSE, u"events_fail_named");
    EXPECT_NE(nullptr, named) << "the unnamed switch leaves named events alone";
    EXPECT_EQ(nullptr, CreateEventW(nullptr, FALSE, FALSE, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    HANDLE unnamed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(nullptr, unnamed);

    platform::KernelFaults::failNamedEvent();
    // The fault applies even where the call would only open an existing event. The event itself is
    // untouched: the next call finds it through the handle still open in `named`.
    EXPECT_EQ(nullptr, CreateEventW(nullptr, FALSE, FALSE, u"events_fail_named"));
    HANDLE again = CreateEventW(nullptr, FALSE, FALSE, u"events_fail_named");
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    platform::KernelFaults::failNamedEvent();
    // Disarms the pending fault, so the creation below succeeds.
    platform::KernelFaults::clear();
    HANDLE cleared = CreateEventW(nullptr, FALSE, FALSE, u"events_fail_cleared");
    EXPECT_NE(nullptr, cleared);
    for (HANDLE h : {named, unnamed, again, cleared}) CloseHandle(h);
}

}  // namespace
