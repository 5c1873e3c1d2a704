// The emulator's input script: one command per line, parsed in full before the program starts
// so that a malformed script changes nothing. Blank lines and lines whose first non-blank
// character is '#' are skipped; there are no trailing comments, because typed text may hold '#'.
// Text arguments (type, expect-message, choose, screenshot) are the rest of the line, taken
// literally (backslashes included) after trimming the blanks around it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace emulator {

enum class StylusAction { down, move, up, tap };
enum class KeyName { enter, escape, backspace, tab, up, down, left, right, home, end, del };
enum class Answer { ok, cancel };

struct StylusStep {
    StylusAction action;
    int x;
    int y;
};
struct TypeStep {
    std::string text;  // UTF-8
};
struct KeyStep {
    KeyName key;
    bool shift = false;  // held around the key
};
struct ClearStep {};
struct CaptionOkStep {};
struct CommandStep {
    int id;
};
struct ExpectMessageStep {
    std::string text;  // a part of the message box's text, UTF-8
};
struct AnswerStep {
    Answer answer;
};
struct ChooseFileStep {
    std::string name;  // a file name as the dialog lists it, or a full device path
};
struct CancelFileDialogStep {};
struct WaitIdleStep {};
struct ScreenshotStep {
    std::string file;  // host path of the PNG file
};
struct ExpectExitStep {
    int code;
};

using StepAction = std::variant<StylusStep, TypeStep, ClearStep, KeyStep, CaptionOkStep,
                                CommandStep, ExpectMessageStep, AnswerStep, ChooseFileStep,
                                CancelFileDialogStep, WaitIdleStep, ScreenshotStep, ExpectExitStep>;

struct ScriptStep {
    int line;  // 1-based line of the script
    StepAction action;
};

// A step that is malformed or does not fit what the program shows, with its line (0 when the
// problem belongs to no line, such as an empty script after which the program goes on running).
class ScriptError : public std::runtime_error {
  public:
    ScriptError(int line, const std::string& problem);
    int line() const { return line_; }

  private:
    int line_;
};

// Throws ScriptError for the first malformed line.
std::vector<ScriptStep> parseScript(std::string_view text);

}  // namespace emulator
