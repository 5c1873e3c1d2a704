/*
 * Sets up device folders below a temporary one and compares what appears on disk with pictures
 * drawn and encoded afresh. The fixture's prepare() runs the set-up with a default program path
 * and screen, and expectDefaultPictures() compares the three bitmaps byte for byte. Calling
 * prepare() again on the same folder shows what a later run keeps, adds or leaves missing. The
 * set-up also changes the process-wide device root, which is cleared after each test.
 */
#include "device/device_folder_setup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "output/bmp_writer.h"
#include "device/default_pictures.h"
#include "platform/device_folder.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing picture shows up as a failed
// comparison.
std::vector<std::uint8_t> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// step.
void writeText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

class DeviceFolderSetupTest : public testing::Test {
  protected:
    void TearDown() override { platform::DeviceFolder::setRoot({}); }

    // The fixture does not create this folder, so a test can start with no device or put a file in
    // its place.
    fs::path device() const { return folder_.path() / "device"; }
    void prepare(std::u16string_view programPath = u"\\Program Files\\Tindral\\Tindral.exe",
                 ScreenSize screen = {}) {
        prepareDeviceFolder(device(), programPath, screen);
    }
    void expectDefaultPictures(const fs::path& directory, ScreenSize screen = {}) const {
        EXPECT_EQ(readAll(directory / "Up.bmp"),
                  encodeBmp24(drawSkin(screen.width, screen.height, ButtonLook::released)));
        EXPECT_EQ(readAll(directory / "Down.bmp"),
                  encodeBmp24(drawSkin(screen.width, screen.height, ButtonLook::pressed)));
        EXPECT_EQ(readAll(directory / "logo.bmp"),
                  encodeBmp24(drawSamplePicture(screen.width, screen.height)));
    }

  private:
    TemporaryFolder folder_;
};

TEST_F(DeviceFolderSetupTest, NewDeviceGetsItsFoldersAndTheProgramsPictures) {
    prepare();
    EXPECT_EQ(platform::DeviceFolder::root(), fs::canonical(device()));
    for (const char* folder : {"Windows", "FlashDisk", "Storage Card"})
        EXPECT_TRUE(fs::is_directory(device() / folder)) << folder;
    expectDefaultPictures(device() / "Program Files" / "Tindral");
}

TEST_F(DeviceFolderSetupTest, PicturesAreDrawnForTheScreenSize) {
    const ScreenSize wide{480, 272};
    prepare(u"\\Tools\\T.exe", wide);
    expectDefaultPictures(device() / "Tools", wide);
}

TEST_F(DeviceFolderSetupTest, ProgramAtTheRootOrWithoutPathGetsThePicturesInTheRoot) {
    for (std::u16string_view path : {u"\\Tindral.exe", u""}) {
        // Both paths lead to the root, so pictures left by the first round would let the second
        // pass without drawing any.
        fs::remove_all(device());
        prepare(path);
        expectDefaultPictures(device());
    }
}

TEST_F(DeviceFolderSetupTest, ExistingFilesAreKeptAndRemovedOnesStayRemoved) {
    prepare();
    const fs::path program = device() / "Program Files" / "Tindral";
    writeText(program / "logo.bmp", "my picture");
    writeText(device() / "Windows" / "quorvel.dll", "left over");
    fs::remove(program / "Down.bmp");

    prepare();
    EXPECT_EQ(readAll(program / "logo.bmp"),
              (std::vector<std::uint8_t>{'m', 'y', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    EXPECT_TRUE(fs::exists(device() / "Windows" / "quorvel.dll"));
    // The program's directory was already there at the second call, so its missing picture is not
    // drawn again.
    EXPECT_FALSE(fs::exists(program / "Down.bmp"));
    EXPECT_TRUE(fs::exists(program / "Up.bmp"));
}

TEST_F(DeviceFolderSetupTest, NewProgramDirectoryOnAnExistingDeviceGetsPictures) {
    prepare();
    // Only the program's directory is new here, not the device, and that is enough for pictures to
    // be drawn.
    prepare(u"\\Storage Card\\Tools\\Tindral.exe");
    expectDefaultPictures(device() / "Storage Card" / "Tools");
}

TEST_F(DeviceFolderSetupTest, ExistingFoldersMatchWithoutRegardToCase) {
    fs::create_directories(device() / "windows");
    fs::create_directories(device() / "program files" / "TINDRAL");
    prepare();
    EXPECT_FALSE(fs::exists(device() / "Windows"));
    // "TINDRAL" counts as the program's existing directory, so it gets no pictures, and no second
    // folder may appear beside the lower-case ones.
    EXPECT_FALSE(fs::exists(device() / "program files" / "TINDRAL" / "Up.bmp"));
    EXPECT_FALSE(fs::exists(device() / "Program Files"));
}

TEST_F(DeviceFolderSetupTest, ProgramOnTheFlashDiskGoesIntoItsMountFolder) {
    prepare(u"\\FlashDisk\\x.exe");
    expectDefaultPictures(device() / "FlashDisk");
}

TEST_F(DeviceFolderSetupTest, DeviceFolderThatIsAFileIsRefused) {
    writeText(device(), "not a folder");
    // The message is examined too, so the exception is caught by hand; FAIL() covers a set-up that
    // throws nothing.
    try {
        prepare();
        FAIL() << "accepted";
    } catch (const DeviceSetupError& error) {
        EXPECT_NE(std::string(error.what()).find(device().string()), std::string::npos)
            << error.what();
    }
}

TEST(ProgramDirectoryTest, IsThePathUpToTheLastBackslash) {
    EXPECT_EQ(programDirectory(u"\\Program Files\\Tindral\\Tindral.exe"),
              u"\\Program Files\\Tindral");
    // The only backslash is the first character, so nothing precedes it and the root gives the
    // same empty result as no path.
    EXPECT_EQ(programDirectory(u"\\Tindral.exe"), u"");
    EXPECT_EQ(programDirectory(u""), u"");
}

}  // namespace
}  // namespace emulator
