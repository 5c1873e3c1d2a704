// The script steps performed one by one against the running program, and the closing of a
// program the script left running (open dialogs cancelled or answered, then Esc).
#include "program/script_runner.h"

#include <string>

#include "platform/file_dialogs.h"
#include "platform/input.h"
#include "platform/message_boxes.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "windows.h"

namespace emulator {
namespace {

// Each dialog, box or Esc uses up one attempt, so a program that keeps opening boxes cannot hold
// closeProgram() forever.
constexpr int kCloseAttempts = 8;
constexpr int kCloseWaitMs = 1000;

std::string inQuotes(std::u16string_view text) { return "\"" + platform::toUtf8(text) + "\""; }

// Cuts to tenths without rounding: 2500 gives "2.5 s" and 1999 gives "1.9 s".
std::string seconds(int milliseconds) {
    return std::to_string(milliseconds / 1000) + "." + std::to_string(milliseconds % 1000 / 100) +
           " s";
}

std::string listOf(const std::vector<std::u16string>& names) {
    if (names.empty()) return "no files";
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + platform::toUtf8(name);
    return list;
}

// The caption's OK button sits at the right end of the caption bar, as on the device.
POINT captionOkPoint(HWND window) {
    // Aims at the middle of a square as high as the caption, inside the border. With right 240,
    // top 26, a border of 1 and a caption of 26, the point is 240 - 1 - 13 = 226, 26 + 1 + 13 =
    // 40.
    RECT rect{};
    GetWindowRect(window, &rect);
    const int border = GetSystemMetrics(SM_CXBORDER);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    return {rect.right - border - caption / 2, rect.top + border + caption / 2};
}

// The switch has no default, so a compiler can warn when a new KeyName lacks its case; the 0 after
// it is reached only by a value outside the enum.
UINT virtualKey(KeyName key) {
    switch (key) {
        case KeyName::enter:
            return VK_RETURN;
        case KeyName::escape:
            return VK_ESCAPE;
        case KeyName::backspace:
            return VK_BACK;
        case KeyName::tab:
            return VK_TAB;
        case KeyName::up:
            return VK_UP;
        case KeyName::down:
            return VK_DOWN;
        case KeyName::left:
            return VK_LEFT;
        case KeyName::right:
            return VK_RIGHT;
        case KeyName::home:
            return VK_HOME;
        case KeyName::end:
            return VK_END;
        case KeyName::del:
            return VK_DELETE;
    }
    return 0;
}

}  // namespace

ScriptRunner::ScriptRunner(ProgramRun& program, RunnerSettings settings)
    : program_(program), settings_(settings) {}

// Performs the steps in order and stops at the first that fails, telling `progress`, which may be
// null, how each one went. Only ScriptError is reported as a failed step; other exceptions pass
// through without that call.
void ScriptRunner::run(const std::vector<ScriptStep>& steps, ScriptProgress* progress) {
    progress_ = progress;
    for (const ScriptStep& step : steps) {
        try {
            runStep(step);
        } catch (const ScriptError&) {
            if (progress_ != nullptr) progress_->stepFailed();
            throw;
        }
        if (progress_ != nullptr) progress_->stepDone();
    }
    const int lastLine = steps.empty() ? 0 : steps.back().line;
    if (!program_.waitForEnd(std::chrono::milliseconds(settings_.timeoutMs)))
        throw ScriptError(lastLine, "the program is still running " + seconds(settings_.timeoutMs) +
                                        " after the last step; end the script with a step "
                                        "that closes it");
}

// Judges an exit the program makes itself against the step the script has reached. An expect-exit
// there must have the same code and is then used up; any step still left after that is an error.
// With "tap" and "expect-exit 3" and past_ at 1, code 3 gives pending 2, the size, so no mismatch;
// code 0 is reported at the expect-exit line.
std::optional<ScriptError> ScriptProgress::mismatchAtSelfExit(int code) const {
    const std::size_t current = past_;
    if (current >= steps_.size()) return {};
    const ScriptStep& step = steps_[current];
    const auto* expected = std::get_if<ExpectExitStep>(&step.action);
    if (expected != nullptr && expected->code != code)
        return ScriptError(step.line, "the program ended with exit code " + std::to_string(code) +
                                          ", not " + std::to_string(expected->code));
    const std::size_t pending = expected != nullptr ? current + 1 : current;
    if (pending == steps_.size()) return {};
    return ScriptError(steps_[pending].line, "the program ended itself (exit code " +
                                                 std::to_string(code) + ") at this step");
}

void ScriptRunner::runStep(const ScriptStep& step) {
    // Overload resolution picks the perform() for the step's type, so a new type in StepAction
    // does not compile until it has one.
    std::visit([&](const auto& action) { perform(step.line, action); }, step.action);
}

// Returns normally when the program has ended, before or during the wait; only a program that
// still runs and stays busy is a timeout. Steps that need a living program therefore call
// requireRunning() afterwards.
void ScriptRunner::waitUntilIdle(int line) {
    if (program_.ended()) return;
    if (!platform::Input::waitIdle(settings_.timeoutMs) && !program_.ended())
        throw ScriptError(line,
                          "the program did not become idle within " + seconds(settings_.timeoutMs));
}

// Called by the steps that act on the program, just before the input goes out. Steps that only
// wait, compare or take a screenshot do not call it.
void ScriptRunner::delivering() {
    if (progress_ != nullptr) progress_->deliveringInput();
}

void ScriptRunner::requireRunning(int line) const {
    if (const auto code = program_.exitCode())
        throw ScriptError(line, "the program has ended (exit code " + std::to_string(*code) + ")");
}

void ScriptRunner::perform(int line, const StylusStep& step) {
    waitUntilIdle(line);
    requireRunning(line);
    const int width = platform::Screen::width();
    const int height = platform::Screen::height();
    // Valid points run from 0 to width - 1 and height - 1, so on a 240 wide screen x = 240 is
    // already off. The parser has refused negative values.
    if (step.x >= width || step.y >= height)
        throw ScriptError(line, "the point " + std::to_string(step.x) + ", " +
                                    std::to_string(step.y) + " is off the " +
                                    std::to_string(width) + " x " + std::to_string(height) +
                                    " screen");
    delivering();
    switch (step.action) {
        case StylusAction::down:
            platform::Input::stylusDown(step.x, step.y);
            break;
        case StylusAction::move:
            platform::Input::stylusMove(step.x, step.y);
            break;
        case StylusAction::up:
            platform::Input::stylusUp(step.x, step.y);
            break;
        case StylusAction::tap:
            // Both halves go out without an idle wait between them, unlike separate "down" and
            // "up" steps.
            platform::Input::stylusDown(step.x, step.y);
            platform::Input::stylusUp(step.x, step.y);
            break;
    }
}

void ScriptRunner::perform(int line, const TypeStep& step) {
    waitUntilIdle(line);
    requireRunning(line);
    delivering();
    if (!platform::Input::typeText(platform::toUtf16(step.text)))
        throw ScriptError(line, "no field has the focus to type into");
}

void ScriptRunner::perform(int line, const ClearStep&) {
    waitUntilIdle(line);
    requireRunning(line);
    const HWND field = GetFocus();
    if (field == nullptr) throw ScriptError(line, "no field has the focus to clear");
    // The length is read after the idle wait, so earlier typing is counted. It sets the number of
    // backspaces sent: 5 for a text of 5 UTF-16 units. An empty field gets none, and the step
    // succeeds.
    const int length = GetWindowTextLengthW(field);
    delivering();
    if (length > 0 && !platform::Input::typeText(std::u16string(length, u'\b')))
        throw ScriptError(line, "no field has the focus to clear");
}

void ScriptRunner::perform(int line, const KeyStep& step) {
    waitUntilIdle(line);
    requireRunning(line);
    delivering();
    // No result is checked, so unlike "type" this step does not fail for want of a focused field.
    platform::Input::pressKey(virtualKey(step.key), step.shift);
}

void ScriptRunner::perform(int line, const CaptionOkStep&) {
    waitUntilIdle(line);
    requireRunning(line);
    const HWND window = GetForegroundWindow();
    // The style is tested first because the point is computed from the window's frame alone and
    // would exist for a window without the button too.
    if (window == nullptr || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN) == 0)
        throw ScriptError(line, "the active window has no OK button in its caption");
    const POINT point = captionOkPoint(window);
    delivering();
    platform::Input::stylusDown(point.x, point.y);
    platform::Input::stylusUp(point.x, point.y);
}

