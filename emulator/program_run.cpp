// The program's thread and the state it shares with the host: whether its message queue exists
// and, once it has ended, its exit code. A program that never ends leaves its thread detached.
#include "program_run.h"

#include <condition_variable>
#include <mutex>

#include "platform/application.h"
#include "windows.h"

namespace emulator {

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

ProgramRun::ProgramRun() : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_] {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
        state->set([&] { state->queueReady = true; });
        const int code = platform::runApplication();
        state->set([&] { state->exitCode = code; });
    });
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->queueReady; });
}

ProgramRun::~ProgramRun() {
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
