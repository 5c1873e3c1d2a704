// Start-up and closing of the main dialog: placement, skin and path field, the location checks
// and the driver library's extraction and removal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/screen.h"
#include "platform/text.h"
#include "program_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Starts the program under varied screens, paths and device files, then checks the dialog, the
// message boxes and whether the driver library is on the device. Whatever a case varies has to be
// set in `options` or on the prepared device before start(), which uses it. Cases that end the
// program do so through finish(), which also gives the exit code. The missing-skin case runs in a
// child process instead, because there the program ends its whole process.
constexpr UINT kExclamationOk = MB_OK | MB_ICONEXCLAMATION;

// "\Program Files\" + a folder name + "\Tindral.exe", `length` characters in all.
std::string programPathOfLength(std::size_t length) {
    // The fixed parts take 15 + 12 = 27 characters, so 200 gives 173 filling letters and 199 gives
    // 172. `length` must be at least 27, as the unsigned subtraction would wrap below that.
    const std::string head = "\\Program Files\\";
    const std::string tail = "\\Tindral.exe";
    return head + std::string(length - head.size() - tail.size(), 'd') + tail;
}

using StartUpTest = ProgramFixture;

class ScreenSizeTest : public ProgramFixture,
                       public testing::WithParamInterface<emulator::ScreenSize> {};