void ScriptRunner::perform(int line, const CommandStep& step) {
    waitUntilIdle(line);
    requireRunning(line);
    const HWND window = GetForegroundWindow();
    delivering();
    // The id fills the low word and the high word is 0, the form a menu command has. Posting does
    // not wait for the handler; the idle wait of the next step does.
    if (window == nullptr || !PostMessageW(window, WM_COMMAND, MAKEWPARAM(step.id, 0), 0))
        throw ScriptError(line, "there is no active window to send the command to");
}

// Only looks at the box and leaves it open, so an "answer" step can follow. The comparison is on
// UTF-8 and case-sensitive, and a part of the text is enough.
void ScriptRunner::perform(int line, const ExpectMessageStep& step) {
    waitUntilIdle(line);
    const auto box = platform::MessageBoxes::waitForOpen(settings_.timeoutMs);
    if (!box) {
        // If the program has ended, that is the better explanation for the missing box, so it is
        // reported in place of the timeout.
        requireRunning(line);
        throw ScriptError(line, "no message box saying \"" + step.text + "\" appeared within " +
                                    seconds(settings_.timeoutMs));
    }
    if (platform::toUtf8(box->text).find(step.text) == std::string::npos)
        throw ScriptError(line, "the message box says " + inQuotes(box->text) + " (caption " +
                                    inQuotes(box->caption) + "), not \"" + step.text + "\"");
}

