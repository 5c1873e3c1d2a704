// Runs of the tindral executable that end the process or need two of them: power cut in each
// mode and the user's way back afterwards, --snapshot leaving the folder as it was, and the
// lock that keeps a second tindral off a device folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/without_flash_time.h"
#include "raw_nand.h"
#include "ready_picture.h"
#include "emulator/temporary_folder.h"
#include "tindral_process.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Starts separate tindral processes on one device folder and judges them by status, output and the
// flash image they leave. The fixture writes two pictures; a test typically stores the first with
// update(), runs again under a fault, a snapshot or a lock, and then reads nand.bin through
// RawNand. Nothing passes between the runs but the files in that folder, so the order of the
// update() calls matters. kBlocks must agree with the chip that update() names, because
// pictureArea() takes it as the block count.
constexpr std::size_t kBlocks = 1024;  // EC F1, the smallest chip

class TindralProcessTest : public testing::Test {
  protected:
    // Both pictures have the same size and differ in the third argument, so a test has to tell
    // them apart by content. The files are written in the body because folder_ is declared after
    // the pictures and exists only by then.
    TindralProcessTest() : first(120, 90, 1), second(120, 90, 2) {
        first.write(folder_.path() / "first.bmp");
        second.write(folder_.path() / "second.bmp");
    }

    fs::path device() const { return folder_.path() / "device"; }
    // The name need not exist yet: some commands get it as the file to write.
    std::string picture(const char* name) const {
        return shellQuoted((folder_.path() / name).string());
    }
    // With --create the first call in a test makes the device and later calls go on with what it
    // holds. `options` is inserted unquoted, so it may carry several words or none.
    Finished update(const std::string& options, const char* pictureName) {
        return runTindral("update -q --create --chip 'EC F1' --device " +
                              shellQuoted(device().string()) + " " + options + " " +
                              picture(pictureName),
                          "", folder_.path());
    }
    // Opens the image anew and returns copies of the pages, so results taken before and after a
    // run can be compared.
    std::vector<std::vector<std::uint8_t>> blockPages(std::size_t block) {
        RawNand nand(device() / "nand.bin");
        std::vector<std::vector<std::uint8_t>> pages;
        for (std::size_t p = 0; p < RawNand::kPagesPerBlock; ++p)
            pages.push_back(nand.page(block * RawNand::kPagesPerBlock + p));
        return pages;
    }
    // Every name below the device folder with its size, and a sum over nand.bin's bytes.
    std::vector<std::string> state() {
        std::vector<std::string> lines;
        for (const auto& entry : fs::recursive_directory_iterator(device()))
            lines.push_back(entry.path().string() + " " +
                            (entry.is_regular_file() ? std::to_string(entry.file_size()) : "/"));
        // Directory iteration has no set order, so without sorting two equal folders could compare
        // unequal.
        std::sort(lines.begin(), lines.end());
        // A rewrite in place would leave the size as it was, so the content is summed as well.
        std::ifstream image(device() / "nand.bin", std::ios::binary);
        std::uint64_t sum = 0;
        std::vector<char> chunk(1 << 20);
        // The last read is shorter than the chunk and sets the stream's fail state, yet it still
        // delivered bytes; gcount() lets that tail be summed and ends the loop once it is 0.
        while (image.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
               image.gcount() > 0)
            for (std::streamsize i = 0; i < image.gcount(); ++i)
                sum = sum * 31 + static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
        lines.push_back("sum " + std::to_string(sum));
        return lines;
    }

    ReadyPicture first;
    ReadyPicture second;

  private:
    TemporaryFolder folder_;
};

// `mode` is the text put after `power-cut=1:`, and `block17` is the state that block must then be
// in.
struct Cut {
    const char* mode;
    enum class Block17 { asBefore, erased, torn } block17;
};

class PowerCutTest : public TindralProcessTest, public testing::WithParamInterface<Cut> {};

