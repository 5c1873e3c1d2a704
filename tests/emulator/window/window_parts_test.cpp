// The window's parts that need no display: what a close request does, the host keys that stand
// for device keys, where F12's screenshots go, and --window on a machine without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "options/options.h"
#include "platform/text.h"
#include "window/button_reach.h"
#include "window/clipboard_text.h"
#include "window/close_rule.h"
#include "window/key_mapping.h"
#include "window/screenshot_name.h"
#include "window/video_driver.h"
#include "window/window_fit.h"
#include "window/window_status.h"
#include "support/temporary_folder.h"
#include "windows.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using emulator::CloseRule;
using Action = CloseRule::Action;

using From = CloseRule::From;

// One close request put to the rule: when it comes, in milliseconds after the test's start,
// whether the program has ended by then, whether it came from the close button or a signal, and
// the answer the rule must give.
struct CloseStep {
    int atMs;
    bool programEnded;
    From from;
    Action expected;
};

// A sequence of close requests given in turn to one rule, since each answer depends on what came
// before. Steps must be in order of time. An empty shownAtMs means the window does not get to show
// that it is closing, and a negative one puts the showing before the first request.
struct CloseCase {
    const char* name;
    bool scripted;
    std::optional<int> shownAtMs;  // when the window shows that it is closing
    std::vector<CloseStep> steps;
};

// gtest finds this overload through the namespace of its argument and uses it to print the row by
// name in a failure, so it has to stay in the same namespace as CloseCase.
void PrintTo(const CloseCase& row, std::ostream* os) { *os << row.name; }

class CloseRuleTest : public ::testing::TestWithParam<CloseCase> {};

// Replays the row on a clock of its own, with no sleeping: both calls take the time as an
// argument. With shownAtMs 50, the step at 0 comes before the showing. The step at 1049 first
// delivers the showing, stamped 50, and is ignored because only 999 ms have passed. The step at
// 1050 is a full 1000 ms later and cuts the power.
TEST_P(CloseRuleTest, ClosesInTurn) {
    const CloseCase& row = GetParam();
    CloseRule rule(row.scripted);
    // An hour past the clock's epoch, so that a row with a negative offset such as -500 still
    // gives a time after the epoch.
    const auto start = CloseRule::Clock::time_point{} + std::chrono::hours(1);
    bool shown = false;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
        const CloseStep& step = row.steps[i];
        // The showing is reported once, before the first step at or after its time, and with its
        // own time rather than the step's. The step's time would start the second too late and
        // move the boundary the rows test.
        if (row.shownAtMs && !shown && *row.shownAtMs <= step.atMs) {
            rule.closingShown(start + std::chrono::milliseconds(*row.shownAtMs));
            shown = true;
        }
        // The step's number, counted from 1, goes into the message because every step of a row
        // fails at this same line.
        EXPECT_EQ(rule.closeRequested(step.programEnded, step.from,
                                      start + std::chrono::milliseconds(step.atMs)),
                  step.expected)
            << "close " << i + 1;
    }
}

