// The `tindral` executable as a user starts it: exit statuses and messages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Each test runs the real executable through the shell, with a device folder inside a temporary
// folder, and compares the exit status and the text it printed. The fixture's run() hands the
// arguments and the script text to runTindral(), which feeds the script from a file and collects
// both output streams together. Several tests then look at the device folder to see what the run
// created or left alone.
struct Finished {
    int status;
    std::string output;  // standard output and standard error
};

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs tindral with `arguments` (already quoted for the shell) and `input` on standard input.
Finished runTindral(const std::string& arguments, const std::string& input,
                    const fs::path& workFolder) {
    // popen() opened for reading gives no way to write to the command, so the input goes through a
    // file.
    const fs::path inputFile = workFolder / "stdin.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the shell opens it.
    std::ofstream(inputFile) << input;
    const std::string command = shellQuoted(TINDRAL_EXECUTABLE) + " " + arguments + " < " +
                                shellQuoted(inputFile.string()) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    // Reads until the output ends, before pclose() waits for the command; otherwise a command with
    // much output could block on a full pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit. Any other end gives -1, which no real
    // exit status equals, as those run from 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class TindralCommandTest : public testing::Test {
  protected:
    // The fixture does not create this folder, so a test can tell from its absence that the run
    // stopped before setting up a device.
    fs::path device() const { return folder_.path() / "device"; }
    std::string deviceOption() const { return "--device " + shellQuoted(device().string()); }
    Finished run(const std::string& arguments, const std::string& input = "") {
        return runTindral(arguments, input, folder_.path());
    }

  private:
    // googletest builds a new fixture for each test, so no test sees the device of another.
    TemporaryFolder folder_;
};

TEST_F(TindralCommandTest, HelpDescribesOptionsAndScript) {
    const Finished finished = run("--help");
    EXPECT_EQ(finished.status, 0);
    for (const char* part : {"--device", "--screen", "--program-path", "--chip", "--process",
                             "--refuse-open", "--script", "expect-message", "screenshot"})
        EXPECT_NE(finished.output.find(part), std::string::npos) << part;
}

TEST_F(TindralCommandTest, BadCommandLineExitsWithTwo) {
    // The size lacks its height, and the message has to quote the value as it was given.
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
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(TindralCommandTest, MalformedScriptExitsWithThreeAndChangesNothing) {
    // The fault is in the second line, after a good one: the script must be refused as a whole
    // before the device folder is made.
    const Finished finished = run(deviceOption() + " --script -", "wait-idle\nkey space\n");
    EXPECT_EQ(finished.status, 3);
    EXPECT_EQ(finished.output, "tindral: standard input: line 2: key: needs enter or esc\n");
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(TindralCommandTest, ImageOfAnotherSizeExitsWithOne) {
    fs::create_directories(device());
    // Five bytes, far from the size of a chip image. The size checked at the end shows that the
    // run did not replace or extend the file.
    std::ofstream(device() / "nand.bin") << "short";
    const Finished finished = run(deviceOption() + " --script -", "key esc\n");
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.output.find("nand.bin"), std::string::npos) << finished.output;
    EXPECT_EQ(fs::file_size(device() / "nand.bin"), 5u);
}

TEST_F(TindralCommandTest, ScriptedRunSavesScreenshotsAndEndsWithTheProgram) {
    // The screenshot goes beside the device folder, not into it.
    const fs::path shot = device().parent_path() / "start.png";
    const Finished finished = run(deviceOption() + " --screen 320x240 --script -",
                                  "screenshot " + shot.string() + "\nkey esc\nexpect-exit 0\n");
    EXPECT_EQ(finished.status, 0) << finished.output;
    // The program's own messages begin with this prefix, so a run that went well must not print
    // it.
    EXPECT_EQ(finished.output.find("tindral:"), std::string::npos) << finished.output;
    std::ifstream png(shot, std::ios::binary);
    // Starts as eight zero bytes, so a missing or shorter file fails the comparison with the PNG
    // signature.
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(fs::exists(device() / "Program Files" / "Tindral" / "Up.bmp"));
}

}  // namespace
}  // namespace emulator
