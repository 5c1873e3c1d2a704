// SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal closed) ask the window to close, as its
// close button does. They are blocked in every thread and taken by one thread of their own
// with sigwait, so that nothing runs inside a signal handler; the thread hands each one to
// `onSignal`. Must be set up before any other thread starts, since threads inherit the mask.
#pragma once

#include <functional>

namespace emulator {

// Lives as long as the process: a signal can come at any moment until tindral ends.
void takeCloseSignals(std::function<void()> onSignal);

}  // namespace emulator