void ScriptRunner::perform(int line, const AnswerStep& step) {
    waitUntilIdle(line);
    // The box is fetched before it is answered, as its text is needed for the error message.
    const auto box = platform::MessageBoxes::waitForOpen(settings_.timeoutMs);
    if (!box) {
        requireRunning(line);
        throw ScriptError(
            line, "no message box to answer appeared within " + seconds(settings_.timeoutMs));
    }
    delivering();
    if (!platform::MessageBoxes::answer(step.answer == Answer::ok ? IDOK : IDCANCEL))
        throw ScriptError(line, "the message box " + inQuotes(box->text) + " has no Cancel button");
}

void ScriptRunner::perform(int line, const ChooseFileStep& step) {
    waitUntilIdle(line);
    const auto dialog = platform::FileDialogs::waitForOpen(settings_.timeoutMs);
    if (!dialog) {
        requireRunning(line);
        throw ScriptError(line, "no file dialog appeared within " + seconds(settings_.timeoutMs));
    }
    delivering();
    if (platform::FileDialogs::choose(platform::toUtf16(step.name))) return;
    // A name starting with a backslash is a full device path, so the dialog's list would not help
    // there; for a plain name the error shows the files that were listed.
    if (step.name.starts_with('\\'))
        throw ScriptError(line, "the device has no file \"" + step.name + "\"");
    throw ScriptError(line, "the file dialog does not list \"" + step.name + "\" (it lists " +
                                listOf(dialog->files) + ")");
}

void ScriptRunner::perform(int line, const CancelFileDialogStep&) {
    waitUntilIdle(line);
    if (!platform::FileDialogs::waitForOpen(settings_.timeoutMs)) {
        requireRunning(line);
        throw ScriptError(line, "no file dialog appeared within " + seconds(settings_.timeoutMs));
    }
    delivering();
    platform::FileDialogs::cancel();
}

// Also succeeds when the program has ended, since there is nothing left to wait for.
void ScriptRunner::perform(int line, const WaitIdleStep&) { waitUntilIdle(line); }

// Does not require a running program, so a script can still save the screen after the program has
// ended.
void ScriptRunner::perform(int line, const ScreenshotStep& step) {
    waitUntilIdle(line);
    if (!platform::Screen::savePng(step.file))
        throw ScriptError(line, "cannot write the screenshot " + step.file);
}

// Skips the idle wait, because the end of the program is what it waits for. Once waitForEnd()
// returns true the exit code is set, so it can be dereferenced.
void ScriptRunner::perform(int line, const ExpectExitStep& step) {
    if (!program_.waitForEnd(std::chrono::milliseconds(settings_.timeoutMs)))
        throw ScriptError(line,
                          "the program is still running after " + seconds(settings_.timeoutMs));
    const int code = *program_.exitCode();
    if (code != step.code)
        throw ScriptError(line, "the program ended with exit code " + std::to_string(code) +
                                    ", not " + std::to_string(step.code));
}

// Closes what is open from the front: each round handles one dialog or box, and only when there is
// none does it press Esc. Returns false if the program outlasts all attempts; it throws no
// ScriptError.
bool ScriptRunner::closeProgram() {
    for (int attempt = 0; attempt < kCloseAttempts && !program_.ended(); ++attempt) {
        // Cancel is tried before OK so that a question is declined where possible; OK is the
        // fallback for a box that does not accept Cancel. The short-circuit means at most one of
        // the three takes effect per round.
        if (platform::FileDialogs::cancel() || platform::MessageBoxes::answer(IDCANCEL) ||
            platform::MessageBoxes::answer(IDOK)) {
            // Gives the program time to react, perhaps by opening the next box, before looking
            // again. A timeout here is ignored, as the attempt count limits the loop.
            platform::Input::waitIdle(kCloseWaitMs);
            continue;
        }
        platform::Input::pressKey(VK_ESCAPE);
        program_.waitForEnd(std::chrono::milliseconds(kCloseWaitMs));
    }
    return program_.ended();
}

}  // namespace emulator
