// Copies of a device folder's files that tindral runs on (a --snapshot session, a sweep's device
// copies), in private folders of its own in the host's temporary directory.
#pragma once

#include <filesystem>
#include <string>

namespace emulator {

// A new folder "PREFIX-XXXXXX" (output/host_files.h), removed with everything in it when the
// object goes. Throws DeviceSetupError.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Copies the files of the device folder `folder`, all but its NAND image and chip record, into
// `to`, which is made when missing. Throws DeviceSetupError.
void copyDeviceFiles(const std::filesystem::path& folder, const std::filesystem::path& to);

}  // namespace emulator
