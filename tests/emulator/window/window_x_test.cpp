// The window under a real X server with real input: xdotool moves the pointer, clicks and types
// through the XTEST extension, and the window's pixels are read back from the server. Each
// screen the window must show is first made by a scripted run of tindral without a window on a
// device of its own (runs are deterministic), so that every check compares the window with the
// emulator's own screenshot of that moment, scaled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>

#include <sstream>
#include <thread>

#include "support/temporary_folder.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using window_test::Child;
using window_test::RgbPixels;
using window_test::XServer;

// The scale the window chooses by itself for a 240 x 320 screen on the test display. References
// are enlarged and clicks are converted with it, so it has to match the default whenever a test
// passes no --scale.
constexpr int kScale = 2;
// An upper limit for one wait, not a delay: the polling loops here stop as soon as the awaited
// thing has happened.
constexpr auto kTimeout = 20s;
const std::string kTitle = "tindral \xE2\x80\x94 ";  // then the device folder

// A file that does not exist gives an empty string rather than an error, so the loops below can
// search tindral's messages before any have been written.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tindral without a window on a fresh device with `script`; its screenshots land in
// `folder`.
void makeReferences(const fs::path& folder, const std::string& script) {
    // The stream is a temporary that is destroyed at the end of this statement, so the script is
    // complete on disk before the process that reads it starts.
    std::ofstream(folder / "reference.txt") << script;
    // The reference run has a device folder of its own. Were it to use device(), the window would
    // open on a device the script had already changed, and its first screens might differ.
    Child run({TINDRAL_EXECUTABLE, "--device", (folder / "reference-device").string(), "--script",
               (folder / "reference.txt").string()},
              {}, (folder / "reference-errors.txt").string());
    // A failed ASSERT leaves this helper but not the test that called it. A screenshot that was
    // not made is then reported again by reference().
    ASSERT_EQ(run.wait(60s), 0) << contentOf(folder / "reference-errors.txt");
}

// Reads a screenshot in device pixels and enlarges it to window pixels, so 240 x 320 becomes 480 x
// 640. A file that cannot be read is reported here and gives an empty picture. An ASSERT would not
// compile in a function that returns a value, hence the EXPECT.
RgbPixels reference(const fs::path& file) {
    const auto picture = window_test::readPng(file.string());
    EXPECT_TRUE(picture) << file;
    return picture ? window_test::scaled(*picture, kScale) : RgbPixels{};
}

