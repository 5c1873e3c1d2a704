// Where F12 saves the screen: next to the device folder, named after it and numbered, never
// over an existing file ("device" -> "device-screenshot-1.png", then "-2", ...).
#pragma once

#include <filesystem>

namespace emulator {

std::filesystem::path nextScreenshotPath(const std::filesystem::path& deviceFolder);

}  // namespace emulator
