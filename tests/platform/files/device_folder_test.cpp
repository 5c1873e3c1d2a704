#include <gtest/gtest.h>
#include <storemgr.h>
#include <windows.h>

#include "platform/device_folder.h"
#include "platform/files/temp_device_folder.h"
#include "platform/storage_manager.h"

namespace {

namespace fs = std::filesystem;
using platform::DeviceFolder;

class DeviceFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        folder_.put("Windows/quorvel.dll", "library");
        folder_.put("FlashDisk/Data/Notes.TXT", "notes");
        fs::create_directories(folder_.root() / "Program Files");
    }
    void TearDown() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
    }

    static void setMounted(bool mounted) {
        HANDLE store = OpenStore(u"MSFlash");
        HANDLE partition = OpenPartition(store, u"Part00");
        mounted ? MountPartition(partition) : DismountPartition(partition);
        CloseHandle(partition);
        CloseHandle(store);
    }

    testsupport::TempDeviceFolder folder_;
};

struct ResolveRow {
    const char* name;
    std::u16string devicePath;
    const char* hostRelative;  // expected path below the root, when error is 0
    DWORD error;
};

TEST_F(DeviceFolderTest, DevicePathsResolveInsideTheFolder) {
    const ResolveRow rows[] = {
        {"exact spelling", u"\\Windows\\quorvel.dll", "Windows/quorvel.dll", 0},
        {"other case finds the existing entry", u"\\WINDOWS\\Quorvel.DLL", "Windows/quorvel.dll",
         0},
        {"new name keeps its spelling", u"\\windows\\New File.tmp", "Windows/New File.tmp", 0},
        {"below a folder that does not exist", u"\\NoSuch\\Deeper", "NoSuch/Deeper", 0},
        {"forward slashes and doubled separators", u"/flashdisk//data/notes.txt",
         "FlashDisk/Data/Notes.TXT", 0},
        {"dot names are skipped", u"\\.\\Windows\\.\\quorvel.dll", "Windows/quorvel.dll", 0},
        {"no leading separator", u"Program Files", "Program Files", 0},
        {"the root itself", u"\\", "", 0},
        {"parent name", u"\\..\\outside", nullptr, ERROR_ACCESS_DENIED},
        {"parent name inside", u"\\Windows\\..\\Windows\\quorvel.dll", nullptr,
         ERROR_ACCESS_DENIED},
        {"colon", u"\\Windows\\a:b", nullptr, ERROR_INVALID_NAME},
        {"wildcard", u"\\Windows\\*.dll", nullptr, ERROR_INVALID_NAME},
        {"control character", u"\\Windows\\a\tb", nullptr, ERROR_INVALID_NAME},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto resolved = DeviceFolder::resolve(row.devicePath);
        EXPECT_EQ(row.error, resolved.error);
        const fs::path root = fs::canonical(folder_.root());
        if (row.error == 0) {
            EXPECT_EQ(*row.hostRelative == 0 ? root : root / row.hostRelative, resolved.path);
        }
    }
}

TEST_F(DeviceFolderTest, SymbolicLinksMustStayInsideTheFolder) {
    const fs::path outside =
        folder_.root().parent_path() / (folder_.root().filename().string() + "-outside");
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, folder_.root() / "Escape");
    fs::create_symlink(folder_.root() / "Windows" / "quorvel.dll", folder_.root() / "Alias.dll");
    fs::create_directory_symlink(folder_.root() / "Windows", folder_.root() / "Win");

    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), DeviceFolder::resolve(u"\\Escape").error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
              DeviceFolder::resolve(u"\\escape\\new.txt").error);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\alias.dll").ok());
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Win\\QUORVEL.dll").ok());
    fs::remove_all(outside);
}

TEST_F(DeviceFolderTest, TheFlashDiskIsReachableOnlyWhileMounted) {
    setMounted(false);
    for (const auto* path : {u"\\FlashDisk", u"\\flashdisk\\Data\\Notes.txt", u"/FLASHDISK/x"})
        EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), DeviceFolder::resolve(path).error);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Windows\\quorvel.dll").ok());
    EXPECT_TRUE(DeviceFolder::resolve(u"\\FlashDiskette").ok());
    setMounted(true);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\FlashDisk\\Data\\Notes.txt").ok());
}

TEST_F(DeviceFolderTest, WithoutARootNothingResolves) {
    DeviceFolder::setRoot({});
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
              DeviceFolder::resolve(u"\\Windows\\quorvel.dll").error);
    EXPECT_TRUE(DeviceFolder::root().empty());
    DeviceFolder::setRoot(folder_.root());
    EXPECT_EQ(fs::canonical(folder_.root()), DeviceFolder::root());
}

}  // namespace
