// The window's parts that need no display: what a close request does, the host keys that stand
// for device keys, where F12's screenshots go, and --window on a machine without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "options/options.h"
#include "window/close_rule.h"
#include "window/key_mapping.h"
#include "window/screenshot_name.h"
#include "window/video_driver.h"
#include "support/temporary_folder.h"
#include "windows.h"
#include "x_display.h"

namespace {

namespace fs = std::filesystem;
using emulator::CloseRule;
using Action = CloseRule::Action;

TEST(CloseRuleTest, FirstCloseAsksTheProgramSecondCutsThePower) {
    CloseRule rule(false);
    EXPECT_TRUE(rule.endsWithProgram());
    EXPECT_EQ(rule.closeRequested(false), Action::askProgramToClose);
    EXPECT_EQ(rule.closeRequested(false), Action::powerOff);
    EXPECT_EQ(rule.closeRequested(true), Action::endSession);
}

TEST(CloseRuleTest, AClosedProgramEndsTheSessionAtOnce) {
    CloseRule rule(false);
    EXPECT_EQ(rule.closeRequested(true), Action::endSession);
}

TEST(CloseRuleTest, WithAScriptTheWindowOutlivesTheProgramUntilTheUserCloses) {
    CloseRule rule(true);
    EXPECT_FALSE(rule.endsWithProgram());
    EXPECT_EQ(rule.closeRequested(false), Action::askProgramToClose);
    EXPECT_TRUE(rule.endsWithProgram());
}

struct KeyRow {
    SDL_Keycode host;
    std::optional<UINT> device;
};

TEST(KeyMappingTest, HostKeysForDeviceKeys) {
    const KeyRow rows[] = {
        {SDLK_RETURN, VK_RETURN},  {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},         {SDLK_UP, VK_UP},
        {SDLK_DOWN, VK_DOWN},      {SDLK_LEFT, VK_LEFT},       {SDLK_RIGHT, VK_RIGHT},
        {SDLK_PAGEUP, VK_PRIOR},   {SDLK_PAGEDOWN, VK_NEXT},   {SDLK_HOME, VK_HOME},
        {SDLK_END, VK_END},        {SDLK_a, std::nullopt},     {SDLK_F12, std::nullopt},
    };
    for (const KeyRow& row : rows)
        EXPECT_EQ(emulator::deviceKeyOf(row.host), row.device) << row.host;
}

TEST(ScreenshotNameTest, NextToTheDeviceFolderNumberedAndNeverOverAFile) {
    testsupport::TemporaryFolder folder;
    const fs::path device = folder.path() / "my device";
    EXPECT_EQ(emulator::nextScreenshotPath(device), folder.path() / "my device-screenshot-1.png");
    EXPECT_EQ(emulator::nextScreenshotPath(folder.path() / "my device/"),
              folder.path() / "my device-screenshot-1.png");
    std::ofstream(folder.path() / "my device-screenshot-1.png") << "taken";
    fs::create_directory(folder.path() / "my device-screenshot-2.png");
    EXPECT_EQ(emulator::nextScreenshotPath(device), folder.path() / "my device-screenshot-3.png");
}

struct DriverRow {
    const char* named;
    const char* x11;
    const char* wayland;
    std::vector<std::string> tried;
};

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

std::vector<std::string> words(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(WindowCommandLineTest, WindowNeedsNoScriptAndTakesAScale) {
    const auto plain = emulator::parseRunCommandLine(words({"--window"}));
    EXPECT_TRUE(plain.options.window);
    EXPECT_EQ(plain.options.scale, 2);
    EXPECT_TRUE(plain.options.script.empty());
    const auto scaled =
        emulator::parseRunCommandLine(words({"--scale", "3", "--window", "--script", "s.txt"}));
    EXPECT_EQ(scaled.options.scale, 3);
    EXPECT_EQ(scaled.options.script, "s.txt");
}

struct BadWindowLine {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const BadWindowLine& row, std::ostream* os) { *os << row.name; }

class BadWindowLineTest : public ::testing::TestWithParam<BadWindowLine> {};

TEST_P(BadWindowLineTest, IsRefusedWithTheReason) {
    try {
        emulator::parseRunCommandLine(GetParam().arguments);
        FAIL() << "accepted";
    } catch (const emulator::UsageError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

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
    window_test::Child tindral({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", TINDRAL_EXECUTABLE,
                                "--device", (folder.path() / "device").string(), "--window"},
                               {}, (folder.path() / "errors.txt").string());
    EXPECT_EQ(tindral.wait(std::chrono::seconds(20)), 2);
    std::ifstream in(folder.path() / "errors.txt");
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("set DISPLAY"), std::string::npos) << said;
    EXPECT_NE(said.find("--script"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(folder.path() / "device")) << "the device was touched";
}

}  // namespace
