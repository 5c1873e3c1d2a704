// `tindral update` in this process, on the real program and driver: what it prints and returns,
// and what the flash holds afterwards, read back from nand.bin by the tests' own reader.
#include "commands/update_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "device/device_folder_setup.h"
#include "device/device_session.h"
#include "platform/board.h"
#include "support/without_flash_time.h"
#include "platform/device_folder.h"
#include "platform/storage_manager.h"
#include "raw_nand.h"
#include "ready_picture.h"
#include "emulator/made_device.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;
namespace hw = platform::hw;

// Calls runUpdate() within the test process and checks the returned status, the text in two string
// streams and the picture found in nand.bin. A test sets `options`, adds faults with addFault(),
// and calls update(), which makes the device if there is none; expectPictureIn() and
// expectNothingLeftOnTheDevice() then inspect what remains. The board and the device folder's root
// are shared by the whole process, so TearDown() puts them back between tests. kSuccess is the
// complete output of a quiet, successful run once the flash time is removed.
constexpr const char* kSuccess =
    "Success: Windows CE Boot picture updated successfully!\nprogram exited with code 0\n";

// Both ends are included: blockRange(17, 54) gives 54 - 17 + 1 = 38 blocks.
std::vector<std::size_t> blockRange(std::size_t first, std::size_t last) {
    std::vector<std::size_t> blocks;
    for (std::size_t b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

class UpdateCommandTest : public testing::Test {
  protected:
    // Leaves every test with a picture file and valid options but no device, so chip, layout and
    // faults can still be chosen before update() makes one.
    UpdateCommandTest() : picture(120, 90) {
        options.session.deviceFolder = folder_.path() / "device";
        options.session.quiet = true;
        options.session.timeoutSeconds = 30;  // only a failing run waits that long
        options.picture = (folder_.path() / "boot.bmp").string();
        picture.write(options.picture);
    }
    // Both settings are process-wide and would otherwise carry over into the next test.
    void TearDown() override {
        hw::Board::instance().reset(hw::kChipEcDa);
        platform::DeviceFolder::setRoot({});
    }

    // Only the first call in a test makes the device, from options.session as it stands then;
    // later calls work on the same flash. Clearing the streams lets a test compare the text of its
    // latest run alone.
    int update() {
        if (!fs::exists(device() / kNandImageName)) makeDevice(options.session);
        out.str({});
        errors.str({});
        return runUpdate(options, out, errors);
    }
    fs::path device() const { return options.session.deviceFolder; }
    RawNand flash() const { return RawNand(device() / kNandImageName); }
    // Follows the chip chosen in the options, so tests that change the chip need not give a block
    // count.
    std::size_t blocks() const { return options.session.chip.blocks; }

    // Compares the list of blocks first, since the bytes mean nothing if read from the wrong
    // place. The ASSERT leaves only this helper; the calling test goes on.
    void expectPictureIn(const std::vector<std::size_t>& area) {
        RawNand nand = flash();
        ASSERT_EQ(nand.pictureArea(blocks()), area);
        for (std::size_t block : area) EXPECT_TRUE(nand.blockReserved(block)) << block;
        EXPECT_EQ(nand.pictureBytes(area, picture.pixelBytes() + 8), picture.flashBytes());
    }
    // The card folder itself has to remain, as is_empty() throws for a missing path.
    void expectNothingLeftOnTheDevice() {
        EXPECT_TRUE(fs::is_empty(device() / "Storage Card"));
        EXPECT_FALSE(fs::exists(device() / "Windows" / "quorvel.dll"));
    }

    UpdateOptions options;
    ReadyPicture picture;
    std::ostringstream out;
    std::ostringstream errors;

  private:
    TemporaryFolder folder_;
};

class UpdateOnEachEccModeTest : public UpdateCommandTest,
                                public testing::WithParamInterface<hw::ChipType> {};

TEST_P(UpdateOnEachEccModeTest, PutsThePictureIntoBlocks17To54) {
    options.session.chip = GetParam();
    options.session.chipGiven = true;
    EXPECT_EQ(update(), kExitOk) << errors.str();
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()), kSuccess);
    EXPECT_EQ(errors.str(), "");
    // The area is the same for each of the chips, so the expected blocks are not part of the
    // parameter.
    expectPictureIn(blockRange(17, 54));
    expectNothingLeftOnTheDevice();
}

