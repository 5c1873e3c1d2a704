// The program running on the emulated device: its user-interface thread, started on
// construction, with the program's exit code once it has ended. The thread's message queue
// exists before the program's code runs, so "idle" (platform/input.h) covers the program from
// its first instruction on.
//
// A program that ends the host process itself (the C library's exit(), as the program does
// without its skins) ends it through the constructor's `onSelfExit`: it gets the program's exit
// code, on the program's thread, and returns the status the host process ends with at once.
// Without one, such an exit goes through unchanged, and so does an exit() on a thread that is
// not the program's (a host library's, which is no end of the program).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace emulator {

class ProgramRun {
  public:
    // `onSelfExit`: see below; it is in place before the program's first instruction.
    explicit ProgramRun(std::function<int(int programCode)> onSelfExit = {});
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
    // From now on an exit() of the program is let through unchanged.
    void forgetSelfExit();

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace emulator
