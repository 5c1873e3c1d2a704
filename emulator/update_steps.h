// The built-in input of `tindral update`: the steps a user takes on the device's screen to
// update the boot picture from a file that is already on the device, performed through the host
// input APIs against the running program. Each step first waits until the program is idle.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"

namespace emulator {

struct ShownMessage {
    std::string caption;  // UTF-8
    std::string text;
};

struct UpdateSteps {
    std::string devicePath;  // of the picture, UTF-8
    bool cancelProcesses = false;
    int timeoutMs = 10000;
};

struct UpdateResult {
    std::vector<ShownMessage> messages;  // every box, in order
    // Why the steps could not be completed (the program ended early, did not become idle, ...),
    // empty when they were.
    std::string problem;
    bool succeeded = false;  // the success text appeared
};

// Runs the steps; warnings (a button off a small screen) go to `warnings`. Leaves the program
// ended when it can.
UpdateResult performUpdate(ProgramRun& program, const UpdateSteps& steps, std::ostream& warnings);

}  // namespace emulator
