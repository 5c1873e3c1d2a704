// The program's module: GetModuleFileNameW for the program (cut to the caller's capacity as the
// platform does) and GetModuleHandleW by name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/module.h"

namespace {

class ModuleTest : public testing::Test {
  protected:
    // The program path is shared by the whole process, so it must not carry over into the next
    // test.
    void TearDown() override { platform::setProgramPath(u""); }
};

struct FileNameCase {
    const char* name;
    std::u16string path;
    DWORD capacity;
    DWORD result;
    std::u16string copied;
    DWORD lastError;  // checked only when the path is cut
};

void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }

// The prefix takes 15 characters and the extension 4, so a length of 199 gets 180 fillers.
// `length` must be at least 19, or the unsigned subtraction wraps.
std::u16string pathOfLength(std::size_t length) {
    std::u16string path = u"\\Program Files\\";
    path.append(length - path.size() - 4, u'd');
    return path + u".exe";
}

class ModuleFileNameTest : public ModuleTest, public testing::WithParamInterface<FileNameCase> {};

TEST_P(ModuleFileNameTest, CopiesOrCutsThePath) {
    const FileNameCase& c = GetParam();
    platform::setProgramPath(c.path);
    // Eight extra characters behind the stated capacity make `buffer[c.capacity]` valid to read
    // and reveal a write past the end.
    std::u16string buffer(c.capacity + 8, u'#');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.result, GetModuleFileNameW(nullptr, buffer.data(), c.capacity));
    // Reading up to the first null also requires the call to have written a terminator.
    EXPECT_EQ(c.copied, std::u16string(buffer.c_str()));
    EXPECT_EQ(u'#', buffer[c.capacity]) << "wrote past the capacity";
    // A result equal to the capacity marks a cut path: with capacity 8, the 8-character path is
    // copied as 7 characters plus terminator and 8 is returned. A path that fits returns its
    // length, which is below the capacity.
    if (c.result == c.capacity) {
        EXPECT_EQ(static_cast<DWORD>(c.lastError), GetLastError());
    }
}

// The two sides of the limit for a 200-character buffer: 199 plus the terminator just fits, 200
// loses its last character.
const std::u16string k199 = pathOfLength(199);
const std::u16string k200 = pathOfLength(200);

INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleFileNameTest,
    testing::Values(FileNameCase{"Fits", u"\\Windows\\Tindral.exe", 200, 20,
                                 u"\\Windows\\Tindral.exe", 0},
                    FileNameCase{"OneCharacterToSpare", u"\\a\\b.exe", 9, 8, u"\\a\\b.exe", 0},
                    FileNameCase{"NoRoomForTheTerminator", u"\\a\\b.exe", 8, 8, u"\\a\\b.ex",
                                 ERROR_INSUFFICIENT_BUFFER},
                    FileNameCase{"MuchLonger", u"\\FlashDisk\\tools\\x.exe", 12, 12,
                                 u"\\FlashDisk\\", ERROR_INSUFFICIENT_BUFFER},
                    FileNameCase{"Length199In200", k199, 200, 199, k199, 0},
                    FileNameCase{"Length200In200", k200, 200, 200, k200.substr(0, 199),
                                 ERROR_INSUFFICIENT_BUFFER},
                    FileNameCase{"NoPathSet", u"", 200, 0, u"", 0}),
    [](const testing::TestParamInfo<FileNameCase>& info) { return info.param.name; });

TEST_F(ModuleTest, ModuleHandleOfTheProgramByNullOrItsFileName) {
    platform::setProgramPath(u"\\Storage Card\\Tindral.exe");
    const HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(nullptr, program);
    // The file name alone is enough, without its directory and in any letter case.
    EXPECT_EQ(program, GetModuleHandleW(u"tindral.EXE"));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, GetModuleHandleW(u"coredll.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());

    WCHAR path[MAX_PATH];
    // Counts the characters without the terminator: 14 for the directory with both backslashes and
    // 11 for the file name.
    EXPECT_EQ(25u, GetModuleFileNameW(program, path, MAX_PATH));
    EXPECT_EQ(std::u16string(u"\\Storage Card\\Tindral.exe"), path);
}

TEST_F(ModuleTest, UnknownModuleOrZeroCapacityFails) {
    platform::setProgramPath(u"\\Windows\\Tindral.exe");
    WCHAR path[8] = {u'#'};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), path, 8));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    // With no capacity even the terminator has no room, so the mark in the first character must
    // survive.
    EXPECT_EQ(0u, GetModuleFileNameW(nullptr, path, 0));
    EXPECT_EQ(u'#', path[0]);
}

}  // namespace
