// What the window's title says besides the device folder, so that a person sees what the
// device does without looking at its screen, and what a second close would do before making
// it: the program runs, an update is being written to the flash, the window is closing (and
// closing again cuts the power), or the program has ended.
#pragma once

#include <string>

namespace emulator {

enum class DeviceActivity { running, writingUpdate, closing, closingDuringUpdate, programEnded };

// "tindral — DIR — what the device does" (UTF-8).
std::string windowTitle(const std::string& deviceFolder, DeviceActivity activity);

}  // namespace emulator
