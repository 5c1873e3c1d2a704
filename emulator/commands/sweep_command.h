// `tindral sweep`: proves that a power cut at any point of a boot picture update loses nothing.
// One uncut update on a copy of the device counts the programs and erases the chip completed;
// then, for each of them and each mode asked for, a fresh copy of the device is updated with
// power cut at that operation and the user's way back follows (start the program, which
// refuses with "Release file failed" because the cut run's driver file is still in "\Windows",
// and so closes; start it again and update). Each cut holds when (a) no byte outside the
// picture area changed, (b) the update after the cut reported success and (c) the final image
// equals the uncut update's byte for byte. The device folder itself is only read.
//
// Status: 0 when every cut held, 4 when one did not (or the uncut update failed), 1 when the
// device cannot be set up, 2 for a bad command line.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "options/options.h"
#include "platform/board.h"

namespace emulator {

struct SweepOptions {
    EmulatorOptions session;  // device folder, chip, screen
    std::string picture;      // host file
    int jobs = 1;             // runs at a time, each in a process of its own
    std::vector<platform::hw::PowerCutMode> modes = {platform::hw::PowerCutMode::Torn,
                                                     platform::hw::PowerCutMode::None};
    bool json = false;
};

struct SweepCommandLine {
    bool helpRequested = false;
    SweepOptions options;
};

// Throws UsageError. -j defaults to the number of processors.
SweepCommandLine parseSweepCommandLine(std::span<const std::string> arguments);
std::string sweepUsageText();

// Must be called before the process starts any thread: the runs are forked from it.
int runSweep(const SweepOptions& options, std::ostream& out, std::ostream& errors);

// The subcommand: parses `arguments` (after "sweep"), runs, returns the status.
int sweepCommand(std::span<const std::string> arguments);

}  // namespace emulator
