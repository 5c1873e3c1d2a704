// The device a fuzz target runs on: a fresh host folder under the temporary directory, made the
// device folder's root on first use and removed when the process ends normally (a run that
// finds a crash ends abruptly; CI runs the targets under a temporary directory of its own and
// removes that). Each input is stored in it as one device file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_log.h"
#include "platform/device_folder.h"

namespace fuzzsupport {

class FuzzDevice {
  public:
    static FuzzDevice& instance() {
        static FuzzDevice device;
        return device;
    }

    // Stores the input as the device file "\input.bin" and drops the debug output of the
    // previous input; returns the file's device path.
    const char16_t* store(const std::uint8_t* data, std::size_t size) {
        platform::DebugLog::clear();
        // A new file each time: ext4 flushes a file truncated to nothing once it is closed
        // again, which would make every input wait for the disk.
        std::filesystem::remove(root_ / "input.bin");
        std::ofstream(root_ / "input.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return u"\\input.bin";
    }

    const std::filesystem::path& root() const { return root_; }

  private:
    FuzzDevice() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tindral-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        platform::DeviceFolder::setRoot(root_);
        // The kernel debug output of the code under test is kept in memory, not printed for
        // every input.
        platform::DebugLog::listen();
    }
    ~FuzzDevice() {
        platform::DeviceFolder::setRoot({});
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
};

}  // namespace fuzzsupport
