// The full power-cut sweep of a 240 x 320 update in each ECC mode, and with a factory-bad block
// given as the user's fault on a device made without it (its mark, written by every run, is no
// change the update made):
// every program and erase of the update cut in both modes (torn and none), each followed by the
// user's way back. Every cut
// must recover, change nothing outside the picture area and end with the uncut update's image;
// the number of cuts is that of the chip operations a plain update makes, counted by tindral
// update itself; the device folder is only read. Labelled "sweep": costly, run once in CI.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "output/bmp_writer.h"
#include "device/default_pictures.h"
#include "emulator/sweep_process.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

struct SweptChip {
    const char* name;
    const char* chip;
    bool json;           // the report asked for
    const char* faults;  // the user's for the counted update and the sweep: "" or "--fault F "
};

void PrintTo(const SweptChip& row, std::ostream* out) { *out << row.name; }

class FullSweep : public testing::TestWithParam<SweptChip> {
  protected:
    FullSweep() {
        writeNewBmp(picture(), drawSamplePicture(240, 320));
        writeNewBmp(folder_.path() / "earlier.bmp", drawSamplePicture(120, 90));
    }

    fs::path picture() const { return folder_.path() / "picture.bmp"; }
    TindralRun run(const std::string& arguments) { return runTindral(arguments, folder_.path()); }
    std::string chipOption() const { return std::string("--chip ") + shellQuoted(GetParam().chip); }

    // A device whose area holds an earlier picture.
    fs::path makeDevice(const std::string& name) {
        const fs::path device = folder_.path() / name;
        const TindralRun made =
            run("update -q --create " + chipOption() + " --device " + shellQuoted(device.string()) +
                " " + shellQuoted((folder_.path() / "earlier.bmp").string()));
        EXPECT_EQ(made.status, 0) << made.errors;
        return device;
    }

    // Programs and erases of a plain update of the picture, as tindral update counts them.
    std::size_t operationsOfAnUpdate() {
        const fs::path device = makeDevice("counted");
        const TindralRun counted =
            run("update -q --create --json " + std::string(GetParam().faults) + "--device " +
                shellQuoted(device.string()) + " " + shellQuoted(picture().string()));
        EXPECT_EQ(counted.status, 0) << counted.errors;
        std::size_t operations = 0;
        for (const std::string counter : {"\"pages_programmed\":", "\"blocks_erased\":"}) {
            const std::size_t at = counted.output.find(counter);
            if (at == std::string::npos) {
                ADD_FAILURE() << counter << " missing in " << counted.output;
                return 0;
            }
            operations += std::stoul(counted.output.substr(at + counter.size()));
        }
        return operations;
    }

    testsupport::TemporaryFolder folder_;
};

TEST_P(FullSweep, EveryCutRecoversToTheUncutImage) {
    const std::size_t cuts = 2 * operationsOfAnUpdate();
    ASSERT_GT(cuts, 2u * (38 + 38));
    const fs::path device = makeDevice("device");
    struct stat before {};
    ASSERT_EQ(stat((device / "nand.bin").c_str(), &before), 0);

    const TindralRun swept =
        run("sweep -j 4 " + std::string(GetParam().json ? "--json " : "") + GetParam().faults +
            "--device " + shellQuoted(device.string()) + " " + shellQuoted(picture().string()));
    EXPECT_EQ(swept.status, 0) << swept.output << swept.errors;
    EXPECT_EQ(swept.errors, "");
    const std::string n = std::to_string(cuts);
    if (GetParam().json) {
        const std::string totals = "{\"cuts\":" + n + ",\"recovered\":" + n +
                                   ",\"outside_changed_bytes\":0,\"identical\":" + n +
                                   ",\"failures\":[],\"cut_times\":[";
        EXPECT_TRUE(swept.output.starts_with(totals)) << swept.output;
        EXPECT_TRUE(swept.output.ends_with("}]}\n")) << swept.output;
        std::size_t times = 0;
        for (std::size_t at = 0; (at = swept.output.find("\"at_ns\":", at)) != std::string::npos;
             ++at)
            ++times;
        EXPECT_EQ(times, cuts) << "a time for every cut";
    } else {
        EXPECT_EQ(swept.output, "sweep: " + n + " cuts, " + n +
                                    " recovered, 0 bytes changed outside the area, " + n +
                                    " final images identical\n");
    }

    struct stat after {};
    ASSERT_EQ(stat((device / "nand.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the device's image is only read";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(fs::exists(device / "Windows" / "quorvel.dll"));
    EXPECT_FALSE(fs::exists(device / "Storage Card" / "picture.bmp"));
}

INSTANTIATE_TEST_SUITE_P(EccModes, FullSweep,
                         testing::Values(SweptChip{"OneBitEccOnTheSmallChip", "EC F1", false, ""},
                                         SweptChip{"FourBitEcc", "2C AA 90", true, ""},
                                         SweptChip{"AFactoryBadBlock", "EC F1", false,
                                                   "--fault bad-block=60 "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace emulator
