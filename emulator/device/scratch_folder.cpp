#include "device/scratch_folder.h"

#include "device/chip_record.h"
#include "device/device_folder_setup.h"
#include "output/host_files.h"

namespace emulator {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) : path_(makeScratchFolder(prefix)) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    keepLeftover(path_);
}

void copyDeviceFiles(const fs::path& folder, const fs::path& to) {
    std::error_code failed;
    fs::create_directory(to, failed);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        const fs::path name = entry.path().filename();
        if (name == kNandImageName || name == kChipRecordName) continue;
        fs::copy(entry.path(), to / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, failed);
        if (failed) break;
    }
    if (failed)
        throw DeviceSetupError("cannot copy the files of the device folder " + folder.string() +
                               " to " + to.string() + ": " + failed.message());
}

}  // namespace emulator