// The first operation of an update is the erase of block 17.
TEST_P(PowerCutTest, LeavesTheEraseAsTheModeSaysAndStopsAtOnce) {
    // Block 17 must hold picture data first; on a blank block an erase that did nothing and a
    // complete one would look the same.
    ASSERT_EQ(update("", "first.bmp").status, 0);
    const auto block17 = blockPages(17);
    const auto block18 = blockPages(18);

    const Finished cut =
        update(std::string("--fault power-cut=1:") + GetParam().mode, "second.bmp");
    EXPECT_EQ(cut.status, 5) << cut.output;
    // The program never reaches its end, so neither a box nor an exit code is printed.
    EXPECT_EQ(cut.output, "tindral: power cut during erase of block 17\n");
    EXPECT_TRUE(fs::is_empty(device() / "Storage Card"));

    const auto after = blockPages(17);
    // An erased flash page reads as 0xFF throughout.
    const std::vector<std::uint8_t> erased(RawNand::kPageBytes, 0xFF);
    const bool allErased = std::ranges::all_of(after, [&](const auto& p) { return p == erased; });
    switch (GetParam().block17) {
        case Cut::Block17::asBefore:
            EXPECT_EQ(after, block17);
            break;
        case Cut::Block17::erased:
            EXPECT_TRUE(allErased);
            break;
        // What a torn erase leaves is not laid down byte by byte, only that it is neither the old
        // content nor a fully erased block.
        case Cut::Block17::torn:
            EXPECT_NE(after, block17);
            EXPECT_FALSE(allErased);
            break;
    }
    EXPECT_EQ(blockPages(18), block18) << "nothing after the cut is written";
}

// The mode also becomes the end of the test's name, so modes must be unique and fit gtest's rules
// for names.
INSTANTIATE_TEST_SUITE_P(Modes, PowerCutTest,
                         testing::Values(Cut{"none", Cut::Block17::asBefore},
                                         Cut{"torn", Cut::Block17::torn},
                                         Cut{"all", Cut::Block17::erased}),
                         [](const testing::TestParamInfo<Cut>& info) { return info.param.mode; });

TEST_F(TindralProcessTest, AfterACutTheSecondStartWorksAgain) {
    // Unlike the cut at operation 1 above, this one comes after 39 operations have already reached
    // the chip.
    ASSERT_EQ(update("--fault power-cut=40", "first.bmp").status, 5);
    const Finished refused = update("", "second.bmp");
    // The program's own exit code is 0, but no success box appeared, so the update counts as
    // failed. This refused start is needed: the next update works only after it.
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(testsupport::withoutFlashTime(refused.output),
              "Error: Release file failed\nprogram exited with code 0\n"
              "tindral: the update failed: the program ended at start-up (exit code 0)\n");
    const Finished again = update("", "second.bmp");
    EXPECT_EQ(again.status, 0) << again.output;
    RawNand nand(device() / "nand.bin");
    const auto area = nand.pictureArea(kBlocks);
    // The stored form is 8 bytes longer than the pixels, hence the length read back.
    EXPECT_EQ(nand.pictureBytes(area, second.pixelBytes() + 8), second.flashBytes());
}

TEST_F(TindralProcessTest, SnapshotRunLeavesTheFolderUntouched) {
    ASSERT_EQ(update("", "first.bmp").status, 0);
    const std::vector<std::string> before = state();
    const Finished snapshot = update("--snapshot", "second.bmp");
    EXPECT_EQ(snapshot.status, 0) << snapshot.output;
    EXPECT_EQ(
        testsupport::withoutFlashTime(snapshot.output),
        "Success: Windows CE Boot picture updated successfully!\nprogram exited with code 0\n");
    // Covers names, sizes and the image's bytes, though the run reported success just like a real
    // update.
    EXPECT_EQ(state(), before);
    RawNand nand(device() / "nand.bin");
    EXPECT_EQ(nand.pictureBytes(nand.pictureArea(kBlocks), first.pixelBytes() + 8),
              first.flashBytes());
}

