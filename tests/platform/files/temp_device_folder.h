// A fresh, empty device folder for one test: created under the host's temporary directory,
// made the device's root, and removed again (root cleared) when the object goes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/device_folder.h"

namespace testsupport {

class TempDeviceFolder {
  public:
    TempDeviceFolder() {
        static std::atomic<int> serial{0};
        root_ = std::filesystem::temp_directory_path() /
                ("tindral-device-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        platform::DeviceFolder::setRoot(root_);
    }
    ~TempDeviceFolder() {
        platform::DeviceFolder::setRoot({});
        std::error_code ignored;
        // A test may have left a folder read-only; an ordinary user could not empty it.
        for (auto entry = std::filesystem::recursive_directory_iterator(root_, ignored);
             entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored))
            if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
                std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempDeviceFolder(const TempDeviceFolder&) = delete;
    TempDeviceFolder& operator=(const TempDeviceFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Creates a host file below the root (and its folders) with the given bytes.
    std::filesystem::path put(const std::filesystem::path& relative, const std::string& bytes) {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path copyIn(const std::filesystem::path& from,
                                 const std::filesystem::path& relative) {
        const auto path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

  private:
    std::filesystem::path root_;
};

}  // namespace testsupport
