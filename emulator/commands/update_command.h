// `tindral update`: updates the boot picture with a host picture file in one go, driving the
// real program through its real windows as a user would. The picture is copied into
// "\Storage Card" under a name that overwrites nothing (removed again at the end); the program
// starts (a question about processes on the flash disk is answered OK, or Cancel with
// --cancel-processes), the picture's device path is typed into the path field, the update
// button is tapped, each message box is answered OK, and the program is closed. Every message
// box's caption and text is printed in order.
//
// Status: 0 when the program reported success, 4 when it reported a failure (or ended before
// the update could run), 5 when power was cut, 1 and 2 as for every subcommand.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "options/options.h"

namespace emulator {

struct UpdateOptions {
    EmulatorOptions session;
    std::string picture;  // host file
    bool cancelProcesses = false;
    bool json = false;
};

struct UpdateCommandLine {
    bool helpRequested = false;
    UpdateOptions options;
};

// Throws UsageError.
UpdateCommandLine parseUpdateCommandLine(std::span<const std::string> arguments);
std::string updateUsageText();

int runUpdate(const UpdateOptions& options, std::ostream& out, std::ostream& errors);

// The status of a run that did or did not show the success box and whose steps met `problem`
// (empty when each was taken): success only when both hold, since a box seen by a run that then
// could not close the program or reach the main dialog again proves less than a whole update.
int updateStatus(bool sawSuccess, const std::string& problem);

// The subcommand: parses `arguments` (after "update"), runs, returns the status.
int updateCommand(std::span<const std::string> arguments);

}  // namespace emulator
