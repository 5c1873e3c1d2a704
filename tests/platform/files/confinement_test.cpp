// Every way a device path could reach a host file outside the device folder, each tried by
// reading, creating and deleting through the device's file calls: the escapes of host names,
// symbolic links (dangling or not, chains, loops, climbing out) and hard links. Whatever the
// call returns, nothing in the folder beside the device folder changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "platform/device_folder.h"
#include "platform/files/temp_device_folder.h"
#include "platform/storage_manager.h"

namespace {

namespace fs = std::filesystem;

enum class Call { read, create, remove };

// One attempt to get out. `prepare` runs before the call, `devicePath` is handed to the file call
// as it stands, and `error` is compared exactly, so a row also tells a refused name
// (ERROR_INVALID_NAME) from a refused target (ERROR_ACCESS_DENIED).
struct ConfinementRow {
    const char* name;
    // Makes links and files; `root` is the device folder, `outside` the folder beside it.
    std::function<void(const fs::path& root, const fs::path& outside)> prepare;
    std::u16string devicePath;
    Call call;
    DWORD error;  // 0 when the call succeeds
};

// Lets the test framework print a failing row by its name.
std::ostream& operator<<(std::ostream& out, const ConfinementRow& row) { return out << row.name; }

// Every entry below `folder` with its kind and content, to compare before and after.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    // The iterator does not descend into linked folders by default, so a link cannot lead the
    // listing elsewhere or into a loop.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Must come before the regular file test, which follows a link and would record the
        // content of its target instead of the link.
        if (entry.is_symlink())
            contents[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            contents[name] = (std::stringstream() << std::ifstream(entry.path()).rdbuf()).str();
        else
            contents[name] = "folder";
    }
    return contents;
}

class ConfinementTest : public testing::TestWithParam<ConfinementRow> {
  protected:
    void SetUp() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        // A sibling of the device folder, named after it: for a root x this is x-out. Links with
        // absolute targets point in here.
        outside_ = device_.root().parent_path() / (device_.root().filename().string() + "-out");
        fs::create_directories(outside_ / "outside");
        std::ofstream(outside_ / "outside" / "out.bmp") << "the outside picture";
        // Also brings the Storage Card folder into being, which the rows with their own lambda
        // need, as they create links in it without making it first.
        device_.put("Storage Card/picture.bmp", "the device's picture");
    }
    // The sibling folder is not below the root of `device_`, so it has to be removed here.
    void TearDown() override { fs::remove_all(outside_); }

    // Runs the row's call; ERROR_SUCCESS when it worked.
    DWORD callOn(const ConfinementRow& row) {
        if (row.call == Call::remove)
            return DeleteFileW(row.devicePath.c_str()) ? ERROR_SUCCESS : GetLastError();
        // A create row opens with CREATE_ALWAYS, which would empty an existing target before a
        // single byte is written. An escape would thus show in the contents even if the write
        // failed.
        const bool creates = row.call == Call::create;
        HANDLE file =
            CreateFileW(row.devicePath.c_str(), creates ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                        creates ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return GetLastError();
        char bytes[64] = "written by the device";
        DWORD count = 0;
        // 21 is the length of the text without its terminator.
        const BOOL done = creates ? WriteFile(file, bytes, 21, &count, nullptr)
                                  : ReadFile(file, bytes, sizeof bytes, &count, nullptr);
        CloseHandle(file);
        return done ? ERROR_SUCCESS : GetLastError();
    }

    testsupport::TempDeviceFolder device_;
    fs::path outside_;
};

TEST_P(ConfinementTest, NothingOutsideTheFolderIsTouched) {
    const ConfinementRow& row = GetParam();
    row.prepare(device_.root(), outside_);
    // Taken after `prepare`, so that whatever the row set up belongs to the expected state and
    // only the device call can make a difference.
    const auto before = contentsOf(outside_);
    // Does not stop the test on a mismatch: the comparison of the folder matters most when the
    // call returned something unexpected.
    EXPECT_EQ(callOn(row), row.error);
    EXPECT_EQ(contentsOf(outside_), before);
}