TEST_P(ScreenSizeTest, MainDialogCoversTheScreenAndStaysOnTop) {
    options.screen = GetParam();
    start();
    RECT window{};
    ASSERT_TRUE(GetWindowRect(mainWindow(), &window));
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.right, GetParam().width);
    EXPECT_EQ(window.bottom, GetParam().height);
    EXPECT_TRUE(IsWindowVisible(mainWindow()));
    expectButtonsDrawn(-1);

    // An ordinary window opened later over the whole screen stays below the dialog.
    const HWND cover =
        CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, GetParam().width,
                        GetParam().height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    // Makes the covering window paint at once; if it stood above the dialog, the second skin check
    // would see its pixels.
    UpdateWindow(cover);
    expectButtonsDrawn(-1);
    DestroyWindow(cover);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizeTest,
                         testing::Values(emulator::ScreenSize{240, 320},
                                         emulator::ScreenSize{480, 272}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

class PathFieldTest : public ProgramFixture, public testing::WithParamInterface<bool> {};

TEST_P(PathFieldTest, SitsAtItsPlaceWithTheDefaultPathWhetherOrNotTheFileExists) {
    prepareDevice();
    // Removed after the device is prepared and before the program starts, so the program finds the
    // file missing from its first moment.
    if (!GetParam()) fs::remove(programDirectory() / "logo.bmp");
    start();
    RECT field{};
    ASSERT_TRUE(GetWindowRect(pathField(), &field));
    const POINT origin = onScreen(0, 0);
    // Taken relative to the client origin, because GetWindowRect() gives screen coordinates.
    EXPECT_EQ(field.left - origin.x, 20);
    EXPECT_EQ(field.top - origin.y, 165);
    EXPECT_EQ(field.right - field.left, 130);
    EXPECT_EQ(field.bottom - field.top, 20);
    EXPECT_EQ(pathFieldText(), u"\\Program Files\\Tindral\\logo.bmp");
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Logo, PathFieldTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Present" : "Missing"; });

TEST_F(StartUpTest, WritesTheDriverLibraryByteForByte) {
    start();
    EXPECT_TRUE(boxes().empty());
    const std::vector<std::uint8_t> built = readFile(QUORVEL_LIBRARY);
    // readFile() gives an empty result for a missing file, so without this check two missing files
    // would compare as equal.
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(readFile(driverLibrary()) == built) << "the written library differs";
}

struct ClosingWay {
    const char* name;
    const char* step;
};

class ClosingTest : public ProgramFixture, public testing::WithParamInterface<ClosingWay> {};

TEST_P(ClosingTest, DeletesTheDriverLibrary) {
    start();
    // Makes sure the library was there, so that its absence after closing means it was deleted.
    ASSERT_TRUE(fs::exists(driverLibrary()));
    EXPECT_EQ(finish(GetParam().step), 0);
    EXPECT_FALSE(fs::exists(driverLibrary()));
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ClosingTest,
                         testing::Values(ClosingWay{"CaptionOk", "caption-ok"},
                                         ClosingWay{"Enter", "key enter"},
                                         ClosingWay{"Esc", "key esc"},
                                         ClosingWay{"Command1003", "command 1003"}),
                         [](const auto& info) { return info.param.name; });

struct RefusedLocation {
    const char* name;
    std::string programPath;
    std::u16string text;
    std::u16string caption;
};

class RefusedLocationTest : public ProgramFixture,
                            public testing::WithParamInterface<RefusedLocation> {};

TEST_P(RefusedLocationTest, ShowsItsMessageAndEndsWithoutTheLibrary) {
    options.programPath = GetParam().programPath;
    start();
    // Ten characters are enough to wait for the box, and the full text is compared below.
    // "Software failed to start" is awaited as "Software f".
    steps("expect-message " + platform::toUtf8(GetParam().text.substr(0, 10)));
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, mainWindow());
    EXPECT_EQ(shown[0].text, GetParam().text);
    EXPECT_EQ(shown[0].caption, GetParam().caption);
    EXPECT_EQ(shown[0].style, kExclamationOk);
    // Answering the box is the only step given, so the program has to close by itself after it,
    // with exit code 0.
    EXPECT_EQ(finish("answer ok"), 0);
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

// 200 characters is the shortest refused length, next to the accepted 199. The FlashDiskData row
// shows that the refusal goes by the start of the path, not by a whole folder name.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedLocationTest,
    testing::Values(
        RefusedLocation{"PathCannotBeRead", "", u"Software failed to start", u"Error"},
        RefusedLocation{"PathOf200Characters", programPathOfLength(200),
                        u"Software where the directory is too deep, on the relatively shallow "
                        u"directory run\uff01",
                        u"Error"},
        RefusedLocation{"UnderFlashDisk", "\\FlashDisk\\x.exe", kFlashDiskWarning, u"Warning"},
        RefusedLocation{"UnderFlashDiskData", "\\FlashDiskData\\x.exe", kFlashDiskWarning,
                        u"Warning"}),
    [](const auto& info) { return info.param.name; });

struct AcceptedLocation {
    const char* name;
    std::string programPath;
};

class AcceptedLocationTest : public ProgramFixture,
                             public testing::WithParamInterface<AcceptedLocation> {};

TEST_P(AcceptedLocationTest, StartsAndWritesTheLibrary) {
    options.programPath = GetParam().programPath;
    start();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(fs::exists(driverLibrary()));
    EXPECT_EQ(finish("key esc"), 0);
}

// These paths stand just outside the refusals: one character shorter than the limit, a folder name
// in other letter case, and FlashDisk below another folder.
INSTANTIATE_TEST_SUITE_P(
    Rows, AcceptedLocationTest,
    testing::Values(AcceptedLocation{"PathOf199Characters", programPathOfLength(199)},
                    AcceptedLocation{"OtherCaseFlashDisk", "\\flashdisk\\x.exe"},
                    AcceptedLocation{"FlashDiskDeeper", "\\Storage Card\\FlashDisk\\x.exe"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StartUpTest, LeftoverLibraryFailsTheExtractionAndIsDeletedOnClosing) {
    prepareDevice();
    // The text is 9 bytes long, which is how the check below tells that the program did not
    // overwrite it. Closing still deletes the file, although this run did not write it.
    writeFile(driverLibrary(), "left over");
    start();
    steps("expect-message Release file failed");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"Release file failed");
    EXPECT_EQ(shown[0].caption, u"Error");
    EXPECT_EQ(shown[0].style, kExclamationOk);
    EXPECT_EQ(readFile(driverLibrary()).size(), 9u) << "the leftover was replaced";
    EXPECT_EQ(finish("answer ok"), 0);
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

// The skin is missing, so the program shows its message and ends the process at once. The
// program runs in a child process; the child reports the message box on standard error.
void runUntilTheProgramEndsItself() {
    // Exit codes 1 (no box within 10 seconds) and 2 (the program did not end after the answer)
    // differ from the expected 255, so the death test tells these failures apart.
    const auto box = platform::MessageBoxes::waitForOpen(10000);
    if (!box) std::exit(1);
    std::fprintf(stderr, "%s|%s|%u\n", platform::toUtf8(box->text).c_str(),
                 platform::toUtf8(box->caption).c_str(), box->style);
    platform::MessageBoxes::answer(IDOK);
    // Gives the program's own thread time to end the process; this thread normally never wakes
    // from it.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::exit(2);
}

class MissingSkinTest : public ProgramFixture, public testing::WithParamInterface<const char*> {};

TEST_P(MissingSkinTest, ShowsPictureNotExistAndEndsTheProcessBeforeWritingAnything) {
    // In the "fast" style the child is forked at the EXPECT_EXIT statement and keeps the device
    // brought up here. The "threadsafe" style would run the test again from its start in the
    // child.
    GTEST_FLAG_SET(death_test_style, "fast");
    prepareDevice();
    std::filesystem::remove(programDirectory() / GetParam());
    bringUp();
    // Taken after bringUp(), so that files made by bringing the device up do not count. The child
    // works on the same folder on disk, so anything it wrote would appear in the second listing.
    // In the parent `program_` stays null, and TearDown has nothing to close.
    const std::vector<std::string> before = listing(options.deviceFolder);
    EXPECT_EXIT(
        {
            launch();
            runUntilTheProgramEndsItself();
        },
        testing::ExitedWithCode(255), "picture not exist\\|Tindral\\|48");
    EXPECT_EQ(listing(options.deviceFolder), before);
}

INSTANTIATE_TEST_SUITE_P(Skins, MissingSkinTest, testing::Values("Up.bmp", "Down.bmp"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, info.param[0] == 'U' ? 2 : 4);
                         });

}  // namespace
}  // namespace apptest
