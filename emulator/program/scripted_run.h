// `tindral run`: the script is parsed (a malformed one stops before the device is touched), the
// device session is set up, the program starts on its own thread and the script drives it from
// the calling thread. The program's exit code is printed on `out` ("program exited with code
// 0"); messages for the user go to `errors`, prefixed "tindral: ". The status is tindral's own
// (device_session.h): 0 when every step held, whatever code the program ended with.
#pragma once

#include <ostream>
#include <string_view>

#include "device/device_session.h"
#include "options/options.h"
#include "program/script_runner.h"

namespace emulator {

struct RunOutcome {
    int status;
    // The program could not be brought to an end after a script failure; its thread still runs,
    // so the host process must end without unwinding.
    bool programStillRunning;
};

RunOutcome runEmulator(const RunOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& out, std::ostream& errors);

// Prints "program exited with code N".
void reportProgramExit(std::ostream& out, int code);

}  // namespace emulator
