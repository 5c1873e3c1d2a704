// The hardware abstraction layer's I/O controls and the interrupt binding.
//
// Logical interrupts SYSINTR 16-71 (the range after the kernel's fixed ones) are handed out
// lowest first for IRQs 0-95 and bound to at most one event each. The SLC clock-rate query
// answers the board's 104 MHz bus clock, from which the SLC controller runs.
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "event.h"
#include "fault_switches.h"
#include "pkfuncs.h"
#include "platform/kernel_faults.h"

namespace platform {
namespace {

// Serves I/O controls that lend out logical interrupt numbers, take them back and report a clock
// rate, and binds those numbers to events. A number has to be requested before InterruptInitialize
// accepts it; InterruptDisable removes only the binding, while a release also returns the number
// for reuse. Both facts live in one table under one mutex: a bit for each number lent and a map of
// bound events.
constexpr DWORD kFirstSysIntr = 16;
constexpr DWORD kSysIntrLimit = 72;
constexpr DWORD kIrqCount = 96;
constexpr DWORD kSlcClockHz = 104'000'000;

struct Interrupts {
    std::mutex mutex;
    // Indexed by the interrupt number itself, so bits 0 to 15 stay clear and the checks for a live
    // number refuse the kernel's fixed interrupts too.
    std::bitset<kSysIntrLimit> live;
    std::map<DWORD, std::shared_ptr<Event>> bound;
};

Interrupts& interrupts() {
    static auto* instance = new Interrupts;  // never destroyed
    return *instance;
}

bool readDword(LPVOID in, DWORD inSize, DWORD& value) {
    if (in == nullptr || inSize < sizeof(DWORD)) return false;
    // Copied as bytes because the caller's buffer need not be aligned for a DWORD. A longer buffer
    // is accepted, and only its first four bytes are read.
    std::memcpy(&value, in, sizeof value);
    return true;
}

bool writeDword(LPVOID out, DWORD outSize, LPDWORD returned, DWORD value) {
    if (out == nullptr || outSize < sizeof(DWORD)) return false;
    std::memcpy(out, &value, sizeof value);
    if (returned != nullptr) *returned = sizeof value;
    return true;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL requestSysIntr(LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned) {
    DWORD irq = 0;
    // The output buffer is checked before a number is taken; otherwise a number could become live
    // without the caller learning which one.
    if (!readDword(in, inSize, irq) || irq >= kIrqCount || out == nullptr ||
        outSize < sizeof(DWORD)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (faults::takeSysIntrFailure()) return fail(ERROR_GEN_FAILURE);
    auto& table = interrupts();
    std::lock_guard lock(table.mutex);
    // With 16 and 17 live the scan yields 18; once 16 is released, the next request gets 16 again.
    // When all 56 are live, the request fails with ERROR_NOT_ENOUGH_MEMORY.
    for (DWORD sysIntr = kFirstSysIntr; sysIntr < kSysIntrLimit; ++sysIntr) {
        if (table.live[sysIntr]) continue;
        table.live[sysIntr] = true;
        writeDword(out, outSize, returned, sysIntr);
        return TRUE;
    }
    return fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL releaseSysIntr(LPVOID in, DWORD inSize, LPDWORD returned) {
    DWORD sysIntr = 0;
    if (!readDword(in, inSize, sysIntr)) return fail(ERROR_INVALID_PARAMETER);
    auto& table = interrupts();
    std::lock_guard lock(table.mutex);
    // The range test must come first, since indexing the bitset past its end is undefined.
    if (sysIntr >= kSysIntrLimit || !table.live[sysIntr]) return fail(ERROR_INVALID_PARAMETER);
    table.live[sysIntr] = false;
    // If the binding stayed, the next holder of this number would have its InterruptInitialize
    // refused as already bound.
    table.bound.erase(sysIntr);
    if (returned != nullptr) *returned = 0;
    return TRUE;
}

BOOL slcClockRate(LPVOID out, DWORD outSize, LPDWORD returned) {
    if (out == nullptr || outSize < sizeof(DWORD)) return fail(ERROR_INVALID_PARAMETER);
    if (faults::takeClockQueryFailure()) return fail(ERROR_GEN_FAILURE);
    writeDword(out, outSize, returned, kSlcClockHz);
    return TRUE;
}

}  // namespace

std::size_t KernelFaults::liveSysIntrs() {
    auto& table = interrupts();
    std::lock_guard lock(table.mutex);
    return table.live.count();
}

}  // namespace platform

extern "C" BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                LPDWORD returned) {
    if (returned != nullptr) *returned = 0;
    switch (code) {
        case IOCTL_HAL_REQUEST_SYSINTR:
            return platform::requestSysIntr(in, inSize, out, outSize, returned);
        case IOCTL_HAL_RELEASE_SYSINTR:
            return platform::releaseSysIntr(in, inSize, returned);
        case IOCTL_HAL_SLC_CLOCK_RATE:
            return platform::slcClockRate(out, outSize, returned);
        default:
            return platform::fail(ERROR_NOT_SUPPORTED);
    }
}

extern "C" BOOL InterruptInitialize(DWORD sysIntr, HANDLE event, LPVOID, DWORD) {
    using namespace platform;
    if (faults::takeInterruptInitializeFailure()) return fail(ERROR_GEN_FAILURE);
    auto target = objectAs<Event>(event);
    if (!target) return fail(ERROR_INVALID_HANDLE);
    auto& table = interrupts();
    std::lock_guard lock(table.mutex);
    if (sysIntr >= kSysIntrLimit || !table.live[sysIntr] || table.bound.contains(sysIntr)) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // The table shares ownership, so a bound event outlives its last handle.
    table.bound.emplace(sysIntr, std::move(target));
    return TRUE;
}

extern "C" void InterruptDisable(DWORD sysIntr) {
    auto& table = platform::interrupts();
    std::lock_guard lock(table.mutex);
    // The number stays lent and can be bound again; disabling one that has no binding changes
    // nothing.
    table.bound.erase(sysIntr);
}

extern "C" void InterruptDone(DWORD) {}
