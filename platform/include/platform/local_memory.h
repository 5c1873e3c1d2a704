// Host-side control of LocalAlloc: a test can make a chosen allocation fail and can count the
// blocks that are still allocated.
#pragma once

#include <cstddef>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT LocalMemory {
  public:
    // The allocation after `successes` further successful ones fails (returns NULL); then
    // allocations succeed again. failAfter(0) fails the very next call.
    static void failAfter(int successes);
    // Every allocation from now on fails until allowAll().
    static void failAll();
    static void allowAll();
    // Blocks handed out by LocalAlloc and not yet freed.
    static std::size_t liveBlocks();
};

}  // namespace platform
