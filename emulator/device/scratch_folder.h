// Private folders of tindral's own in the host's temporary directory: the copy a --snapshot
// session runs on, the device copies of a sweep.
#pragma once

#include <filesystem>
#include <string_view>

namespace emulator {

// A new folder "PREFIX-XXXXXX", removed with everything in it when the object goes (or at
// remove()). Throws DeviceSetupError.
class ScratchFolder {
  public:
    explicit ScratchFolder(std::string_view prefix);
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void remove();

  private:
    std::filesystem::path path_;
};

// Copies the files of the device folder `folder`, all but its NAND image and chip record, into
// `to`, which is made when missing. Throws DeviceSetupError.
void copyDeviceFiles(const std::filesystem::path& folder, const std::filesystem::path& to);

}  // namespace emulator
