// One scripted run from script text to exit status; every failure is reported on `errors` and
// mapped to its status.
#include "program/scripted_run.h"

#include "device/device_folder_setup.h"
#include "device/setup_failure.h"
#include "program/program_run.h"

namespace emulator {

// Shared by the self-exit handler and the normal way out of runEmulator(); the flush gets the line
// out at once, even if the process ends right after.
void reportProgramExit(std::ostream& out, int code) {
    out << "program exited with code " << code << '\n' << std::flush;
}

RunOutcome runEmulator(const RunOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& out, std::ostream& errors) {
    // Declared before the program, as are the session and the progress: the handler given to the
    // program refers to them, and ScriptProgress keeps a reference to this vector.
    std::vector<ScriptStep> steps;
    try {
        steps = parseScript(scriptText);
    } catch (const ScriptError& error) {
        errors << "tindral: " << scriptName << ": " << error.what() << '\n';
        return {kExitScriptFailed, false};
    }

    // Held in an optional so that the self-exit handler can end the session with reset() before it
    // returns a status.
    std::optional<DeviceSession> session;
    if (const auto failed = failureOf(
            [&] { session.emplace(options.session, SessionKind::program, errors); }, errors))
        return {*failed, false};

    ScriptProgress progress(steps);
    ProgramRun program([&](int code) {
        reportProgramExit(out, code);
        const std::optional<ScriptError> mismatch = progress.mismatchAtSelfExit(code);
        if (mismatch) errors << "tindral: " << scriptName << ": " << mismatch->what() << '\n';
        // The verbose report reads the session, so it must come before the reset.
        if (session->options().verbose) session->reportVerbose(out);
        session.reset();
        return mismatch ? kExitScriptFailed : kExitOk;
    });
    ScriptRunner runner(program, RunnerSettings{session->timeoutMs()});
    int status = kExitOk;
    bool stillRunning = false;
    try {
        runner.run(steps, &progress);
    } catch (const ScriptError& error) {
        errors << "tindral: " << scriptName << ": " << error.what() << '\n';
        status = kExitScriptFailed;
        if (!runner.closeProgram()) {
            errors << "tindral: the program does not end; stopping it\n";
            stillRunning = true;
        }
    }
    // From here on this function reports the exit code itself, and the handler, which refers to
    // its locals, must not outlive them.
    program.forgetSelfExit();
    // A program that is still running has no exit code, so nothing is printed for it.
    if (const auto code = program.exitCode()) reportProgramExit(out, *code);
    if (session->options().verbose) session->reportVerbose(out);
    return {status, stillRunning};
}

}  // namespace emulator
