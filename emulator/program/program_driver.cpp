// The steps as a user takes them. Where the field or a button lies outside a small screen, the
// steps say so and set the text or post the button's command instead.
#include "program/program_driver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/input.h"
#include "platform/message_boxes.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace emulator {
namespace {

// The main dialog's picture path field, and the client rectangles (from the program's button
// table) and commands of its preview and update buttons.
constexpr int kPicturePathField = 1000;
constexpr RECT kPreviewButton{21, 221, 116, 279};
constexpr int kPreviewCommand = 1007;
constexpr RECT kUpdateButton{121, 221, 221, 279};
constexpr int kUpdateCommand = 1002;

// Takes screen coordinates; a point at x == width is already outside.
bool onScreen(POINT point) {
    return point.x >= 0 && point.y >= 0 && point.x < platform::Screen::width() &&
           point.y < platform::Screen::height();
}

std::string screenSize() {
    return std::to_string(platform::Screen::width()) + " x " +
           std::to_string(platform::Screen::height());
}

}  // namespace

ProgramDriver::ProgramDriver(ProgramRun& program, int timeoutMs, std::ostream& warnings)
    : program_(program), timeoutMs_(timeoutMs), warnings_(warnings) {}

// Keeps the first problem, as later ones are often its consequences, and returns false so that a
// step can end with `return fail(...)`.
bool ProgramDriver::fail(const std::string& problem) {
    if (problem_.empty()) problem_ = problem;
    return false;
}

// True also when the program has ended, so callers that need it running ask ended() themselves. It
// is asked again after a failed wait because the end may have come meanwhile.
bool ProgramDriver::waitIdle() {
    if (program_.ended()) return true;
    if (platform::Input::waitIdle(timeoutMs_) || program_.ended()) return true;
    return fail("the program did not become idle within " + std::to_string(timeoutMs_ / 1000) +
                " s");
}

// Looks without waiting and answers at most one box; false means none was open. The text is kept
// twice: as UTF-8 for messages, and as the program's own UTF-16 for sawText to compare exactly.
bool ProgramDriver::answerOpenBox(bool cancelQuestions) {
    const auto box = platform::MessageBoxes::waitForOpen(0);
    if (!box) return false;
    messages_.push_back({platform::toUtf8(box->caption), platform::toUtf8(box->text)});
    texts_.push_back(box->text);
    // MB_OK is 0, so a plain notice fails this test and gets OK even when questions are to be
    // cancelled.
    const bool question = (box->style & MB_OKCANCEL) != 0;
    platform::MessageBoxes::answer(question && cancelQuestions ? IDCANCEL : IDOK);
    return true;
}

bool ProgramDriver::sawText(const std::u16string& text) const {
    return std::ranges::find(texts_, text) != texts_.end();
}

// Answers one box per idle moment until none is left; the window then in front is taken as the
// main dialog. The steps that type, press or wait for the main dialog use main_, so this has to
// succeed before them.
bool ProgramDriver::passStartUp(bool cancelQuestions) {
    while (waitIdle()) {
        if (program_.ended())
            return fail("the program ended at start-up (exit code " +
                        std::to_string(*program_.exitCode()) + ")");
        if (!answerOpenBox(cancelQuestions)) {
            main_ = GetForegroundWindow();
            return main_ != nullptr || fail("the program shows no window");
        }
    }
    return false;
}

bool ProgramDriver::tap(POINT point) {
    platform::Input::stylusDown(point.x, point.y);
    platform::Input::stylusUp(point.x, point.y);
    return waitIdle();
}

bool ProgramDriver::typePicturePath(const std::string& devicePath) {
    const HWND field = GetDlgItem(main_, kPicturePathField);
    if (field == nullptr) return fail("the main dialog has no picture path field");
    RECT rect{};
    GetWindowRect(field, &rect);
    // GetWindowRect gives screen coordinates, which is what the stylus input takes.
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const std::u16string path = platform::toUtf16(devicePath);
    if (!onScreen(centre)) {
        warnings_ << "tindral: warning: the picture path field lies outside the " << screenSize()
                  << " screen; setting its text instead of typing\n";
        SetWindowTextW(field, path.c_str());
        return waitIdle();
    }
    if (!tap(centre)) return false;
    // Typed keys go to whichever window has the focus, so a tap that landed elsewhere must stop
    // the step here.
    if (GetFocus() != field) return fail("the picture path field did not take the focus");
    const int length = GetWindowTextLengthW(field);
    // One backspace for each character the field already holds, ahead of the new path.
    if (length > 0) platform::Input::typeText(std::u16string(length, u'\b'));
    platform::Input::typeText(path);
    return waitIdle();
}

bool ProgramDriver::press(MainButton button) {
    const RECT rect = button == MainButton::update ? kUpdateButton : kPreviewButton;
    const int command = button == MainButton::update ? kUpdateCommand : kPreviewCommand;
    // The table's rectangles are relative to the dialog: the update button's centre is (171, 250)
    // there, and ClientToScreen then adds the dialog's position.
    POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(main_, &centre);
    if (onScreen(centre)) return tap(centre);
    warnings_ << "tindral: warning: the " << (button == MainButton::update ? "update" : "preview")
              << " button lies outside the " << screenSize() << " screen; posting its command "
              << command << " instead of tapping\n";
    // The zero high word is BN_CLICKED, so the dialog sees a click's command. Posting returns
    // before the command is handled, hence the wait after it.
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return waitIdle();
}

bool ProgramDriver::answerUntilMainDialog() {
    // waitIdle limits each single wait; this limit is for the whole, and is looked at only when
    // the program is idle with no box open and another window in front.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
    while (waitIdle()) {
        if (program_.ended())
            return fail("the program ended during the update (exit code " +
                        std::to_string(*program_.exitCode()) + ")");
        if (answerOpenBox()) continue;
        if (GetForegroundWindow() == main_) return true;
        if (std::chrono::steady_clock::now() >= until)
            return fail("the update did not end within " + std::to_string(timeoutMs_ / 1000) +
                        " s");
        // An idle program lets waitIdle return at once, so without this pause the loop would spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool ProgramDriver::childDialogShown() {
    if (!waitIdle()) return false;
    if (program_.ended()) return fail("the program has ended");
    // The box just answered is the last entry of messages_, which gives the failure its text.
    if (answerOpenBox()) return fail("the program showed \"" + messages_.back().text + "\"");
    const HWND front = GetForegroundWindow();
    return (front != nullptr && front != main_) || fail("the program shows no dialog");
}

bool ProgramDriver::pressEscape() {
    platform::Input::pressKey(VK_ESCAPE);
    return waitIdle();
}

void ProgramDriver::close() {
    // Four tries of a quarter of the timeout each: 10000 ms gives 2501 ms a try. The added 1 keeps
    // the wait above zero for timeouts under 4 ms. Boxes are answered first so that Escape reaches
    // the dialog behind them.
    for (int attempt = 0; attempt < 4 && !program_.ended(); ++attempt) {
        while (answerOpenBox()) platform::Input::waitIdle(timeoutMs_);
        platform::Input::pressKey(VK_ESCAPE);
        program_.waitForEnd(std::chrono::milliseconds(timeoutMs_ / 4 + 1));
    }
}

}  // namespace emulator