// A host name that is not UTF-8 is spelt on the device with its escapes, as a script would type
// it, and the program finds the copy by that spelling.
TEST_F(UpdateCommandTest, APictureWhoseNameIsNotUtf8IsUpdatedFrom) {
    // 0xE9 would need continuation bytes after it and 0xFF never occurs in UTF-8. The space and
    // the dot also end the two hex escapes, which would otherwise take in any hex digits that
    // follow.
    options.picture = (device().parent_path() / "caf\xE9 \xFF.bmp").string();
    // The constructor wrote the picture under the old name only.
    picture.write(options.picture);
    EXPECT_EQ(update(), kExitOk) << errors.str();
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()), kSuccess);
    expectPictureIn(blockRange(17, 54));
    expectNothingLeftOnTheDevice();
}

INSTANTIATE_TEST_SUITE_P(Chips, UpdateOnEachEccModeTest,
                         testing::Values(hw::kChipEcF1, hw::kChipEcDa, hw::kChip2cAa90),
                         [](const testing::TestParamInfo<hw::ChipType>& info) {
                             std::string name = info.param.name;
                             // gtest allows no spaces in test names, so a name such as "EC F1" is
                             // joined to "ECF1".
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(UpdateCommandTest, BadBlocksInTheWalkMoveTheAreaOntoBlankBlocks) {
    options.session.layout = ImageLayout::empty;  // nothing lies behind the area to lose
    // Block 10 lies before the usual area and moves its start from 17 to 18; block 30 lies inside
    // it and is skipped. The end therefore moves by two, from 54 to 56, and the area keeps its
    // size: 12 blocks from 18 to 29 and 26 from 31 to 56 make 38.
    addFault("bad-block=10", options.session.faults);
    addFault("bad-block=30@1", options.session.faults);
    EXPECT_EQ(update(), kExitOk) << errors.str();
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()), kSuccess);
    std::vector<std::size_t> area = blockRange(18, 29);
    for (std::size_t b : blockRange(31, 56)) area.push_back(b);
    expectPictureIn(area);
}

TEST_F(UpdateCommandTest, PictureOfTheSameNameOnTheCardIsKept) {
    fs::create_directories(device() / "Storage Card");
    // Differs from the host's boot.bmp only in case, which Windows CE file names do not
    // distinguish, so the update must not take this name for its own copy.
    std::ofstream(device() / "Storage Card" / "BOOT.bmp") << "the user's";
    std::ofstream(device() / "Storage Card" / "boot~2.bmp.tmp") << "the user's too";
    EXPECT_EQ(update(), kExitOk) << errors.str();
    expectPictureIn(blockRange(17, 54));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(device() / "Storage Card"))
        left.push_back(entry.path().filename().string() + "=" +
                       std::to_string(fs::file_size(entry.path())));
    // Iteration order is not fixed. In the sorted list capitals come before small letters, which
    // puts BOOT.bmp first.
    std::ranges::sort(left);
    // The sizes are those of the two texts, 10 and 14 bytes. Comparing the full list also shows
    // that the update's own copy is gone.
    EXPECT_EQ(left, (std::vector<std::string>{"BOOT.bmp=10", "boot~2.bmp.tmp=14"}));
}

TEST_F(UpdateCommandTest, AnsweredProcessQuestionLetsTheUpdateRun) {
    options.session.processes = {"\\FlashDisk\\tool.exe"};
    EXPECT_EQ(update(), kExitOk) << errors.str();
    // The question comes up before the update, so its line precedes the success text.
    EXPECT_EQ(
        testsupport::withoutFlashTime(out.str()),
        std::string("Warning: Confirm to shutdown process:\\FlashDisk\\tool.exe\n") + kSuccess);
}

TEST_F(UpdateCommandTest, CancelledProcessQuestionEndsTheProgramBeforeTheUpdate) {
    options.session.processes = {"\\FlashDisk\\tool.exe"};
    options.cancelProcesses = true;
    EXPECT_EQ(update(), kExitUpdateFailed);
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()),
              "Warning: Confirm to shutdown process:\\FlashDisk\\tool.exe\n"
              "Warning: The user cancel the operation\n"
              "program exited with code 0\n");
    // An exit code of 0 is no success by itself: without the success box the update counts as
    // failed.
    EXPECT_EQ(errors.str(),
              "tindral: the update failed: the program ended at start-up (exit code 0)\n");
    // The first 16 bytes of the area still read as erased flash, so no picture was begun there.
    EXPECT_EQ(flash().pictureBytes(blockRange(17, 54), 16), std::vector<std::uint8_t>(16, 0xFF));
}

