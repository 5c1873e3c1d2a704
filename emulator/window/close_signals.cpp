/*
 * Blocks the three closing signals in the calling thread, then starts a detached thread that loops
 * in sigwait and makes one call to the callback per signal taken.
 */
#include "window/close_signals.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace emulator {

void takeCloseSignals(std::function<void()> onSignal) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onSignal = std::move(onSignal)] {
        while (true) {
            int taken = 0;
            if (sigwait(&signals, &taken) == 0) onSignal();
        }
    }).detach();
}

}  // namespace emulator
