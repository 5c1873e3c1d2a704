// Events: CreateEventW with its table of named events, EventModify, and the event object.
#include <map>
#include <memory>

#include "event.h"
#include "fault_switches.h"
#include "wait_deadline.h"
#include "windows.h"

namespace platform {
namespace {

// Gives threads events to wait on, set, reset and pulse, and lets callers share an event by name.
// The name table holds weak references, so it does not keep an event alive; open handles do, and
// closing the last one runs onClose, which drops the entry. Waiters sleep on the event's condition
// variable, and its state changes under its own mutex before they are notified.
struct NameTable {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<Event>> events;
};

NameTable& names() {
    static auto* instance = new NameTable;  // never destroyed: threads may close handles at exit
    return *instance;
}

}  // namespace

Event::Event(bool manualReset, bool initiallySignalled, std::u16string name)
    : manualReset_(manualReset), name_(std::move(name)), signalled_(initiallySignalled) {}

bool Event::releasedLocked(std::uint64_t pulseSeen) const {
    return signalled_ || pulses_ != pulseSeen || pulseReleases_ > 0;
}

bool Event::wakeIndefiniteWaitersLocked() {
    for (IndefiniteWait* waiter : indefiniteWaiters_) waiter->wake();
    return !indefiniteWaiters_.empty();
}

bool Event::wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    // The count at entry decides which manual-reset pulses reach this thread: a waiter that saw 3
    // is released when it becomes 4, while one arriving afterwards starts from 4 and blocks.
    const std::uint64_t pulseSeen = pulses_;
    ++waiters_;
    bool released = true;
    if (milliseconds == INFINITE) {
        IndefiniteWait waiting;
        indefiniteWaiters_.push_back(&waiting);
        while (!releasedLocked(pulseSeen)) {
            // Repeated before each sleep, because set and pulse mark the listed waiters as
            // running, even one that wakes to find the signal already taken.
            waiting.blocked();
            changed_.wait(lock);
        }
        // The list points at this stack object, so the entry must go before the block ends.
        std::erase(indefiniteWaiters_, &waiting);
    } else {
        released = waitFor(changed_, lock, milliseconds, [&] { return releasedLocked(pulseSeen); });
    }
    --waiters_;
    if (!released) return false;
    if (signalled_) {
        if (!manualReset_) signalled_ = false;
    } else if (pulseReleases_ > 0) {
        --pulseReleases_;
    }
    return true;
}

void Event::set() {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    // The listed waiters have just been marked as running, so all must wake and mark themselves
    // blocked again; waking one would leave the others miscounted.
    if (wakeIndefiniteWaitersLocked() || manualReset_) {
        changed_.notify_all();
    } else {
        changed_.notify_one();
    }
}

void Event::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

void Event::pulse() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    if (manualReset_) {
        ++pulses_;
        wakeIndefiniteWaitersLocked();
        changed_.notify_all();
    } else if (waiters_ > pulseReleases_) {
        // A pulse adds a release only while waiters outnumber releases: with two threads blocked,
        // two quick pulses leave two releases and a third adds none.
        ++pulseReleases_;
        if (wakeIndefiniteWaitersLocked())
            changed_.notify_all();
        else
            changed_.notify_one();
    }
}

void Event::onClose() {
    if (name_.empty()) return;
    auto& table = names();
    std::lock_guard lock(table.mutex);
    auto found = table.events.find(name_);
    if (found == table.events.end()) return;
    auto current = found->second.lock();
    // An entry that refers to another live event of the same name stays.
    if (!current || current.get() == this) table.events.erase(found);
}

}  // namespace platform

extern "C" HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                               LPCWSTR name) {
    using platform::Event;
    const bool named = name != nullptr && name[0] != u'\0';
    if (platform::faults::takeEventFailure(named)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!named) {
        SetLastError(ERROR_SUCCESS);
        return platform::openHandle(std::make_shared<Event>(manualReset, initialState, u""));
    }
    auto& table = platform::names();
    std::lock_guard lock(table.mutex);
    auto& entry = table.events[std::u16string(name)];
    if (auto existing = entry.lock()) {
        HANDLE handle = platform::openHandle(existing);
        // Set after the handle is opened, so that this is the error the caller reads. The reset
        // mode and initial state passed in are ignored for an existing event.
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    auto event = std::make_shared<Event>(manualReset, initialState, std::u16string(name));
    entry = event;
    SetLastError(ERROR_SUCCESS);
    // Opens the handle with the name table still locked. This cannot deadlock with a close,
    // because closeHandle runs onClose after leaving the handle table's lock.
    return platform::openHandle(std::move(event));
}

extern "C" BOOL EventModify(HANDLE handle, DWORD action) {
    auto event = platform::objectAs<platform::Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (action) {
        case EVENT_SET:
            event->set();
            return TRUE;
        case EVENT_RESET:
            event->reset();
            return TRUE;
        case EVENT_PULSE:
            event->pulse();
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}
