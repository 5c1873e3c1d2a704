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

#include "options/argument_reader.h"
#include "options/fault_option.h"
#include "platform/board.h"

namespace emulator {

struct ScreenSize {
    int width = 240;
    int height = 320;
    bool operator==(const ScreenSize&) const = default;
};

// What a new device's NAND image holds (new_device_layout.h): the chip as a device leaves the
// factory, or all erased. An existing image is kept as it is.
enum class ImageLayout { shared, empty };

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
    ImageLayout layout = ImageLayout::shared;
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
    // Every chip operation, one a line.
    std::string operationTraceFile;
};

// The shared options come in groups; each subcommand declares the groups it takes.
using OptionGroups = unsigned;
inline constexpr OptionGroups kDeviceOptions = 1 << 0;   // --device, --chip, --create
inline constexpr OptionGroups kScreenOption = 1 << 1;    // --screen
inline constexpr OptionGroups kProgramOptions = 1 << 2;  // --program-path, --process, --refuse-open
inline constexpr OptionGroups kTimeoutOption = 1 << 3;   // --timeout
inline constexpr OptionGroups kFaultOptions = 1 << 4;    // --fault, --faults
inline constexpr OptionGroups kSnapshotOption = 1 << 5;  // --snapshot
inline constexpr OptionGroups kLogOptions = 1 << 6;      // --log, -q
inline constexpr OptionGroups kReportOptions = 1 << 7;   // -v, --trace
inline constexpr OptionGroups kLayoutOption = 1 << 8;    // --layout
inline constexpr OptionGroups kAllSessionOptions = (1 << 9) - 1;

// Reads `option` (just taken from `reader`) into `options` when it is a shared option of one of
// `groups`; false for any other option. Throws UsageError for a bad value.
bool readSessionOption(ArgumentReader& reader, std::string_view option, OptionGroups groups,
                       EmulatorOptions& options);
// Checks what only the whole command line can tell (a refusal must name a --process).
void checkSessionOptions(const EmulatorOptions& options);
// The help lines of the common options.
std::string sessionOptionsHelp();

inline constexpr int kMaxWindowScale = 8;

struct RunOptions {
    EmulatorOptions session;
    // Script file, or "-" for standard input; empty for none (only with `window`).
    std::string script;
    // Shows the device in a window on the host's display, each pixel `scale` x `scale`; without
    // a scale given, the window chooses one that fits the display.
    bool window = false;
    std::optional<int> scale;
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
// "shared" or "empty"; throws UsageError.
ImageLayout parseLayout(std::string_view text);

}  // namespace emulator