// Gives each test an X server, a folder and a device of its own. A test calls startWindow first,
// then drives the window through the server and reads its pixels, its title and tindral's error
// output. Members are destroyed in reverse order of declaration: the child process object, then
// the server, then the folder they use, so the order of the fields at the end matters.
class WindowXTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so a machine without the tools reports the
    // tests as skipped, not failed.
    void SetUp() override {
        if (!XServer::installed())
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs "
                            "xvfb and xdotool); the window tests need a real X server";
        // A new server for every test lets one test stop it, or start a window manager on it,
        // without touching the others.
        x = std::make_unique<XServer>();
        ASSERT_TRUE(x->running()) << "Xvfb did not start";
    }

    // Starts tindral in a window on its own device; waits for the window.
    void startWindow(std::vector<std::string> extra = {}) {
        // SDL_VIDEODRIVER is removed because SDL takes its driver from it, and a value set where
        // the tests run could keep the window off this X server.
        std::vector<std::string> command{"env", "-u",       "SDL_VIDEODRIVER", TINDRAL_EXECUTABLE,
                                         "run", "--device", device().string(), "--window"};
        command.insert(command.end(), extra.begin(), extra.end());
        tindral = std::make_unique<Child>(
            command, std::vector<std::string>{"DISPLAY=" + x->display()}, errors().string());
        // The window is up before the program in it is running. Waiting for the title as well,
        // below, keeps later clicks from arriving before there is anything to click.
        const auto found = x->waitForWindow("tindral", kTimeout);
        ASSERT_TRUE(found) << "no window appeared; tindral said: " << contentOf(errors());
        window = *found;
        // The title, in UTF-8 once: as the window manager reads it and as X11 stores it.
        const std::string title = x->waitForTitle(window, " running", kTimeout);
        EXPECT_EQ(title, kTitle + device().string() + " \xE2\x80\x94 running");
        EXPECT_EQ(x->windowName(window), title);
    }
    // Waits until the window equals the screenshot pixel by pixel, or the time runs out. The sizes
    // are checked first, so a window of the wrong size fails with its numbers rather than as a
    // mere difference. Since this waits for the screen, a test can use it after an input to make
    // sure that input has taken effect.
    void expectShows(const fs::path& file) {
        const RgbPixels expected = reference(file);
        const RgbPixels shown = x->waitForPixels(window, expected, kTimeout);
        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        EXPECT_TRUE(shown == expected) << "the window does not show " << file.filename();
    }
    // The program's name is put in front, so arguments[1] in the message is the xdotool command,
    // such as "key". The list must therefore hold at least one argument.
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_TRUE(x->run(arguments, kTimeout)) << arguments[1] << " failed";
    }
    // A click at a device screen point, with the pointer moved there first.
    void click(int x, int y) {
        // The point (193, 195) on the device becomes (386, 390) in the window. This holds while
        // the screen fills the window from its corner. In a resized window the border has to be
        // added, as the test for resizing does itself.
        xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x * kScale),
                 std::to_string(y * kScale), "click", "1"});
    }
    // Waits for tindral to say `text` on its standard error.
    bool waitToSay(const std::string& text) {
        // Counts the pauses instead of reading a clock: 20 s in steps of 50 ms makes 400 rounds.
        // The whole output is read again each time, so text written before the call is found as
        // well.
        for (auto waited = 0ms; waited < kTimeout; waited += 50ms) {
            if (contentOf(errors()).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // Starts an update that takes several seconds (the chip is slow to become ready after each
    // operation) and waits until the title says it is being written.
    void startSlowUpdate() {
        startWindow({"--fault", "busy=30000"});
        click(172, 271);  // update
        // The update has to be under way before a test goes on, since what closing does and says
        // depends on it.
        const std::string title = x->waitForTitle(window, "writing the update", kTimeout);
        ASSERT_NE(title.find("writing the update"), std::string::npos) << title;
    }
    // Built from deviceName at each call, so a test that wants another folder name must set it
    // before startWindow.
    fs::path device() const { return folder.path() / deviceName; }
    // Takes the standard error of the process under test, and is both what the checks read and
    // what their failure messages print.
    fs::path errors() const { return folder.path() / "errors.txt"; }

    testsupport::TemporaryFolder folder;
    std::unique_ptr<XServer> x;
    std::unique_ptr<Child> tindral;
    // The X11 id of the window, set by startWindow. Every use of the window through xdotool or the
    // server relies on it.
    unsigned long window = 0;
    std::string deviceName = "device";
};

TEST_F(WindowXTest, BrowseTypeChoosePreviewAndCloseWithMouseAndKeyboard) {
    const fs::path shots = folder.path();
    // The script takes the same path as the mouse and keyboard below, with one screenshot for
    // every screen to compare. It ends with caption-ok and expect-exit so that the reference run
    // finishes by itself and makeReferences can check its status.
    makeReferences(shots, "screenshot " + (shots / "1-start.png").string() +
                              "\ntap 193 195\nscreenshot " + (shots / "2-dialog.png").string() +
                              "\ntype logo.bmp\nkey enter\nscreenshot " +
                              (shots / "3-chosen.png").string() + "\ntap 69 271\nscreenshot " +
                              (shots / "4-preview.png").string() + "\nkey esc\nscreenshot " +
                              (shots / "5-closed.png").string() + "\ncaption-ok\nexpect-exit 0\n");
    startWindow();
    // No --scale was given, so this also checks the default: 480 x 640 for the 240 x 320 screen.
    const auto opened = x->capture(window);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->width, 240 * kScale);
    EXPECT_EQ(opened->height, 320 * kScale);
    expectShows(shots / "1-start.png");

    click(193, 195);  // browse
    expectShows(shots / "2-dialog.png");
    // Typed as single key strokes, 10 ms apart, where the script enters the name with one command.
    // Both must lead to the same screen.
    xdotool({"type", "--delay", "10", "logo.bmp"});
    xdotool({"key", "Return"});
    expectShows(shots / "3-chosen.png");
    click(69, 271);  // preview: the boot picture
    expectShows(shots / "4-preview.png");
    xdotool({"key", "Escape"});
    expectShows(shots / "5-closed.png");

    // F12: the emulator's own screenshot, next to the device folder, equals the window.
    xdotool({"key", "F12"});
    // Number 1, because the folder is new and holds no earlier screenshot.
    const fs::path screenshot = folder.path() / "device-screenshot-1.png";
    for (auto waited = 0ms; !fs::exists(screenshot) && waited < kTimeout; waited += 50ms)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(screenshot)) << contentOf(errors());
    // The file is in device pixels and is enlarged like any reference, so this ties the saved
    // picture to what the window shows at that moment.
    expectShows(screenshot);

    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("program exited with code 0"), std::string::npos)
        << contentOf(errors());
    // The counterpart of the test with the screen on its side, where this warning has to appear.
    EXPECT_EQ(contentOf(errors()).find("outside the screen"), std::string::npos)
        << "every button lies on a 240 x 320 screen";
}

