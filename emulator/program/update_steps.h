// The built-in steps of an update, as `tindral update` and every run of a sweep take them on the
// running program: the start-up's boxes answered (a question about processes with OK, or Cancel
// with `cancelProcesses`), the picture's device path typed into the path field, the update
// button tapped, each message box answered OK, and the program closed. The update succeeded
// when the program said so and every step could be taken.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "program/program_driver.h"
#include "program/program_run.h"

namespace emulator {

struct UpdateSteps {
    std::vector<ShownMessage> messages;  // every box, in order
    std::string problem;                 // why a step could not be taken, if one could not
    bool succeeded = false;              // the program reported success and no step failed
};

// Warnings (a control off a small screen) go to `warnings`.
UpdateSteps takeUpdateSteps(ProgramRun& program, const std::string& picturePath,
                            bool cancelProcesses, int timeoutMs, std::ostream& warnings);

}  // namespace emulator
