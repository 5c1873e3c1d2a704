// CPU time that `tindral run --window` uses while the device is idle: tindral runs in a window
// on its own Xvfb, waits at the start screen (and, in the second case, with the file dialog of
// 200 pictures open), and its user and system time are read from /proc over five seconds of
// idleness. Reported as per cent of one core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/temporary_folder.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kIdle = 5s;

// User plus system time of process `pid` in clock ticks.
long long cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoll(field);
        if (index == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

void idleWindowCpu(benchmark::State& state) {
    if (!window_test::XServer::installed()) {
        state.SkipWithError("Xvfb or xdotool is not installed");
        return;
    }
    const bool dialogOpen = state.range(0) == 1;
    testsupport::TemporaryFolder folder;
    const auto device = folder.path() / "device";
    window_test::XServer x;
    window_test::Child tindral({TINDRAL_EXECUTABLE, "run", "--device", device.string(), "--window"},
                               {"DISPLAY=" + x.display()}, (folder.path() / "errors.txt").string());
    const auto window = x.waitForWindow("tindral", 20s);
    if (!window) {
        state.SkipWithError("no window appeared");
        return;
    }
    std::this_thread::sleep_for(1s);
    if (dialogOpen) {
        for (int i = 0; i < 200; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "picture%03d.jpg", i);
            std::ofstream(device / "Program Files" / "Tindral" / name) << "x";
        }
        x.run({"xdotool", "mousemove", "--window", std::to_string(*window), "386", "390", "click",
               "1"},
              10s);
        std::this_thread::sleep_for(1s);
    }
    double percent = 0;
    for (auto _ : state) {
        const long long before = cpuTicks(tindral.pid());
        const auto start = Clock::now();
        std::this_thread::sleep_for(kIdle);
        const long long after = cpuTicks(tindral.pid());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        percent = 100.0 * static_cast<double>(after - before) /
                  static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    }
    state.counters["cpu_percent_of_a_core"] = percent;
    x.askToClose(*window);
    tindral.wait(20s);
}

BENCHMARK(idleWindowCpu)
    ->ArgName("file_dialog_open")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
