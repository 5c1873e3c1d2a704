// FMD_Init: its steps and messages, the named lock's start state, the failure exit and repeated
// set-ups that leak nothing.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "fmd/fmd.h"
#include "platform/handles.h"
#include "platform/kernel_faults.h"
#include "platform/local_memory.h"
#include "support/board_fixture.h"

namespace {

using platform::KernelFaults;
using testsupport::BoardFixture;

// Runs FMD_Init against the emulated kernel and board and checks what it leaves behind on success,
// on repetition and on failure. The driver's lock is a named event that is signalled when free, so
// a test opens it by name, takes it with a wait and gives it back with EVENT_SET. Leaks are found
// by comparing the counts of handles, memory blocks, mappings and SYSINTR values with a baseline
// taken after one good set-up. The failure cases each break one step, expect a null result with
// that step's message, and then require a further set-up to succeed.
PVOID init() { return FMD_Init(nullptr, nullptr, nullptr); }

class FmdInitTest : public BoardFixture {};

TEST_F(FmdInitTest, RunsItsStepsInOrderAndLeavesTheLockFree) {
    ASSERT_EQ(init(), &nandContext);

    std::string log = debugLog.text();
    std::size_t enter = log.find("FMD: +Init\r\n");
    std::size_t reset = log.find("FMD_CheckBlock::");
    std::size_t leave = log.find("FMD: -Init\r\n");
    ASSERT_NE(enter, std::string::npos) << log;
    ASSERT_NE(reset, std::string::npos) << log;
    ASSERT_NE(leave, std::string::npos) << log;
    EXPECT_LT(enter, reset);
    EXPECT_LT(reset, leave);

    // Creating an event under a name already in use opens the existing one and sets
    // ERROR_ALREADY_EXISTS; the initial state passed here is then ignored. The wait below
    // therefore tests the state that FMD_Init left.
    HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, kNandLockName);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0) << "the lock must be free";
    // The event is auto-reset, so the successful wait took the lock and it has to be signalled
    // again.
    EventModify(lock, EVENT_SET);
    CloseHandle(lock);
}

// Another component created the lock and holds it: FMD_Init must not free it, and waits for it.
TEST_F(FmdInitTest, WaitsForALockThatAnotherComponentHolds) {
    init();  // leave no earlier set-up's handle to the lock behind
    FMD_Deinit(&nandContext);
    // This call must really create the event, because its initial state FALSE is what makes the
    // lock held. An event that already existed would keep its own state, hence the check of
    // GetLastError below.
    HANDLE lock = CreateEventW(nullptr, FALSE, FALSE, kNandLockName);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    board().clearCounters();
    debugLog.clear();

    PVOID handle = nullptr;
    std::thread initThread([&] { handle = init(); });
    // Gives the thread time to reach its wait on the lock; until the lock is signalled no register
    // may be touched.
    Sleep(50);
    EXPECT_EQ(board().counters().registerAccesses, 0u) << "set-up ran without the lock";
    EXPECT_FALSE(debugLog.contains("FMD: -Init\r\n"));
    EventModify(lock, EVENT_SET);
    // The join also orders the thread's write to `handle` before the reads below.
    initThread.join();

    EXPECT_EQ(handle, &nandContext);
    EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0);
    EventModify(lock, EVENT_SET);
    CloseHandle(lock);
}

TEST_F(FmdInitTest, RepeatedInitLeaksNothing) {
    ASSERT_NE(init(), nullptr);
    // The baseline is one live set-up. The rounds below run without FMD_Deinit between them, so
    // each has to release what the one before it acquired.
    std::size_t handles = platform::openHandleCount();
    std::size_t blocks = platform::LocalMemory::liveBlocks();
    std::size_t mappings = KernelFaults::liveMappings();
    std::size_t sysIntrs = KernelFaults::liveSysIntrs();

    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(init(), nullptr) << "round " << round;
    }

    EXPECT_EQ(platform::openHandleCount(), handles);
    EXPECT_EQ(platform::LocalMemory::liveBlocks(), blocks);
    EXPECT_EQ(KernelFaults::liveMappings(), mappings);
    EXPECT_EQ(KernelFaults::liveSysIntrs(), sysIntrs);
}

struct FailureCase {
    const char* name;
    // Called inside the test after a good set-up, so the fault hits the second FMD_Init and not
    // the first.
    std::function<void()> arm;
    const char* message;
};

class FmdInitFailureTest : public BoardFixture,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FmdInitFailureTest, FailsReleasesEverythingAndRecovers) {
    ASSERT_NE(init(), nullptr);
    std::size_t handles = platform::openHandleCount();
    debugLog.clear();

    GetParam().arm();
    EXPECT_EQ(init(), nullptr);

    std::string log = debugLog.text();
    EXPECT_NE(log.find("FMD: +Init\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().message), std::string::npos) << log;
    EXPECT_NE(log.find("FMD: -Init\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("FMD_CheckBlock::"), std::string::npos) << log;
    // The first set-up had succeeded, so zero here means that the failing call gave up the earlier
    // resources as well as its own.
    EXPECT_EQ(KernelFaults::liveMappings(), 0u);
    EXPECT_EQ(KernelFaults::liveSysIntrs(), 0u);
    EXPECT_EQ(nandContext.lock, nullptr);
    EXPECT_EQ(nandContext.intrEvent, nullptr);

    // The Device row leaves another maker's chip on the board, which FMD_Init would refuse again.
    useChip(platform::hw::kChipEcDa);
    EXPECT_NE(init(), nullptr);
    EXPECT_EQ(platform::openHandleCount(), handles);
}

// The lock is a named event and the interrupt event an unnamed one, so the Lock and Event rows can
// fail one without the other.
INSTANTIATE_TEST_SUITE_P(
    Steps, FmdInitFailureTest,
    ::testing::Values(
        FailureCase{"Lock", [] { KernelFaults::failNamedEvent(); },
                    "FMD: Cannot create mutex lock\r\n"},
        FailureCase{"Mapping", [] { KernelFaults::failMapping(platform::hw::kGpioBase); },
                    "FMD: Failed to map registers\r\n"},
        FailureCase{"Device",
                    [] { platform::hw::Board::instance().reset(platform::hw::kChipOtherMaker); },
                    "FMD: Unsupported device type.\r\n"},
        FailureCase{"SysIntr", [] { KernelFaults::failSysIntrRequest(); },
                    "FMD: Error obtaining SYSINTR value!\r\n"},
        FailureCase{"Event", [] { KernelFaults::failUnnamedEvent(); },
                    "FMD: Failed to create NAND handler event.\r\n"},
        FailureCase{"Interrupt", [] { KernelFaults::failInterruptInitialize(); },
                    "FMD: Cannot initialize NAND interrupt\r\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
