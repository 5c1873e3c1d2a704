// The window under a real X server with real input: xdotool moves the pointer, clicks and types
// through the XTEST extension, and the window's pixels are read back from the server. Each
// screen the window must show is first made by a scripted run of tindral without a window on a
// device of its own (runs are deterministic), so that every check compares the window with the
// emulator's own screenshot of that moment, scaled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temporary_folder.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using window_test::Child;
using window_test::RgbPixels;
using window_test::XServer;

constexpr int kScale = 2;
constexpr auto kTimeout = 20s;
const std::string kTitle = "tindral \xE2\x80\x94 ";  // then the device folder

std::string contentOf(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tindral without a window on a fresh device with `script`; its screenshots land in
// `folder`.
void makeReferences(const fs::path& folder, const std::string& script) {
    std::ofstream(folder / "reference.txt") << script;
    Child run({TINDRAL_EXECUTABLE, "--device", (folder / "reference-device").string(), "--script",
               (folder / "reference.txt").string()},
              {}, (folder / "reference-errors.txt").string());
    ASSERT_EQ(run.wait(60s), 0) << contentOf(folder / "reference-errors.txt");
}

RgbPixels reference(const fs::path& file) {
    const auto picture = window_test::readPng(file.string());
    EXPECT_TRUE(picture) << file;
    return picture ? window_test::scaled(*picture, kScale) : RgbPixels{};
}

class WindowXTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!XServer::installed())
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps.sh installs "
                            "xvfb and xdotool); the window tests need a real X server";
        x = std::make_unique<XServer>();
        ASSERT_TRUE(x->running()) << "Xvfb did not start";
    }

    // Starts tindral in a window on its own device; waits for the window.
    void startWindow(std::vector<std::string> extra = {}) {
        std::vector<std::string> command{TINDRAL_EXECUTABLE, "run", "--device", device().string(),
                                         "--window"};
        command.insert(command.end(), extra.begin(), extra.end());
        tindral = std::make_unique<Child>(
            command, std::vector<std::string>{"DISPLAY=" + x->display()}, errors().string());
        const auto found = x->waitForWindow("tindral", kTimeout);
        ASSERT_TRUE(found) << "no window appeared; tindral said: " << contentOf(errors());
        window = *found;
        EXPECT_EQ(x->windowName(window), kTitle + device().string());
    }
    void expectShows(const fs::path& file) {
        const RgbPixels expected = reference(file);
        const RgbPixels shown = x->waitForPixels(window, expected, kTimeout);
        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        EXPECT_TRUE(shown == expected) << "the window does not show " << file.filename();
    }
    void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_TRUE(x->run(arguments, kTimeout)) << arguments[1] << " failed";
    }
    // A click at a device screen point, with the pointer moved there first.
    void click(int x, int y) {
        xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x * kScale),
                 std::to_string(y * kScale), "click", "1"});
    }
    fs::path device() const { return folder.path() / "device"; }
    fs::path errors() const { return folder.path() / "errors.txt"; }

    testsupport::TemporaryFolder folder;
    std::unique_ptr<XServer> x;
    std::unique_ptr<Child> tindral;
    unsigned long window = 0;
};

TEST_F(WindowXTest, BrowseTypeChoosePreviewAndCloseWithMouseAndKeyboard) {
    const fs::path shots = folder.path();
    makeReferences(shots, "screenshot " + (shots / "1-start.png").string() +
                              "\ntap 193 195\nscreenshot " + (shots / "2-dialog.png").string() +
                              "\ntype logo.bmp\nkey enter\nscreenshot " +
                              (shots / "3-chosen.png").string() + "\ntap 69 271\nscreenshot " +
                              (shots / "4-preview.png").string() + "\nkey esc\nscreenshot " +
                              (shots / "5-closed.png").string() + "\ncaption-ok\nexpect-exit 0\n");
    startWindow();
    const auto opened = x->capture(window);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->width, 240 * kScale);
    EXPECT_EQ(opened->height, 320 * kScale);
    expectShows(shots / "1-start.png");

    click(193, 195);  // browse
    expectShows(shots / "2-dialog.png");
    xdotool({"type", "--delay", "10", "logo.bmp"});
    xdotool({"key", "Return"});
    expectShows(shots / "3-chosen.png");
    click(69, 271);  // preview: the boot picture
    expectShows(shots / "4-preview.png");
    xdotool({"key", "Escape"});
    expectShows(shots / "5-closed.png");

    // F12: the emulator's own screenshot, next to the device folder, equals the window.
    xdotool({"key", "F12"});
    const fs::path screenshot = folder.path() / "device-screenshot-1.png";
    for (auto waited = 0ms; !fs::exists(screenshot) && waited < kTimeout; waited += 50ms)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::exists(screenshot)) << contentOf(errors());
    expectShows(screenshot);

    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("program exited with code 0"), std::string::npos)
        << contentOf(errors());
}

TEST_F(WindowXTest, AScriptRunsInTheWindowWhichStaysUntilClosed) {
    const fs::path shots = folder.path();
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
    xdotool({"mousemove", "--window", std::to_string(window), "344", "542", "mousedown", "1"});
    xdotool({"mousemove", "--window", std::to_string(window), "344", "700"});
    expectShows(shots / "dragged.png");
    xdotool({"mouseup", "1"});
    expectShows(shots / "released.png");
    ASSERT_TRUE(x->askToClose(window));
    EXPECT_EQ(tindral->wait(kTimeout), 0) << contentOf(errors());
}

TEST_F(WindowXTest, ADisplayWithNoServerFailsAtOnceWithStatusTwo) {
    x->stop();
    Child run({"env", "-u", "SDL_VIDEODRIVER", "-u", "WAYLAND_DISPLAY", TINDRAL_EXECUTABLE, "run",
               "--device", device().string(), "--window"},
              {"DISPLAY=" + x->display()}, errors().string());
    EXPECT_EQ(run.wait(kTimeout), 2) << contentOf(errors());
    EXPECT_NE(contentOf(errors()).find("cannot open the display"), std::string::npos)
        << contentOf(errors());
    EXPECT_FALSE(fs::exists(device())) << "the device was touched";
}

TEST_F(WindowXTest, TheDisplayGoingAwayIsAPowerOff) {
    startWindow();
    x->stop();
    EXPECT_EQ(tindral->wait(kTimeout), 5) << contentOf(errors());
    const std::string said = contentOf(errors());
    EXPECT_NE(said.find("power off: the display went away"), std::string::npos) << said;
    EXPECT_EQ(said.find("program exited"), std::string::npos) << said;
}

}  // namespace
