// The board lock's hold across accesses, and its release when the holding thread ends.
#include "board_lock.h"

namespace platform::hw {

// One per thread that ever held the board between accesses; at the thread's end it releases a
// hold the thread still has.
struct BoardLock::ExitRelease {
    BoardLock* lock = nullptr;
    ~ExitRelease() {
        if (lock != nullptr && lock->owner_.load(std::memory_order_relaxed) == self() &&
            lock->holding_) {
            lock->depth_ = 0;
            lock->release();
        }
    }
};

void BoardLock::startHolding() {
    thread_local ExitRelease exitRelease;
    exitRelease.lock = this;
    holding_ = true;
}

}  // namespace platform::hw