TEST_F(WindowXTest, AScriptRunsInTheWindowWhichStaysUntilClosed) {
    const fs::path shots = folder.path();
    // The reference run must end, so it cancels the dialog and closes the program after its
    // screenshot. The script for the window, below, stops with the dialog open and leaves the
    // closing to the test.
    makeReferences(shots, "tap 193 195\nscreenshot " + (shots / "dialog.png").string() +
                              "\ncancel-file-dialog\ncaption-ok\nexpect-exit 0\n");
    std::ofstream(folder.path() / "browse.txt") << "tap 193 195\nwait-idle\n";
    startWindow({"--script", (folder.path() / "browse.txt").string()});
    expectShows(shots / "dialog.png");
    for (auto waited = 0ms;
         contentOf(errors()).find("the script has run") == std::string::npos && waited < kTimeout;
         waited += 50ms)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(contentOf(errors()).find("the script has run"), std::string::npos);
    // That a window stays open cannot be waited for, so this gives it a moment in which it could
    // wrongly close before the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(tindral->running()) << "the window closed by itself";
    // Closing asks the program to close as a user would: Esc on the file dialog, then the
    // caption's OK button.
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

TEST_F(WindowXTest, DragsOutsideTheWindowReachTheDeviceClampedToItsScreen) {
    const fs::path shots = folder.path();
    // The update button pressed, then the stylus dragged off it to the screen's bottom edge.
    makeReferences(shots, "down 172 271\nmove 172 319\nscreenshot " +
                              (shots / "dragged.png").string() + "\nup 172 319\nscreenshot " +
                              (shots / "released.png").string() + "\ncaption-ok\nexpect-exit 0\n");
    startWindow();
    // Window coordinates for the update button: 172 * 2 = 344 and 271 * 2 = 542. The button is
    // held down here and released in a separate call, so the screen can be checked during the
    // drag.
    xdotool({"mousemove", "--window", std::to_string(window), "344", "542", "mousedown", "1"});
    // The window is 640 high, so 700 lies below it and would be row 350 of the device. The
    // reference expects the last row, 319.
    xdotool({"mousemove", "--window", std::to_string(window), "344", "700"});
    expectShows(shots / "dragged.png");
    xdotool({"mouseup", "1"});
    expectShows(shots / "released.png");
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

// A display number no server listens on (the servers of tests running alongside take the
// lowest free ones).
std::string displayWithoutServer() {
    // X servers mark a display number in use with a socket and a lock file under these names. A
    // number with either is passed over, and the first one with neither is returned.
    for (int number = 900;; ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
            !fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return ":" + std::to_string(number);
}

// Does not use startWindow, which would wait for a window that cannot appear. The server from
// SetUp is running, but the child is given a different display.
TEST_F(WindowXTest, ADisplayWithNoServerFailsAtOnceWithStatusTwo) {
    Child run({"env", "-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", TINDRAL_EXECUTABLE, "run",
               "--device", device().string(), "--window"},
              {"DISPLAY=" + displayWithoutServer()}, errors().string());
    EXPECT_EQ(run.wait(kTimeout), 2) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("cannot open the display"), std::string::npos)
        << contentOf(errors());
    // The device folder is created by no one else in this test, so its absence shows that the
    // display was tried first.
    EXPECT_FALSE(fs::exists(device())) << "the device was touched";
}

TEST_F(WindowXTest, TheDisplayGoingAwayIsAPowerOff) {
    startWindow();
    // Stops the server under the running window. The program is not asked to close, so its exit
    // must not be reported and the status is 5, the one for a cut of power.
    x->stop();
    EXPECT_EQ(tindral->wait(kTimeout), 5) << contentOf(errors());
    const std::string said = contentOf(errors());
    EXPECT_NE(said.find("power off: the display went away"), std::string::npos) << said;
    EXPECT_EQ(said.find("program exited"), std::string::npos) << said;
}

TEST_F(WindowXTest, ADoubleCloseDuringAnUpdateWaitsForItAndSaysWhatASecondCloseWouldDo) {
    startSlowUpdate();
    // Two requests right after each other stand for a double click. The first asks the program to
    // close. The second falls before the end of the second that starts when the title changes, so
    // it must be ignored with a message instead of cutting the power.
    ASSERT_TRUE(x->askToClose(window));
    ASSERT_TRUE(x->askToClose(window));
    const std::string title = x->waitForTitle(window, "closing", kTimeout);
    EXPECT_EQ(title, kTitle + device().string() +
                         " \xE2\x80\x94 closing once the update is done; closing again cuts "
                         "the power");
    EXPECT_TRUE(waitToSay("already closing")) << contentOf(errors());
    // Longer than kTimeout, because the slowed update has to finish before the program can close.
    EXPECT_EQ(tindral->wait(120s), 0) << contentOf(errors());
    const std::string said = contentOf(errors());
    EXPECT_NE(said.find("program exited with code 0"), std::string::npos) << said;
    EXPECT_EQ(said.find("power off"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(device() / "Windows" / "quorvel.dll"))
        << "the program did not end as it should";
}

TEST_F(WindowXTest, ASecondCloseASecondAfterTheTitleSaysSoCutsThePower) {
    startSlowUpdate();
    ASSERT_TRUE(x->askToClose(window));
    // The time in which a second close is ignored starts when the title shows the closing, so the
    // pause below has to begin after this wait. Begun at the first request, it could end too
    // early.
    const std::string title = x->waitForTitle(window, "closing again cuts the power", kTimeout);
    ASSERT_NE(title.find("closing again cuts the power"), std::string::npos) << title;
    std::this_thread::sleep_for(1500ms);  // longer than the second a second close waits for
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 5) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("power off: the window was closed again"), std::string::npos)
        << contentOf(errors());
}

TEST_F(WindowXTest, CtrlShiftPCutsThePowerAtOnce) {
    startSlowUpdate();
    // No close request comes first: the keys must cut the power in the middle of the update
    // without asking the program.
    xdotool({"key", "ctrl+shift+p"});
    EXPECT_EQ(tindral->wait(kTimeout), 5) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("power off: Ctrl+Shift+P"), std::string::npos)
        << contentOf(errors());
}

