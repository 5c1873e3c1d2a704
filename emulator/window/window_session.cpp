// One session in the window. The main thread owns the window and waits for its events (no CPU
// while nothing happens); the program runs on its own thread, a script (if any) on another,
// and the platform's screen-change and device-change listeners, the end of the program, the end
// of the script and the signals to close come in as events of their own. Every redraw composes
// the screen once and draws only what changed; after every round of events the title says what
// the device does.
#include <SDL.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "device/setup_failure.h"
#include "platform/device_manager.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "program/program_run.h"
#include "program/script_runner.h"
#include "window/button_reach.h"
#include "window/close_rule.h"
#include "window/close_signals.h"
#include "window/clipboard_text.h"
#include "window/display_loss.h"
#include "window/key_mapping.h"
#include "window/power_off.h"
#include "window/screen_window.h"
#include "window/screenshot_name.h"
#include "window/user_close.h"
#include "window/video_driver.h"
#include "window/window_fit.h"
#include "window/window_front_end.h"
#include "window/window_status.h"
#include "window/window_title.h"

namespace emulator {
namespace {

enum class Note : Sint32 { screenChanged, devicesChanged, programEnded, scriptDone, closeSignal };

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
// An update's driver came or went.
void onDevicesChange(void* notes) { static_cast<Notes*>(notes)->post(Note::devicesChanged); }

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

// The host keys that work the emulator rather than the device.
bool isScreenshotKey(const SDL_Keysym& key) { return key.sym == SDLK_F12; }
bool isPowerKey(const SDL_Keysym& key) {
    return key.sym == SDLK_p && (key.mod & KMOD_CTRL) && (key.mod & KMOD_SHIFT);
}
bool isPasteKey(const SDL_Keysym& key) {
    return key.sym == SDLK_v && (key.mod & KMOD_CTRL) && !(key.mod & KMOD_SHIFT);
}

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
          }),
          reachCheck_([this] {
              if (!platform::Input::waitIdle(kReachCheckWaitMs) || program_.ended()) return;
              if (const std::string warning = offScreenWarning(GetForegroundWindow());
                  !warning.empty())
                  errors_ << warning << '\n';
          }) {
        showActivity();
    }

    ~Session() {
        reachCheck_.join();
        if (closer_.joinable()) closer_.join();
    }

    ProgramRun& program() { return program_; }

    // Handles one event; false once the session is over.
    bool handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                return closeRequested(CloseRule::From::signal);
            case SDL_WINDOWEVENT:
                return windowEvent(event.window);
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
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                const SDL_Point p = window_.devicePoint(x, y);
                const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                    : event.wheel.y;
                platform::Input::turnWheel(p.x, p.y, notches);
                return true;
            }
            case SDL_KEYDOWN:
                keyDown(event.key);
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

    // The title follows what the device does; called after every round of events.
    void showActivity() {
        const std::string title = windowTitle(options_.deviceFolder.string(), activity());
        if (title == shownTitle_) return;
        setWindowTitle(window_.sdlWindow(), title);
        shownTitle_ = title;
        if (rule_.closeAsked()) rule_.closingShown(CloseRule::Clock::now());
    }

  private:
    DeviceActivity activity() const {
        if (program_.ended()) return DeviceActivity::programEnded;
        const bool updating = platform::DeviceManager::activeDevices() > 0;
        if (rule_.closeAsked())
            return updating ? DeviceActivity::closingDuringUpdate : DeviceActivity::closing;
        return updating ? DeviceActivity::writingUpdate : DeviceActivity::running;
    }

    bool windowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_CLOSE:
                return closeRequested(CloseRule::From::closeButton);
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                window_.resized(event.data1, event.data2);
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
                window_.redrawAll();
                return true;
            default:
                return true;
        }
    }

    void keyDown(const SDL_KeyboardEvent& event) {
        const SDL_Keysym& key = event.keysym;
        if (isPowerKey(key)) {
            if (!event.repeat && !program_.ended()) powerOff(errors_, "Ctrl+Shift+P was pressed");
        } else if (isScreenshotKey(key)) {
            if (!event.repeat) saveScreenshot();
        } else if (isPasteKey(key)) {
            if (char* text = SDL_GetClipboardText()) {
                platform::Input::typeText(pastableText(platform::toUtf16(text)));
                SDL_free(text);
            }
        } else if (const auto deviceKey = deviceKeyOf(key.sym)) {
            platform::Input::pressKey(*deviceKey, (key.mod & KMOD_SHIFT) != 0);
        }
    }

    bool closeRequested(CloseRule::From from) {
        switch (rule_.closeRequested(program_.ended(), from, CloseRule::Clock::now())) {
            case CloseRule::Action::askProgramToClose:
                errors_ << "tindral: closing: the program is asked to close as a user would; "
                           "closing the window again cuts the power\n";
                closer_ = std::thread([this] { closeAsAUserWould(program_); });
                return true;
            case CloseRule::Action::ignored:
                errors_ << "tindral: the window is already closing; to cut the power close it "
                           "again a second after its title says so, or press Ctrl+Shift+P\n";
                return true;
            case CloseRule::Action::powerOff:
                powerOff(errors_, from == CloseRule::From::signal ? "a second signal to close"
                                                                  : "the window was closed again");
            case CloseRule::Action::endSession:
                return false;
        }
        return false;
    }

    bool noted(Note note) {
        switch (note) {
            case Note::programEnded:
                reportProgramExit(out_, *program_.exitCode());
                return !rule_.endsWithProgram();
            case Note::scriptDone:
                errors_ << "tindral: the script has run; the window stays until it is closed\n";
                return true;
            case Note::closeSignal:
                return closeRequested(CloseRule::From::signal);
            case Note::screenChanged:
            case Note::devicesChanged:
                return true;
        }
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
    static constexpr int kReachCheckWaitMs = 10000;

    ProgramRun program_;
    std::thread reachCheck_;  // once the program's main window is up: can its buttons be tapped?
    std::thread closer_;
    bool stylusHeld_ = false;
    std::string shownTitle_;
};

