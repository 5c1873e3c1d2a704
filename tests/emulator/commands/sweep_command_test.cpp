// `tindral sweep` as a user starts it, up to the cuts: the command line, devices and pictures
// it cannot work with, an update that fails without any cut, and that the device folder is only
// ever read. The sweeps themselves are in sweep_full_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "output/bmp_writer.h"
#include "device/default_pictures.h"
#include "emulator/sweep_process.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder with a 240 x 320 sample picture in it. The device folder
// does not exist until makeDevice() or the test itself creates it, which lets tests check that a
// refused sweep created nothing.
class SweepCommandTest : public testing::Test {
  protected:
    // folder_ is constructed before this body runs, so the path behind picture() is ready to be
    // written to.
    SweepCommandTest() { writeNewBmp(picture(), drawSamplePicture(240, 320)); }

    fs::path device() const { return folder_.path() / "device"; }
    fs::path picture() const { return folder_.path() / "picture.bmp"; }
    std::string deviceAndPicture() const {
        return "--device " + shellQuoted(device().string()) + " " + shellQuoted(picture().string());
    }
    // TindralRun keeps standard output and errors apart, so a test can require the message in one
    // and nothing in the other.
    TindralRun run(const std::string& arguments) { return runTindral(arguments, folder_.path()); }

    // A device of the small chip, made by an update.
    void makeDevice() {
        const TindralRun made =
            run("update -q --create --chip 'EC F1' --device " + shellQuoted(device().string()) +
                " " + shellQuoted(picture().string()));
        // ASSERT_EQ returns from the function it stands in, so it can only be used in one that
        // returns void. That is why makeDevice() hands nothing back.
        ASSERT_EQ(made.status, 0) << made.output << made.errors;
    }

    TemporaryFolder folder_;
};

TEST_F(SweepCommandTest, HelpNamesEveryOption) {
    const TindralRun help = run("sweep --help");
    EXPECT_EQ(help.status, 0);
    // Looks only for fragments, so the help can be reworded or laid out anew as long as each
    // option and the two notes stay in it.
    for (const char* part :
         {"--device", "--chip", "--screen", "-j, --jobs", "--modes", "--json", "--timeout",
          "--fault FAULT", "--faults FILE", "Release file failed", "Exit status"})
        EXPECT_NE(help.output.find(part), std::string::npos) << part;
    EXPECT_NE(run("--help").output.find("sweep"), std::string::npos) << "listed as a subcommand";
}

// One faulty command line. `arguments` is passed on as shell text and brings its own quotes, and
// `message` is the part of the error between the "tindral sweep: " prefix and the hint to try
// --help.
struct Mistake {
    const char* name;
    const char* arguments;
    const char* message;
};

// Lets GoogleTest print the row's name rather than the pointer values in the struct.
void PrintTo(const Mistake& row, std::ostream* out) { *out << row.name; }

class SweepCommandLineMistakes : public SweepCommandTest,
                                 public testing::WithParamInterface<Mistake> {};

TEST_P(SweepCommandLineMistakes, AreUsageErrors) {
    const TindralRun refused = run(std::string("sweep ") + GetParam().arguments);
    EXPECT_EQ(refused.status, 2);
    // The whole error text is compared, so a second message or a missing hint fails as well.
    EXPECT_EQ(refused.errors, std::string("tindral sweep: ") + GetParam().message +
                                  "\nTry 'tindral sweep --help'.\n");
    EXPECT_EQ(refused.output, "");
    EXPECT_FALSE(fs::exists(device()));
}

// The fixture never makes p.png, yet no row expects a complaint about it: the options are checked
// before the picture is looked up. Messages repeat the option as the user spelled it, -j or
// --jobs. The last row puts a permitted fault first to show that every --fault is examined, not
// just the first.
const Mistake kMistakes[] = {
    {"NoPicture", "--device d", "sweep needs the PICTURE file to update with"},
    {"TwoPictures", "a.png b.png", "one picture at a time; 'b.png' is one too many"},
    {"NoJobs", "-j 0 p.png", "-j wants a number of processes, 1 to 256, not '0'"},
    {"JobsNotANumber", "--jobs=many p.png",
     "--jobs wants a number of processes, 1 to 256, not 'many'"},
    {"UnknownMode", "--modes torn,half p.png",
     "--modes wants a list of none, torn and all, not 'torn,half'"},
    {"ModeTwice", "--modes none,none p.png", "--modes names none twice"},
    {"UnknownChip", "--chip 'XX 00' p.png",
     "unknown chip 'XX 00'; the chips are \"EC F1\", \"EC DA\", \"20 AA\", \"2C AA 90\", "
     "\"2C AA 80\""},
    {"BadScreen", "--screen 240 p.png", "--screen wants WIDTHxHEIGHT, each 1 to 4096, not '240'"},
    {"OptionOfAnotherSubcommand", "--snapshot p.png", "unknown option '--snapshot'"},
    {"BadTimeout", "--timeout 0 p.png", "--timeout wants whole seconds, 1 to 86400, not '0'"},
    {"UnknownFault", "--fault bogus p.png", "--fault 'bogus': unknown fault"},
    {"PowerCutIsTheSweeps", "--fault write-protect --fault power-cut=3 p.png",
     "sweep cuts the power itself, at every operation; a power-cut fault is not taken here"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, SweepCommandLineMistakes, testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SweepCommandTest, AMissingPictureIsAUsageError) {
    // The device folder is missing too, but the error is about the picture, so the picture is
    // checked first. Unlike the mistakes above, this one gets no hint to try --help.
    const TindralRun refused = run("sweep --device " + shellQuoted(device().string()) + " " +
                                   shellQuoted((folder_.path() / "none.png").string()));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.errors, "tindral sweep: there is no picture file " +
                                  (folder_.path() / "none.png").string() + "\n");
}

