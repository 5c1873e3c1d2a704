/*
 * Checks the translation between device paths and host files in both directions.
 * DeviceFolder::resolve turns a device path into a host path below the root or an error, and
 * deviceName spells a host name for the device, with bytes it cannot show written as <XX>. What
 * resolves depends on two pieces of process-wide state, the root and the mounted partitions, so
 * the fixture builds a small folder tree and sets the default stores around each test.
 */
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
    // A test that ends while the flash partition is dismounted would otherwise pass that state on
    // to the next.
    void TearDown() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
    }

    // Switches the partition behind \FlashDisk with the same calls a device program uses. Results
    // are not checked here; the tests see the effect in what resolves.
    static void setMounted(bool mounted) {
        HANDLE store = OpenStore(u"MSFlash");
        HANDLE partition = OpenPartition(store, u"Part00");
        mounted ? MountPartition(partition) : DismountPartition(partition);
        CloseHandle(partition);
        CloseHandle(store);
    }

    testsupport::TempDeviceFolder folder_;
};

// `hostRelative` is null in the rows that expect an error, so it may be read only after `error`
// has been found to be 0.
struct ResolveRow {
    const char* name;
    std::u16string devicePath;
    const char* hostRelative;  // expected path below the root, when error is 0
    DWORD error;
};

TEST_F(DeviceFolderTest, DevicePathsResolveInsideTheFolder) {
    // Existing entries come back in their host spelling and new names in the one given, so
    // "\windows\New File.tmp" gives Windows/New File.tmp. A missing parent folder is no error at
    // this stage. A parent name is refused even where it would stay inside the root.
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
        // Resolved paths start from the canonical root, which differs from the given one if the
        // temporary folder is itself reached through a link.
        const fs::path root = fs::canonical(folder_.root());
        if (row.error == 0) {
            // Joining an empty name would add a trailing separator and make the paths unequal, so
            // the root row is compared with the root itself.
            EXPECT_EQ(*row.hostRelative == 0 ? root : root / row.hostRelative, resolved.path);
        }
    }
}

TEST_F(DeviceFolderTest, SymbolicLinksMustStayInsideTheFolder) {
    const fs::path outside =
        folder_.root().parent_path() / (folder_.root().filename().string() + "-outside");
    fs::create_directories(outside);
    // This link leads to the sibling folder; the two below have absolute targets too, but ones
    // inside the root, and must go on working.
    fs::create_directory_symlink(outside, folder_.root() / "Escape");
    fs::create_symlink(folder_.root() / "Windows" / "quorvel.dll", folder_.root() / "Alias.dll");
    fs::create_directory_symlink(folder_.root() / "Windows", folder_.root() / "Win");

    // Refused both for the link itself and for a new name beneath it.
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), DeviceFolder::resolve(u"\\Escape").error);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED),
              DeviceFolder::resolve(u"\\escape\\new.txt").error);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\alias.dll").ok());
    // Names behind a link are still matched in any case.
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Win\\QUORVEL.dll").ok());
    fs::remove_all(outside);
}

TEST_F(DeviceFolderTest, TheFlashDiskIsReachableOnlyWhileMounted) {
    setMounted(false);
    // The last path names a file that does not exist. A missing entry alone would resolve, so the
    // error comes from the dismounted partition.
    for (const auto* path : {u"\\FlashDisk", u"\\flashdisk\\Data\\Notes.txt", u"/FLASHDISK/x"})
        EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), DeviceFolder::resolve(path).error);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Windows\\quorvel.dll").ok());
    // Shares only its beginning with FlashDisk: the folder is matched as a whole name, not as a
    // prefix.
    EXPECT_TRUE(DeviceFolder::resolve(u"\\FlashDiskette").ok());
    setMounted(true);
    EXPECT_TRUE(DeviceFolder::resolve(u"\\FlashDisk\\Data\\Notes.txt").ok());
}

TEST_F(DeviceFolderTest, LinksIntoTheFlashDiskNeedItMountedToo) {
    // Links elsewhere in the folder that lead into the flash partition's folder, by every way
    // a path can get there.
    fs::create_directories(folder_.root() / "Links");
    // Relative targets count from Links, so "../FlashDisk" is the flash folder of the device.
    fs::create_directory_symlink("../FlashDisk", folder_.root() / "Links/fd");
    fs::create_directory_symlink("../FlashDisk/Data", folder_.root() / "Links/data");
    fs::create_symlink("../FlashDisk/Data/Notes.TXT", folder_.root() / "Links/notes.txt");
    // Leads back to the device folder itself, so a path through it reaches the flash folder by
    // name only after the link.
    fs::create_directory_symlink("..", folder_.root() / "Links/root");
    // A link to the link `fd`, which takes two steps to arrive in the flash folder.
    fs::create_directory_symlink("fd", folder_.root() / "Links/chain");
    fs::create_directory_symlink("../Windows", folder_.root() / "Links/win");
    const std::u16string intoFlash[] = {
        u"\\Links\\fd",        u"\\Links\\FD\\Data\\Notes.TXT",   u"\\Links\\data\\notes.txt",
        u"\\Links\\notes.txt", u"\\Links\\root\\FlashDisk\\Data", u"\\Links\\chain\\Data\\new.txt",
    };
    // Everything resolves while the partition is mounted, the new file included, so the failures
    // below are due to the dismount alone.
    for (const auto& path : intoFlash) EXPECT_TRUE(DeviceFolder::resolve(path).ok());

    setMounted(false);
    for (const auto& path : intoFlash) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), DeviceFolder::resolve(path).error)
            << std::string(path.begin(), path.end());
    }
    // The file calls must respect the mount state as well, not just resolve().
    HANDLE file = CreateFileW(u"\\Links\\notes.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
    EXPECT_FALSE(DeleteFileW(u"\\Links\\data\\Notes.TXT"));
    // Looks at the host directly, because the device path would fail now whether or not the file
    // was deleted.
    EXPECT_TRUE(fs::exists(folder_.root() / "FlashDisk/Data/Notes.TXT"));
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Links\\win\\quorvel.dll").ok())
        << "links elsewhere stay usable";
    // The same link that is refused on the way to FlashDisk works on the way to Windows: what
    // counts is where the path leads, not which link it uses.
    EXPECT_TRUE(DeviceFolder::resolve(u"\\Links\\root\\Windows").ok());
}

