/*
 * Exercises the I/O controls that hand out and take back SYSINTR values and report a clock rate,
 * and the interrupt calls that tie an event to a SYSINTR. The fixture clears the fault switches
 * and notes how many SYSINTRs are live, then compares that count after the test, so a test must
 * release whatever it obtained. A table of malformed calls runs on the same fixture and must leave
 * both the count and the output buffer as they were.
 */
#include <gtest/gtest.h>
#include <pkfuncs.h>
#include <windows.h>

#include <vector>

#include "platform/kernel_faults.h"

namespace {

using platform::KernelFaults;

class Hal : public ::testing::Test {
  protected:
    void SetUp() override {
        // Keeps a fault armed by an earlier test from failing a call in this one.
        KernelFaults::clear();
        // A baseline rather than an assumed zero, so SYSINTRs already held elsewhere in the
        // process do not upset the checks.
        liveBefore = KernelFaults::liveSysIntrs();
    }
    void TearDown() override { EXPECT_EQ(liveBefore, KernelFaults::liveSysIntrs()); }

    // The IRQ goes in as a 4-byte buffer and the SYSINTR comes back through the reference. Leaving
    // out `returned` also covers calls that pass no place for the byte count.
    static BOOL request(DWORD irq, DWORD& sysIntr, DWORD* returned = nullptr) {
        return KernelIoControl(IOCTL_HAL_REQUEST_SYSINTR, &irq, sizeof irq, &sysIntr,
                               sizeof sysIntr, returned);
    }
    static BOOL release(DWORD sysIntr) {
        return KernelIoControl(IOCTL_HAL_RELEASE_SYSINTR, &sysIntr, sizeof sysIntr, nullptr, 0,
                               nullptr);
    }

