// The `tindral` command line: which device to emulate and which script drives it. The program
// itself takes no options; everything here belongs to the emulated device around it.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/board.h"

namespace emulator {

struct ScreenSize {
    int width = 240;
    int height = 320;
    bool operator==(const ScreenSize&) const = default;
};

inline constexpr int kMaxScreenSide = 4096;
inline constexpr int kMaxWindowScale = 8;
inline constexpr const char* kDefaultProgramPath = "\\Program Files\\Tindral\\Tindral.exe";

struct EmulatorOptions {
    std::filesystem::path deviceFolder = "device";
    ScreenSize screen;
    // UTF-8 device path of the program's executable; empty gives a program whose own path
    // cannot be read.
    std::string programPath = kDefaultProgramPath;
    platform::hw::ChipType chip = platform::hw::kChipEcDa;
    // Further processes, in the order the device lists them.
    std::vector<std::string> processes;
    // The one of `processes` that the device does not let the program open, or empty.
    std::string refusedProcess;
    // Script file, or "-" for standard input; empty for none (only with `window`).
    std::string script;
    // Shows the device in a window on the host's display, each pixel `scale` x `scale`.
    bool window = false;
    int scale = 2;
};

struct CommandLine {
    bool helpRequested = false;
    EmulatorOptions options;
};

// A malformed command line; the message says what is wrong.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `arguments` without the program name. Throws UsageError.
CommandLine parseCommandLine(std::span<const std::string> arguments);
std::string usageText();

// The chip model named `name` ("EC DA", any case), or nullptr.
const platform::hw::ChipType* findChip(std::string_view name);

}  // namespace emulator
