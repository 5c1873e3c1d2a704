// Host-side control of the driver kit's kernel services: a test can make each step a driver takes
// while it sets itself up fail once, and can count what is still held afterwards.
//
// Every switch arms a single failure: the next matching call fails (as the kernel would when out
// of resources) and the switch disarms itself. clear() disarms them all; Board::reset() calls it.
#pragma once

#include <cstddef>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT KernelFaults {
  public:
    // The next MmMapIoSpace of exactly this physical base returns NULL.
    static void failMapping(ULONG physicalBase);
    // The next IOCTL_HAL_REQUEST_SYSINTR fails.
    static void failSysIntrRequest();
    // The next SLC clock-rate query (IOCTL_HAL_SLC_CLOCK_RATE) fails.
    static void failClockQuery();
    // The next InterruptInitialize fails.
    static void failInterruptInitialize();
    // The next CreateEventW without a name, or with one, returns NULL (ERROR_NOT_ENOUGH_MEMORY).
    static void failUnnamedEvent();
    static void failNamedEvent();
    static void clear();

    // Leak counters: register windows mapped and not unmapped, SYSINTRs requested and not
    // released. Open handles: platform::openHandleCount().
    static std::size_t liveMappings();
    static std::size_t liveSysIntrs();
};

}  // namespace platform
