// The program running on the emulated device: its user-interface thread, started on
// construction, with the program's exit code once it has ended. The thread's message queue
// exists before the program's code runs, so "idle" (platform/input.h) covers the program from
// its first instruction on.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace emulator {

class ProgramRun {
  public:
    ProgramRun();
    // Waits for a program that has ended; one still running is left to the host process (it
    // keeps its own state, so nothing it touches goes away with this object).
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // True once the program has ended within `timeout`.
    bool waitForEnd(std::chrono::milliseconds timeout);
    bool ended() const;
    // The program's exit code once it has ended.
    std::optional<int> exitCode() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace emulator
