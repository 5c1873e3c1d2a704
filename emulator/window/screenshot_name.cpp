/*
 * Counts up from 1 and returns the first numbered name beside the device folder that is not taken;
 * it creates nothing itself.
 */
#include "window/screenshot_name.h"

#include <string>

namespace emulator {

std::filesystem::path nextScreenshotPath(const std::filesystem::path& deviceFolder) {
    // Made absolute first, so that "." also yields a real folder name.
    std::filesystem::path folder = std::filesystem::absolute(deviceFolder).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();  // "device/" -> "device"
    const std::string base = folder.filename().string() + "-screenshot-";
    for (unsigned number = 1;; ++number) {
        std::filesystem::path candidate =
            folder.parent_path() / (base + std::to_string(number) + ".png");
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as taken.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
    }
}

}  // namespace emulator
