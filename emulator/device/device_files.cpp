#include "device/device_files.h"

#include <string_view>

#include "device/device_folder_setup.h"
#include "output/host_files.h"
#include "platform/device_folder.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kStorageCard = u"\\Storage Card";

bool deviceFileExists(const std::u16string& devicePath) {
    const platform::HostPath host = platform::DeviceFolder::resolve(devicePath);
    std::error_code failed;
    return host.ok() && fs::exists(fs::symlink_status(host.path, failed));
}

}  // namespace

std::string placeOnStorageCard(DeviceSession& session, const std::string& givenName,
                               const std::function<void(const fs::path& host)>& create) {
    const platform::HostPath folder = platform::DeviceFolder::resolve(kStorageCard);
    if (!folder.ok())
        throw DeviceSetupError("the device has no \\Storage Card folder (error " +
                               std::to_string(folder.error) + ")");
    const std::string name = allowedName(givenName);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = name.substr(stem.size());
    for (int attempt = 1;; ++attempt) {
        const std::string candidate =
            attempt == 1 ? name : stem + "~" + std::to_string(attempt) + extension;
        const std::u16string devicePath =
            std::u16string(kStorageCard) + u"\\" + platform::DeviceFolder::deviceName(candidate);
        if (deviceFileExists(devicePath) || deviceFileExists(devicePath + u".tmp")) continue;
        const fs::path host = folder.path / candidate;
        try {
            create(host);
        } catch (const FileExists&) {
            continue;
        }
        session.removeAtEnd(host);
        session.removeAtEnd(host.string() + ".tmp");
        return platform::toUtf8(devicePath);
    }
}

}  // namespace emulator
