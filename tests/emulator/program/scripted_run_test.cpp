// Whole runs of the emulator in this process, on the real program: what a script that does
// not fit the screen reports, and that the program is brought to an end afterwards.
#include "program/scripted_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "device/device_folder_setup.h"
#include "platform/board.h"
#include "platform/device_folder.h"
#include "platform/message_boxes.h"
#include "emulator/made_device.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Gives each test a device folder path inside a temporary folder and runs whole scripts against
// it, collecting both output streams. The board and the device root belong to the process, so they
// are put back after each test.
class EmulatorRunTest : public testing::Test {
  protected:
    EmulatorRunTest() {
        // Only a path so far: the run creates the folder itself, which lets a test check that it
        // was never made.
        options.session.deviceFolder = folder_.path() / "device";
        options.session.createDevice = true;  // as tindral run does
        // Rows that wait for something that never comes take this full second, and their expected
        // messages quote it as "1.0 s". Tests whose script should succeed raise it to 10.
        options.session.timeoutSeconds = 1;
        options.session.quiet = true;
    }
    void TearDown() override {
        platform::hw::Board::instance().reset(platform::hw::kChipEcDa);
        platform::DeviceFolder::setRoot({});
    }

    RunOutcome run(std::string_view script) {
        // Emptied on each call, so a test that runs several scripts sees only the text of the
        // latest.
        errors.str({});
        out.str({});
        const RunOutcome outcome = runEmulator(options, "s.txt", script, out, errors);
        EXPECT_FALSE(outcome.programStillRunning);
        return outcome;
    }
    // The tests take this file as the sign of a program not yet closed: it must be gone after a
    // run.
    fs::path driverLibrary() const {
        return options.session.deviceFolder / "Windows" / "quorvel.dll";
    }

    RunOptions options;
    std::ostringstream out;
    std::ostringstream errors;

  private:
    TemporaryFolder folder_;
};

TEST_F(EmulatorRunTest, ScriptThatClosesTheProgramPrintsItsExitCode) {
    options.session.timeoutSeconds = 10;
    EXPECT_EQ(run("wait-idle\nkey esc\nexpect-exit 0\n").status, kExitOk);
    // The whole text is compared, so the note about the new device folder is the only thing
    // written to errors, even with quiet set.
    EXPECT_EQ(
        errors.str(),
        "tindral: made the device folder " + options.session.deviceFolder.string() +
            ": chip \"EC DA\", 276824064 bytes of flash, with the boot loader, the OS image and "
            "flash-disk sectors\n");
    EXPECT_EQ(out.str(), "program exited with code 0\n");
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

TEST_F(EmulatorRunTest, MalformedScriptStopsBeforeTheDeviceIsTouched) {
    // The first line is valid, yet it has no effect: the whole script is parsed before the device
    // folder is made.
    EXPECT_EQ(run("wait-idle\npress 1 2\n").status, kExitScriptFailed);
    EXPECT_EQ(errors.str(), "tindral: s.txt: line 2: unknown command 'press'\n");
    EXPECT_FALSE(fs::exists(options.session.deviceFolder));
}

TEST_F(EmulatorRunTest, DeviceThatCannotBeSetUpStopsBeforeTheProgramStarts) {
    fs::create_directories(options.session.deviceFolder);
    // An image of 5 bytes in an existing folder makes the setup fail, although createDevice is
    // set.
    std::ofstream(options.session.deviceFolder / kNandImageName) << "short";
    // The list is shared by the process, so boxes from earlier tests must not count below.
    platform::MessageBoxes::clear();
    EXPECT_EQ(run("key esc\n").status, kExitDeviceSetupFailed);
    EXPECT_NE(errors.str().find("nand.bin"), std::string::npos) << errors.str();
    EXPECT_TRUE(platform::MessageBoxes::shown().empty());
    EXPECT_FALSE(fs::exists(driverLibrary()));
}

struct Mismatch {
    const char* name;
    const char* script;
    const char* error;  // the whole first line written to `errors`
};

class MismatchTest : public EmulatorRunTest, public testing::WithParamInterface<Mismatch> {
  protected:
    // With the device made beforehand, the run has no new folder to report, and the mismatch is
    // the first line in errors.
    void SetUp() override { makeDevice(options.session); }
};

TEST_P(MismatchTest, NamesTheLineAndClosesTheProgram) {
    EXPECT_EQ(run(GetParam().script).status, kExitScriptFailed);
    const std::string text = errors.str();
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().error);
    EXPECT_FALSE(fs::exists(driverLibrary())) << "the program was not closed";
}