// Signals to close that come before the window's events can take them wait here.
class SignalInbox {
  public:
    void signalled() {
        std::lock_guard lock(mutex_);
        if (notes_)
            notes_->post(Note::closeSignal);
        else
            ++early_;
    }
    void deliverTo(Notes* notes) {
        std::lock_guard lock(mutex_);
        notes_ = notes;
        for (; notes_ && early_ > 0; --early_) notes_->post(Note::closeSignal);
    }

  private:
    std::mutex mutex_;
    Notes* notes_ = nullptr;
    int early_ = 0;
};

SignalInbox& signalInbox() {
    static auto* inbox = new SignalInbox;  // used by the signal thread, so never destroyed
    return *inbox;
}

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
    takeCloseSignals([] { signalInbox().signalled(); });
    // Xlib's input methods and text conversions follow the C library's character set.
    std::setlocale(LC_CTYPE, "");
    if (!haveDisplay()) {
        errors << "tindral: --window needs a display and DISPLAY is not set; set DISPLAY, or "
                  "drive the device without a window: --script FILE\n";
        return {kExitUsage, false};
    }
    // SDL's video is not shut down again: SDL_Quit would unload the X libraries SDL opened
    // while blocks they allocated are still theirs, and tindral ends right after the session
    // anyway, when the display frees the window and the connection.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window's own surface, kept in memory and copied to the display: the same pixels as
    // through the GPU, for a fraction of the memory, threads and time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    const int width = platform::Screen::width();
    const int height = platform::Screen::height();
    SDL_Rect room{0, 0, width * kDefaultWindowScale, height * kDefaultWindowScale};
    SDL_GetDisplayUsableBounds(0, &room);
    const ScaleChoice scale = windowScale(options.scale, width, height, room.w, room.h);
    if (scale.capped)
        errors << "tindral: --scale " << *options.scale << " does not fit the display (" << room.w
               << " x " << room.h << " usable); the window uses scale " << scale.scale << '\n';
    std::optional<ScreenWindow> window;
    try {
        window.emplace("tindral", width, height, scale.scale);
    } catch (const std::runtime_error& error) {
        errors << "tindral: " << error.what() << '\n';
        return {kExitUsage, false};
    }
    Notes notes(SDL_RegisterEvents(1));
    platform::Screen::setChangeListener(onScreenChange, &notes);
    platform::DeviceManager::setChangeListener(onDevicesChange, &notes);
    window->show(platform::Screen::pixels());
    SDL_StartTextInput();

    RunOutcome outcome{0, false};
    {
        Session session(options.session, *window, notes, out, errors, scripted);
        signalInbox().deliverTo(&notes);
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
            if (running) session.showActivity();
        }
        signalInbox().deliverTo(nullptr);
        watcher.join();
        if (script) {
            if (!script->finished())
                errors << "tindral: the window was closed before the script ended\n";
            outcome.status = script->finished() && !script->failed() ? 0 : kExitScriptFailed;
            outcome.programStillRunning = !script->finished();
            script->release();
        }
        platform::Screen::setChangeListener(nullptr, nullptr);
        platform::DeviceManager::setChangeListener(nullptr, nullptr);
    }
    return outcome;
}

}  // namespace emulator
