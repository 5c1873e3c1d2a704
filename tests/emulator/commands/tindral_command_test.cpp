// The `tindral` executable as a user starts it: exit statuses and messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/without_flash_time.h"
#include "emulator/temporary_folder.h"
#include "tindral_process.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Starts the executable through a shell and compares its exit status and its merged standard
// output and error with fixed text. Tests join deviceOption() with further arguments and hand them
// to run(), which passes them to runTindral() with the script as standard input. No device exists
// when a test begins, so a test either checks that a refused command leaves none behind or first
// makes one with a short `key esc` run and then alters its files. The statuses told apart are 0, 1
// for an unusable device, 2 for bad usage, 3 for a script problem and 4 for a failed update.
class TindralCommandTest : public testing::Test {
  protected:
    // The fixture does not create this folder, so its existence tells whether a tindral run made
    // it.
    fs::path device() const { return folder_.path() / "device"; }
    fs::path folder_path() const { return folder_.path(); }
    // The result has no space at either end, so callers add their own when joining it to other
    // arguments.
    std::string deviceOption() const { return "--device " + shellQuoted(device().string()); }
    // The shell sees `arguments` as they are, so callers must quote paths themselves. Without
    // `input` the standard input is an empty file, so a command that reads it meets the end at
    // once instead of waiting.
    Finished run(const std::string& arguments, const std::string& input = "") {
        return runTindral(arguments, input, folder_.path());
    }

  private:
    // gtest builds a new fixture object for each test, so no test meets a device left by another.
    TemporaryFolder folder_;
};

TEST_F(TindralCommandTest, HelpDescribesOptionsAndScript) {
    const Finished finished = run("--help");
    EXPECT_EQ(finished.status, 0);
    // Only the presence of each name is checked, which leaves the wording and layout of the help
    // free to change.
    for (const char* part : {"--device", "--screen", "--program-path", "--chip", "--process",
                             "--refuse-open", "--script", "expect-message", "screenshot"})
        EXPECT_NE(finished.output.find(part), std::string::npos) << part;
}

TEST_F(TindralCommandTest, BadCommandLineExitsWithTwo) {
    // The value 240 lacks the `x` and the height. Since the whole output is compared, nothing
    // besides the complaint and the hint may be printed.
    const Finished finished = run("--screen 240 --script -");
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.output,
              "tindral: --screen wants WIDTHxHEIGHT, each 1 to 4096, not '240'\n"
              "Try 'tindral --help'.\n");
}

TEST_F(TindralCommandTest, MissingScriptFileExitsWithTwo) {
    const Finished finished = run(deviceOption() + " --script /nonexistent/run.txt");
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.output, "tindral: cannot read the script /nonexistent/run.txt\n");
    // The script has to be read before the device is made; the other order would leave a folder
    // behind.
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(TindralCommandTest, MalformedScriptExitsWithThreeAndChangesNothing) {
    const Finished finished = run(deviceOption() + " --script -", "wait-idle\nkey space\n");
    EXPECT_EQ(finished.status, 3);
    EXPECT_EQ(finished.output,
              "tindral: standard input: line 2: key: needs enter, esc, backspace, tab, up, down, "
              "left, right, home, end, delete, shift+left, shift+right, shift+home or shift+end\n");
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(TindralCommandTest, ImageOfAnotherSizeExitsWithOne) {
    fs::create_directories(device());
    // The temporary stream is closed at the end of this statement, so the five bytes are on disk
    // before tindral starts.
    std::ofstream(device() / "nand.bin") << "short";
    const Finished finished = run(deviceOption() + " --script -", "key esc\n");
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.output.find("nand.bin"), std::string::npos) << finished.output;
    // Still the five bytes of "short": an image of the wrong size is refused, not replaced or
    // extended.
    EXPECT_EQ(fs::file_size(device() / "nand.bin"), 5u);
}

