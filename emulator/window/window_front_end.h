// The emulated device in a window on the host's desktop: its screen, scaled, and the mouse and
// keyboard as its stylus and keys. Built only where SDL2 is installed; elsewhere runInWindow
// says that the window is not built in.
#pragma once

#include <ostream>
#include <string_view>

#include "program/scripted_run.h"
#include "options/options.h"

namespace emulator {

// False in a build without SDL2.
bool windowBuiltIn();

// Runs the program on the device of `options` in a window until the window is closed (or,
// without a script, until the program ends). A script (options.script) runs its steps while the
// window shows them, and the window stays open afterwards. The program's exit code is printed
// on `out`. Status: 0; 3 when a script step failed or the window was closed before the script
// ended; 5 for a power-off (the window closed a second time while the program still ran: the
// process ends at once, nand.bin keeps what was written); 1 when the device cannot be set up;
// 2 when there is no display or no window built in.
RunOutcome runInWindow(const RunOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& out, std::ostream& errors);

}  // namespace emulator
