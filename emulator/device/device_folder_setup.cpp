/*
 * Builds the folder tree of an emulated device on the host and draws the starting pictures for a
 * new program directory. The root is created and registered first, because device paths are
 * resolved against it afterwards. Whether the program directory is new is settled before any
 * folder below the root is made. File system and picture failures reach the caller as
 * DeviceSetupError.
 */
#include "device/device_folder_setup.h"

#include <array>
#include <system_error>

#include "output/bmp_writer.h"
#include "device/default_pictures.h"
#include "platform/device_folder.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::u16string_view, 3> kSystemFolders{u"\\Windows", u"\\FlashDisk",
                                                            u"\\Storage Card"};

fs::path hostPathOf(std::u16string_view devicePath) {
    const platform::HostPath resolved = platform::DeviceFolder::resolve(devicePath);
    if (!resolved.ok())
        throw DeviceSetupError("the device path '" + platform::toUtf8(devicePath) +
                               "' has no place in the device folder (error " +
                               std::to_string(resolved.error) + ")");
    return resolved.path;
}

// True when the folder had to be created.
bool makeFolder(const fs::path& folder) {
    std::error_code failed;
    // A failed test reads as "not a folder"; the creation below then reports the cause.
    if (fs::is_directory(folder, failed)) return false;
    fs::create_directories(folder, failed);
    if (failed)
        throw DeviceSetupError("cannot create the folder " + folder.string() + ": " +
                               failed.message());
    return true;
}

void writePictures(const fs::path& folder, ScreenSize screen) {
    try {
        writeNewBmp(folder / "Up.bmp", drawSkin(screen.width, screen.height, ButtonLook::released));
        writeNewBmp(folder / "Down.bmp",
                    drawSkin(screen.width, screen.height, ButtonLook::pressed));
        writeNewBmp(folder / "logo.bmp", drawSamplePicture(screen.width, screen.height));
    } catch (const std::runtime_error& error) {
        throw DeviceSetupError(error.what());
    }
}

}  // namespace

std::u16string programDirectory(std::u16string_view programPath) {
    const std::size_t lastBackslash = programPath.rfind(u'\\');
    // "\Tindral.exe" has its only backslash at index 0, so the substring below is empty too, the
    // same result as for a path with no backslash.
    if (lastBackslash == std::u16string_view::npos) return {};
    return std::u16string(programPath.substr(0, lastBackslash));
}

void prepareDeviceFolder(const fs::path& root, std::u16string_view programPath, ScreenSize screen) {
    const bool newDevice = makeFolder(root);
    try {
        platform::DeviceFolder::setRoot(root);
    } catch (const fs::filesystem_error& error) {
        throw DeviceSetupError("cannot use the folder " + root.string() + ": " + error.what());
    }
    const std::u16string directory = programDirectory(programPath);
    std::error_code failed;
    // Has to be asked before the loop below: for "\FlashDisk\app.exe" on a new device the loop
    // itself makes \FlashDisk, which would then look old and get no pictures. A program at the
    // root has no directory of its own and takes the answer from makeFolder(root).
    const bool newProgramDirectory =
        directory.empty() ? newDevice : !fs::exists(hostPathOf(directory), failed);

    // The system folders first: a program directory below one of them ("\flashdisk\...") then
    // resolves into the folder that exists, whatever the case it is spelt in.
    for (std::u16string_view folder : kSystemFolders) makeFolder(hostPathOf(folder));
    const fs::path programFolder = directory.empty() ? root : hostPathOf(directory);
    makeFolder(programFolder);
    if (newProgramDirectory) writePictures(programFolder, screen);
}

}  // namespace emulator
