// The options every subcommand that runs the device shares (which device, which chip, which
// faults, how to report), and the `run` subcommand's own. The program itself takes no options;
// everything here belongs to the emulated device around it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "argument_reader.h"
#include "fault_option.h"
#include "platform/board.h"

namespace emulator {

struct ScreenSize {
    int width = 240;
    int height = 320;
    bool operator==(const ScreenSize&) const = default;
};

inline constexpr int kMaxScreenSide = 4096;
inline constexpr const char* kDefaultProgramPath = "\\Program Files\\Tindral\\Tindral.exe";
inline constexpr int kDefaultTimeoutSeconds = 10;
inline constexpr int kMaxTimeoutSeconds = 86400;

struct EmulatorOptions {
    std::filesystem::path deviceFolder = "device";
    // Make the device folder (and its NAND image) when it is missing; without it only an
    // existing device is used (`run` always makes a missing one).
    bool createDevice = false;
    ScreenSize screen;
    // UTF-8 device path of the program's executable; empty gives a program whose own path
    // cannot be read.
    std::string programPath = kDefaultProgramPath;
    // The NAND chip. Unless `chipGiven` (--chip), the device folder's record decides and this
    // is only the chip of a new folder.
    platform::hw::ChipType chip = platform::hw::kChipEcDa;
    bool chipGiven = false;
    // Further processes, in the order the device lists them.
    std::vector<std::string> processes;
    // Those of `processes` that the device does not let the program open.
    std::vector<std::string> refusedProcesses;
    // How long a step waits for the program (to become idle, to show a box, to end).
    int timeoutSeconds = kDefaultTimeoutSeconds;
    DeviceFaults faults;
    // Work on a copy-on-write view of the device folder and leave the folder untouched.
    bool snapshot = false;
    // Where the device's debug output goes: a file, standard error (empty), or nowhere (quiet).
    std::string logFile;
    bool quiet = false;
    // Board counters, program counts and protocol-checker findings at the end.
    bool verbose = false;
    // Every register access and chip command, one a line.
    std::string traceFile;
};

// Reads `option` (just taken from `reader`) into `options` when it is a common option; false
// for an option that is not one of them. Throws UsageError for a bad value.
bool readSessionOption(ArgumentReader& reader, std::string_view option, EmulatorOptions& options);
// Checks what only the whole command line can tell (a refusal must name a --process).
void checkSessionOptions(const EmulatorOptions& options);
// The help lines of the common options.
std::string sessionOptionsHelp();

inline constexpr int kMaxWindowScale = 8;

struct RunOptions {
    EmulatorOptions session;
    // Script file, or "-" for standard input; empty for none (only with `window`).
    std::string script;
    // Shows the device in a window on the host's display, each pixel `scale` x `scale`.
    bool window = false;
    int scale = 2;
};

struct RunCommandLine {
    bool helpRequested = false;
    RunOptions options;
};

// `tindral run` (and the old form without a subcommand): `arguments` after the subcommand.
// Throws UsageError.
RunCommandLine parseRunCommandLine(std::span<const std::string> arguments);
std::string runUsageText();

// The chip model named `name` ("EC DA", any case), or nullptr.
const platform::hw::ChipType* findChip(std::string_view name);
// "\"EC F1\", \"EC DA\", ..."
std::string chipList();
// Reads --chip's value; throws UsageError naming the chips.
platform::hw::ChipType chipNamed(std::string_view name);
// WIDTHxHEIGHT; throws UsageError.
ScreenSize parseScreen(std::string_view text);

}  // namespace emulator