TEST(DeviceNameTest, HostNamesAreSpelledWithEscapesWhereTheyAreNotUtf8) {
    struct Row {
        const char* name;
        std::string host;
        std::u16string device;
    };
    // A byte is escaped when it does not belong to a valid UTF-8 sequence. E9 would begin a
    // sequence of three, but a dot follows, so it stands alone as <E9>; E2 82 is a sequence
    // without its third byte, and both bytes are escaped. Overlong forms, coded surrogates and
    // values beyond U+10FFFF are escaped byte by byte too. Since '<' itself becomes <3C>, a host
    // name that contains one cannot be mistaken for an escape.
    const Row rows[] = {
        {"plain", "Notes.TXT", u"Notes.TXT"},
        {"utf-8", "caf\xC3\xA9 \xE2\x80\x9C\xF0\x9F\x98\x80", u"caf\u00E9 \u201C\U0001F600"},
        {"latin-1 byte", "caf\xE9.bmp", u"caf<E9>.bmp"},
        {"lone continuation byte", "\x80x", u"<80>x"},
        {"cut short", "a\xE2\x82", u"a<E2><82>"},
        {"overlong", "\xC0\xAF", u"<C0><AF>"},
        {"surrogate coded", "\xED\xA0\x80", u"<ED><A0><80>"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"<F4><90><80><80>"},
        {"characters the device forbids", "a<b>:c|d?*\"\\",
         u"a<3C>b<3E><3A>c<7C>d<3F><2A><22><5C>"},
        {"control character", "\x01\t", u"<01><09>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DeviceFolder::deviceName(row.host), row.device) << row.name;
}

TEST_F(DeviceFolderTest, EscapedNamesLeadBackToTheirHostFiles) {
    // Each file holds its own name as content, so reading it back proves which file was opened.
    for (const std::string host : {"caf\xE9.bmp", "\xFF\xFE", "caf\xC3\xA9\xA9"})
        folder_.put("My Documents/" + host, host);
    struct Row {
        std::u16string devicePath;
        std::string host;
    };
    // The hex digits match in either case like the letters around them. In the last row C3 A9 is a
    // valid character and is spelled directly, while the A9 after it is a stray byte and needs its
    // escape.
    const Row rows[] = {
        {u"\\My Documents\\caf<E9>.bmp", "caf\xE9.bmp"},
        {u"\\my documents\\CAF<e9>.BMP", "caf\xE9.bmp"},
        {u"\\My Documents\\<FF><FE>", "\xFF\xFE"},
        {u"\\My Documents\\caf\u00E9<A9>", "caf\xC3\xA9\xA9"},
    };
    for (const Row& row : rows) {
        const auto resolved = DeviceFolder::resolve(row.devicePath);
        ASSERT_TRUE(resolved.ok()) << row.host;
        EXPECT_EQ(resolved.path.filename().string(), row.host);
        HANDLE file = CreateFileW(row.devicePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << row.host;
        char buffer[32] = {};
        DWORD count = 0;
        EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
        // Built from the count read, so the comparison covers exactly the bytes that arrived.
        EXPECT_EQ(std::string(buffer, count), row.host);
        CloseHandle(file);
    }
    // A '<' that is no escape is still a name the device refuses; a new name with an escape
    // creates that byte.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME),
              DeviceFolder::resolve(u"\\My Documents\\a<b").error);
    // G is no hex digit, so this is not an escape and the '<' is refused as a plain character.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME),
              DeviceFolder::resolve(u"\\My Documents\\<G0>").error);
    HANDLE made = CreateFileW(u"\\My Documents\\new<A0>.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, made);
    CloseHandle(made);
    // The name on the host holds the single byte A0 in place of the four characters <A0>.
    EXPECT_TRUE(fs::exists(folder_.root() / "My Documents" / "new\xA0.txt"));
}

TEST_F(DeviceFolderTest, WithoutARootNothingResolves) {
    // An empty path takes the root away. Even a file that exists then fails with
    // ERROR_PATH_NOT_FOUND, and no other folder takes its place.
    DeviceFolder::setRoot({});
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
              DeviceFolder::resolve(u"\\Windows\\quorvel.dll").error);
    EXPECT_TRUE(DeviceFolder::root().empty());
    DeviceFolder::setRoot(folder_.root());
    // The root is kept in canonical form, whatever spelling was passed in.
    EXPECT_EQ(fs::canonical(folder_.root()), DeviceFolder::root());
}

}  // namespace
