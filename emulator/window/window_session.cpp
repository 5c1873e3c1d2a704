// One session in the window. The main thread owns the window and waits for its events (no CPU
// while nothing happens); the program runs on its own thread, a script (if any) on another,
// and the platform's screen-change listener, the end of the program and the end of the script
// come in as events of their own. Every redraw composes the screen once and draws only what
// changed.
#include <SDL.h>

#include <atomic>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "device/setup_failure.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "program/program_run.h"
#include "program/script_runner.h"
#include "window/close_rule.h"
#include "window/display_loss.h"
#include "window/key_mapping.h"
#include "window/power_off.h"
#include "window/screen_window.h"
#include "window/screenshot_name.h"
#include "window/user_close.h"
#include "window/video_driver.h"
#include "window/window_front_end.h"

namespace emulator {
namespace {

enum class Note : Sint32 { screenChanged, programEnded, scriptDone };

// Notes from other threads for the window's event loop.
class Notes {
  public:
    explicit Notes(Uint32 eventType) : eventType_(eventType) {}

    void post(Note note) {
        SDL_Event event{};
        event.type = eventType_;
        event.user.code = static_cast<Sint32>(note);
        SDL_PushEvent(&event);
    }
    // Many changes before the window gets round to drawing make one redraw.
    void screenChanged() {
        if (!screenPending_.exchange(true)) post(Note::screenChanged);
    }
    bool takeScreenChange() { return screenPending_.exchange(false); }
    Uint32 eventType() const { return eventType_; }

  private:
    Uint32 eventType_;
    std::atomic<bool> screenPending_{false};
};

void onScreenChange(void* notes) { static_cast<Notes*>(notes)->screenChanged(); }

bool haveDisplay() {
    return !videoDriversToTry(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                              std::getenv("WAYLAND_DISPLAY"))
                .empty();
}

// The script's steps, one by one, while the window shows them; a step that does not fit stops
// the script and leaves the program as it is, for the user to see.
class ScriptThread {
  public:
    ScriptThread(ProgramRun& program, RunnerSettings settings, std::vector<ScriptStep> steps,
                 std::string_view name, std::ostream& errors, Notes& notes)
        : thread_([this, &program, settings, steps = std::move(steps), name = std::string(name),
                   &errors, &notes] {
              ScriptRunner runner(program, settings);
              try {
                  for (const ScriptStep& step : steps) runner.runStep(step);
              } catch (const ScriptError& error) {
                  errors << "tindral: " << name << ": " << error.what() << '\n';
                  failed_ = true;
              }
              finished_ = true;
              notes.post(Note::scriptDone);
          }) {}

    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    // Joins a finished script; one still waiting in a step is left to the ending process.
    void release() {
        if (finished_)
            thread_.join();
        else
            thread_.detach();
    }

  private:
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

class Session {
  public:
    // The program starts here. One that ends the host process itself (exit() without its
    // skins) ends the window with it, its code printed.
    Session(const EmulatorOptions& options, ScreenWindow& window, Notes& notes, std::ostream& out,
            std::ostream& errors, bool scripted)
        : options_(options),
          window_(window),
          notes_(notes),
          out_(out),
          errors_(errors),
          rule_(scripted),
          program_([&out](int code) {
              reportProgramExit(out, code);
              return kExitOk;
          }) {}

    ~Session() {
        if (closer_.joinable()) closer_.join();
    }

    ProgramRun& program() { return program_; }