// The tap at 180 195 opens the file dialog that the next step needs. Columns run from 0 to 239, so
// x = 240 is the first one off the screen. An empty script has no last step, so its message
// carries no line number.
INSTANTIATE_TEST_SUITE_P(
    Rows, MismatchTest,
    testing::Values(
        Mismatch{"MessageBoxThatNeverComes", "# start\nexpect-message Release file failed\n",
                 "tindral: s.txt: line 2: no message box saying \"Release file failed\" "
                 "appeared within 1.0 s"},
        Mismatch{"AnswerWithoutABox", "answer ok\n",
                 "tindral: s.txt: line 1: no message box to answer appeared within 1.0 s"},
        Mismatch{"FileDialogThatNeverComes", "choose logo.bmp\n",
                 "tindral: s.txt: line 1: no file dialog appeared within 1.0 s"},
        Mismatch{"FileNotListed", "tap 180 195\nchoose other.bmp\n",
                 "tindral: s.txt: line 2: the file dialog does not list \"other.bmp\" (it lists "
                 "Down.bmp, logo.bmp, Up.bmp)"},
        Mismatch{"PathOfNoFile", "tap 180 195\nchoose \\Storage Card\\none.bmp\n",
                 "tindral: s.txt: line 2: the device has no file \"\\Storage Card\\none.bmp\""},
        Mismatch{"PointOffTheScreen", "tap 240 10\n",
                 "tindral: s.txt: line 1: the point 240, 10 is off the 240 x 320 screen"},
        Mismatch{"ProgramLeftRunning", "wait-idle\n",
                 "tindral: s.txt: line 1: the program is still running 1.0 s after the last "
                 "step; end the script with a step that closes it"},
        Mismatch{"EmptyScriptLeavesTheProgramRunning", "# nothing\n",
                 "tindral: s.txt: the program is still running 1.0 s after the last step; end "
                 "the script with a step that closes it"},
        Mismatch{"InputAfterTheEnd", "key esc\nexpect-exit 0\ntap 10 10\n",
                 "tindral: s.txt: line 3: the program has ended (exit code 0)"},
        Mismatch{"OtherExitCode", "key esc\nexpect-exit 1\n",
                 "tindral: s.txt: line 2: the program ended with exit code 0, not 1"}),
    [](const testing::TestParamInfo<Mismatch>& info) { return info.param.name; });

// A file that cannot be opened gives an empty string, not an error.
std::string fileBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << input.rdbuf();
    return bytes.str();
}

// Each screenshot is taken when the program is idle: its worker thread too has reached the
// message box it shows, so every run draws the same screens.
TEST_F(EmulatorRunTest, RunsOfOneScriptGiveTheSameScreenshots) {
    // Set once, before the loop, so all three runs meet the same fault.
    addFault("erase-fail=30", options.session.faults);
    options.session.timeoutSeconds = 10;
    // Copied because the loop overwrites the option; run 1 then uses "device1" beside the original
    // path.
    const fs::path base = options.session.deviceFolder;
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 3; ++run) {
        options.session.deviceFolder = base.string() + std::to_string(run);
        const fs::path shots =
            options.session.deviceFolder.parent_path() / ("shots" + std::to_string(run));
        fs::create_directories(shots);
        std::string script;
        for (const char* step :
             {"tap 172 271", "screenshot 1.png", "expect-message Error2", "answer ok",
              "screenshot 2.png", "answer ok", "screenshot 3.png", "key esc", "expect-exit 0"}) {
            std::string line = step;
            // The prefix is 11 characters long, so "screenshot 1.png" leaves "1.png", which gets
            // the folder of this run.
            if (line.starts_with("screenshot "))
                line = "screenshot " + (shots / line.substr(11)).string();
            script += line + "\n";
        }
        // The loop counter hides the method of the same name, hence this->.
        ASSERT_EQ(this->run(script).status, kExitOk) << errors.str();
        std::vector<std::string> pictures;
        for (const char* name : {"1.png", "2.png", "3.png"})
            pictures.push_back(fileBytes(shots / name));
        runs.push_back(pictures);
    }
    // Two different screens must give different pictures; otherwise files that are all empty would
    // pass the comparison below.
    EXPECT_NE(runs[0][0], runs[0][1]);
    // Runs 1 and 2 are compared with run 0. Testing == inside EXPECT_TRUE keeps a failure from
    // printing the picture bytes.
    for (int run = 1; run < 3; ++run)
        for (int shot = 0; shot < 3; ++shot)
            EXPECT_TRUE(runs[run][shot] == runs[0][shot])
                << "run " << run << ", screenshot " << shot + 1;
}

// The path typed with a wrong last letter, which Backspace takes back: the preview opens the
// sample picture, and no box says the file does not exist.
TEST_F(EmulatorRunTest, BackspaceAndClearEditThePathField) {
    options.session.timeoutSeconds = 10;
    // Escape is pressed twice because the open preview takes the first one; the second ends the
    // program.
    EXPECT_EQ(run("tap 86 196\nclear\ntype \\Program Files\\Tindral\\logo.bmpx\n"
                  "key backspace\ntap 69 271\nwait-idle\nkey esc\nkey esc\nexpect-exit 0\n")
                  .status,
              kExitOk)
        << errors.str();
    EXPECT_TRUE(platform::MessageBoxes::shown().empty());
}

TEST_F(EmulatorRunTest, MessageWithOtherTextIsAMismatch) {
    fs::create_directories(options.session.deviceFolder / "Windows");
    // The driver file already in place is what brings up the "Release file failed" box: on a fresh
    // device the MessageBoxThatNeverComes row waits for that box in vain.
    std::ofstream(driverLibrary()) << "left over";
    EXPECT_EQ(run("expect-message picture not exist\n").status, kExitScriptFailed);
    // The folder exists but has no NAND image, so only the image is made and the note differs from
    // the one for a new folder.
    EXPECT_NE(errors.str().find("tindral: made the NAND image of the device folder "),
              std::string::npos);
    EXPECT_NE(errors.str().find("tindral: s.txt: line 1: the message box says \"Release file "
                                "failed\" (caption \"Error\"), not \"picture not exist\"\n"),
              std::string::npos)
        << errors.str();
}

}  // namespace
}  // namespace emulator
