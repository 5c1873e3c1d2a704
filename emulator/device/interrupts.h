// SIGINT, SIGTERM and SIGHUP end a run the way a power cut ends the device: whatever the run
// has on the device stops as the chip left it, everything tindral itself put on the host is
// removed (host_files.h), one line says what was interrupted, and the status is 5. The signals
// are blocked in every thread and taken by a thread of its own (sigwait), so nothing runs in a
// signal handler; that thread calls what the run declared for an interrupt.
//
// `run --window` leaves the signals alone: there the window library turns them into a close.
#pragma once

#include <functional>
#include <string>

namespace emulator {

// Blocks the three signals in the calling thread, which every thread started later inherits,
// and starts the thread that receives them. Call before any other thread is started; once.
void catchInterrupts();

// While it lives, an interrupt calls `stop`, which ends the process (the device session cuts
// the power this way). Without one, an interrupt removes tindral's leftovers and ends the
// process with status 5 after the line "tindral: interrupted: WHAT".
class InterruptAction {
  public:
    explicit InterruptAction(std::function<void()> stop);
    ~InterruptAction();
    InterruptAction(const InterruptAction&) = delete;
    InterruptAction& operator=(const InterruptAction&) = delete;

  private:
    std::function<void()> previous_;
};

// What the line says when no action is declared (default "tindral stopped before the device
// was up").
void describeInterrupt(std::string what);

// Removes tindral's leftovers, prints "tindral: interrupted: WHAT" on standard error and ends
// the process with status 5.
[[noreturn]] void endInterrupted(const std::string& what);

// Flushes standard output and error where no other thread holds them: a thread waiting in a
// read of standard input, or in a write to a pipe nobody empties, holds its stream's lock, and
// the end of an interrupted run must not wait for it.
void flushStandardOutput();

}  // namespace emulator