    std::size_t liveBefore = 0;
};

TEST_F(Hal, SysIntrsAreHandedOutAndReleased) {
    DWORD first = SYSINTR_UNDEFINED, second = SYSINTR_UNDEFINED, returned = 0;
    ASSERT_TRUE(request(2, first, &returned));
    EXPECT_EQ(4u, returned);
    // The same IRQ is requested a second time and must still get a SYSINTR of its own.
    ASSERT_TRUE(request(2, second));
    EXPECT_NE(first, second);
    EXPECT_GE(first, 16u);
    EXPECT_EQ(liveBefore + 2, KernelFaults::liveSysIntrs());
    EXPECT_TRUE(release(first));
    EXPECT_FALSE(release(first)) << "already released";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_TRUE(release(second));
}

TEST_F(Hal, SysIntrsRunOutAndComeBack) {
    std::vector<DWORD> held;
    DWORD sysIntr = 0;
    while (request(5, sysIntr)) held.push_back(sysIntr);
    // Read straight after the refused request that ended the loop, before another call can replace
    // the error.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    EXPECT_GE(held.size(), 32u);
    // With the supply used up, this leaves exactly one SYSINTR free, so the next request can only
    // return that value. `held` then lists the live ones again, and the final loop releases each
    // of them once.
    ASSERT_TRUE(release(held.back()));
    EXPECT_TRUE(request(5, sysIntr));
    EXPECT_EQ(held.back(), sysIntr) << "a released SYSINTR is handed out again";
    for (DWORD s : held) EXPECT_TRUE(release(s));
}

// One malformed call. A size of 0 also turns the matching buffer pointer into null, while a size
// of 2 passes a real DWORD but claims only half of it.
struct BadCall {
    const char* name;
    DWORD code;
    DWORD inSize;  // bytes of a DWORD input offered; 0 = no input buffer
    DWORD input;
    DWORD outSize;  // 0 = no output buffer
    DWORD error;
};

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class HalBadCalls : public Hal, public ::testing::WithParamInterface<BadCall> {};

TEST_P(HalBadCalls, FailWithTheirErrorAndChangeNothing) {
    const auto& c = GetParam();
    DWORD input = c.input;
    // A pattern the failing call must not overwrite. `returned` starts at 99 for the opposite
    // reason: the 0 checked below can only come from the call itself.
    DWORD output = 0xA5A5A5A5;
    DWORD returned = 99;
    EXPECT_FALSE(KernelIoControl(c.code, c.inSize ? &input : nullptr, c.inSize,
                                 c.outSize ? &output : nullptr, c.outSize, &returned));
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(0xA5A5A5A5u, output);
    EXPECT_EQ(0u, returned);
}

// The request rows each spoil one part of a valid call, which is 4 bytes in holding IRQ 2 and 4
// bytes out. IRQ 96 is refused for its value, the other request rows for their buffers.
INSTANTIATE_TEST_SUITE_P(
    Kernel, HalBadCalls,
    ::testing::Values(
        BadCall{"UnknownCode", 0x01012345, 4, 2, 4, ERROR_NOT_SUPPORTED},
        BadCall{"RequestWithoutInput", IOCTL_HAL_REQUEST_SYSINTR, 0, 0, 4, ERROR_INVALID_PARAMETER},
        BadCall{"RequestWithShortInput", IOCTL_HAL_REQUEST_SYSINTR, 2, 2, 4,
                ERROR_INVALID_PARAMETER},
        BadCall{"RequestForAnIrqThatDoesNotExist", IOCTL_HAL_REQUEST_SYSINTR, 4, 96, 4,
                ERROR_INVALID_PARAMETER},
        BadCall{"RequestWithoutOutput", IOCTL_HAL_REQUEST_SYSINTR, 4, 2, 0,
                ERROR_INVALID_PARAMETER},
        BadCall{"RequestWithShortOutput", IOCTL_HAL_REQUEST_SYSINTR, 4, 2, 2,
                ERROR_INVALID_PARAMETER},
        BadCall{"ReleaseWithoutInput", IOCTL_HAL_RELEASE_SYSINTR, 0, 0, 0, ERROR_INVALID_PARAMETER},
        BadCall{"ReleaseOfASysIntrNeverHandedOut", IOCTL_HAL_RELEASE_SYSINTR, 4, 70, 0,
                ERROR_INVALID_PARAMETER},
        BadCall{"ClockWithShortOutput", IOCTL_HAL_SLC_CLOCK_RATE, 0, 0, 2,
                ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hal, ClockRateIsAPlausibleBusClock) {
    DWORD rate = 0, returned = 0;
    ASSERT_TRUE(
        KernelIoControl(IOCTL_HAL_SLC_CLOCK_RATE, nullptr, 0, &rate, sizeof rate, &returned));
    EXPECT_EQ(4u, returned);
    // Accepts 10 to 266 million inclusive, so the test does not depend on one exact rate.
    EXPECT_GE(rate, 10'000'000u);
    EXPECT_LE(rate, 266'000'000u);
}

TEST_F(Hal, FaultSwitchesFailTheNextCallOnly) {
    DWORD rate = 0, sysIntr = 0;
    // Each switch works once: the failing call uses it up, and the identical call after it must
    // succeed.
    KernelFaults::failClockQuery();
    EXPECT_FALSE(KernelIoControl(IOCTL_HAL_SLC_CLOCK_RATE, nullptr, 0, &rate, 4, nullptr));
    EXPECT_TRUE(KernelIoControl(IOCTL_HAL_SLC_CLOCK_RATE, nullptr, 0, &rate, 4, nullptr));

    KernelFaults::failSysIntrRequest();
    EXPECT_FALSE(request(2, sysIntr));
    // A request failed by the switch must not leave a SYSINTR counted as live.
    EXPECT_EQ(liveBefore, KernelFaults::liveSysIntrs());
    ASSERT_TRUE(request(2, sysIntr));

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    KernelFaults::failInterruptInitialize();
    EXPECT_FALSE(InterruptInitialize(sysIntr, event, nullptr, 0));
    // Success here also shows that the failed attempt did not leave the event bound.
    EXPECT_TRUE(InterruptInitialize(sysIntr, event, nullptr, 0));
    InterruptDisable(sysIntr);
    EXPECT_TRUE(release(sysIntr));
    CloseHandle(event);
}

TEST_F(Hal, InterruptBindsOneEventToALiveSysIntr) {
    DWORD sysIntr = 0;
    ASSERT_TRUE(request(2, sysIntr));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE other = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(InterruptInitialize(sysIntr, event, nullptr, 0));
    EXPECT_FALSE(InterruptInitialize(sysIntr, other, nullptr, 0)) << "already bound";
    InterruptDone(sysIntr);
    InterruptDisable(sysIntr);
    EXPECT_TRUE(InterruptInitialize(sysIntr, other, nullptr, 0)) << "free again after disable";
    // Released while `other` is still bound, so a release has to work without a disable before it.
    EXPECT_TRUE(release(sysIntr));
    EXPECT_FALSE(InterruptInitialize(sysIntr, event, nullptr, 0)) << "released";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    CloseHandle(event);
    CloseHandle(other);
}

TEST_F(Hal, InterruptInitializeRefusesWhatIsNotAnEvent) {
    DWORD sysIntr = 0;
    ASSERT_TRUE(request(2, sysIntr));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Leaves a handle value that is not null but no longer names an event.
    CloseHandle(event);
    EXPECT_FALSE(InterruptInitialize(sysIntr, event, nullptr, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_FALSE(InterruptInitialize(sysIntr, nullptr, nullptr, 0));
    EXPECT_TRUE(release(sysIntr));
}

}  // namespace
