// Threads: each CreateThread becomes a host thread (started at creation, or at the ResumeThread
// that brings a CREATE_SUSPENDED thread's suspend count to 0). Priorities 0-255 are recorded, not
// applied to the host scheduler. Closing a thread's handle does not stop it.
//
// Host threads are detached. At process exit the kernel waits a short while for threads that are
// still running, so that they do not run on while the process's static objects are destroyed; a
// thread that has not ended by then is left to the exit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/waitable.h"
#include "program_threads.h"
#include "wait_deadline.h"
#include "windows.h"

namespace platform {
namespace {

constexpr int kNormalPriority = 251;
constexpr auto kExitGrace = std::chrono::seconds(2);

// Host threads still running, for the wait at exit.
struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    bool exitWaitRegistered = false;
};

Running& running() {
    static auto* instance = new Running;  // never destroyed: threads report to it at exit
    return *instance;
}

void waitForRunningThreads() {
    auto& r = running();
    std::unique_lock lock(r.mutex);
    if (!r.ended.wait_for(lock, kExitGrace, [&] { return r.count == 0; })) {
        std::fprintf(stderr, "kernel: %d thread(s) still running at exit\n", r.count);
    }
}

void threadStarted() {
    auto& r = running();
    std::lock_guard lock(r.mutex);
    ++r.count;
    // Registered after the handle table and the other kernel objects exist, so it runs before
    // their destruction.
    if (!r.exitWaitRegistered) r.exitWaitRegistered = std::atexit(waitForRunningThreads) == 0;
}

void threadEnded() {
    auto& r = running();
    std::lock_guard lock(r.mutex);
    --r.count;
    r.ended.notify_all();
}

std::atomic<DWORD> nextThreadId{0x100};

class Thread final : public Waitable {
  public:
    Thread(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
        : start_(start), parameter_(parameter), suspendCount_(suspendCount) {}

    bool wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex_);
        if (milliseconds != INFINITE)
            return waitFor(finishedChanged_, lock, milliseconds, [&] { return finished_; });
        IndefiniteWait waiting;
        indefiniteWaiters_.push_back(&waiting);
        while (!finished_) {
            waiting.blocked();
            finishedChanged_.wait(lock);
        }
        std::erase(indefiniteWaiters_, &waiting);
        return true;
    }

    // Starts the host thread; false when the host cannot make one.
    static bool launch(const std::shared_ptr<Thread>& thread) {
        threadStarted();
        thread->record_ = registerProgramThread();
        try {
            std::thread([thread] { thread->run(); }).detach();
        } catch (const std::system_error&) {
            programThreadEnded(thread->record_);
            threadEnded();
            return false;
        }
        return true;
    }

    // The suspend count before the call; 0xFFFFFFFF when the thread could not be started.
    static DWORD resume(const std::shared_ptr<Thread>& thread) {
        DWORD previous;
        {
            std::lock_guard lock(thread->mutex_);
            previous = thread->suspendCount_;
            if (previous == 0) return 0;
            thread->suspendCount_ = previous - 1;
            if (thread->suspendCount_ > 0) return previous;
        }
        return launch(thread) ? previous : 0xFFFFFFFFu;
    }

    void setPriority(int priority) {
        std::lock_guard lock(mutex_);
        priority_ = priority;
    }

    int priority() {
        std::lock_guard lock(mutex_);
        return priority_;
    }

    DWORD exitCode() {
        std::lock_guard lock(mutex_);
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

  private:
    void run() {
        programThreadStarted(record_);
        const DWORD code = start_(parameter_);
        programThreadEnded(record_);
        {
            std::lock_guard lock(mutex_);
            exitCode_ = code;
            finished_ = true;
            for (IndefiniteWait* waiter : indefiniteWaiters_) waiter->wake();
        }
        finishedChanged_.notify_all();
        threadEnded();
    }

    const LPTHREAD_START_ROUTINE start_;
    const LPVOID parameter_;
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    DWORD suspendCount_;
    int priority_ = kNormalPriority;
    bool finished_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    std::shared_ptr<ProgramThread> record_;
    std::vector<IndefiniteWait*> indefiniteWaiters_;
};

std::shared_ptr<Thread> threadOf(HANDLE handle) {
    auto thread = objectAs<Thread>(handle);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace
}  // namespace platform

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, LPDWORD threadId) {
    using platform::Thread;
    if (start == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool suspended = (flags & CREATE_SUSPENDED) != 0;
    auto thread = std::make_shared<Thread>(start, parameter, suspended ? 1 : 0);
    HANDLE handle = platform::openHandle(thread);
    if (!suspended && !Thread::launch(thread)) {
        platform::closeHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId != nullptr) *threadId = platform::nextThreadId.fetch_add(1);
    return handle;
}

extern "C" BOOL CeSetThreadPriority(HANDLE handle, int priority) {
    auto thread = platform::threadOf(handle);
    if (!thread) return FALSE;
    if (priority < 0 || priority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->setPriority(priority);
    return TRUE;
}

extern "C" int CeGetThreadPriority(HANDLE handle) {
    auto thread = platform::threadOf(handle);
    return thread ? thread->priority() : THREAD_PRIORITY_ERROR_RETURN;
}

extern "C" DWORD ResumeThread(HANDLE handle) {
    auto thread = platform::threadOf(handle);
    if (!thread) return 0xFFFFFFFFu;
    const DWORD previous = platform::Thread::resume(thread);
    if (previous == 0xFFFFFFFFu) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return previous;
}

extern "C" BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto thread = platform::threadOf(handle);
    if (!thread) return FALSE;
    *exitCode = thread->exitCode();
    return TRUE;
}
