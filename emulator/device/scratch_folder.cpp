#include "device/scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/chip_record.h"
#include "device/device_folder_setup.h"

namespace emulator {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw DeviceSetupError("cannot make the folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

void ScratchFolder::remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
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
                               ": " + failed.message());
}

}  // namespace emulator
