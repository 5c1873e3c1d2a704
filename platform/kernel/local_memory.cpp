// LocalAlloc and LocalFree over the host heap, with the failure switch tests use. LMEM_ZEROINIT
// (part of LPTR) zero-fills the block.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/local_memory.h"
#include "windows.h"

namespace platform {
namespace {

// Allocates from the C heap after asking whether this allocation is meant to fail, and counts the
// blocks not yet freed. One mutex guards the count and the failure settings; it is not held across
// malloc or free.
std::mutex guard;
int successesBeforeFailure = -1;  // -1: never fail
bool failEverything = false;
std::size_t live = 0;

// Uses up one step of the countdown per call: after failAfter(2) two calls return false, the third
// returns true and restores -1, so later ones succeed again. While failEverything is set the
// countdown stands still.
bool nextAllocationFails() {
    std::lock_guard lock(guard);
    if (failEverything) return true;
    if (successesBeforeFailure < 0) return false;
    if (successesBeforeFailure == 0) {
        successesBeforeFailure = -1;
        return true;
    }
    --successesBeforeFailure;
    return false;
}

}  // namespace

void LocalMemory::failAfter(int successes) {
    std::lock_guard lock(guard);
    successesBeforeFailure = successes;
}

void LocalMemory::failAll() {
    std::lock_guard lock(guard);
    failEverything = true;
}

void LocalMemory::allowAll() {
    std::lock_guard lock(guard);
    failEverything = false;
    successesBeforeFailure = -1;
}

std::size_t LocalMemory::liveBlocks() {
    std::lock_guard lock(guard);
    return live;
}

}  // namespace platform

extern "C" HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    if (platform::nextAllocationFails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // malloc(0) may return null, which would be taken for a lack of memory, so an empty request
    // gets one byte.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & LMEM_ZEROINIT) != 0) std::memset(block, 0, bytes);
    std::lock_guard lock(platform::guard);
    ++platform::live;
    return block;
}

extern "C" HLOCAL LocalFree(HLOCAL memory) {
    // Leaves before the count is lowered, since null was never counted as a block.
    if (memory == nullptr) return nullptr;
    std::free(memory);
    std::lock_guard lock(platform::guard);
    --platform::live;
    return nullptr;
}
