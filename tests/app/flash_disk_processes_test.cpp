// Processes running from the flash partition: offered one at a time at start-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/processes.h"
#include "platform/text.h"
#include "program_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

// Gives the emulated device a set of running processes, starts the program and checks which of
// them it offers to end. Each offer is a box that the script answers with ok or cancel, and
// ProcessTable then tells what was terminated and what still runs. The driver library serves as
// the sign of how start-up went: it exists when the program carried on and is missing when it gave
// up. Order matters, as processes are offered in the order listed and processIds follows the same
// order.
constexpr UINT kExclamationOk = MB_OK | MB_ICONEXCLAMATION;

using platform::ProcessTable;
using FlashDiskProcessTest = ProgramFixture;

std::u16string confirmation(const std::string& path) {
    // The path follows the colon directly, without a space.
    return u"Confirm to shutdown process:" + platform::toUtf16(path);
}

void expectBox(const platform::MessageBoxRecord& box, const std::u16string& text, UINT style) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, u"Warning");
    EXPECT_EQ(box.style, style);
}

TEST_F(FlashDiskProcessTest, ProcessesElsewhereAreNotOffered) {
    // Near misses of the prefix "\FlashDisk\": another directory, another case, a longer name, no
    // second backslash, and no leading backslash. The comparison is therefore exact and includes
    // both separators.
    options.processes = {"\\Windows\\a.exe", "\\flashdisk\\b.exe", "\\FlashDiskData\\c.exe",
                         "\\FlashDiskd.exe", "FlashDisk\\e.exe"};
    start();
    EXPECT_TRUE(boxes().empty());
    for (DWORD id : processIds) EXPECT_TRUE(ProcessTable::isRunning(id)) << id;
    EXPECT_TRUE(fs::exists(driverLibrary()));
}

TEST_F(FlashDiskProcessTest, ConfirmedProcessIsTerminatedAndTheProgramStarts) {
    options.processes = {"\\FlashDisk\\a.exe"};
    start();
    steps("expect-message Confirm to shutdown process\nanswer ok");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    expectBox(shown[0], confirmation("\\FlashDisk\\a.exe"), MB_OKCANCEL);
    EXPECT_EQ(shown[0].owner, mainWindow());
    EXPECT_EQ(ProcessTable::terminated(), processIds);
    // The process is ended with STILL_ACTIVE as its exit code, so this value cannot tell a
    // terminated process from a running one; the list of terminated processes can.
    EXPECT_EQ(ProcessTable::exitCode(processIds[0]), STILL_ACTIVE);
    EXPECT_TRUE(fs::exists(driverLibrary()));
}

TEST_F(FlashDiskProcessTest, RefusalAtTheSecondKeepsTheFirstTerminatedAndEndsTheProgram) {
    // The process in the middle lies elsewhere and is passed over without a box, so the second
    // question is about the third process.
    options.processes = {"\\FlashDisk\\a.exe", "\\Windows\\x.exe", "\\FlashDisk\\b.exe"};
    start();
    steps(
        "answer ok\nexpect-message \\FlashDisk\\b.exe\nanswer cancel\n"
        "expect-message The user cancel the operation");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 3u);
    expectBox(shown[0], confirmation("\\FlashDisk\\a.exe"), MB_OKCANCEL);
    expectBox(shown[1], confirmation("\\FlashDisk\\b.exe"), MB_OKCANCEL);
    expectBox(shown[2], u"The user cancel the operation", kExclamationOk);
    // Refusing ends the program after its message, still with exit code 0.
    EXPECT_EQ(finish("answer ok"), 0);
    // What was confirmed before the refusal is not undone, and the refused process keeps running.
    EXPECT_EQ(ProcessTable::terminated(), std::vector<DWORD>{processIds[0]});
    EXPECT_TRUE(ProcessTable::isRunning(processIds[1]));
    EXPECT_TRUE(ProcessTable::isRunning(processIds[2]));
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

TEST_F(FlashDiskProcessTest, ProcessThatCannotBeOpenedIsSkippedAfterAMessage) {
    options.processes = {"\\FlashDisk\\a.exe", "\\FlashDisk\\b.exe"};
    // Opening this process fails, so the error takes the place of its confirmation; the program
    // then goes on to the next process.
    options.refusedProcesses = {"\\FlashDisk\\a.exe"};
    start();
    steps("expect-message Open process error\nanswer ok\nexpect-message b.exe\nanswer ok");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    expectBox(shown[0], u"Open process error", kExclamationOk);
    expectBox(shown[1], confirmation("\\FlashDisk\\b.exe"), MB_OKCANCEL);
    EXPECT_EQ(ProcessTable::terminated(), std::vector<DWORD>{processIds[1]});
    EXPECT_TRUE(ProcessTable::isRunning(processIds[0]));
    EXPECT_TRUE(fs::exists(driverLibrary()));
}

TEST_F(FlashDiskProcessTest, LongPathIsCutToTheBuffer) {
    // The path has 11 + 60 + 4 = 75 characters. The box shows the first 49, which are the prefix
    // and 38 of the letters, yet the right process is still terminated.
    const std::string path = "\\FlashDisk\\" + std::string(60, 'p') + ".exe";
    options.processes = {path};
    start();
    steps("expect-message Confirm to shutdown process\nanswer ok");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    expectBox(shown[0], confirmation(path.substr(0, 49)), MB_OKCANCEL);
    EXPECT_EQ(ProcessTable::terminated(), processIds);
}

TEST_F(FlashDiskProcessTest, FailedSnapshotEndsTheProgram) {
    // The device is brought up and the program launched in separate steps, so that the failure is
    // in force before the program takes its snapshot.
    bringUp();
    ProcessTable::failSnapshots(true);
    launch();
    steps("expect-message Failed to get system snapshot");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    // The text ends in the full-width exclamation mark U+FF01, not the ASCII one; the script's
    // expected text stops before it.
    expectBox(shown[0], u"Failed to get system snapshot\uff01", kExclamationOk);
    EXPECT_EQ(finish("answer ok"), 0);
    // Switched back so that the setting does not outlast this test.
    ProcessTable::failSnapshots(false);
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

}  // namespace
}  // namespace apptest
