// One run of the emulator: the script is parsed (a malformed one stops before the device is
// touched), the device is brought up, the program starts on its own thread and the script
// drives it from the calling thread. Messages for the user go to `errors`, prefixed "tindral: ".
#pragma once

#include <ostream>
#include <string_view>

#include "options.h"
#include "script_runner.h"

namespace emulator {

inline constexpr int kExitDeviceSetupFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitScriptFailed = 3;

struct RunOutcome {
    // The program's exit code, or one of the kExit values above.
    int status;
    // The program could not be brought to an end after a script failure; its thread still runs,
    // so the host process must end without unwinding.
    bool programStillRunning;
};

RunOutcome runEmulator(const EmulatorOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& errors,
                       RunnerSettings settings = {});

}  // namespace emulator