// A signal to send, whether an update is running at the time, and the exit status expected: 0 when
// the program closed, 5 when the power was cut.
struct SignalRow {
    const char* name;
    int signal;
    bool duringUpdate;  // then a second signal follows the first
    int status;
};

void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

// WindowXTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class WindowSignalTest : public WindowXTest, public ::testing::WithParamInterface<SignalRow> {};

TEST_P(WindowSignalTest, ASignalClosesTheWindowASecondOneCutsThePower) {
    const SignalRow& row = GetParam();
    if (row.duringUpdate)
        startSlowUpdate();
    else
        startWindow();
    // The command was started through env, which replaces itself with tindral by exec and keeps
    // the process id, so the signal reaches tindral itself.
    ASSERT_EQ(kill(tindral->pid(), row.signal), 0);
    if (row.duringUpdate) {
        // The second signal waits until the first has shown its effect. Two signals of the same
        // kind that are pending together are merged into one, and tindral would then see a single
        // request.
        const std::string title = x->waitForTitle(window, "closing once the update", kTimeout);
        ASSERT_NE(title.find("closing once the update"), std::string::npos) << title;
        ASSERT_EQ(kill(tindral->pid(), row.signal), 0);
    }
    EXPECT_EQ(tindral->wait(kTimeout), row.status) << contentOf(errors());
    const std::string said = contentOf(errors());
    EXPECT_NE(said.find("closing: the program is asked to close"), std::string::npos) << said;
    if (row.status == 5)
        EXPECT_NE(said.find("power off: a second signal"), std::string::npos) << said;
    else
        EXPECT_NE(said.find("program exited with code 0"), std::string::npos) << said;
}