TEST_F(TindralCommandTest, VersionAndUnknownSubcommands) {
    const Finished version = run("--version");
    EXPECT_EQ(version.status, 0);
    // Searching backwards from position 0 can match only there, so this tests for a prefix and
    // leaves the version itself open.
    EXPECT_EQ(version.output.rfind("tindral ", 0), 0u) << version.output;
    const Finished unknown = run("flash " + deviceOption());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "tindral: unknown subcommand 'flash'\nTry 'tindral --help'.\n");
    const Finished nothing = run("");
    EXPECT_EQ(nothing.status, 2);
    // One check covers all three runs above, none of which may make a device.
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(TindralCommandTest, EverySubcommandHasItsHelp) {
    for (const char* subcommand : {"run", "update"}) {
        const Finished help = run(std::string(subcommand) + " -h");
        EXPECT_EQ(help.status, 0) << subcommand;
        EXPECT_NE(help.output.find(std::string("Usage: tindral ") + subcommand), std::string::npos)
            << help.output;
        EXPECT_NE(help.output.find("--fault FAULT"), std::string::npos) << subcommand;
    }
}

TEST_F(TindralCommandTest, DirectoryAsScriptIsUnreadable) {
    // On Linux a directory can be opened for reading and only the read fails, so a check of the
    // open alone would not notice it.
    fs::create_directories(device());
    const Finished finished =
        run("run " + deviceOption() + " --script " + shellQuoted(device().string()));
    EXPECT_EQ(finished.status, 2);
    EXPECT_EQ(finished.output, "tindral: cannot read the script " + device().string() + "\n");
}

TEST_F(TindralCommandTest, ProgramExitCodeIsPrintedAndCheckedButIsNotTheStatus) {
    // Makes the device with the program's files on it. The result is not checked, so a failure
    // here shows up only in the expectations below.
    run("run -q " + deviceOption() + " --script -", "key esc\n");
    fs::remove(device() / "Program Files" / "Tindral" / "Up.bmp");
    // The script foretells the box and the code 255, so every step matches and tindral returns 0
    // although the program did not.
    const Finished expected = run("run -q " + deviceOption() + " --script -",
                                  "expect-message picture not exist\nanswer ok\nexpect-exit 255\n");
    EXPECT_EQ(expected.status, 0) << expected.output;
    EXPECT_EQ(expected.output, "program exited with code 255\n");
}

TEST_F(TindralCommandTest, ProgramThatEndsItselfWithStepsLeftIsAMismatch) {
    run("run -q " + deviceOption() + " --script -", "key esc\n");
    fs::remove(device() / "Program Files" / "Tindral" / "Up.bmp");
    const Finished finished = run("-q " + deviceOption() + " --script -",
                                  "# the missing skin\nanswer ok\nexpect-message never\nkey esc\n");
    EXPECT_EQ(finished.status, 3) << finished.output;
    EXPECT_EQ(finished.output,
              "program exited with code 255\n"
              "tindral: standard input: line 3: the program ended itself (exit code 255) at this "
              "step\n");
}

TEST_F(TindralCommandTest, UpdateSubcommandUpdatesFromAHostPicture) {
    run("run -q " + deviceOption() + " --script -", "key esc\n");
    // The picture lies inside the device folder but is named by its host path, as any other host
    // file would be.
    const fs::path logo = device() / "Program Files" / "Tindral" / "logo.bmp";
    const Finished finished = run("update -q " + deviceOption() + " " + shellQuoted(logo.string()));
    EXPECT_EQ(finished.status, 0) << finished.output;
    EXPECT_EQ(testsupport::withoutFlashTime(finished.output),
              "Success: Windows CE Boot picture updated successfully!\n"
              "program exited with code 0\n");
    // The copy made for the update must be gone, yet the folder must remain: is_empty() throws if
    // the path does not exist.
    EXPECT_TRUE(fs::is_empty(device() / "Storage Card"));
}

