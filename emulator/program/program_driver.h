// The built-in input of `update` and `boot`: the steps a user takes on the device's screen,
// performed through the host input APIs against the running program. Each step first waits
// until the program is idle. The message boxes shown are recorded as they are answered.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "program/program_run.h"
#include "windows.h"

namespace emulator {

struct ShownMessage {
    std::string caption;  // UTF-8
    std::string text;
};

// The main dialog's skinned buttons that the steps press, with their commands.
enum class MainButton { preview, update };

class ProgramDriver {
  public:
    // Warnings (a control off a small screen) go to `warnings`.
    ProgramDriver(ProgramRun& program, int timeoutMs, std::ostream& warnings);

    // Answers the start-up's boxes (a question with Cancel when `cancelQuestions`, else OK);
    // true when the main dialog is there and waits for input.
    bool passStartUp(bool cancelQuestions);
    // Taps the picture path field, empties it and types `devicePath` (UTF-8).
    bool typePicturePath(const std::string& devicePath);
    // Taps the button, or posts its command when it lies off the screen.
    bool press(MainButton button);
    // Answers every box with OK until the main dialog is in front again with none open.
    bool answerUntilMainDialog();
    // True when the program is idle and shows a window in front of the main dialog, with no
    // message box open.
    bool childDialogShown();
    bool pressEscape();
    // Closes the program with Esc (answering what is still open); leaves it ended when it can.
    void close();

    const std::vector<ShownMessage>& messages() const { return messages_; }
    // Why a step could not be completed; empty while every step was.
    const std::string& problem() const { return problem_; }
    bool sawText(const std::u16string& text) const;

  private:
    bool fail(const std::string& problem);
    bool waitIdle();
    bool answerOpenBox(bool cancelQuestions = false);
    bool tap(POINT point);

    ProgramRun& program_;
    int timeoutMs_;
    std::ostream& warnings_;
    std::vector<ShownMessage> messages_;
    std::vector<std::u16string> texts_;
    std::string problem_;
    HWND main_ = nullptr;
};

}  // namespace emulator
