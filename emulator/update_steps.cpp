// The update as a user does it: answer what the start-up asks, tap the picture path field, empty
// it and type the picture's device path, tap the update button, answer every message box with
// OK until the main dialog is back, and close the program with Esc. Where the field or the
// button lies outside a small screen, the steps say so and set the text or post the button's
// command instead.
#include "update_steps.h"

#include <chrono>
#include <thread>

#include "platform/input.h"
#include "platform/message_boxes.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "windows.h"

namespace emulator {
namespace {

// The main dialog's picture path field and update button (control and command ids), and the
// button's client rectangle in the program's button table.
constexpr int kPicturePathField = 1000;
constexpr int kUpdateCommand = 1002;
constexpr RECT kUpdateButton{121, 221, 221, 279};
constexpr const char16_t* kSuccessText = u"Windows CE Boot picture updated successfully!";

bool onScreen(POINT point) {
    return point.x >= 0 && point.y >= 0 && point.x < platform::Screen::width() &&
           point.y < platform::Screen::height();
}

class UpdateSession {
  public:
    UpdateSession(ProgramRun& program, const UpdateSteps& steps, std::ostream& warnings)
        : program_(program), steps_(steps), warnings_(warnings) {}

    UpdateResult run() {
        if (answerBoxes() && typePath() && startUpdate()) finish();
        close();
        return std::move(result_);
    }

  private:
    std::chrono::steady_clock::time_point deadline() const {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(steps_.timeoutMs);
    }

    bool fail(const std::string& problem) {
        if (result_.problem.empty()) result_.problem = problem;
        return false;
    }

    bool waitIdle() {
        if (program_.ended()) return true;
        if (platform::Input::waitIdle(steps_.timeoutMs) || program_.ended()) return true;
        return fail("the program did not become idle within " +
                    std::to_string(steps_.timeoutMs / 1000) + " s");
    }

    // Answers the box that is open, if any; true when there was one.
    bool answerOpenBox() {
        const auto box = platform::MessageBoxes::waitForOpen(0);
        if (!box) return false;
        result_.messages.push_back({platform::toUtf8(box->caption), platform::toUtf8(box->text)});
        if (box->text == kSuccessText) result_.succeeded = true;
        const bool question = (box->style & MB_OKCANCEL) != 0;
        platform::MessageBoxes::answer(question && steps_.cancelProcesses ? IDCANCEL : IDOK);
        return true;
    }

    // The start-up's boxes; true when the main dialog is there and waits for input.
    bool answerBoxes() {
        while (waitIdle()) {
            if (program_.ended())
                return fail("the program ended before the update (exit code " +
                            std::to_string(*program_.exitCode()) + ")");
            if (!answerOpenBox()) {
                main_ = GetForegroundWindow();
                return main_ != nullptr || fail("the program shows no window");
            }
        }
        return false;
    }

    bool tap(POINT point) {
        platform::Input::stylusDown(point.x, point.y);
        platform::Input::stylusUp(point.x, point.y);
        return waitIdle();
    }

    bool typePath() {
        const HWND field = GetDlgItem(main_, kPicturePathField);
        if (field == nullptr) return fail("the main dialog has no picture path field");
        RECT rect{};
        GetWindowRect(field, &rect);
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        const std::u16string path = platform::toUtf16(steps_.devicePath);
        if (!onScreen(centre)) {
            warnings_ << "tindral: warning: the picture path field lies outside the "
                      << platform::Screen::width() << " x " << platform::Screen::height()
                      << " screen; setting its text instead of typing\n";
            SetWindowTextW(field, path.c_str());
            return waitIdle();
        }
        if (!tap(centre)) return false;
        if (GetFocus() != field) return fail("the picture path field did not take the focus");
        const int length = GetWindowTextLengthW(field);
        if (length > 0) platform::Input::typeText(std::u16string(length, u'\b'));
        platform::Input::typeText(path);
        return waitIdle();
    }

    bool startUpdate() {
        POINT centre{(kUpdateButton.left + kUpdateButton.right) / 2,
                     (kUpdateButton.top + kUpdateButton.bottom) / 2};
        ClientToScreen(main_, &centre);
        if (onScreen(centre)) return tap(centre);
        warnings_ << "tindral: warning: the update button lies outside the "
                  << platform::Screen::width() << " x " << platform::Screen::height()
                  << " screen; posting its command " << kUpdateCommand << " instead of tapping\n";
        PostMessageW(main_, WM_COMMAND, MAKEWPARAM(kUpdateCommand, 0), 0);
        return waitIdle();
    }

    // Answers the update's boxes until the main dialog is back in front with none open.
    void finish() {
        const auto until = deadline();
        while (waitIdle()) {
            if (program_.ended()) {
                fail("the program ended during the update (exit code " +
                     std::to_string(*program_.exitCode()) + ")");
                return;
            }
            if (answerOpenBox()) continue;
            if (GetForegroundWindow() == main_) return;
            if (std::chrono::steady_clock::now() >= until) {
                fail("the update did not end within " + std::to_string(steps_.timeoutMs / 1000) +
                     " s");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Esc closes the main dialog; boxes still coming (or open) are answered first.
    void close() {
        for (int attempt = 0; attempt < 4 && !program_.ended(); ++attempt) {
            while (answerOpenBox()) platform::Input::waitIdle(steps_.timeoutMs);
            platform::Input::pressKey(VK_ESCAPE);
            program_.waitForEnd(std::chrono::milliseconds(steps_.timeoutMs / 4 + 1));
        }
    }

    ProgramRun& program_;
    const UpdateSteps& steps_;
    std::ostream& warnings_;
    UpdateResult result_;
    HWND main_ = nullptr;
};

}  // namespace

UpdateResult performUpdate(ProgramRun& program, const UpdateSteps& steps, std::ostream& warnings) {
    return UpdateSession(program, steps, warnings).run();
}

}  // namespace emulator
