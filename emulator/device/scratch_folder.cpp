/*
 * Ties a temporary folder's life to an object and copies a device folder's files without its chip
 * state.
 */
#include "device/scratch_folder.h"

#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "output/host_files.h"

namespace emulator {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) : path_(makeScratchFolder(prefix)) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error code overload reports failure without throwing, which a destructor must not do.
    fs::remove_all(path_, ignored);
    keepLeftover(path_);
}

void copyDeviceFiles(const fs::path& folder, const fs::path& to) {
    try {
        copyFolder(folder, to, {kNandImageName, kChipRecordName});
    } catch (const DeviceSetupError& error) {
        // Rethrown with both paths, as the inner message may not name them.
        throw DeviceSetupError("cannot copy the files of the device folder " + folder.string() +
                               " to " + to.string() + ": " + error.what());
    }
}

}  // namespace emulator