// Builds the device up step by step, with no folder, then an empty one, then one whose image is a
// link. Each stage gets past the previous check and meets the next.
TEST_F(SweepCommandTest, ADeviceWithoutItsImageCannotBeSwept) {
    TindralRun refused = run("sweep " + deviceAndPicture());
    EXPECT_EQ(refused.status, 1);
    // The first two refusals share this ending. The one for a link does not, since an entry of
    // that name is there.
    const std::string howToMake =
        "; make one with --create (or tindral run), or import a dump with tindral nand import\n";
    EXPECT_EQ(refused.errors,
              "tindral sweep: there is no device folder " + device().string() + howToMake);
    EXPECT_FALSE(fs::exists(device())) << "nothing is created";

    fs::create_directory(device());
    refused = run("sweep " + deviceAndPicture());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "tindral sweep: the device folder " + device().string() +
                                  " has no NAND image nand.bin" + howToMake);
    // The refused sweep must not leave a file of its own in the folder either.
    EXPECT_TRUE(fs::is_empty(device()));

    // The link points to a picture that exists, so the refusal is due to the link itself and not
    // to a missing target.
    fs::create_symlink(picture(), device() / "nand.bin");
    refused = run("sweep " + deviceAndPicture());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "tindral sweep: the NAND image " + (device() / "nand.bin").string() +
                                  " is a symbolic link; tindral uses only a regular file of the "
                                  "device folder and does not follow links\n");
}

TEST_F(SweepCommandTest, TheChipMustBeTheOneTheDeviceRecords) {
    makeDevice();
    // Both chip names are known, so this is not a usage error: the conflict shows only once the
    // device's record is read, and the status is 1 instead of 2.
    const TindralRun refused = run("sweep --chip 'EC DA' " + deviceAndPicture());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors,
              "tindral sweep: the device's NAND image was made for the chip \"EC F1\" "
              "(nand.chip), not for --chip \"EC DA\"\n");
}

// The user's faults are those of every run, the uncut update's first: a write-protected chip
// lets that one fail before any cut.
TEST_F(SweepCommandTest, TheUsersFaultsAreThoseOfTheUncutUpdate) {
    makeDevice();
    const TindralRun failed =
        run("sweep -j 2 --timeout 20 --fault write-protect " + deviceAndPicture());
    EXPECT_EQ(failed.status, 4) << failed.errors;
    // Only the beginning is compared, because the reason for the failed update follows it.
    EXPECT_TRUE(failed.errors.starts_with("tindral sweep: the update without a power cut failed: "))
        << failed.errors;
    EXPECT_EQ(failed.output, "");
}

TEST_F(SweepCommandTest, AFaultTheChipDoesNotHaveIsRefusedBeforeAnyRun) {
    // The fault can be judged only against a real chip: EC F1 has blocks 0 to 1023, so 5000 is out
    // of range. Unlike a chip conflict this counts as a usage error, with status 2.
    makeDevice();
    const TindralRun refused = run("sweep --fault bad-block=5000 " + deviceAndPicture());
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.errors.starts_with("tindral sweep: --fault 'bad-block=5000'"))
        << refused.errors;
    EXPECT_EQ(refused.output, "");
}

TEST_F(SweepCommandTest, AnUpdateThatFailsWithoutACutEndsTheSweepAndLeavesTheDevice) {
    makeDevice();
    // The driver file of a run that ended without closing the program.
    std::ofstream(device() / "Windows" / "quorvel.dll") << "left over";
    // Taken after makeDevice() and before the sweep, so a later difference can come only from the
    // sweep.
    struct stat before {};
    ASSERT_EQ(stat((device() / "nand.bin").c_str(), &before), 0);

    const TindralRun failed = run("sweep -j 2 " + deviceAndPicture());
    EXPECT_EQ(failed.status, 4);
    // The box the program showed, then why the update could not go on.
    EXPECT_TRUE(failed.errors.starts_with(
        "tindral sweep: the update without a power cut failed: Release file failed; the program "
        "ended"))
        << failed.errors;
    EXPECT_EQ(failed.output, "");

    struct stat after {};
    ASSERT_EQ(stat((device() / "nand.bin").c_str(), &after), 0);
    // The time is compared down to the nanosecond, so that even a write shortly after makeDevice()
    // shows up.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(fs::exists(device() / "Windows" / "quorvel.dll")) << "the device's own file";
    // The program's copy of the picture must not turn up in the user's device folder, even though
    // the update was attempted.
    EXPECT_FALSE(fs::exists(device() / "Storage Card" / "picture.bmp"));
}

}  // namespace
}  // namespace emulator
