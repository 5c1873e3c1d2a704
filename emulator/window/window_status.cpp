/*
 * Builds the window title from the device folder and a fixed phrase for each activity.
 */
#include "window/window_status.h"

namespace emulator {
namespace {

const char* activityText(DeviceActivity activity) {
    switch (activity) {
        case DeviceActivity::running:
            return "running";
        case DeviceActivity::writingUpdate:
            return "writing the update to the flash";
        case DeviceActivity::closing:
            return "closing; closing again cuts the power";
        case DeviceActivity::closingDuringUpdate:
            return "closing once the update is done; closing again cuts the power";
        case DeviceActivity::programEnded:
            return "the program has ended";
    }
    // The switch has no default, so a compiler with switch warnings on points out an enumerator
    // without a phrase. A value outside the enumerators gives an empty phrase.
    return "";
}

}  // namespace

std::string windowTitle(const std::string& deviceFolder, DeviceActivity activity) {
    const std::string dash = " \xE2\x80\x94 ";
    return "tindral" + dash + deviceFolder + dash + activityText(activity);
}

}  // namespace emulator
