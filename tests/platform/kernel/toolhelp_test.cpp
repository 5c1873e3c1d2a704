// The device's process table seen through ToolHelp snapshots, OpenProcess, GetModuleFileNameW
// on a process, GetExitCodeProcess and TerminateProcess.
#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/module.h"
#include "platform/processes.h"

namespace {

using platform::ProcessTable;

// The two fields of a snapshot entry that the tests compare. The defaulted equality lets EXPECT_EQ
// compare whole vectors, so order and number of entries count too.
struct Listed {
    DWORD id;
    std::u16string exeFile;
    bool operator==(const Listed&) const = default;
};

// The process table and the program path outlive a single test, so both are put back before and
// after each one. Comparing open handle counts makes a test fail if it leaves a snapshot or
// process handle open.
class ToolhelpTest : public testing::Test {
  protected:
    void SetUp() override {
        ProcessTable::reset();
        platform::setProgramPath(u"\\Program Files\\Tindral\\Tindral.exe");
        handlesBefore_ = platform::openHandleCount();
    }
    void TearDown() override {
        EXPECT_EQ(handlesBefore_, platform::openHandleCount());
        ProcessTable::reset();
        platform::setProgramPath(u"");
    }

    // Every entry of one snapshot, walked as the program walks it.
    static std::vector<Listed> walk() {
        std::vector<Listed> listed;
        const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        EXPECT_NE(INVALID_HANDLE_VALUE, snapshot);
        PROCESSENTRY32 entry;
        // The caller must fill in dwSize before the first call. BadArgumentsAreRefused shows that
        // one byte less, 563, is refused.
        entry.dwSize = 564;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry)) {
            EXPECT_EQ(564u, entry.dwSize);
            listed.push_back({entry.th32ProcessID, entry.szExeFile});
        }
        // The loop stops on any FALSE, so only the last error tells the end of the list from a
        // failed call. It is read before the snapshot is closed, since a later call may change it.
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
        EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
        return listed;
    }

    static std::u16string executableOf(HANDLE process, DWORD capacity) {
        // The '#' filling exposes a missing terminator: the string is read up to the first null,
        // so leftover '#' characters would spoil the comparison.
        std::u16string buffer(capacity, u'#');
        const DWORD length =
            GetModuleFileNameW(static_cast<HMODULE>(process), buffer.data(), capacity);
        return length == 0 ? std::u16string() : std::u16string(buffer.c_str());
    }

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(ToolhelpTest, ListsTheProgramThenTheAddedProcessesInOrder) {
    const DWORD tool = ProcessTable::add(u"\\FlashDisk\\tool.exe");
    const DWORD shell = ProcessTable::add(u"\\Windows\\explorer.exe");
    EXPECT_NE(tool, shell);
    EXPECT_EQ(GetCurrentProcessId(), ProcessTable::programId());
    // The program comes first although no test adds it, and each name is the last part of the
    // path: \FlashDisk\tool.exe is listed as tool.exe.
    const std::vector<Listed> expected = {
        {ProcessTable::programId(), u"Tindral.exe"}, {tool, u"tool.exe"}, {shell, u"explorer.exe"}};
    EXPECT_EQ(expected, walk());
}

TEST_F(ToolhelpTest, AnOpenedProcessNamesItsExecutableCutToTheCapacity) {
    const std::u16string longPath =
        u"\\FlashDisk\\a rather long folder name\\and another one\\tool.exe";
    ASSERT_GT(longPath.size(), 50u);
    const DWORD id = ProcessTable::add(longPath);
    const HANDLE process = OpenProcess(0, FALSE, id);
    ASSERT_NE(nullptr, process);
    EXPECT_EQ(longPath, executableOf(process, MAX_PATH));
    // The capacity includes the terminator: 50 leaves room for 49 of the path's 61 characters.
    EXPECT_EQ(longPath.substr(0, 49), executableOf(process, 50));

    const HANDLE program = OpenProcess(0, FALSE, ProcessTable::programId());
    EXPECT_EQ(u"\\Program Files\\Tindral\\Tindral.exe", executableOf(program, 50));
    EXPECT_TRUE(CloseHandle(program));
    EXPECT_TRUE(CloseHandle(process));
}