// `boxes` must hold one "caption: text" line per box, each ending in a newline, because the test
// derives the expected error message from the last of them. `name` becomes part of the test's
// name.
struct Failure {
    const char* name;
    std::vector<const char*> faults;
    const char* boxes;           // what is printed before the exit code
    std::size_t violations = 0;  // the driver's, as the protocol checker counts them
};

class UpdateFailureTest : public UpdateCommandTest, public testing::WithParamInterface<Failure> {};

TEST_P(UpdateFailureTest, PrintsTheProgramsTextAndGivesFour) {
    for (const char* fault : GetParam().faults) addFault(fault, options.session.faults);
    EXPECT_EQ(update(), kExitUpdateFailed);
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()),
              std::string(GetParam().boxes) + "program exited with code 0\n");
    // Takes the text of the last box. From "Error: Error2\nError: Image update failed!\n" the
    // final newline is dropped, the rest after the remaining newline is "Error: Image update
    // failed!", and cutting after ": " leaves "Image update failed!". With a single box rfind()
    // gives npos, and adding 1 wraps to 0, so the whole line is used.
    const std::string last = [&] {
        std::string boxes = GetParam().boxes;
        boxes.pop_back();
        const std::string line = boxes.substr(boxes.rfind('\n') + 1);
        return line.substr(line.find(": ") + 2);
    }();
    EXPECT_EQ(errors.str(), "tindral: the update failed: " + last + "\n");
    expectNothingLeftOnTheDevice();
    // The board keeps its count after the run ends; TearDown() resets it only later.
    EXPECT_EQ(hw::Board::instance().violationCount(), GetParam().violations);
}

