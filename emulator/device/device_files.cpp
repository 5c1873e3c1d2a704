/*
 * Checks host pictures and puts new files into the device's storage card folder under names still
 * free. Placement resolves the folder, cleans the name, then tries candidates until the existence
 * test and the caller's create callback both accept one. The test alone cannot settle it, since
 * another process may take the name in between, so FileExists from the callback also moves on to
 * the next candidate. The placed file is then handed to the session for removal.
 */
#include "device/device_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "device/device_folder_setup.h"
#include "options/usage_error.h"
#include "output/host_files.h"
#include "platform/device_folder.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kStorageCard = u"\\Storage Card";

// Looks at the entry itself, so a dangling symbolic link counts as taken. A path that does not
// resolve counts as free.
bool deviceFileExists(const std::u16string& devicePath) {
    const platform::HostPath host = platform::DeviceFolder::resolve(devicePath);
    std::error_code failed;
    return host.ok() && fs::exists(fs::symlink_status(host.path, failed));
}

}  // namespace

void checkHostPicture(const fs::path& picture, bool readOnce) {
    std::error_code failed;
    const fs::file_status status = fs::status(picture, failed);
    if (!fs::exists(status)) throw UsageError("there is no picture file " + picture.string());
    // A pipe can be read through once; a second pass would find it empty.
    if (readOnce ? fs::is_directory(status) : !fs::is_regular_file(status))
        throw UsageError("the picture " + picture.string() + " is not a file");
    const int fd = open(picture.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw UsageError("cannot read the picture " + picture.string() + ": " +
                         std::strerror(errno));
    close(fd);
}

std::string placeOnStorageCard(DeviceSession& session, const std::string& givenName,
                               const std::function<void(const fs::path& host)>& create) {
    const platform::HostPath folder = platform::DeviceFolder::resolve(kStorageCard);
    if (!folder.ok())
        throw DeviceSetupError("the device has no \\Storage Card folder (error " +
                               std::to_string(folder.error) + ")");
    const std::string name = allowedName(givenName);
    const std::size_t dot = name.rfind('.');
    // "a.b.bmp" splits into "a.b" and ".bmp", so its second try is "a.b~2.bmp"; a leading dot
    // starts no extension, and ".bmp" becomes ".bmp~2".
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
        // Registered only after create succeeded, so a file that someone else made under the name
        // is not deleted.
        session.removeAtEnd(host);
        session.removeAtEnd(host.string() + ".tmp");
        return platform::toUtf8(devicePath);
    }
}

}  // namespace emulator
