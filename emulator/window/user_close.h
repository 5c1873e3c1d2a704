// Closes the program as a user at the device would: Esc on whatever is open on top of the main
// window (a message box, the file dialog, the preview), then the OK button in the caption of a
// window that has one. Runs on a thread of its own, never the program's.
#pragma once

#include "program/program_run.h"

namespace emulator {

// True when the program has ended; false when it still runs after a few rounds of Esc and the
// caption's OK button (a window that ignores both). Rounds start only while the program waits
// for input, so a close during an update takes effect once the update is done.
bool closeAsAUserWould(ProgramRun& program);

}  // namespace emulator