// Page 1088 is 17 * 64, the first page of the area, and block 30 lies within 17 to 54, so these
// faults hit the update itself. The two flips fall in the same page, more than a 1-bit ECC can put
// right, and surface as a validation failure instead of a write error. In each row the program
// itself still exits with 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateFailureTest,
    testing::Values(
        Failure{"FirstAreaPageFailsToProgram",
                {"program-fail=1088"},
                "Error: Error2\nError: Image update failed!\n"},
        Failure{"AreaBlockFailsToErase",
                {"erase-fail=30"},
                "Error: Error2\nError: Image update failed!\n"},
        Failure{"TwoBitsOfOneQuarterReadWrong",
                {"flip=1088:100:0:always", "flip=1088:101:0:always"},
                "Error: Data validation failure!\n"},
        // The driver reads the status byte once more while the chip still shows busy.
        Failure{
            "ChipNeverReady", {"never-ready"}, "Error: Error2\nError: Image update failed!\n", 1},
        Failure{"ChipWriteProtected",
                {"write-protect"},
                "Error: Error2\nError: Image update failed!\n"},
        Failure{"DriverCannotBeLoaded", {"no-driver"}, "Tindral: Load SimpleDriver Error.\n"},
        Failure{"EveryOtherBitReadsWrong",
                {"random-flips=0.5:1"},
                "Error: Error2\nError: Image update failed!\n"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

// One line per chip operation: each of the 38 erases of the area and the picture's programs,
// with start and end in simulated time, in order.
TEST_F(UpdateCommandTest, OperationTraceHasALinePerOperation) {
    // Kept beside the device folder, so the trace does not become part of the device.
    const fs::path trace = device().parent_path() / "operations.txt";
    options.session.operationTraceFile = trace.string();
    EXPECT_EQ(update(), kExitOk) << errors.str();
    std::ifstream file(trace);
    int erases = 0;
    int programs = 0;
    // Below any real start time, so an operation starting at 0 passes the order check.
    double lastStart = -1;
    for (std::string line; std::getline(file, line);) {
        double start = 0;
        double end = 0;
        char what[128] = {};
        // All three fields must convert, which also rejects blank or foreign lines. The limit of
        // 127 leaves room for the terminating zero in `what`.
        ASSERT_EQ(3, std::sscanf(line.c_str(), " %lf us - %lf us %127[^\n]", &start, &end, what))
            << line;
        EXPECT_LE(start, end) << line;
        // Equal starts are allowed; only going back in time is an error.
        EXPECT_GE(start, lastStart) << line;
        lastStart = start;
        const std::string text = what;
        if (text.starts_with("erase block ")) ++erases;
        // Counts only programs that succeeded and that are not marked as spare, so the total can
        // be compared with the pages of picture data.
        if (text.starts_with("program page ") && text.ends_with(": ok") &&
            text.find("(spare)") == std::string::npos)
            ++programs;
    }
    EXPECT_EQ(38, erases);
    // Rounds up to whole pages of 2048 bytes: 2048 bytes give 4095 / 2048 = 1 page, 2049 give 4096
    // / 2048 = 2.
    EXPECT_EQ(static_cast<int>((picture.pixelBytes() + 8 + 2047) / 2048), programs);
}

TEST_F(UpdateCommandTest, WriteProtectedChipKeepsTheOldPicture) {
    EXPECT_EQ(update(), kExitOk);
    // Copied before `picture` is replaced, as the flash must be compared with the old one at the
    // end.
    const ReadyPicture first = picture;
    picture = ReadyPicture(120, 90, 7);
    picture.write(options.picture);
    // Added only after the first update, which needs a writable chip to store the old picture.
    addFault("write-protect", options.session.faults);
    EXPECT_EQ(update(), kExitUpdateFailed);
    RawNand nand = flash();
    EXPECT_EQ(nand.pictureBytes(blockRange(17, 54), first.pixelBytes() + 8), first.flashBytes());
}

// A protected chip ignores the erase and the programs without a failure in its status; the same
// picture again would then read back equal and pass the compare. The update must still fail, as
// it did write nothing.
TEST_F(UpdateCommandTest, WriteProtectedChipFailsTheUpdateOfTheSamePicture) {
    EXPECT_EQ(update(), kExitOk);
    RawNand before = flash();
    addFault("write-protect", options.session.faults);
    out.str("");
    EXPECT_EQ(update(), kExitUpdateFailed);
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()),
              "Error: Error2\nError: Image update failed!\nprogram exited with code 0\n");
    EXPECT_EQ(flash().pictureBytes(blockRange(17, 54), picture.pixelBytes() + 8),
              before.pictureBytes(blockRange(17, 54), picture.pixelBytes() + 8));
    // The failure has to be noticed without breaking the chip's protocol, unlike the never-ready
    // row above, which counts one violation.
    EXPECT_EQ(hw::Board::instance().violationCount(), 0u);
}

TEST_F(UpdateCommandTest, BusyChipAndCorrectableBitsStillUpdate) {
    // Pages 1090 and 1100 both lie in block 17, at the start of the area. Each has a single wrong
    // bit, which 1-bit ECC can correct, while two in one page made the validation fail above.
    for (const char* fault : {"busy=1", "flip=1090:7:1", "stuck=1100:300:5=0"})
        addFault(fault, options.session.faults);
    EXPECT_EQ(update(), kExitOk) << errors.str();
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()), kSuccess);
    expectPictureIn(blockRange(17, 54));
}

TEST_F(UpdateCommandTest, RefusedDismountIsAskedForAndTheUpdateGoesOn) {
    addFault("refuse-dismount", options.session.faults);
    EXPECT_EQ(update(), kExitOk) << errors.str();
    const auto partition = platform::StorageManager::partitionState(u"MSFlash", u"Part00");
    ASSERT_TRUE(partition.has_value());
    // Exactly one request: the program neither skips the dismount nor repeats it after the
    // refusal, and the partition stays mounted.
    EXPECT_EQ(partition->dismountRequests, 1);
    EXPECT_TRUE(partition->mounted);
    expectPictureIn(blockRange(17, 54));
}

// The status reports success only for a whole run: the success box seen and every step taken.
// A run that saw the box and then met a step it could not take (the program no longer idle, or
// not back at its main dialog in time) is no proof of a whole update, and says so.
TEST(UpdateStatus, IsSuccessOnlyForTheSuccessBoxAfterEveryStep) {
    // An empty `problem` stands for a run in which every step was taken.
    struct Row {
        const char* name;
        bool sawSuccess;
        const char* problem;
        int status;
    };
    const Row rows[] = {
        {"whole run", true, "", kExitOk},
        {"success box, then a step not taken", true, "the program did not become idle within 30 s",
         kExitUpdateFailed},
        {"failure box", false, "", kExitUpdateFailed},
        {"no box and a step not taken", false, "the program shows no window", kExitUpdateFailed},
    };
    for (const Row& row : rows)
        EXPECT_EQ(updateStatus(row.sawSuccess, row.problem), row.status) << row.name;
}