    // Handles one event; false once the session is over.
    bool handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                return closeRequested();
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    window_.redrawAll();
                return true;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT && !stylusHeld_) {
                    stylusHeld_ = true;
                    SDL_CaptureMouse(SDL_TRUE);
                    const SDL_Point p = window_.devicePoint(event.button.x, event.button.y);
                    platform::Input::stylusDown(p.x, p.y);
                }
                return true;
            case SDL_MOUSEMOTION:
                if (stylusHeld_) {
                    const SDL_Point p = window_.devicePoint(event.motion.x, event.motion.y);
                    platform::Input::stylusMove(p.x, p.y);
                }
                return true;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && stylusHeld_) {
                    stylusHeld_ = false;
                    SDL_CaptureMouse(SDL_FALSE);
                    const SDL_Point p = window_.devicePoint(event.button.x, event.button.y);
                    platform::Input::stylusUp(p.x, p.y);
                }
                return true;
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_F12) {
                    saveScreenshot();
                } else if (const auto key = deviceKeyOf(event.key.keysym.sym)) {
                    platform::Input::pressKey(*key);
                }
                return true;
            case SDL_TEXTINPUT:
                platform::Input::typeText(platform::toUtf16(event.text.text));
                return true;
            default:
                if (event.type == notes_.eventType())
                    return noted(static_cast<Note>(event.user.code));
                return true;
        }
    }

  private:
    bool closeRequested() {
        switch (rule_.closeRequested(program_.ended())) {
            case CloseRule::Action::askProgramToClose:
                closer_ = std::thread([this] { closeAsAUserWould(program_); });
                return true;
            case CloseRule::Action::powerOff:
                powerOff(errors_, "the window was closed again");
            case CloseRule::Action::endSession:
                return false;
        }
        return false;
    }

    bool noted(Note note) {
        if (note == Note::programEnded) {
            reportProgramExit(out_, *program_.exitCode());
            return !rule_.endsWithProgram();
        }
        if (note == Note::scriptDone)
            errors_ << "tindral: the script has run; the window stays until it is closed\n";
        return true;
    }

    void saveScreenshot() {
        const std::filesystem::path file = nextScreenshotPath(options_.deviceFolder);
        if (platform::Screen::savePng(file))
            errors_ << "tindral: screenshot " << file.string() << '\n';
        else
            errors_ << "tindral: cannot write the screenshot " << file.string() << '\n';
    }

    const EmulatorOptions& options_;
    ScreenWindow& window_;
    Notes& notes_;
    std::ostream& out_;
    std::ostream& errors_;
    CloseRule rule_;
    ProgramRun program_;
    std::thread closer_;
    bool stylusHeld_ = false;
};

}  // namespace

bool windowBuiltIn() { return true; }

RunOutcome runInWindow(const RunOptions& options, std::string_view scriptName,
                       std::string_view scriptText, std::ostream& out, std::ostream& errors) {
    const bool scripted = !options.script.empty();
    std::vector<ScriptStep> steps;
    if (scripted) {
        try {
            steps = parseScript(scriptText);
        } catch (const ScriptError& error) {
            errors << "tindral: " << scriptName << ": " << error.what() << '\n';
            return {kExitScriptFailed, false};
        }
    }
    if (!haveDisplay()) {
        errors << "tindral: --window needs a display and DISPLAY is not set; set DISPLAY, or "
                  "drive the device without a window: --script FILE\n";
        return {kExitUsage, false};
    }
    // SDL's video is not shut down again: SDL_Quit would unload the X libraries SDL opened
    // while blocks they allocated are still theirs, and tindral ends right after the session
    // anyway, when the display frees the window and the connection.
    std::string reasons;
    if (!openVideo(reasons)) {
        errors << "tindral: --window cannot open the display (" << reasons
               << "); set DISPLAY to a running display, or use --script FILE\n";
        return {kExitUsage, false};
    }
    powerOffWhenTheDisplayGoes(errors);
    std::optional<DeviceSession> device;
    if (const auto failed = failureOf(
            [&] { device.emplace(options.session, SessionKind::program, errors); }, errors))
        return {*failed, false};
    const std::string title = "tindral \xE2\x80\x94 " + options.session.deviceFolder.string();
    std::optional<ScreenWindow> window;
    try {
        window.emplace(title, platform::Screen::width(), platform::Screen::height(), options.scale);
    } catch (const std::runtime_error& error) {
        errors << "tindral: " << error.what() << '\n';
        return {kExitUsage, false};
    }
    Notes notes(SDL_RegisterEvents(1));
    platform::Screen::setChangeListener(onScreenChange, &notes);
    window->show(platform::Screen::pixels());
    SDL_StartTextInput();

    RunOutcome outcome{0, false};
    {
        Session session(options.session, *window, notes, out, errors, scripted);
        std::thread watcher([&] {
            while (!session.program().waitForEnd(std::chrono::hours(1))) {
            }
            notes.post(Note::programEnded);
        });
        std::optional<ScriptThread> script;
        if (scripted)
            script.emplace(session.program(), RunnerSettings{device->timeoutMs()}, std::move(steps),
                           scriptName, errors, notes);

        bool running = true;
        while (running) {
            SDL_Event event;
            if (!SDL_WaitEvent(&event)) {
                powerOff(errors,
                         std::string("the window stopped answering (") + SDL_GetError() + ")");
            }
            running = session.handle(event);
            while (running && SDL_PollEvent(&event)) running = session.handle(event);
            if (notes.takeScreenChange()) window->show(platform::Screen::pixels());
        }
        watcher.join();
        if (script) {
            if (!script->finished())
                errors << "tindral: the window was closed before the script ended\n";
            outcome.status = script->finished() && !script->failed() ? 0 : kExitScriptFailed;
            outcome.programStillRunning = !script->finished();
            script->release();
        }
        platform::Screen::setChangeListener(nullptr, nullptr);
    }
    return outcome;
}

}  // namespace emulator