// A mistyped --device makes no new device: each subcommand that needs one names the folder and
// says how to make one.
TEST_F(TindralProcessTest, AMissingDeviceIsRefusedByEverySubcommandThatNeedsOne) {
    const std::string on = " --device " + shellQuoted(device().string()) + " ";
    // None of these commands has --create. `on` carries a space at both ends, so the pieces join
    // without separators.
    for (const std::string& command :
         {"update -q --snapshot" + on + picture("second.bmp"),
          "update -q" + on + picture("second.bmp"), "boot -q" + on + picture("boot.png"),
          "nand info" + on, "nand export" + on + picture("dump.bin"),
          "sweep" + on + picture("second.bmp")}) {
        // update() cannot be used here, as it would add --create.
        const Finished refused = runTindral(command, "", device().parent_path());
        EXPECT_EQ(refused.status, 1) << command;
        // Skips whatever a subcommand prints before the shared sentence. If the sentence is
        // missing, find() gives npos and substr() throws, which fails the test.
        EXPECT_EQ(refused.output.substr(refused.output.find("there is no")),
                  "there is no device folder " + device().string() +
                      "; make one with --create (or tindral run), or import a dump with "
                      "tindral nand import\n")
            << command;
        EXPECT_FALSE(fs::exists(device())) << command;
    }
}

// Whether some process holds a lock on byte 0 of nand.bin.
bool imageLocked(const fs::path& image) {
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The zeroed structure matters: l_pid must be 0 for the F_OFD commands.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    // The query takes no lock. Asking about a write lock conflicts with shared and exclusive locks
    // alike, and the kernel sets F_UNLCK only if nothing stands in the way.
    const bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return locked;
}

TEST_F(TindralProcessTest, SecondTindralOnTheFolderIsRefusedNamingTheFirst) {
    ASSERT_EQ(update("", "first.bmp").status, 0);
    // The first waits in vain for a message box while it holds the folder; the shell that
    // starts it prints its process id and becomes it.
    const fs::path script = device().parent_path() / "wait.txt";
    std::ofstream(script) << "expect-message never\n";
    const std::string holderCommand = "echo $$; exec " + shellQuoted(TINDRAL_EXECUTABLE) +
                                      " run -q --timeout 3 --device " +
                                      shellQuoted(device().string()) + " --script " +
                                      shellQuoted(script.string()) + " 2>/dev/null";
    // Quoting the whole command keeps popen's own shell from expanding `$$`, which would print
    // that shell's id instead of the holder's.
    FILE* holder = popen(("sh -c " + shellQuoted(holderCommand)).c_str(), "r");
    ASSERT_NE(holder, nullptr);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, holder), nullptr);
    // stoi() stops at the newline that fgets() kept, leaving the bare digits for the expected
    // message.
    const std::string pid = std::to_string(std::stoi(line));
    // The id is printed before tindral even starts, so the lock may not be there yet. This waits
    // up to 500 * 10 ms = 5 s for it.
    for (int tries = 0; tries < 500 && !imageLocked(device() / "nand.bin"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(imageLocked(device() / "nand.bin"));

    const Finished refused = update("", "second.bmp");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(testsupport::withoutFlashTime(refused.output),
              "tindral: the device folder " + device().string() +
                  " is in use by another tindral (process " + pid + ")\n");
    // Even a snapshot run, which leaves the folder untouched, may not share it with a running
    // program.
    const Finished reader =
        runTindral("run -q --snapshot --device " + shellQuoted(device().string()) + " --script -",
                   "key esc\n", device().parent_path());
    EXPECT_EQ(reader.status, 1) << "a run holds the folder exclusively";
    // pclose() waits for the holder, so ending it first spares the test the rest of the holder's
    // timeout.
    kill(std::stoi(pid), SIGTERM);
    pclose(holder);
}

}  // namespace
}  // namespace emulator