constexpr auto button = From::closeButton;
constexpr auto signal = From::signal;
// The second in which further clicks are ignored runs from the showing, not from the first click:
// without a showing, a click at 5000 is still ignored. In the -500 row the click at 900 comes 1400
// ms after the showing, yet it is ignored, because a showing before the first close must not start
// the second. Signals skip this wait, so one that comes 1 ms after a click or another signal cuts
// the power.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloseRuleTest,
    ::testing::Values(CloseCase{"DoubleClickBeforeTheWindowShowsItIsClosing",
                                false,
                                std::nullopt,
                                {{0, false, button, Action::askProgramToClose},
                                 {100, false, button, Action::ignored},
                                 {5000, false, button, Action::ignored}}},
                      CloseCase{"SecondClickWithinASecondOfShowingIsIgnoredLaterCutsThePower",
                                false,
                                50,
                                {{0, false, button, Action::askProgramToClose},
                                 {1049, false, button, Action::ignored},
                                 {1050, false, button, Action::powerOff}}},
                      CloseCase{"ShowingBeforeAnyCloseDoesNotCount",
                                false,
                                -500,
                                {{0, false, button, Action::askProgramToClose},
                                 {900, false, button, Action::ignored}}},
                      CloseCase{"ASecondSignalCutsThePowerAtOnce",
                                false,
                                std::nullopt,
                                {{0, false, signal, Action::askProgramToClose},
                                 {1, false, signal, Action::powerOff}}},
                      CloseCase{"ASignalAfterAClickCutsThePower",
                                false,
                                std::nullopt,
                                {{0, false, button, Action::askProgramToClose},
                                 {1, false, signal, Action::powerOff}}},
                      CloseCase{"AnEndedProgramEndsTheSessionAtOnce",
                                false,
                                std::nullopt,
                                {{0, true, button, Action::endSession}}},
                      CloseCase{"ClosingAfterTheProgramEndedEndsTheSession",
                                true,
                                10,
                                {{0, false, button, Action::askProgramToClose},
                                 {20, true, button, Action::endSession}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A scripted rule starts with endsWithProgram false, and the close request itself turns it to
// true. The order of the checks matters: after closeRequested the earlier state can no longer be
// seen.
TEST(CloseRuleEndTest, WithAScriptTheWindowOutlivesTheProgramUntilTheUserCloses) {
    CloseRule plain(false);
    EXPECT_TRUE(plain.endsWithProgram());
    CloseRule scripted(true);
    EXPECT_FALSE(scripted.endsWithProgram());
    EXPECT_EQ(scripted.closeRequested(false, From::closeButton, CloseRule::Clock::now()),
              Action::askProgramToClose);
    EXPECT_TRUE(scripted.endsWithProgram());
}

// The size of the device screen and of the room on the display, with the scale asked for, or
// nothing when the window is to choose. The result holds the scale and whether the asked one had
// to be lowered.
struct ScaleRow {
    std::optional<int> asked;
    int width, height, roomWidth, roomHeight;
    emulator::ScaleChoice expected;
};

// The largest scale that fits is set by the tighter side. Asked for 8, a 240 x 320 screen in 1024
// x 768 gets 2, since 3 would be 960 high. Asked for 5, a 320 x 240 screen in 1920 x 1080 gets 4,
// as 960 fits and 1200 does not. The last row asks for 1 and gets it: nothing was lowered, so it
// does not count as capped, although the screen is larger than the room.
TEST(WindowFitTest, TheScaleFitsTheDisplayAndAnAskedOneIsCapped) {
    const ScaleRow rows[] = {
        {std::nullopt, 240, 320, 1024, 768, {2, false}},
        {std::nullopt, 480, 640, 1280, 1024, {1, false}},  // 1280 px tall would not fit
        {std::nullopt, 240, 320, 3840, 2160, {2, false}},  // the default is not raised
        {std::nullopt, 240, 320, 200, 300, {1, false}},    // never below 1
        {8, 240, 320, 1024, 768, {2, true}},
        {3, 320, 240, 1920, 1080, {3, false}},
        {5, 320, 240, 1920, 1080, {4, true}},
        {1, 240, 320, 100, 100, {1, false}},
    };
    for (const ScaleRow& row : rows) {
        const auto choice =
            emulator::windowScale(row.asked, row.width, row.height, row.roomWidth, row.roomHeight);
        EXPECT_EQ(choice.scale, row.expected.scale)
            << row.asked.value_or(0) << ' ' << row.width << 'x' << row.height << " in "
            << row.roomWidth << 'x' << row.roomHeight;
        EXPECT_EQ(choice.capped, row.expected.capped) << row.asked.value_or(0);
    }
}

// A window size and where a 240 x 320 screen must lie in it: the scale, then the left and top
// offsets in window pixels.
struct PlacementRow {
    int windowWidth, windowHeight;
    emulator::ScreenPlacement expected;
};

// The scale is the smaller of the two whole quotients. For 719 x 960 they are 2 and 3, so the
// scale is 2, the screen takes 480 x 640, and the halved remainders are 239 / 2 = 119, rounded
// down, and 320 / 2 = 160. One more pixel of width makes it 3 with no border. For 100 x 100 the
// quotients are 0, but the scale stays 1 and the offsets stay 0 instead of turning negative.
TEST(WindowFitTest, AResizedWindowShowsTheLargestWholeScaleCentred) {
    const PlacementRow rows[] = {
        {480, 640, {2, 0, 0}}, {500, 700, {2, 10, 30}},  {719, 960, {2, 119, 160}},
        {720, 960, {3, 0, 0}}, {1000, 650, {2, 260, 5}}, {240, 320, {1, 0, 0}},
        {100, 100, {1, 0, 0}},  // smaller than the screen: drawn from the corner, cut off
    };
    for (const PlacementRow& row : rows) {
        const auto placed = emulator::placementIn(row.windowWidth, row.windowHeight, 240, 320);
        EXPECT_EQ(placed.scale, row.expected.scale) << row.windowWidth << 'x' << row.windowHeight;
        EXPECT_EQ(placed.left, row.expected.left) << row.windowWidth << 'x' << row.windowHeight;
        EXPECT_EQ(placed.top, row.expected.top) << row.windowWidth << 'x' << row.windowHeight;
    }
}

TEST(WindowStatusTest, TheTitleNamesTheFolderAndSaysWhatASecondCloseWouldDo) {
    using emulator::DeviceActivity;
    // The three escaped bytes are the em dash in UTF-8, spelled out so that the expected title
    // does not depend on how the compiler reads the source file.
    const std::string start = "tindral \xE2\x80\x94 dev \xE2\x80\x94 ";
    EXPECT_EQ(emulator::windowTitle("dev", DeviceActivity::running), start + "running");
    EXPECT_EQ(emulator::windowTitle("dev", DeviceActivity::writingUpdate),
              start + "writing the update to the flash");
    for (const auto closing : {DeviceActivity::closing, DeviceActivity::closingDuringUpdate}) {
        const std::string title = emulator::windowTitle("dev", closing);
        // With a start position of 0, rfind can match at the very beginning alone, which makes
        // this a test for a prefix.
        EXPECT_EQ(title.rfind(start + "closing", 0), 0u) << title;
        EXPECT_NE(title.find("closing again cuts the power"), std::string::npos) << title;
    }
    // The fixed start of the title does not contain "update", so a match has to come from the
    // words for the state.
    EXPECT_NE(emulator::windowTitle("dev", DeviceActivity::closingDuringUpdate).find("update"),
              std::string::npos);
    EXPECT_EQ(emulator::windowTitle("dev", DeviceActivity::programEnded),
              start + "the program has ended");
}

// The origin is added to the buttons' own positions before they are compared with the screen size.
// The expected names are compared as a vector, so their order counts too.
struct ReachRow {
    POINT origin;
    int width, height;
    std::vector<std::string> off;
};

// The edges are exact. With the origin at y 41 the lower buttons end at 320, which still fits a
// screen 320 high, and at 42 they end at 321 and are named. On the left, 21 - 22 = -1 is enough
// for preview to count as outside.
TEST(ButtonReachTest, ButtonsOutsideTheScreenAreNamed) {
    const ReachRow rows[] = {
        {{0, 20}, 240, 320, {}},
        {{0, 20}, 320, 240, {"preview", "update"}},  // the screen on its side
        {{0, 41}, 240, 320, {}},                     // the bottom of preview and update at 320
        {{0, 42}, 240, 320, {"preview", "update"}},
        {{0, 0}, 100, 100, {"browse", "preview", "update"}},
        {{-22, 0}, 480, 640, {"preview"}},  // its left edge at 21
    };
    for (const ReachRow& row : rows)
        EXPECT_EQ(emulator::buttonsOffScreen(row.origin, row.width, row.height), row.off)
            << row.origin.x << ',' << row.origin.y << " on " << row.width << 'x' << row.height;
}

// Control characters are dropped wherever they stand, not just at the end: tab, backspace and 0x7F
// vanish from the third row and leave "abc". Letters beyond ASCII stay, and so do both halves of
// the surrogate pair that U+1F600 takes in UTF-16. A clipboard with nothing but a line break gives
// empty text, not an error.
TEST(ClipboardTextTest, PastesTextWithoutControlCharacters) {
    const struct {
        std::u16string clipboard;
        std::u16string typed;
    } rows[] = {
        {u"logo.bmp", u"logo.bmp"},
        {u"\\Storage Card\\a.jpg\r\n", u"\\Storage Card\\a.jpg"},
        {u"a\tb\bc\x7F", u"abc"},
        {u"Gr\u00FC\u00DFe \U0001F600", u"Gr\u00FC\u00DFe \U0001F600"},
        {u"\n", u""},
    };
    // Compared as UTF-8 strings, which gtest can print as readable text when a row fails.
    for (const auto& row : rows)
        EXPECT_EQ(platform::toUtf8(emulator::pastableText(row.clipboard)),
                  platform::toUtf8(row.typed));
}

// An empty device key means that the host key stands for none.
struct KeyRow {
    SDL_Keycode host;
    std::optional<UINT> device;
};

// Both Enter keys give the same device key, so the mapping cannot be turned round. A letter has no
// entry here, and neither has F12, which the window keeps for its screenshots.
TEST(KeyMappingTest, HostKeysForDeviceKeys) {
    const KeyRow rows[] = {
        {SDLK_RETURN, VK_RETURN},  {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},         {SDLK_UP, VK_UP},
        {SDLK_DOWN, VK_DOWN},      {SDLK_LEFT, VK_LEFT},       {SDLK_RIGHT, VK_RIGHT},
        {SDLK_PAGEUP, VK_PRIOR},   {SDLK_PAGEDOWN, VK_NEXT},   {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},        {SDLK_DELETE, VK_DELETE},   {SDLK_a, std::nullopt},
        {SDLK_F12, std::nullopt},
    };
    for (const KeyRow& row : rows)
        EXPECT_EQ(emulator::deviceKeyOf(row.host), row.device) << row.host;
}

// The device folder itself is not created in this test, so the name has to come from the path
// alone.
TEST(ScreenshotNameTest, NextToTheDeviceFolderNumberedAndNeverOverAFile) {
    testsupport::TemporaryFolder folder;
    const fs::path device = folder.path() / "my device";
    EXPECT_EQ(emulator::nextScreenshotPath(device), folder.path() / "my device-screenshot-1.png");
    // A path that ends in a slash has an empty filename() in std::filesystem. Without care for
    // that, the screenshot would land inside the device folder or lose its name.
    EXPECT_EQ(emulator::nextScreenshotPath(folder.path() / "my device/"),
              folder.path() / "my device-screenshot-1.png");
    std::ofstream(folder.path() / "my device-screenshot-1.png") << "taken";
    // A folder takes up a number just as a file does, so with 1 and 2 both in use the next is 3.
    fs::create_directory(folder.path() / "my device-screenshot-2.png");
    EXPECT_EQ(emulator::nextScreenshotPath(device), folder.path() / "my device-screenshot-3.png");
}

// The driver the user named and the two display variables, each null when unset, then the drivers
// to try in order.
struct DriverRow {
    const char* named;
    const char* x11;
    const char* wayland;
    std::vector<std::string> tried;
};

// An empty value counts as unset, as the row of three empty strings shows. With both displays
// present x11 is tried before wayland. A named driver is the sole one tried, even if the display
// variables point to another, and it may be one that shows no window.
TEST(VideoDriverTest, OnlyDriversThatShowAWindowUnlessTheUserNamesOne) {
    const DriverRow rows[] = {
        {nullptr, ":0", nullptr, {"x11"}},
        {nullptr, nullptr, "wayland-0", {"wayland"}},
        {nullptr, ":1", "wayland-0", {"x11", "wayland"}},
        {"", "", "", {}},
        {nullptr, nullptr, nullptr, {}},
        {"offscreen", nullptr, nullptr, {"offscreen"}},
        {"wayland", ":0", nullptr, {"wayland"}},
    };
    for (const DriverRow& row : rows)
        EXPECT_EQ(emulator::videoDriversToTry(row.named, row.x11, row.wayland), row.tried)
            << (row.named ? row.named : "-") << ' ' << (row.x11 ? row.x11 : "-") << ' '
            << (row.wayland ? row.wayland : "-");
}

// Gives the arguments in the form parseRunCommandLine takes them: without the program's name in
// front.
std::vector<std::string> words(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(WindowCommandLineTest, WindowNeedsNoScriptAndTakesAScale) {
    const auto plain = emulator::parseRunCommandLine(words({"--window"}));
    EXPECT_TRUE(plain.options.window);
    EXPECT_FALSE(plain.options.scale) << "the window chooses a scale that fits the display";
    EXPECT_TRUE(plain.options.script.empty());
    // Here --scale stands before --window and is accepted, so whether it has its --window can be
    // judged only once the whole line has been read.
    const auto scaled =
        emulator::parseRunCommandLine(words({"--scale", "3", "--window", "--script", "s.txt"}));
    EXPECT_EQ(scaled.options.scale, 3);
    EXPECT_EQ(scaled.options.script, "s.txt");
}

// The message is a part of the expected error text, not the whole of it.
struct BadWindowLine {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const BadWindowLine& row, std::ostream* os) { *os << row.name; }

class BadWindowLineTest : public ::testing::TestWithParam<BadWindowLine> {};

// FAIL records the failure and returns without throwing a UsageError, so an accepted line cannot
// slip into the catch below. An exception of another type is not caught here, and gtest reports it
// as a failure.
TEST_P(BadWindowLineTest, IsRefusedWithTheReason) {
    try {
        emulator::parseRunCommandLine(GetParam().arguments);
        FAIL() << "accepted";
    } catch (const emulator::UsageError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// 0 and 9 lie just outside the range 1 to 8 on either side, so they pin down both limits.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadWindowLineTest,
    ::testing::Values(
        BadWindowLine{"ScaleZero", words({"--window", "--scale", "0"}), "1 to 8, not '0'"},
        BadWindowLine{"ScaleNine", words({"--window", "--scale", "9"}), "1 to 8, not '9'"},
        BadWindowLine{"ScaleWord", words({"--window", "--scale", "big"}), "not 'big'"},
        BadWindowLine{"ScaleWithoutWindow", words({"--script", "s.txt", "--scale", "2"}),
                      "--scale goes with --window"},
        BadWindowLine{"WindowWithValue", words({"--window=yes"}), "takes no value"},
        BadWindowLine{"NeitherScriptNorWindow", words({"--device", "d"}),
                      "required without --window"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowWithoutDisplayTest, FailsAtOnceWithStatusTwoAndSaysWhatToDo) {
    testsupport::TemporaryFolder folder;
    // env -u takes both display variables out of the inherited environment, so the result is the
    // same on a desktop and on a build machine.
    window_test::Child tindral({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", TINDRAL_EXECUTABLE,
                                "--device", (folder.path() / "device").string(), "--window"},
                               {}, (folder.path() / "errors.txt").string());
    EXPECT_EQ(tindral.wait(std::chrono::seconds(20)), 2);
    std::ifstream in(folder.path() / "errors.txt");
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // the declaration of a function.
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("set DISPLAY"), std::string::npos) << said;
    EXPECT_NE(said.find("--script"), std::string::npos) << said;
    // The folder did not exist before the run, so its absence shows that the display is checked
    // before the device is set up.
    EXPECT_FALSE(fs::exists(folder.path() / "device")) << "the device was touched";
}

}  // namespace
