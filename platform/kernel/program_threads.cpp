// The program's threads and whether each blocks in a wait without a time limit.
#include "program_threads.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/program_threads.h"

namespace platform {

// Records for each program thread whether it is in a wait without a time limit, so that the
// threads outside such waits can be listed. A record is registered first, tied to its host thread
// by programThreadStarted and dropped by programThreadEnded; in between, IndefiniteWait switches
// its blocked flag. The registry's mutex guards the list and the flags, while currentThread lets a
// wait find its own record without a search.
struct ProgramThread {
    std::thread::id id;  // none until started
    bool blocked = false;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<ProgramThread>> threads;
};

Registry& registry() {
    static auto* instance = new Registry;  // never destroyed: threads may end during exit
    return *instance;
}

// Does not own the record. It stays null on threads that never called programThreadStarted, which
// makes IndefiniteWait do nothing there.
thread_local ProgramThread* currentThread = nullptr;

}  // namespace

std::shared_ptr<ProgramThread> registerProgramThread() {
    auto thread = std::make_shared<ProgramThread>();
    std::lock_guard lock(registry().mutex);
    registry().threads.push_back(thread);
    return thread;
}

void programThreadStarted(const std::shared_ptr<ProgramThread>& thread) {
    std::lock_guard lock(registry().mutex);
    thread->id = std::this_thread::get_id();
    currentThread = thread.get();
}

void programThreadEnded(const std::shared_ptr<ProgramThread>& thread) {
    std::lock_guard lock(registry().mutex);
    std::erase(registry().threads, thread);
    // The test matters when a launch fails: the creating thread then ends the new thread's record
    // and must keep its own.
    if (currentThread == thread.get()) currentThread = nullptr;
}

// The record is captured here because wake runs on the releasing thread, where currentThread is
// not the waiter's.
IndefiniteWait::IndefiniteWait() : thread_(currentThread) {}

IndefiniteWait::~IndefiniteWait() {
    if (thread_ == nullptr) return;
    std::lock_guard lock(registry().mutex);
    thread_->blocked = false;
}

void IndefiniteWait::blocked() {
    if (thread_ == nullptr) return;
    std::lock_guard lock(registry().mutex);
    thread_->blocked = true;
}

void IndefiniteWait::wake() {
    if (thread_ == nullptr) return;
    std::lock_guard lock(registry().mutex);
    thread_->blocked = false;
}

// A thread that is registered but not yet started counts as running and appears with a default id.
std::vector<std::thread::id> ProgramThreads::runningOutsideWaits() {
    std::lock_guard lock(registry().mutex);
    std::vector<std::thread::id> running;
    for (const auto& thread : registry().threads)
        if (!thread->blocked) running.push_back(thread->id);
    return running;
}

}  // namespace platform
