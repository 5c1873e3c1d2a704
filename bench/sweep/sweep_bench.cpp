// The whole power-cut sweep of one 240 x 320 update in one mode (torn): every program and erase
// of the update cut and followed by the user's way back, the tindral executable run as a user
// runs it, -j processes at a time, on a fresh device of the default chip (EC DA, 1-bit ECC)
// whose area holds an earlier picture. Reports the wall time of the sweep and the cuts per
// second; the device is made outside the timing.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "output/bmp_writer.h"
#include "device/default_pictures.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs tindral with `arguments`; its standard output, and whether it ended with status 0.
bool tindral(const std::string& arguments, std::string& output) {
    FILE* pipe = popen((quoted(TINDRAL_EXECUTABLE) + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tindral-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void BM_SweepOfOneUpdateTorn(benchmark::State& state) {
    const ScratchFolder folder;
    const fs::path picture = folder.path() / "picture.bmp";
    const fs::path earlier = folder.path() / "earlier.bmp";
    const fs::path device = folder.path() / "device";
    emulator::writeNewBmp(picture, emulator::drawSamplePicture(240, 320));
    emulator::writeNewBmp(earlier, emulator::drawSamplePicture(120, 90));
    std::string made;
    if (!tindral("update -q --device " + quoted(device.string()) + " " + quoted(earlier.string()),
                 made)) {
        state.SkipWithError(("the device could not be made: " + made).c_str());
        return;
    }
    const std::string sweep = "sweep -j " + std::to_string(state.range(0)) +
                              " --modes torn --device " + quoted(device.string()) + " " +
                              quoted(picture.string());
    std::size_t cuts = 0;
    for (auto _ : state) {
        std::string output;
        if (!tindral(sweep, output)) {
            state.SkipWithError(("the sweep failed: " + output).c_str());
            return;
        }
        const std::size_t summary = output.rfind("sweep: ");
        if (summary != std::string::npos) cuts = std::stoul(output.substr(summary + 7));
    }
    state.counters["cuts"] = static_cast<double>(cuts);
    state.counters["cuts_per_second"] =
        benchmark::Counter(static_cast<double>(cuts), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepOfOneUpdateTorn)
    ->ArgName("jobs")
    ->Arg(4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