TEST_F(UpdateCommandTest, MissingPictureIsAUsageError) {
    options.picture = (device().parent_path() / "none.bmp").string();
    // Creation is allowed here, so the absent folder below shows that the picture is checked
    // before a device is made. runUpdate() is called directly because update() would make the
    // device first.
    options.session.createDevice = true;
    EXPECT_EQ(runUpdate(options, out, errors), kExitUsage);
    EXPECT_EQ(errors.str(), "tindral: there is no picture file " + options.picture + "\n");
    EXPECT_FALSE(fs::exists(device()));
}

TEST_F(UpdateCommandTest, ButtonsOffASmallScreenAreReachedByTheirCommands) {
    // Width and height: at 20 pixels high the path field and the update button lie below the
    // visible part and cannot be tapped.
    options.session.screen = {240, 20};
    EXPECT_EQ(update(), kExitOk) << errors.str();
    EXPECT_EQ(testsupport::withoutFlashTime(out.str()), kSuccess);
    // These are warnings only. Each names the way round that was taken, and the status is still
    // success.
    EXPECT_EQ(errors.str(),
              "tindral: warning: the program converts a picture into a 240 x 320 surface "
              "whatever the screen; on this 240 x 20 screen a converted picture is stored black "
              "where its place lies outside that surface\n"
              "tindral: warning: the picture path field lies outside the 240 x 20 screen; "
              "setting its text instead of typing\n"
              "tindral: warning: the update button lies outside the 240 x 20 screen; posting "
              "its command 1002 instead of tapping\n");
    expectPictureIn(blockRange(17, 54));
}

// On a screen other than 240 x 320 a converted picture lands partly or wholly outside the
// program's 240 x 320 conversion surface; the user is told before the update runs.
TEST_F(UpdateCommandTest, AnotherScreenSizeWarnsOfTheConversionSurface) {
    struct Row {
        ScreenSize screen;
        const char* warning;  // nullptr: none
    };
    const Row rows[] = {
        {{240, 320}, nullptr},
        {{480, 640},
         "tindral: warning: the program converts a picture into a 240 x 320 surface whatever the "
         "screen; on this 480 x 640 screen a converted picture is stored black where its place "
         "lies outside that surface\n"},
    };
    for (const Row& row : rows) {
        // The device made for the first row is used again for the second, so the screen size can
        // change between runs on one device.
        options.session.screen = row.screen;
        EXPECT_EQ(update(), kExitOk) << errors.str();
        // A row without a warning must leave the error stream empty. The width identifies the
        // failing row.
        EXPECT_EQ(errors.str(), row.warning ? row.warning : "") << row.screen.width;
    }
}

TEST_F(UpdateCommandTest, JsonReportsStatusBoxesAndCounters) {
    options.json = true;
    // Adds a box before the success box, so the report's order of boxes is checked too.
    options.session.processes = {"\\FlashDisk\\tool.exe"};
    EXPECT_EQ(update(), kExitOk);
    const std::string json = out.str();
    // A prefix check, because the counters that follow are not all fixed. Each backslash of the
    // path is doubled by JSON and doubled again by the C++ literal.
    EXPECT_EQ(json.rfind("{\"status\":0,\"message_boxes\":[{\"caption\":\"Warning\",\"text\":"
                         "\"Confirm to shutdown process:\\\\FlashDisk\\\\tool.exe\"},{\"caption\":"
                         "\"Success\",\"text\":\"Windows CE Boot picture updated successfully!\"}],"
                         "\"program_exit_code\":0,\"counters\":{",
                         0),
              0u)
        << json;
    EXPECT_NE(json.find("\"blocks_erased\":38"), std::string::npos) << json;
    EXPECT_EQ(json.back(), '\n');
    // With the newline already found at the end, a count of one means the whole report is a single
    // line.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1);
}

}  // namespace
}  // namespace emulator
