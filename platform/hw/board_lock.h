// The board's lock: one for every register access and every host call.
//
// It is re-entrant, so a host call made by the thread that holds it (a halt handler asking for
// the counters, a test looking at the pins between two cycles) goes straight in. And it is kept
// between accesses by the thread whose access forced chip enable, until an access of that thread
// releases chip enable again: a page is some 2,100 accesses under one forced chip enable, and
// taking a mutex for each would cost more than the model's work, while the driver never lets
// another thread onto the bus during an operation anyway. The holder gives the lock up
// - at the end of its next access once another thread waits for it,
// - when it ends (a thread that leaves chip enable forced does not block the board for good),
// - when a reset (or a halt) clears chip enable.
// A thread that forces chip enable and then waits for another thread's bus access would wait for
// ever; no driver does that, since it forces chip enable only inside an operation.
//
// While it holds the lock between accesses, a thread may also be given the shortcut: its
// accesses then check one word instead of taking the lock. A thread that starts waiting takes
// the shortcut away first, so the holder notices at the end of its current access.
#pragma once

#include <atomic>
#include <mutex>

namespace platform::hw {

class BoardLock {
  public:
    using Thread = const void*;
    // The calling thread, cheaply: its thread pointer (one register read).
    static Thread self() { return __builtin_thread_pointer(); }

    void lock(Thread me) {
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        waiters_.fetch_add(1);
        if (shortcut_.load() != nullptr) shortcut_.store(nullptr);
        mutex_.lock();
        waiters_.fetch_sub(1, std::memory_order_relaxed);
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }

    // `keep`: the caller may go on holding the lock after its outermost unlock; `shortcut`: and
    // take the shortcut while it does.
    void unlock(bool keep, bool shortcut) {
        if (--depth_ > 0) return;
        if (keep && waiters_.load(std::memory_order_relaxed) == 0) {
            if (!holding_) startHolding();
            if (!shortcut) {
                shortcut_.store(nullptr, std::memory_order_relaxed);
                return;
            }
            // Either the waiter that comes now sees the shortcut given and takes it away, or
            // this sees the waiter.
            shortcut_.store(owner_.load(std::memory_order_relaxed));
            if (waiters_.load() == 0) return;
        }
        release();
    }

    // Whether `me` has the shortcut: it holds the lock between accesses, nobody waits for it.
    bool shortcutFor(Thread me) const { return shortcut_.load(std::memory_order_relaxed) == me; }
    // Takes up the lock held between accesses as lock() would, for the end of a short access.
    void resume() { depth_ = 1; }

  private:
    struct ExitRelease;
    void startHolding();
    void release() {
        holding_ = false;
        shortcut_.store(nullptr, std::memory_order_relaxed);
        owner_.store(nullptr, std::memory_order_relaxed);
        mutex_.unlock();
    }

    std::mutex mutex_;
    std::atomic<Thread> owner_{nullptr};     // written only by the mutex's owner
    std::atomic<Thread> shortcut_{nullptr};  // given by the owner, taken away by anyone
    std::atomic<int> waiters_{0};
    // The owner's alone.
    int depth_ = 0;
    bool holding_ = false;
};

}  // namespace platform::hw
