// The program's thread and the state it shares with the host: whether its message queue exists
// and, once it has ended, its exit code. A program that never ends leaves its thread detached.
#include "program/program_run.h"

#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/application.h"
#include "platform/program_threads.h"
#include "windows.h"

namespace emulator {
namespace {

struct SelfExit {
    std::mutex mutex;
    std::function<int(int)> decide;
    std::atomic<bool> programRunning{false};
    std::thread::id programThread;  // set before programRunning
    bool registered = false;
};

SelfExit& selfExit() {
    static auto* instance = new SelfExit;  // used by the exit handler, so never destroyed
    return *instance;
}

// True on the program's user-interface thread and on the threads it started. An exit() on any
// other thread (a host library giving up, such as Xlib on a lost display) is not the program's.
bool onAProgramThread(const SelfExit& hook) {
    const std::thread::id self = std::this_thread::get_id();
    if (self == hook.programThread) return true;
    for (const std::thread::id thread : platform::ProgramThreads::runningOutsideWaits())
        if (thread == self) return true;
    return false;
}

// Runs inside exit(): an exit while the program runs, on one of its threads, is the program's
// own.
void onProcessExit(int status, void*) {
    SelfExit& hook = selfExit();
    if (!hook.programRunning || !onAProgramThread(hook)) return;
    std::function<int(int)> decide;
    {
        std::lock_guard lock(hook.mutex);
        decide = hook.decide;
    }
    if (!decide) return;
    const int result = decide(status & 0xFF);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(result);
}

void setSelfExit(std::function<int(int)> decide) {
    SelfExit& hook = selfExit();
    std::lock_guard lock(hook.mutex);
    hook.decide = std::move(decide);
    if (!hook.registered) hook.registered = on_exit(onProcessExit, nullptr) == 0;
}

}  // namespace

struct ProgramRun::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool queueReady = false;
    std::optional<int> exitCode;

    void set(auto&& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
};

ProgramRun::ProgramRun(std::function<int(int)> onSelfExit) : state_(std::make_shared<State>()) {
    setSelfExit(std::move(onSelfExit));
    thread_ = std::thread([state = state_] {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
        state->set([&] { state->queueReady = true; });
        selfExit().programThread = std::this_thread::get_id();
        selfExit().programRunning = true;
        const int code = platform::runApplication();
        selfExit().programRunning = false;
        state->set([&] { state->exitCode = code; });
    });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->queueReady; });
}

void ProgramRun::forgetSelfExit() { setSelfExit({}); }

ProgramRun::~ProgramRun() {
    forgetSelfExit();
    if (ended())
        thread_.join();
    else
        thread_.detach();
}

bool ProgramRun::waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->exitCode.has_value(); });
}

bool ProgramRun::ended() const { return exitCode().has_value(); }

std::optional<int> ProgramRun::exitCode() const {
    std::lock_guard lock(state_->mutex);
    return state_->exitCode;
}

}  // namespace emulator
