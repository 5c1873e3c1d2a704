// The kernel's event object, shared by the event calls and the interrupt binding.
//
// Manual-reset events stay signalled until reset; auto-reset events release one waiter and reset.
// A pulse releases the waiters blocked at that moment (all of them, or one for an auto-reset
// event) and leaves the event reset. A named event leaves the name table when its last handle
// closes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/waitable.h"
#include "program_threads.h"

namespace platform {

class Event final : public Waitable {
  public:
    Event(bool manualReset, bool initiallySignalled, std::u16string name);

    bool wait(DWORD milliseconds) override;
    void onClose() override;

    void set();
    void reset();
    void pulse();

  private:
    bool releasedLocked(std::uint64_t pulseSeen) const;
    // Counts the threads blocked without a time limit as running again: one of them (or all)
    // is about to run. They are all woken, and those not released block again.
    bool wakeIndefiniteWaitersLocked();

    const bool manualReset_;
    const std::u16string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
    std::uint64_t pulses_ = 0;  // manual-reset pulses so far
    int waiters_ = 0;
    int pulseReleases_ = 0;  // auto-reset pulses not yet taken by a waiter
    std::vector<IndefiniteWait*> indefiniteWaiters_;
};

}  // namespace platform
