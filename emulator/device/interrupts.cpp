/*
 * Turns termination signals into an orderly end of the process, run on one dedicated thread. That
 * thread waits in sigwait, then calls the declared stop action or, without one, prints the current
 * description and exits. Both are shared with the other threads under one mutex.
 */
#include "device/interrupts.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "output/host_files.h"

namespace emulator {
namespace {

constexpr int kExitInterrupted = 5;

struct Declared {
    std::mutex mutex;
    std::function<void()> stop;
    std::string what = "tindral stopped before the device was up";
};

Declared& declared() {
    static Declared* instance = new Declared;  // lives until _Exit, for the receiving thread
    return *instance;
}

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void receive(sigset_t signals) {
    int signal = 0;
    // sigwait returns nonzero on an error, and the wait is then repeated.
    while (sigwait(&signals, &signal) != 0) {
    }
    // Held to the end: an action's owner that is going away waits for it, and the process ends
    // before anyone could.
    std::lock_guard lock(declared().mutex);
    // Runs with the mutex held, so a stop action must not declare another action or call
    // describeInterrupt: it would block on itself. If it returns, the process still ends below.
    if (declared().stop) declared().stop();
    endInterrupted(declared().what);
}

}  // namespace

void catchInterrupts() {
    const sigset_t signals = interruptSignals();
    // Blocked before the thread starts, so that the receiver inherits the mask sigwait relies on.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(receive, signals).detach();
}

InterruptAction::InterruptAction(std::function<void()> stop) {
    std::lock_guard lock(declared().mutex);
    // The earlier action is kept and put back by the destructor, so nested actions must end in
    // reverse order.
    previous_ = std::exchange(declared().stop, std::move(stop));
}

InterruptAction::~InterruptAction() {
    std::lock_guard lock(declared().mutex);
    declared().stop = std::move(previous_);
}

void describeInterrupt(std::string what) {
    std::lock_guard lock(declared().mutex);
    declared().what = std::move(what);
}

void flushStandardOutput() {
    for (FILE* stream : {stdout, stderr}) {
        if (ftrylockfile(stream) != 0) continue;
        fflush_unlocked(stream);
        funlockfile(stream);
    }
}

void endInterrupted(const std::string& what) {
    removeLeftovers();
    flushStandardOutput();
    const std::string line = "tindral: interrupted: " + what + "\n";
    // Written straight to the descriptor, since another thread may hold the lock of stderr.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    // Skips static destructors and atexit handlers, which could clash with threads still running.
    std::_Exit(kExitInterrupted);
}

}  // namespace emulator
