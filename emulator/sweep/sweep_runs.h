// The runs of a power-cut sweep, each one `tindral update` on a device copy, in a child process
// of its own so that a power cut ends it as it ends the device: at once, with nothing more
// written and the driver library file the program extracted left in "\Windows".
//
// A device copy is a folder with a copy of the device's files (all but its NAND image) and,
// beside it, the delta of a copy-on-write overlay over the device's nand.bin, which is only
// ever opened read-only. Each run loads the delta, runs the update, and saves what its overlay
// then holds back into the delta, also when power is cut; so a chain of runs works on one copy
// as a user's updates work on one device. The run that ends its chain checks the flash in
// memory instead and removes the copy. The parent process never starts a thread: every child
// is forked from it alone and inherits what it holds (the uncut update's flash among it).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "options/options.h"
#include "platform/nand_store.h"
#include "sweep/sweep_chain.h"

namespace emulator {

// What every run of one sweep shares.
struct SweepDevice {
    EmulatorOptions options;        // device folder, chip, screen, program path, timeout
    std::filesystem::path image;    // the device's nand.bin, read only
    std::filesystem::path files;    // the device's files, copied once from the folder
    std::filesystem::path picture;  // the host picture file
    std::string pictureName;        // its name in "\Storage Card", UTF-8
};

struct DeviceCopy {
    std::filesystem::path root;  // the copy's folder
    std::filesystem::path delta() const { return root.string() + ".delta"; }
};

// Copies the sweep's files to a new copy at `root`, with an empty delta. Throws
// DeviceSetupError.
DeviceCopy makeDeviceCopy(const SweepDevice& device, const std::filesystem::path& root);
// Removes the copy's folder and delta.
void removeDeviceCopy(const DeviceCopy& copy);
// The copy's flash: its delta over `base`, which the result reads but does not own.
std::unique_ptr<platform::hw::OverlayStore> copyFlash(const platform::hw::PageStore& base,
                                                      const DeviceCopy& copy);

// What the run that ends a chain checks the copy's flash against.
struct CheckBasis {
    const platform::hw::PageStore* base;  // the device's nand.bin
    const platform::hw::OverlayStore* uncutFlash;
    std::vector<std::size_t> areaBlocks;
};

// A run going on in a child process.
struct StartedRun {
    pid_t pid;
    int resultPipe;
};

// Forks a child that runs the update without a cut on `copy`. Throws DeviceSetupError when the
// child cannot be made.
StartedRun startUncutRun(const SweepDevice& device, const DeviceCopy& copy);
// Forks a child that runs `chain`'s current step on `copy`.
StartedRun startChainRun(const SweepDevice& device, const DeviceCopy& copy, const CutChain& chain,
                         const CheckBasis& basis);
// The outcome of a run whose child has ended with `waitStatus` (from waitpid).
SweepRunOutcome finishRun(const StartedRun& run, int waitStatus);

}  // namespace emulator