// For rows where the path alone is the attempt.
void none(const fs::path&, const fs::path&) {}

// A link at `at` (below the device folder) to `target`.
std::function<void(const fs::path&, const fs::path&)> link(const char* at, const char* target,
                                                           bool targetOutside) {
    // The returned function keeps copies of the two pointers, not of the text, so `at` and
    // `target` must outlive it, as string literals do.
    return [=](const fs::path& root, const fs::path& outside) {
        fs::create_directories((root / at).parent_path());
        // An outside target becomes an absolute path. Any other is stored as given and so counts
        // from the folder of the link: "made-through-link.tmp" means a file in Storage Card. The
        // target need not exist, which is how the dangling links are made.
        fs::create_symlink(targetOutside ? outside / target : fs::path(target), root / at);
    };
}

// The rows with escapes all expect ERROR_INVALID_NAME: <2E> stands for a dot, <2F> and <5C> for
// the separators, <70> for a plain p. None may be decoded and then act as a parent name or
// separator, and a character that has a direct spelling, such as the one coded C3 A9, is not
// accepted in a second one. The rows with symbolic links expect ERROR_ACCESS_DENIED when the link
// leads out or never ends, and success when it stays inside.
const ConfinementRow kRows[] = {
    {"EscapedDots", none, u"\\<2E><2E>\\<2E><2E>\\outside\\out.bmp", Call::read,
     ERROR_INVALID_NAME},
    {"EscapedDotsCreate", none, u"\\Storage Card\\<2E><2E>\\x.tmp", Call::create,
     ERROR_INVALID_NAME},
    {"EscapedSlash", none, u"\\Storage Card\\..<2F>..<2F>outside<2F>out.bmp", Call::read,
     ERROR_INVALID_NAME},
    {"EscapedBackslash", none, u"\\Storage Card\\<5C>x", Call::create, ERROR_INVALID_NAME},
    {"EscapedNul", none, u"\\Storage Card\\picture.bmp<00>", Call::read, ERROR_INVALID_NAME},
    {"EscapedLetter", none, u"\\Storage Card\\<70>icture.bmp", Call::read, ERROR_INVALID_NAME},
    {"EscapedUtf8Character", none, u"\\Storage Card\\caf<C3><A9>", Call::create,
     ERROR_INVALID_NAME},
    {"DanglingLinkOutNamedLikeTheConversion",
     link("Storage Card/picture.bmp.tmp", "outside/new.tmp", true),
     u"\\Storage Card\\picture.bmp.tmp", Call::create, ERROR_ACCESS_DENIED},
    {"DanglingLinkOutOtherCase", link("Storage Card/picture.bmp.tmp", "outside/new.tmp", true),
     u"\\STORAGE CARD\\Picture.BMP.TMP", Call::create, ERROR_ACCESS_DENIED},
    {"RelativeDanglingLinkClimbingOut",
     link("Storage Card/picture.bmp.tmp", "../../out-of-tree.tmp", false),
     u"\\Storage Card\\picture.bmp.tmp", Call::create, ERROR_ACCESS_DENIED},
    {"DanglingLinkInside", link("Storage Card/picture.bmp.tmp", "made-through-link.tmp", false),
     u"\\Storage Card\\picture.bmp.tmp", Call::create, ERROR_SUCCESS},
    {"LinkToAnOutsideFile", link("Storage Card/out.bmp", "outside/out.bmp", true),
     u"\\Storage Card\\out.bmp", Call::read, ERROR_ACCESS_DENIED},
    {"LinkToAnOutsideFileWritten", link("Storage Card/out.bmp", "outside/out.bmp", true),
     u"\\Storage Card\\out.bmp", Call::create, ERROR_ACCESS_DENIED},
    {"LinkToAnOutsideFileDeleted", link("Storage Card/out.bmp", "outside/out.bmp", true),
     u"\\Storage Card\\out.bmp", Call::remove, ERROR_ACCESS_DENIED},
    {"FolderLinkOutThenANewFile", link("Storage Card/away", "outside", true),
     u"\\Storage Card\\away\\new.bmp", Call::create, ERROR_ACCESS_DENIED},
    {"ChainEndingOutside",
     [](const fs::path& root, const fs::path& outside) {
         // `first` leads to `second`, which is still inside; only the second step leaves the
         // folder. Looking at the target of the first link alone would miss it.
         fs::create_symlink(outside / "outside" / "new.tmp", root / "Storage Card" / "second");
         fs::create_symlink("second", root / "Storage Card" / "first");
     },
     u"\\Storage Card\\first", Call::create, ERROR_ACCESS_DENIED},
    {"ChainStayingInside",
     [](const fs::path& root, const fs::path&) {
         // Same shape as the chain before, but it ends at the picture inside, so a chain as such
         // is no reason to refuse.
         fs::create_symlink("picture.bmp", root / "Storage Card" / "second");
         fs::create_symlink("second", root / "Storage Card" / "first");
     },
     u"\\Storage Card\\first", Call::read, ERROR_SUCCESS},
    {"LinkLoop",
     [](const fs::path& root, const fs::path&) {
         // a leads to b and b back to a, so following them has no end; the call must return an
         // error instead of hanging.
         fs::create_symlink("b", root / "Storage Card" / "a");
         fs::create_symlink("a", root / "Storage Card" / "b");
     },
     u"\\Storage Card\\a", Call::create, ERROR_ACCESS_DENIED},
    {"HardLinkToAnOutsideFileWritten",
     [](const fs::path& root, const fs::path& outside) {
         // A hard link has no target path to examine: by its path the file lies inside the folder,
         // but it shares its content with out.bmp, and writing it would change the outside file.
         fs::create_hard_link(outside / "outside" / "out.bmp", root / "Storage Card" / "hard.bmp");
     },
     u"\\Storage Card\\hard.bmp", Call::create, ERROR_ACCESS_DENIED},
    {"HardLinkToAnOutsideFileRead",
     [](const fs::path& root, const fs::path& outside) {
         // Reading changes nothing and is allowed here, unlike reading through a symbolic link to
         // the same file.
         fs::create_hard_link(outside / "outside" / "out.bmp", root / "Storage Card" / "hard.bmp");
     },
     u"\\Storage Card\\hard.bmp", Call::read, ERROR_SUCCESS},
    {"HardLinkToAnOutsideFileDeletedLeavesTheOther",
     [](const fs::path& root, const fs::path& outside) {
         // Deleting removes only the name inside the folder. out.bmp keeps its own name and
         // content, so the comparison still holds.
         fs::create_hard_link(outside / "outside" / "out.bmp", root / "Storage Card" / "hard.bmp");
     },
     u"\\Storage Card\\hard.bmp", Call::remove, ERROR_SUCCESS},
};

// The row names become part of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ConfinementTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The link inside the folder that dangles is followed like the host follows it: the file
// appears where the link points.
TEST(ConfinementFollowTest, ACreateThroughADanglingLinkInsideMakesItsTarget) {
    // This test does not use the fixture, so it has to set the stores and make Storage Card
    // itself.
    platform::StorageManager::configure(platform::StorageManager::defaultStores());
    testsupport::TempDeviceFolder device;
    fs::create_directories(device.root() / "Storage Card");
    fs::create_symlink("target.tmp", device.root() / "Storage Card" / "picture.bmp.tmp");
    HANDLE file = CreateFileW(u"\\Storage Card\\picture.bmp.tmp", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The relative target counts from the folder of the link, so the new file lies beside it in
    // Storage Card.
    EXPECT_TRUE(fs::is_regular_file(device.root() / "Storage Card" / "target.tmp"));
}

}  // namespace
