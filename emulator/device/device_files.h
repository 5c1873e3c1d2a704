// Files a subcommand puts on the emulated device for the program to use.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "device/device_session.h"

namespace emulator {

// The host picture file a subcommand puts on the device must be one tindral can read: a file,
// or a pipe too (`update <(convert ...)`) where it is read only once (`readOnce`). Throws
// UsageError.
void checkHostPicture(const std::filesystem::path& picture, bool readOnce);

// Puts a file into the device's "\Storage Card" under `name` (characters the device forbids
// replaced by '_'), or with "~2", "~3", ... before the extension, so that neither the name nor
// the ".tmp" file the program converts a picture to next to it exists yet. `create` makes the
// host file whole (host_files.h), throwing FileExists when the name is taken. The file and its
// ".tmp" (which a cut run leaves behind; it was free, so it is ours) are removed when the session
// ends. Returns the device path (UTF-8). Throws DeviceSetupError.
std::string placeOnStorageCard(
    DeviceSession& session, const std::string& name,
    const std::function<void(const std::filesystem::path& host)>& create);

}  // namespace emulator
