// One emulator run from script text to exit status; every failure is reported on `errors` and
// mapped to its exit status.
#include "emulator.h"

#include "device_folder_setup.h"
#include "emulated_device.h"
#include "program_run.h"

namespace emulator {

// Only ScriptError and DeviceSetupError are turned into a status here; other exceptions go on to
// the caller.
RunOutcome runEmulator(const EmulatorOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& errors, RunnerSettings settings) {
    std::vector<ScriptStep> steps;
    try {
        steps = parseScript(scriptText);
    } catch (const ScriptError& error) {
        errors << "tindral: " << scriptName << ": " << error.what() << '\n';
        return {kExitScriptFailed, false};
    }

    try {
        bringUpDevice(options);
    } catch (const DeviceSetupError& error) {
        errors << "tindral: " << error.what() << '\n';
        return {kExitDeviceSetupFailed, false};
    }

    // Declared before the runner that drives it, so it is destroyed after the runner.
    ProgramRun program;
    ScriptRunner runner(program, settings);
    try {
        runner.run(steps);
    } catch (const ScriptError& error) {
        errors << "tindral: " << scriptName << ": " << error.what() << '\n';
        // The script failure decides the status even when the program can still be closed; its own
        // exit code is then dropped.
        if (runner.closeProgram()) return {kExitScriptFailed, false};
        errors << "tindral: the program does not end; stopping it\n";
        return {kExitScriptFailed, true};
    }
    // Dereferencing relies on run() returning normally only once the program has ended and left an
    // exit code.
    return {*program.exitCode(), false};
}

}  // namespace emulator