// Each of these signals ends a process by default, so a status of 0 with the program's own exit
// message shows that tindral handles it.
INSTANTIATE_TEST_SUITE_P(Rows, WindowSignalTest,
                         ::testing::Values(SignalRow{"Interrupt", SIGINT, false, 0},
                                           SignalRow{"Terminate", SIGTERM, false, 0},
                                           SignalRow{"HangUp", SIGHUP, false, 0},
                                           SignalRow{"HangUpTwiceDuringAnUpdate", SIGHUP, true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowXTest, F12HeldDownSavesOneScreenshot) {
    startWindow();
    xdotool({"keydown", "--window", std::to_string(window), "F12"});
    std::this_thread::sleep_for(1500ms);  // long enough for the keyboard to repeat
    xdotool({"keyup", "--window", std::to_string(window), "F12"});
    xdotool({"key", "--window", std::to_string(window), "F12"});
    // The second press is handled after every repeat of the first.
    EXPECT_TRUE(waitToSay("device-screenshot-2.png")) << contentOf(errors());
    // Two presses must give numbers 1 and 2. A repeat that saved a picture would take a number of
    // its own and push the count to 3.
    EXPECT_TRUE(fs::exists(folder.path() / "device-screenshot-1.png"));
    EXPECT_FALSE(fs::exists(folder.path() / "device-screenshot-3.png")) << contentOf(errors());
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

// Behaviours that depend on a window manager: how large the window may be (the display's
// usable area), what the title shows, resizing.
class WindowManagedTest : public WindowXTest {
  protected:
    // GTEST_SKIP in the base returns from the base's SetUp alone. Without the IsSkipped check this
    // function would go on and use x, which is still null when the tools are not installed.
    void SetUp() override {
        WindowXTest::SetUp();
        if (IsSkipped()) return;
        if (!XServer::windowManagerInstalled())
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
        // Started before any window is opened, so that the window manager handles the window from
        // its first appearance.
        ASSERT_TRUE(x->startWindowManager()) << "openbox did not start";
    }
};

// The options for the run, the window size they must lead to in display pixels, and whether
// tindral must say that the scale asked for does not fit.
struct FitRow {
    const char* name;
    std::vector<std::string> options;
    int width, height;
    bool warned;
};

void PrintTo(const FitRow& row, std::ostream* os) { *os << row.name; }

class WindowFitXTest : public WindowManagedTest, public ::testing::WithParamInterface<FitRow> {};

// The display is 1024 x 768.
TEST_P(WindowFitXTest, TheWindowIsNeverLargerThanTheDisplay) {
    startWindow(GetParam().options);
    const auto shown = x->capture(window);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, GetParam().width);
    EXPECT_EQ(shown->height, GetParam().height);
    // Compares two truth values, so a row fails both when the warning is missing and when it
    // appears without need.
    EXPECT_EQ(contentOf(errors()).find("does not fit the display") != std::string::npos,
              GetParam().warned)
        << contentOf(errors());
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

// The device screen is 240 x 320 unless --screen says otherwise. Scale 8 is lowered to 2, since 3
// would be 960 high on a display of 768. A 480 x 640 screen stays at 1 without a warning, because
// no scale was asked for. 320 x 240 at 3 gives 960 x 720, which fits as asked.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowFitXTest,
    ::testing::Values(
        FitRow{"DefaultScale", {}, 480, 640, false},
        FitRow{"ScaleEightIsCapped", {"--scale", "8"}, 480, 640, true},
        FitRow{"TallScreenAtTheDefaultScale", {"--screen", "480x640"}, 480, 640, false},
        FitRow{"WideScreenScaleThree", {"--screen", "320x240", "--scale", "3"}, 960, 720, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With a height of 240, the buttons tapped at y 271 in the other tests lie below the screen. The
// browse button at y 195 can still be reached, so the message must not name it.
TEST_F(WindowXTest, OnAScreenOnItsSideTheWindowSaysWhichButtonsCannotBeTapped) {
    startWindow({"--screen", "320x240"});
    EXPECT_TRUE(waitToSay("the program's preview and update buttons lie outside the screen"))
        << contentOf(errors());
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

TEST_F(WindowManagedTest, TheTitleIsUtf8OnceForTheWindowManager) {
    // Set before startWindow, which builds the device path from it. The name needs characters
    // beyond ASCII for the check to mean anything: encoded twice, the bytes C3 A4 would become C3
    // 83 C2 A4 and the comparison below would fail.
    deviceName = "Ger\xC3\xA4t \xE2\x9C\x93";  // "Gerät ✓"
    startWindow();
    // _NET_WM_NAME is the property in which window managers look for a title in UTF-8. It is
    // compared with the expected bytes first and then with the name read the other way, so both
    // have to be right.
    const auto wide = x->utf8Property(window, "_NET_WM_NAME");
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, kTitle + device().string() + " \xE2\x80\x94 running");
    EXPECT_EQ(x->windowName(window), *wide);
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

// The window resized to 800 x 700 shows the screen at scale 2, centred on black, and takes
// the stylus at the screen's new place.
TEST_F(WindowManagedTest, AResizedWindowShowsTheScreenAtAWholeScaleCentred) {
    const fs::path shots = folder.path();
    makeReferences(shots, "screenshot " + (shots / "start.png").string() + "\ntap 193 195\n" +
                              "screenshot " + (shots / "dialog.png").string() +
                              "\ncancel-file-dialog\ncaption-ok\nexpect-exit 0\n");
    startWindow();
    xdotool({"windowsize", std::to_string(window), "800", "700"});
    // Builds the expected window: a black picture with the enlarged screen copied in row by row.
    // The 480 x 640 screen leaves (800 - 480) / 2 = 160 pixels on the left and (700 - 640) / 2 =
    // 30 at the top. Row 0 therefore starts at pixel 30 * 800 + 160 = 24160, and at three times
    // that in bytes.
    auto letterboxed = [](const RgbPixels& screen) {
        RgbPixels out{800, 700, std::vector<std::uint8_t>(800 * 700 * 3, 0)};
        for (int y = 0; y < screen.height; ++y)
            std::copy_n(&screen.rgb[static_cast<std::size_t>(y) * screen.width * 3],
                        screen.width * 3,
                        &out.rgb[(static_cast<std::size_t>(y + 30) * 800 + 160) * 3]);
        return out;
    };
    for (const char* shot : {"start.png", "dialog.png"}) {
        const RgbPixels expected = letterboxed(reference(shots / shot));
        const RgbPixels shown = x->waitForPixels(window, expected, kTimeout);
        ASSERT_EQ(shown.width, 800);
        ASSERT_EQ(shown.height, 700);
        EXPECT_TRUE(shown == expected) << "the window does not show " << shot;
        // The click comes after the start screen has been seen at its new place, and the next
        // round of the loop expects the dialog it opens. The border is added to the scaled point,
        // which gives (546, 420). A click that ignored the border would miss the button.
        if (std::string(shot) == "start.png")
            xdotool({"mousemove", "--window", std::to_string(window), std::to_string(160 + 193 * 2),
                     std::to_string(30 + 195 * 2), "click", "1"});  // browse
    }
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

// The name box edited with the caret keys, Shift and Backspace, as a person types: each step's
// window equals the windowless run's screenshot of it.
TEST_F(WindowXTest, FieldsEditWithTheCaretKeysAndShiftAsTheScriptsDo) {
    const fs::path shots = folder.path();
    // The first part ends with "logo.bmp": "ogo.bmq" loses its q and gains a p, then Home takes
    // the caret to the front for the l. After that, Shift with End selects from the caret to the
    // end, and the text typed next replaces the selection.
    makeReferences(shots,
                   "tap 193 195\ntype ogo.bmq\nkey backspace\ntype p\nkey left\n"
                   "key home\ntype l\nscreenshot " +
                       (shots / "edited.png").string() +
                       "\nkey right\nkey shift+end\ntype ogo.bmp\nscreenshot " +
                       (shots / "replaced.png").string() + "\nkey enter\nscreenshot " +
                       (shots / "chosen.png").string() + "\ncaption-ok\nexpect-exit 0\n");
    startWindow();
    click(193, 195);  // browse
    xdotool({"type", "--delay", "10", "ogo.bmq"});
    xdotool({"key", "BackSpace"});
    xdotool({"type", "p"});
    // Two keys in one call are pressed in the order given, as the script's two key lines do. Left
    // makes no difference to the text, since Home follows it, but it is sent to keep the steps the
    // same.
    xdotool({"key", "Left", "Home"});
    xdotool({"type", "l"});
    // Also keeps the steps apart: the next keys are sent only after the edited text has been seen
    // or the time has run out.
    expectShows(shots / "edited.png");
    xdotool({"key", "Right", "shift+End"});
    xdotool({"type", "--delay", "10", "ogo.bmp"});
    expectShows(shots / "replaced.png");
    xdotool({"key", "Return"});
    expectShows(shots / "chosen.png");
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

}  // namespace
