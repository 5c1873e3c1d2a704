// Runs a parsed script against the program on the emulated device, from a thread of its own
// (never the program's), through the host input APIs of the stand-in platform. Before each
// step it waits until the program is idle, so input lands where the previous step left the
// screen. A step that does not fit what the program shows (no message box comes, a file is not
// listed, the program has ended, a point is off the screen) throws ScriptError naming the
// script line; the runner never guesses its way past a mismatch.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "program/program_run.h"
#include "program/script.h"

namespace emulator {

struct RunnerSettings {
    // How long a step waits for the program to become idle, for a message box or file dialog
    // to open, or for the program to end.
    int timeoutMs = 10000;
};

// How far a run of `steps` has got, readable from any thread. A step counts as past once its
// input has reached the program, not only once the step returns: the program may end itself
// in answer to that input before the runner's thread gets back from delivering it.
class ScriptProgress {
  public:
    explicit ScriptProgress(const std::vector<ScriptStep>& steps) : steps_(steps) {}
    // Called by the runner's thread just before the step in progress hands its input over.
    void deliveringInput() { past_ = done_ + 1; }
    void stepDone() { past_ = ++done_; }
    // The step in progress failed: whatever it delivered, it is not past.
    void stepFailed() { past_ = done_; }
    // When the program ends the process itself: nothing when that is what the script expects
    // at this point (the step in progress is the last and waits for that exit code, or every
    // step is done), else the mismatch with the line of the step that cannot run.
    std::optional<ScriptError> mismatchAtSelfExit(int code) const;

  private:
    const std::vector<ScriptStep>& steps_;
    std::size_t done_ = 0;  // the runner's thread alone
    std::atomic<std::size_t> past_{0};
};

class ScriptRunner {
  public:
    ScriptRunner(ProgramRun& program, RunnerSettings settings = {});

    // Runs every step; after the last one the program must end within the timeout. Throws
    // ScriptError. `progress`, when given, learns of every step done.
    void run(const std::vector<ScriptStep>& steps, ScriptProgress* progress = nullptr);
    // Runs one step.
    void runStep(const ScriptStep& step);

    // After a failed script: cancels what is open and presses Esc until the program ends, as a
    // user would; false when it is still running after that.
    bool closeProgram();

  private:
    void waitUntilIdle(int line);
    void requireRunning(int line) const;
    // Just before a step hands its input to the program.
    void delivering();

    void perform(int line, const StylusStep& step);
    void perform(int line, const TypeStep& step);
    void perform(int line, const ClearStep& step);
    void perform(int line, const KeyStep& step);
    void perform(int line, const CaptionOkStep& step);
    void perform(int line, const CommandStep& step);
    void perform(int line, const ExpectMessageStep& step);
    void perform(int line, const AnswerStep& step);
    void perform(int line, const ChooseFileStep& step);
    void perform(int line, const CancelFileDialogStep& step);
    void perform(int line, const WaitIdleStep& step);
    void perform(int line, const ScreenshotStep& step);
    void perform(int line, const ExpectExitStep& step);

    ProgramRun& program_;
    RunnerSettings settings_;
    ScriptProgress* progress_ = nullptr;
};

}  // namespace emulator
