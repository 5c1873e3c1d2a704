// The kernel's record of the program's threads (platform/program_threads.h): threads.cpp
// registers each CreateThread thread; the waits mark a program thread that blocks without a
// time limit, and whoever signals what it waits for marks it running again.
#pragma once

#include <memory>
#include <thread>

namespace platform {

struct ProgramThread;

// At CreateThread, before the host thread starts.
std::shared_ptr<ProgramThread> registerProgramThread();
// On the new thread, first thing.
void programThreadStarted(const std::shared_ptr<ProgramThread>& thread);
// On the thread, when its start routine has returned.
void programThreadEnded(const std::shared_ptr<ProgramThread>& thread);

// The calling thread blocks without a time limit (nothing when it is not a program thread).
// While it is blocked, wake() — called by whoever releases it — counts it running again; the
// waiter calls blocked() each time it goes back to blocking and ends the wait by destruction.
class IndefiniteWait {
  public:
    IndefiniteWait();
    ~IndefiniteWait();
    IndefiniteWait(const IndefiniteWait&) = delete;
    IndefiniteWait& operator=(const IndefiniteWait&) = delete;

    void blocked();
    void wake();

  private:
    ProgramThread* thread_;
};

}  // namespace platform
