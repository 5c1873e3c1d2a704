/*
 * Drives the Windows-style file calls with device paths such as \Windows\existing.txt, then
 * compares their results and last errors with the real contents of a temporary host folder that
 * acts as the device's root. The base fixture resets the storage manager, plants one known file
 * and counts open handles; TearDown counts again, so a test that leaves one open fails. A derived
 * fixture adds read-only entries for the refusal tests. Larger rule sets are tables of rows, and
 * their loops restore or release what a row changed, so that no row depends on the one before.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <storemgr.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/files/temp_device_folder.h"
#include "platform/handles.h"
#include "platform/storage_manager.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
  protected:
    // Relies on folder_ being constructed already, since its constructor sets the device root that
    // these steps and the tests work under.
    void SetUp() override {
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
        folder_.put("Windows/existing.txt", "old contents");
        fs::create_directories(folder_.root() / "FlashDisk");
        // The baseline is taken last, so that anything the set-up itself opened is not counted
        // against the test.
        handlesBefore_ = platform::openHandleCount();
    }
    // Runs while folder_ still exists. The stores are configured afresh here as well, because a
    // test may have dismounted a partition and that state lives outside the fixture object.
    void TearDown() override {
        EXPECT_EQ(handlesBefore_, platform::openHandleCount());
        platform::StorageManager::configure(platform::StorageManager::defaultStores());
    }

    // Reads straight from the host, past the calls under test, and in binary mode so that the
    // bytes arrive unchanged. A missing file gives an empty string, just as an empty file does, so
    // tests that care about the difference ask fs::exists.
    std::string hostContents(const char* relative) const {
        std::ifstream in(folder_.root() / relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Static, so that the lambdas in the read-only tests can call it without capturing a fixture
    // object.
    static HANDLE open(LPCWSTR path, DWORD access, DWORD share, DWORD creation) {
        return CreateFileW(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Constructed with the fixture, before SetUp, and destroyed after TearDown. Each test gets its
    // own fixture object and so an empty folder of its own.
    testsupport::TempDeviceFolder folder_;

  private:
    std::size_t handlesBefore_ = 0;
};

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Follows one file position through writes, reads and seeks on an 11-byte file; each step starts
// from the position the step before it left.
TEST_F(FilesTest, WrittenBytesReadBackAtThePositionsAsked) {
    HANDLE file = open(u"\\Windows\\new.bin", kReadWrite, 0, CREATE_NEW);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
    EXPECT_EQ(11u, count);
    EXPECT_EQ(11u, GetFileSize(file, nullptr));
    // Offset 6 is the "w", just past the six bytes of "hello ".
    EXPECT_EQ(6u, SetFilePointer(file, 6, nullptr, FILE_BEGIN));

    char buffer[16] = {};
    // Asks for 16 bytes where 11 - 6 = 5 remain: a short read is a success and count carries the
    // real length.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(5u, count);
    EXPECT_EQ("world", std::string(buffer, count));
    // At the end of the file a read still succeeds, and the zero count is the only sign that
    // nothing is left.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(0u, count);

    // From the end, 11 - 2 = 9; from there, 9 - 5 = 4. One more step back would be 4 - 5 = -1,
    // which is refused.
    EXPECT_EQ(9u, SetFilePointer(file, -2, nullptr, FILE_END));
    EXPECT_EQ(4u, SetFilePointer(file, -5, nullptr, FILE_CURRENT));
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(file, -5, nullptr, FILE_CURRENT));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
    // Shows that the refused seek left the position at 4: the "O" lands on the last letter of
    // "hello" and nowhere else.
    EXPECT_TRUE(WriteFile(file, "O", 1, &count, nullptr));
    // With a pointer for the high half, the call takes and returns a 64-bit position in two parts;
    // the high part of 0 is 0.
    LONG high = 0;
    EXPECT_EQ(0u, SetFilePointer(file, 0, &high, FILE_BEGIN));
    EXPECT_EQ(0, high);
    EXPECT_TRUE(CloseHandle(file));
    // Read only after the handle is closed, so the check does not depend on when written bytes
    // reach the host file.
    EXPECT_EQ("hellO world", hostContents("Windows/new.bin"));
}

// One open call on a fresh pair of files: existing.txt present and made.txt absent. A successful
// open can still carry an error code, as opens and error are checked independently.
struct CreationRow {
    const char* name;
    LPCWSTR path;
    DWORD creation;
    bool opens;
    DWORD error;           // GetLastError after the call
    const char* contents;  // of Windows/existing.txt afterwards
};

TEST_F(FilesTest, CreationDispositionsFollowTheDeviceRules) {
    // The disposition picks the outcome. CREATE_ALWAYS on the existing file opens it, empties it
    // and reports ERROR_ALREADY_EXISTS, while OPEN_ALWAYS reports the same code but keeps the
    // text. A missing last name and a missing folder give different errors. The row with
    // \windows\EXISTING.txt also shows that letter case does not matter in paths.
    const CreationRow rows[] = {
        {"new file", u"\\Windows\\made.txt", CREATE_NEW, true, ERROR_SUCCESS, "old contents"},
        {"new over existing", u"\\Windows\\existing.txt", CREATE_NEW, false, ERROR_FILE_EXISTS,
         "old contents"},
        {"always over existing truncates", u"\\windows\\EXISTING.txt", CREATE_ALWAYS, true,
         ERROR_ALREADY_EXISTS, ""},
        {"always over missing", u"\\Windows\\made.txt", CREATE_ALWAYS, true, ERROR_SUCCESS,
         "old contents"},
        {"existing of a missing file", u"\\Windows\\none.txt", OPEN_EXISTING, false,
         ERROR_FILE_NOT_FOUND, "old contents"},
        {"existing below a missing folder", u"\\None\\none.txt", OPEN_EXISTING, false,
         ERROR_PATH_NOT_FOUND, "old contents"},
        {"new below a missing folder", u"\\None\\none.txt", CREATE_NEW, false, ERROR_PATH_NOT_FOUND,
         "old contents"},
        {"existing keeps contents", u"\\Windows\\existing.txt", OPEN_EXISTING, true, ERROR_SUCCESS,
         "old contents"},
        {"open always over existing", u"\\Windows\\existing.txt", OPEN_ALWAYS, true,
         ERROR_ALREADY_EXISTS, "old contents"},
        {"open always over missing", u"\\Windows\\made.txt", OPEN_ALWAYS, true, ERROR_SUCCESS,
         "old contents"},
        {"a folder is no file", u"\\Windows", OPEN_EXISTING, false, ERROR_ACCESS_DENIED,
         "old contents"},
        {"disposition 0", u"\\Windows\\existing.txt", 0, false, ERROR_INVALID_PARAMETER,
         "old contents"},
        {"disposition 5", u"\\Windows\\existing.txt", 5, false, ERROR_INVALID_PARAMETER,
         "old contents"},
        {"no name", nullptr, OPEN_EXISTING, false, ERROR_INVALID_PARAMETER, "old contents"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may have emptied existing.txt or created made.txt, so both are put back to the
        // starting state. Removing a file that is not there is no error for fs::remove.
        folder_.put("Windows/existing.txt", "old contents");
        fs::remove(folder_.root() / "Windows/made.txt");
        // A marker that no row expects: rows with ERROR_SUCCESS pass only if a successful open
        // clears the last error instead of leaving it alone.
        SetLastError(12345);
        HANDLE file = open(row.path, kReadWrite, 0, row.creation);
        // Read before CloseHandle, which may set a last error of its own.
        EXPECT_EQ(row.error, GetLastError());
        EXPECT_EQ(row.opens, file != INVALID_HANDLE_VALUE);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        EXPECT_EQ(row.contents, hostContents("Windows/existing.txt"));
        const bool made = fs::exists(folder_.root() / "Windows/made.txt");
        // made.txt must exist exactly when the row opened that path. Testing opens first matters:
        // the row with a null path has it false, so no string is built from null.
        EXPECT_EQ(row.opens && std::u16string(row.path) == u"\\Windows\\made.txt", made);
    }
}

// Two opens of the same file, the second made while the first is still held. The first must
// succeed in each row.
struct ShareRow {
    const char* name;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

TEST_F(FilesTest, ShareModesDecideWhetherASecondOpenIsAllowed) {
    // The check runs both ways: each open's access must be allowed by the other's share mode. In
    // the fifth row the second open wants to read, which the first shares, but it shares only
    // reads itself while the first holds write access, so it is refused. Access 0 asks for neither
    // reading nor writing and so passes even beside a share mode of 0.
    const ShareRow rows[] = {
        {"exclusive reader", GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {"readers sharing reads", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ,
         true},
        {"writer after a reader that shares only reads", GENERIC_READ, FILE_SHARE_READ,
         GENERIC_WRITE, FILE_SHARE_READ, false},
        {"writer after a reader sharing writes", GENERIC_READ, FILE_SHARE_WRITE, GENERIC_WRITE,
         FILE_SHARE_READ, true},
        {"reader that will not share with a writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ,
         FILE_SHARE_READ, false},
        {"both share everything", kReadWrite, FILE_SHARE_READ | FILE_SHARE_WRITE, kReadWrite,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"attribute access alongside an exclusive open", kReadWrite, 0, 0,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HANDLE first =
            open(u"\\Windows\\existing.txt", row.firstAccess, row.firstShare, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, first);
        // Spelled in another letter case on purpose: both spellings must count as one file, or the
        // conflict would go unnoticed.
        HANDLE second =
            open(u"\\WINDOWS\\existing.TXT", row.secondAccess, row.secondShare, OPEN_EXISTING);
        EXPECT_EQ(row.secondOpens, second != INVALID_HANDLE_VALUE);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
        } else {
            CloseHandle(second);
        }
        // Frees the file for the next row, whose first open would otherwise meet this one's share
        // mode.
        CloseHandle(first);
    }
    // Asks for full access and shares nothing, so it succeeds only if no open from the table is
    // still counted.
    HANDLE again = open(u"\\Windows\\existing.txt", kReadWrite, 0, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, again) << "closing released the share";
    CloseHandle(again);
}

TEST_F(FilesTest, HandlesOnlyDoWhatTheirAccessAllows) {
    // Both handles share reading and writing, so they can be open together and a refusal below
    // comes from the handle's own access.
    HANDLE reader = open(u"\\Windows\\existing.txt", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    // A marker value: after both refused calls it must still be 99, which shows that they do not
    // touch the count.
    DWORD count = 99;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    HANDLE writer = open(u"\\Windows\\existing.txt", GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char byte = 0;
    EXPECT_FALSE(ReadFile(writer, &byte, 1, &count, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(99u, count);
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ("old contents", hostContents("Windows/existing.txt"));

    // The handle was closed above, so its old value must no longer be recognised, even though it
    // once allowed reading.
    EXPECT_FALSE(ReadFile(reader, &byte, 1, &count, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(INVALID_FILE_SIZE, GetFileSize(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(nullptr, 0, nullptr, FILE_BEGIN));
}

// The same path is tried while the file is open, after it is closed and once it is gone, so each
// result follows from the step before.
TEST_F(FilesTest, DeletionRemovesOnlyFilesNotInUse) {
    HANDLE file = open(u"\\Windows\\existing.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\Existing.txt"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileW(u"\\Windows\\Existing.txt"));
    EXPECT_FALSE(fs::exists(folder_.root() / "Windows/existing.txt"));

    // A missing file and a missing folder above it are told apart by the error, as they are when
    // opening.
    EXPECT_FALSE(DeleteFileW(u"\\Windows\\existing.txt"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(DeleteFileW(u"\\None\\existing.txt"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A folder is refused as a target, and the host check confirms that it was not removed.
    EXPECT_FALSE(DeleteFileW(u"\\Windows"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(fs::is_directory(folder_.root() / "Windows"));
}

TEST_F(FilesTest, AttributesAndDirectories) {
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"\\"));
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(u"\\windows"));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(u"\\Windows\\EXISTING.TXT"));
    // Replaces all permissions with owner read, so the write permission is gone. The expected
    // value is READONLY alone, without NORMAL, which stands only for a file with no other
    // attribute.
    fs::permissions(folder_.root() / "Windows/existing.txt", fs::perms::owner_read);
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(u"\\Windows\\existing.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\Windows\\none"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    EXPECT_TRUE(CreateDirectoryW(u"\\Program Files", nullptr));
    EXPECT_TRUE(fs::is_directory(folder_.root() / "Program Files"));
    // Differs from the folder just made only in letter case, and must count as the same name even
    // where the host would keep the two apart.
    EXPECT_FALSE(CreateDirectoryW(u"\\program files", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_FALSE(CreateDirectoryW(u"\\None\\Deeper", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // The path climbs above the device's root, so it must be refused; the check on the root's
    // parent shows that no folder appeared on the host outside it.
    EXPECT_FALSE(CreateDirectoryW(u"\\..\\Escape", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(fs::exists(folder_.root().parent_path() / "Escape"));
}

// A read-only file (no owner-write permission) and a read-only folder holding a writable
// file. The stand-in decides read-only itself, so these hold for root as for any user.
class ReadOnlyFilesTest : public FilesTest {
  protected:
    // Order matters: writable.txt has to be in Locked before the folder loses its write
    // permission, or an ordinary user could not create it. Execute permission stays so that the
    // file inside can still be reached.
    void SetUp() override {
        FilesTest::SetUp();
        folder_.put("Windows/readonly.txt", "kept");
        fs::permissions(folder_.root() / "Windows/readonly.txt", fs::perms::owner_read);
        folder_.put("Locked/writable.txt", "kept");
        fs::permissions(folder_.root() / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Gives the folder its write permission back, so that its contents can be deleted when the
    // device folder is removed.
    void TearDown() override {
        fs::permissions(folder_.root() / "Locked", fs::perms::owner_all);
        FilesTest::TearDown();
    }
};

TEST_F(ReadOnlyFilesTest, ChangesAreRefusedWithAccessDenied) {
    struct Row {
        const char* name;
        // Holds the call without making it, so that the loop can clear the last error first.
        std::function<BOOL()> attempt;
        const char* untouched;  // host file that keeps "kept"; null: `absent` must not exist
        const char* absent;
    };
    // Builds an attempt that opens a path later. The inner lambda copies its arguments, and the
    // path literals live as long as the program. An open that succeeds by mistake is closed again,
    // so it fails the row without also upsetting the handle count.
    auto opens = [](LPCWSTR path, DWORD access, DWORD creation) {
        return [=] {
            HANDLE file = open(path, access, 0, creation);
            if (file == INVALID_HANDLE_VALUE) return FALSE;
            CloseHandle(file);
            return TRUE;
        };
    };
    const Row rows[] = {
        {"open a read-only file for writing",
         opens(u"\\Windows\\readonly.txt", GENERIC_WRITE, OPEN_EXISTING), "Windows/readonly.txt",
         nullptr},
        {"open a read-only file for reading and writing",
         opens(u"\\Windows\\readonly.txt", kReadWrite, OPEN_ALWAYS), "Windows/readonly.txt",
         nullptr},
        {"replace a read-only file",
         opens(u"\\Windows\\readonly.txt", GENERIC_WRITE, CREATE_ALWAYS), "Windows/readonly.txt",
         nullptr},
        {"delete a read-only file", [] { return DeleteFileW(u"\\Windows\\readonly.txt"); },
         "Windows/readonly.txt", nullptr},
        {"create a file in a read-only folder",
         opens(u"\\Locked\\new.txt", GENERIC_WRITE, CREATE_NEW), "Locked/writable.txt",
         "Locked/new.txt"},
        {"create a file in a read-only folder, always",
         opens(u"\\Locked\\new.txt", GENERIC_WRITE, CREATE_ALWAYS), "Locked/writable.txt",
         "Locked/new.txt"},
        {"delete a writable file in a read-only folder",
         [] { return DeleteFileW(u"\\Locked\\writable.txt"); }, "Locked/writable.txt", nullptr},
        {"create a folder in a read-only folder",
         [] { return CreateDirectoryW(u"\\Locked\\Sub", nullptr); }, "Locked/writable.txt",
         "Locked/Sub"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the code left by the row before; otherwise an attempt that failed without setting
        // an error would still appear to be refused correctly.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(row.attempt());
        EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
        // The path is used here without a null test, so each row has to name a file that holds
        // "kept"; only absent may be null.
        EXPECT_EQ("kept", hostContents(row.untouched));
        if (row.absent != nullptr) {
            EXPECT_FALSE(fs::exists(folder_.root() / row.absent));
        }
    }
}

TEST_F(ReadOnlyFilesTest, ReadingAndRewritingAWritableFileStillWork) {
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(u"\\Windows\\readonly.txt"));
    HANDLE reader = open(u"\\Windows\\readonly.txt", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    char buffer[8] = {};
    DWORD count = 0;
    // Asks for 8 bytes and gets the 4 of "kept"; the string is built from count, not from the
    // buffer's size.
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ("kept", std::string(buffer, count));
    CloseHandle(reader);

    // A writable file in a read-only folder can be replaced in place (nothing is created).
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(u"\\Locked\\writable.txt"));
    HANDLE writer = open(u"\\Locked\\writable.txt", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_TRUE(WriteFile(writer, "new", 3, &count, nullptr));
    CloseHandle(writer);
    // Proves that the old text was cut off as well as overwritten: writing 3 bytes over "kept"
    // without emptying it would leave "newt".
    EXPECT_EQ("new", hostContents("Locked/writable.txt"));
}

TEST_F(FilesTest, FlashDiskFilesNeedTheMountedPartition) {
    // Written through the host, so the file is there whether or not the partition is mounted.
    folder_.put("FlashDisk/app.exe", "program");
    HANDLE store = OpenStore(u"MSFlash");
    HANDLE partition = OpenPartition(store, u"Part00");
    // The handle stays open across the dismount, because the same one is needed to mount the
    // partition again.
    ASSERT_TRUE(DismountPartition(partition));
    EXPECT_EQ(INVALID_HANDLE_VALUE, open(u"\\FlashDisk\\app.exe", GENERIC_READ, 0, OPEN_EXISTING));
    // The whole folder disappears from the device, so the error is about the path and not about
    // the file.
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\FlashDisk"));
    EXPECT_FALSE(DeleteFileW(u"\\FlashDisk\\app.exe"));
    EXPECT_FALSE(CreateDirectoryW(u"\\FlashDisk\\New", nullptr));
    // Dismounting only hides the files: the host copy is still there after the refused deletion.
    EXPECT_TRUE(fs::exists(folder_.root() / "FlashDisk/app.exe"));

    // Mounting makes the same file reachable again with no need to put it back.
    ASSERT_TRUE(MountPartition(partition));
    HANDLE file = open(u"\\FlashDisk\\app.exe", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    CloseHandle(partition);
    CloseHandle(store);
}

}  // namespace
