// Writes that fail because the file system is full, on a small tmpfs the test mounts (as root;
// otherwise the rows are skipped with a message), and a $TMPDIR that names no folder: each run
// ends with status 1 and a message naming the real cause, and leaves no file, whole or partial,
// where it was writing.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "emulator/commands/ready_picture.h"
#include "emulator/commands/tindral_process.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// tindral run with $TMPDIR set to `tmp`.
Finished runWithTemporaryFolder(const fs::path& tmp, const std::string& arguments,
                                const fs::path& work) {
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const Finished run = runTindral(arguments, "", work);
    if (saved != nullptr)
        setenv("TMPDIR", previous.c_str(), 1);
    else
        unsetenv("TMPDIR");
    return run;
}

struct Folders {
    fs::path device;   // an existing device with the EC F1 chip
    fs::path full;     // the small file system (the row says where it is mounted)
    fs::path tmp;      // tindral's $TMPDIR
    fs::path picture;  // a 240 x 320 ready picture, 153 654 bytes
};

struct FullRow {
    const char* name;
    // The folder the small file system is mounted on: a folder of the test's own or one of the
    // device's.
    std::function<fs::path(const Folders&)> mountPoint;
    std::function<std::string(const Folders&)> arguments;
};

std::ostream& operator<<(std::ostream& out, const FullRow& row) { return out << row.name; }

class FullDiskTest : public testing::TestWithParam<FullRow> {
  protected:
    void SetUp() override {
        folders_ = {work_.path() / "device", {}, work_.path() / "tmp", work_.path() / "pic.bmp"};
        fs::create_directories(folders_.tmp);
        ReadyPicture(240, 320).write(folders_.picture);
        ASSERT_EQ(runTindral("run -q --chip 'EC F1' --device " +
                                 shellQuoted(folders_.device.string()) + " --script -",
                             "key esc\n", work_.path())
                      .status,
                  0);
        if (geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
        folders_.full = GetParam().mountPoint(folders_);
        fs::create_directories(folders_.full);
        ASSERT_EQ(mount("tindral-test", folders_.full.c_str(), "tmpfs", 0, "size=128k"), 0)
            << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount2(folders_.full.c_str(), MNT_DETACH);
    }

    Folders folders_;
    TemporaryFolder work_;
    bool mounted_ = false;
};

TEST_P(FullDiskTest, EndsWithOneNamingTheCauseAndLeavesNoFile) {
    const std::vector<std::string> before = entriesOf(folders_.full);
    const Finished run =
        runWithTemporaryFolder(folders_.tmp, GetParam().arguments(folders_), work_.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("No space left on device"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("successfully"), std::string::npos) << run.output;
    EXPECT_EQ(entriesOf(folders_.full), before);
    EXPECT_EQ(entriesOf(folders_.tmp), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(work_.path() / "dump.bin")) << "a dump without its spare areas";
}

std::string device(const Folders& f) { return " --device " + shellQuoted(f.device.string()); }

const FullRow kRows[] = {
    {"DumpOnAFullDisk", [](const Folders& f) { return f.device.parent_path() / "dumps"; },
     [](const Folders& f) {
         return "nand export -q" + device(f) + " " +
                shellQuoted((f.device.parent_path() / "dumps" / "dump.bin").string());
     }},
    {"SpareAreasOnAFullDisk", [](const Folders& f) { return f.device.parent_path() / "dumps"; },
     [](const Folders& f) {
         return "nand export -q" + device(f) + " --oob " +
                shellQuoted((f.device.parent_path() / "dumps" / "oob.bin").string()) + " " +
                shellQuoted((f.device.parent_path() / "dump.bin").string());
     }},
    {"PictureCopyOnAFullCard", [](const Folders& f) { return f.device / "Storage Card"; },
     [](const Folders& f) {
         return "update -q" + device(f) + " " + shellQuoted(f.picture.string());
     }},
    {"SnapshotInAFullTemporaryFolder", [](const Folders& f) { return f.tmp; },
     [](const Folders& f) {
         return "update -q --snapshot" + device(f) + " " + shellQuoted(f.picture.string());
     }},
    {"BootInAFullTemporaryFolder", [](const Folders& f) { return f.tmp; },
     [](const Folders& f) {
         return "boot -q" + device(f) + " " +
                shellQuoted((f.device.parent_path() / "boot.png").string());
     }},
    {"SweepInAFullTemporaryFolder", [](const Folders& f) { return f.tmp; },
     [](const Folders& f) { return "sweep" + device(f) + " " + shellQuoted(f.picture.string()); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, FullDiskTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// $TMPDIR naming a folder that does not exist is a set-up failure with a message, the same for
// every subcommand that needs a scratch folder there.
TEST(MissingTemporaryFolderTest, EverySubcommandThatNeedsOneEndsWithOneAndSaysSo) {
    const TemporaryFolder work;
    const fs::path device = work.path() / "device";
    const ReadyPicture picture(120, 90);
    picture.write(work.path() / "pic.bmp");
    ASSERT_EQ(
        runTindral("nand info -q --create --chip 'EC F1' --device " + shellQuoted(device.string()),
                   "", work.path())
            .status,
        0);
    const std::string missing = (work.path() / "no such folder").string();
    const std::string on = " --device " + shellQuoted(device.string()) + " ";
    for (const std::string& command :
         {"update -q --snapshot" + on + shellQuoted((work.path() / "pic.bmp").string()),
          "boot -q" + on + shellQuoted((work.path() / "boot.png").string()),
          "sweep" + on + shellQuoted((work.path() / "pic.bmp").string())}) {
        const Finished run = runWithTemporaryFolder(missing, command, work.path());
        EXPECT_EQ(run.status, 1) << command << ": " << run.output;
        EXPECT_NE(run.output.find("cannot make a scratch folder in " + missing +
                                  ": No such file or directory (TMPDIR)"),
                  std::string::npos)
            << command << ": " << run.output;
    }
}

}  // namespace
}  // namespace emulator
