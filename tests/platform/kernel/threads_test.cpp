/*
 * Exercises thread creation, suspension, exit codes, priorities and the closing of thread handles.
 * Most tests hand their thread a shared gate: the test opens it through one event, and the thread
 * answers with a flag and a second event. Suspended creation holds a thread still while its state
 * is inspected, and waiting on the thread handle makes the exit code final.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "platform/handles.h"

namespace {

struct Gate {
    // Both events are manual-reset, so once set they stay signalled, whether the wait begins
    // before or after.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Atomic because the thread writes it while the test may be reading it.
    std::atomic<bool> ran{false};
    ~Gate() {
        CloseHandle(go);
        CloseHandle(done);
    }
};

DWORD waitForGoThenReturn42(LPVOID parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    WaitForSingleObject(gate->go, INFINITE);
    // Set before `done` is signalled, so a test that has waited for `done` is certain to see it.
    gate->ran = true;
    SetEvent(gate->done);
    return 42;
}

DWORD returnSeven(LPVOID parameter) {
    static_cast<Gate*>(parameter)->ran = true;
    return 7;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, returnSeven, &gate, CREATE_SUSPENDED, &id);
    ASSERT_NE(nullptr, thread);
    EXPECT_NE(0u, id);
    // Gives a thread that wrongly started 30 ms to show itself; for a suspended one the wait has
    // to time out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 30));
    EXPECT_FALSE(gate.ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(STILL_ACTIVE, code);

    // ResumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended, 0 further down once it has run.
    EXPECT_EQ(1u, ResumeThread(thread));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    EXPECT_TRUE(gate.ran);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(7u, code);
    EXPECT_EQ(0u, ResumeThread(thread)) << "a running or ended thread is not suspended";
    CloseHandle(thread);
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadReturns) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, waitForGoThenReturn42, &gate, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(STILL_ACTIVE, code);
    // A timeout of 0 only polls the handle, so the test does not block on a thread that is still
    // waiting.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
    SetEvent(gate.go);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10'000));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 0)) << "an ended thread stays signalled";
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(42u, code);
    CloseHandle(thread);
}

TEST(Threads, ClosingTheHandleDoesNotStopTheThread) {
    Gate gate;
    // Taken after the gate has opened its two events, so the thread's handle alone could change
    // the count.
    const auto before = platform::openHandleCount();
    HANDLE thread = CreateThread(nullptr, 0, waitForGoThenReturn42, &gate, 0, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(before, platform::openHandleCount());
    SetEvent(gate.go);
    // The thread handle is gone, so the thread's progress can only be seen through the gate's
    // event.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(gate.done, 10'000));
    EXPECT_TRUE(gate.ran);
}

struct PriorityCase {
    const char* name;
    int priority;
    BOOL accepted;
};

void PrintTo(const PriorityCase& c, std::ostream* os) { *os << c.name; }

class ThreadPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(ThreadPriority, IsRecordedWhenInRange) {
    const auto& c = GetParam();
    Gate gate;
    // Created suspended so that the priority is read and changed before the thread can run and
    // finish.
    HANDLE thread = CreateThread(nullptr, 0, returnSeven, &gate, CREATE_SUSPENDED, nullptr);
    EXPECT_EQ(251, CeGetThreadPriority(thread)) << "threads start at normal priority";
    EXPECT_EQ(c.accepted, CeSetThreadPriority(thread, c.priority));
    if (c.accepted) {
        EXPECT_EQ(c.priority, CeGetThreadPriority(thread));
    } else {
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
        EXPECT_EQ(251, CeGetThreadPriority(thread));
    }
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    // The priority must still be readable, and unchanged, after the thread has ended.
    EXPECT_EQ(c.accepted ? c.priority : 251, CeGetThreadPriority(thread));
    CloseHandle(thread);
}

// Covers both ends of the valid range, 0 to 255 with 0 as the highest, and the first value beyond
// each end.
INSTANTIATE_TEST_SUITE_P(Kernel, ThreadPriority,
                         ::testing::Values(PriorityCase{"Highest", 0, TRUE},
                                           PriorityCase{"Lowest", 255, TRUE},
                                           PriorityCase{"DriverThread", 100, TRUE},
                                           PriorityCase{"BelowRange", -1, FALSE},
                                           PriorityCase{"AboveRange", 256, FALSE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Threads, CallsOnHandlesThatAreNotThreadsFail) {
    // A live handle of the wrong kind, so the calls must check the type of object and not just
    // whether the handle is open.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(CeSetThreadPriority(event, 100));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(THREAD_PRIORITY_ERROR_RETURN, CeGetThreadPriority(event));
    // Failure needs a value of its own here, because 0 is a normal result for a thread that was
    // not suspended.
    EXPECT_EQ(0xFFFFFFFFu, ResumeThread(event));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    CloseHandle(event);

    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, returnSeven, &gate, 0, nullptr);
    // The thread is valid and only the output pointer is missing, hence a parameter error and not
    // a handle error.
    EXPECT_FALSE(GetExitCodeThread(thread, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    // The thread writes to `gate`, so it must have finished before the gate is destroyed at the
    // end of the test.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    EXPECT_EQ(nullptr, CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(Threads, ThreadIdsDiffer) {
    Gate gate;
    DWORD first = 0, second = 0;
    // Both threads exist at the same time, so an id cannot be reused between them.
    HANDLE a = CreateThread(nullptr, 0, returnSeven, &gate, CREATE_SUSPENDED, &first);
    HANDLE b = CreateThread(nullptr, 0, returnSeven, &gate, CREATE_SUSPENDED, &second);
    EXPECT_NE(first, second);
    // Never resumed: a suspended thread has no host thread and is simply dropped.
    CloseHandle(a);
    CloseHandle(b);
}

DWORD blockForever(LPVOID parameter) {
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 0;
}

// The child process creates a thread whose event is never set and then exits normally. Exit must
// not hang on that thread, must keep code 3, and must report the one remaining thread on stderr,
// where the pattern is matched.
TEST(ThreadsDeathTest, ProcessExitsCleanlyWithAThreadStillBlocked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            CreateThread(nullptr, 0, blockForever, never, 0, nullptr);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "1 thread\\(s\\) still running at exit");
}

}  // namespace