// A program that ends itself still has its box in the report: the one that said why.
TEST_F(TindralCommandTest, UpdateReportsTheBoxOfAProgramThatEndsItself) {
    run("run -q " + deviceOption() + " --script -", "key esc\n");
    const fs::path logo = folder_path() / "logo.bmp";
    fs::copy_file(device() / "Program Files" / "Tindral" / "logo.bmp", logo);
    fs::remove(device() / "Program Files" / "Tindral" / "Up.bmp");
    const Finished text = run("update -q " + deviceOption() + " " + shellQuoted(logo.string()));
    // A program ending itself gives 4 here, whereas `run` gives 0 when its script expects that
    // end.
    EXPECT_EQ(text.status, 4);
    EXPECT_EQ(text.output,
              "Tindral: picture not exist\n"
              "program exited with code 255\n"
              "tindral: the update failed: the program ended itself (exit code 255)\n");
    // The skin is still missing from the first run, so the same failure repeats and only the form
    // of the report differs.
    const Finished json =
        run("update -q --json " + deviceOption() + " " + shellQuoted(logo.string()));
    EXPECT_EQ(json.status, 4);
    EXPECT_NE(
        json.output.find(R"("message_boxes":[{"caption":"Tindral","text":"picture not exist"}])"),
        std::string::npos)
        << json.output;
}

TEST_F(TindralCommandTest, DebugOutputIsLabelledLoggedOrSilenced) {
    const fs::path logo = folder_path() / "logo.bmp";
    run("run -q " + deviceOption() + " --script -", "key esc\n");
    fs::copy_file(device() / "Program Files" / "Tindral" / "logo.bmp", logo);
    const Finished labelled = run("update " + deviceOption() + " " + shellQuoted(logo.string()));
    EXPECT_EQ(labelled.status, 0);
    // The leading newline in the search text requires the label to stand at the start of a line.
    EXPECT_NE(labelled.output.find("\ndevice: FMD: Using 1bit ECC.\n"), std::string::npos)
        << labelled.output;

    const fs::path log = folder_path() / "device.log";
    const fs::path trace = folder_path() / "trace.txt";
    const Finished logged =
        run("update -v --log " + shellQuoted(log.string()) + " --trace " +
            shellQuoted(trace.string()) + " " + deviceOption() + " " + shellQuoted(logo.string()));
    EXPECT_EQ(logged.status, 0);
    // With --log the driver's text goes to the file, so not even its label may remain in the
    // output.
    EXPECT_EQ(logged.output.find("device:"), std::string::npos) << logged.output;
    EXPECT_NE(logged.output.find("board: "), std::string::npos) << logged.output;
    // The 38 blocks are 17 to 54, and equal numbers mean that no erase was started in vain.
    EXPECT_NE(logged.output.find(" 38 erases started, 38 blocks erased\n"), std::string::npos)
        << logged.output;
    EXPECT_NE(logged.output.find("checker: 0 protocol violations\n"), std::string::npos)
        << logged.output;
    std::ifstream logFile(log);
    const std::string logText((std::istreambuf_iterator<char>(logFile)), {});
    EXPECT_NE(logText.find("FMD: Using 1bit ECC."), std::string::npos) << logText;
    // A lower bound only, because the trace's exact length is not part of what is promised here.
    EXPECT_GT(fs::file_size(trace), 100000u);

    const Finished quiet = run("update -q " + deviceOption() + " " + shellQuoted(logo.string()));
    EXPECT_EQ(
        testsupport::withoutFlashTime(quiet.output),
        "Success: Windows CE Boot picture updated successfully!\nprogram exited with code 0\n");
}

TEST_F(TindralCommandTest, ScriptedRunSavesScreenshotsAndEndsWithTheProgram) {
    // This path goes into the script text and not onto the command line, so it is not quoted for
    // the shell.
    const fs::path shot = device().parent_path() / "start.png";
    const Finished finished = run(deviceOption() + " --screen 320x240 --script -",
                                  "screenshot " + shot.string() + "\nkey esc\nexpect-exit 0\n");
    EXPECT_EQ(finished.status, 0) << finished.output;
    // Together with the next check this allows `tindral:` only at the very start of the output, as
    // part of the "made the device" line. Any warning or error would add another.
    EXPECT_EQ(finished.output.find("tindral:"), finished.output.find("tindral: made the device"))
        << finished.output;
    EXPECT_EQ(finished.output.find("tindral:", 1), std::string::npos) << finished.output;
    std::ifstream png(shot, std::ios::binary);
    // Filled with zeros beforehand, so a missing or short file fails the comparison with the
    // eight-byte PNG signature.
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(fs::exists(device() / "Program Files" / "Tindral" / "Up.bmp"));
}

}  // namespace
}  // namespace emulator