TEST_F(ToolhelpTest, TerminationEndsTheProcessWithTheExitCodeGiven) {
    const DWORD first = ProcessTable::add(u"\\FlashDisk\\one.exe");
    const DWORD second = ProcessTable::add(u"\\FlashDisk\\two.exe");
    // Taken while all three processes run, and walked again only after one of them has ended.
    const HANDLE snapshotBefore = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);

    const HANDLE process = OpenProcess(0, FALSE, second);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(process, &exitCode));
    EXPECT_EQ(STILL_ACTIVE, exitCode);
    // Hands back the code just read, so the process ends with STILL_ACTIVE as its exit code. From
    // then on GetExitCodeProcess gives the same answer as for a running process, and only the
    // table can tell the two apart.
    EXPECT_TRUE(TerminateProcess(process, exitCode));
    EXPECT_FALSE(TerminateProcess(process, 1)) << "a process ends once";
    ASSERT_TRUE(GetExitCodeProcess(process, &exitCode));
    EXPECT_EQ(STILL_ACTIVE, exitCode);
    EXPECT_TRUE(CloseHandle(process));

    EXPECT_FALSE(ProcessTable::isRunning(second));
    EXPECT_TRUE(ProcessTable::isRunning(first));
    EXPECT_EQ(std::vector<DWORD>{second}, ProcessTable::terminated());
    // An ended process has an exit code in the table, even one equal to STILL_ACTIVE; a running
    // one has none.
    EXPECT_EQ(std::optional<DWORD>(STILL_ACTIVE), ProcessTable::exitCode(second));
    EXPECT_EQ(std::nullopt, ProcessTable::exitCode(first));
    // Cleared first, so that the error checked below must come from OpenProcess. The id can no
    // longer be opened, though the handle opened earlier still answered after the termination.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, OpenProcess(0, FALSE, second));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());

    const std::vector<Listed> after = {{ProcessTable::programId(), u"Tindral.exe"},
                                       {first, u"one.exe"}};
    EXPECT_EQ(after, walk());

    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    int listedBefore = 0;
    for (BOOL more = Process32First(snapshotBefore, &entry); more;
         more = Process32Next(snapshotBefore, &entry))
        ++listedBefore;
    EXPECT_EQ(3, listedBefore) << "a snapshot keeps the list it was taken with";
    EXPECT_TRUE(CloseToolhelp32Snapshot(snapshotBefore));
}

TEST_F(ToolhelpTest, TheDeviceCanRefuseToOpenAProcess) {
    const DWORD guarded = ProcessTable::add(u"\\FlashDisk\\guard.exe");
    ProcessTable::refuseOpen(guarded);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, OpenProcess(0, FALSE, guarded));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    // An id this test never added gives null as well, without any refusal being set.
    EXPECT_EQ(nullptr, OpenProcess(0, FALSE, 0xBEEF));
    EXPECT_EQ(2u, walk().size()) << "a refused process is still listed";
}

TEST_F(ToolhelpTest, SnapshotsCanBeMadeToFail) {
    ProcessTable::failSnapshots(true);
    // A failed snapshot is INVALID_HANDLE_VALUE, whereas a failed OpenProcess is null; callers
    // must test for the right one.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    ProcessTable::failSnapshots(false);
    EXPECT_EQ(1u, walk().size());
}

TEST_F(ToolhelpTest, BadArgumentsAreRefused) {
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateToolhelp32Snapshot(0x8, 0)) << "modules not served";
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    entry.dwSize = 563;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_FALSE(Process32First(snapshot, nullptr));

    const HANDLE process = OpenProcess(0, FALSE, ProcessTable::programId());
    // The size is valid again, so only the kind of handle can make the next call fail.
    entry.dwSize = 564;
    EXPECT_FALSE(Process32First(process, &entry)) << "not a snapshot";
    EXPECT_FALSE(CloseToolhelp32Snapshot(process));
    DWORD exitCode = 0;
    EXPECT_FALSE(GetExitCodeProcess(snapshot, &exitCode)) << "not a process";
    EXPECT_FALSE(TerminateProcess(snapshot, 0));
    // The refused CloseToolhelp32Snapshot left the process handle open, so it still has to be
    // closed here for the fixture's handle count to match.
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
}

}  // namespace
