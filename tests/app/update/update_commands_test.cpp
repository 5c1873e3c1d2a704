// The update and preview commands of the running program: which file goes to the child dialog,
// the ".tmp" conversion beside the chosen picture and its removal once the dialog has closed,
// and the refusal of a path that names no file. The program extracts the driver library from
// its own resource, as on the device.
#include <gtest/gtest.h>

#include "../program_fixture.h"
#include "device/device_folder_setup.h"
#include "platform/board.h"
#include "platform/device_manager.h"
#include "platform/registry.h"
#include "platform/storage_manager.h"
#include "platform/text.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

constexpr unsigned kSeed = 7211;

class UpdateCommandTest : public apptest::ProgramFixture {
  protected:
    void SetUp() override {
        platform::Registry::reset();
        start();
        directory_ = emulator::programDirectory(platform::toUtf16(options.programPath));
    }

    void TearDown() override {
        hw::Board::instance().expectIdle();
        EXPECT_EQ(hw::Board::instance().violationCount(), 0u);
        apptest::ProgramFixture::TearDown();
        platform::Registry::reset();
    }

    std::u16string devicePath(std::u16string_view name) const {
        return directory_ + u"\\" + std::u16string(name);
    }
    fs::path hostFile(std::u16string_view name) const { return hostPath(devicePath(name)); }
    void choosePath(const std::u16string& path) const { SetWindowTextW(pathField(), path.c_str()); }
    // A ready 240 x 287 boot picture file in the program's directory.
    std::vector<std::uint8_t> writeReadyPicture(std::u16string_view name) const {
        auto bytes = bootPictureFile(headerFor(240, 287), 240 * 287 * 2, kSeed);
        apptest::writeFile(
            hostFile(name),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return bytes;
    }

  private:
    std::u16string directory_;
};

TEST_F(UpdateCommandTest, AReadyFileIsSentUnchangedAndKept) {
    const auto file = writeReadyPicture(u"ready.bmp");
    choosePath(devicePath(u"ready.bmp"));
    steps("command 1002\nexpect-message updated successfully");
    EXPECT_FALSE(fs::exists(hostFile(u"ready.bmp.tmp")));
    steps("answer ok");

    EXPECT_EQ(apptest::readFile(hostFile(u"ready.bmp")), file);
    EXPECT_FALSE(fs::exists(hostFile(u"ready.bmp.tmp")));
    const auto expected = sentBytes(file);
    EXPECT_TRUE(pictureArea(expected.size()) == expected) << "the picture area differs";
    expectDriverGone();
}

TEST_F(UpdateCommandTest, AConvertedPictureIsSentAndDeletedOnceTheDialogHasClosed) {
    // A file of the same name from before is overwritten by the conversion.
    apptest::writeFile(hostFile(u"logo.bmp.tmp"), "left over");
    const fs::path converted = hostFile(u"logo.bmp.tmp");
    const hw::Snapshot before = hw::Board::instance().snapshot();
    steps("command 1002\nexpect-message updated successfully");
    ASSERT_TRUE(fs::exists(converted));
    const auto convertedBytes = apptest::readFile(converted);
    steps("answer ok");

    EXPECT_FALSE(fs::exists(converted));
    const auto expected = sentBytes(convertedBytes);
    EXPECT_TRUE(pictureArea(expected.size()) == expected) << "the picture area differs";
    EXPECT_EQ(changedOutsideArea(before), "");
    expectDriverGone();
}

TEST_F(UpdateCommandTest, AFailedUpdateStillDeletesTheConvertedFile) {
    platform::StorageManager::configure({});
    steps("command 1002\nexpect-message Uninstall FlashDisk failure!");
    EXPECT_TRUE(fs::exists(hostFile(u"logo.bmp.tmp")));
    steps("answer ok");
    EXPECT_FALSE(fs::exists(hostFile(u"logo.bmp.tmp")));
    EXPECT_EQ(platform::DeviceManager::activeDevices(), 0u);
}

TEST_F(UpdateCommandTest, APreviewShowsAReadyFileWithoutAnyConversion) {
    writeReadyPicture(u"ready.bmp");
    choosePath(devicePath(u"ready.bmp"));
    const auto before = apptest::listing(hostPath(u"\\"));
    steps("command 1007");
    EXPECT_NE(GetForegroundWindow(), mainWindow()) << "no preview window";
    // The preview's display copy of the file it was given, and nothing made from another file.
    EXPECT_TRUE(fs::exists(hostFile(u"ready.bmp.tmp")));
    EXPECT_FALSE(fs::exists(hostFile(u"ready.bmp.tmp.tmp")));
    steps("key esc");
    EXPECT_EQ(GetForegroundWindow(), mainWindow());
    EXPECT_EQ(apptest::listing(hostPath(u"\\")), before);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(UpdateCommandTest, APreviewOfAConvertedPictureDeletesItAfterwards) {
    steps("command 1007");
    EXPECT_TRUE(fs::exists(hostFile(u"logo.bmp.tmp")));
    EXPECT_TRUE(fs::exists(hostFile(u"logo.bmp.tmp.tmp")));
    steps("key esc");
    EXPECT_FALSE(fs::exists(hostFile(u"logo.bmp.tmp")));
    EXPECT_FALSE(fs::exists(hostFile(u"logo.bmp.tmp.tmp")));
}

// A folder made read-only for one test and writable again when the object goes, so that the
// temporary device folder can be removed by an ordinary user too.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    }
    ~ReadOnlyFolder() { fs::permissions(folder_, fs::perms::owner_all); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  private:
    fs::path folder_;
};

TEST_F(UpdateCommandTest, APreviewThatCannotDeleteItsDisplayCopyReportsItAndGoesOn) {
    // A read-only folder holding the ready picture and a writable display copy from before:
    // the copy is rewritten in place, but it cannot be deleted when the preview closes.
    const std::u16string folder = devicePath(u"Locked");
    fs::create_directories(hostPath(folder));
    const std::u16string picture = folder + u"\\ready.bmp";
    const auto bytes = bootPictureFile(headerFor(20, 10), 20 * 10 * 2, kSeed);
    apptest::writeFile(hostPath(picture),
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    apptest::writeFile(hostPath(picture + u".tmp"), "from before");
    {
        const ReadOnlyFolder locked(hostPath(folder));
        choosePath(picture);
        steps("command 1007");
        EXPECT_EQ(apptest::readFile(hostPath(picture + u".tmp")).size(), 66u + 20 * 10 * 2)
            << "the display copy was written";
        steps("key esc\nexpect-message was denied");
        const auto shown = boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, u"Access to the file " + picture + u".tmp was denied.");
        EXPECT_EQ(shown[0].caption, u"Tindral");
        EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        steps("answer ok");
        EXPECT_EQ(GetForegroundWindow(), mainWindow()) << "the program goes on";
        EXPECT_TRUE(fs::exists(hostPath(picture + u".tmp")));
    }
    // And it still works: a preview of the converted default picture, closed as usual.
    choosePath(devicePath(u"logo.bmp"));
    steps("command 1007");
    EXPECT_TRUE(fs::exists(hostFile(u"logo.bmp.tmp.tmp")));
    steps("key esc");
    EXPECT_FALSE(fs::exists(hostFile(u"logo.bmp.tmp")));
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(UpdateCommandTest, AUsersReadOnlyTmpFileBesideThePictureSurvives) {
    // The conversion cannot replace it, so the command ends without a message, as when the
    // output cannot be created, and nothing is sent.
    const fs::path own = hostFile(u"logo.bmp.tmp");
    apptest::writeFile(own, "the user's own file");
    fs::permissions(own, fs::perms::owner_read);
    steps("command 1002");
    steps("command 1007");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(GetForegroundWindow(), mainWindow());
    const auto kept = apptest::readFile(own);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own file");
    EXPECT_FALSE(platform::Registry::keyExists(kDriverKey));
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
}

// Paths that name no file.
struct MissingCase {
    const char* name;
    int command;
    std::u16string path;
    bool refused;  // "The image file not exist" is shown; otherwise the command ends silently
};

void PrintTo(const MissingCase& row, std::ostream* out) { *out << row.name; }

const MissingCase kMissingCases[] = {
    {"UpdateOfAMissingFile", 1002, u"\\Storage Card\\none.bmp", true},
    {"PreviewOfAMissingFile", 1007, u"\\Storage Card\\none.bmp", true},
    {"UpdateOfAnEmptyPath", 1002, u"", false},
    {"PreviewOfAnEmptyPath", 1007, u"", true},
    {"UpdateOfAPathOf260Characters", 1002, u"\\" + std::u16string(259, u'a'), true},
};

class MissingPictures : public UpdateCommandTest,
                        public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPictures, StopTheCommandBeforeAnythingHappens) {
    choosePath(GetParam().path);
    const auto before = apptest::listing(hostPath(u"\\"));
    steps("command " + std::to_string(GetParam().command));

    const auto shown = boxes();
    if (GetParam().refused) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, u"The image file not exist");
        EXPECT_EQ(shown[0].caption, u"Tindral");
        EXPECT_EQ(shown[0].style, MB_OK);
        steps("answer ok");
    } else {
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(apptest::listing(hostPath(u"\\")), before);
    EXPECT_FALSE(platform::Registry::keyExists(kDriverKey));
    EXPECT_EQ(GetForegroundWindow(), mainWindow());
}

INSTANTIATE_TEST_SUITE_P(Paths, MissingPictures, testing::ValuesIn(kMissingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
