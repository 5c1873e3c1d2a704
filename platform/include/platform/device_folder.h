// The device's file system lives in a host folder (the emulator and tests create it). Device
// paths such as "\Windows\quorvel.dll" resolve inside that folder and never outside it: ".."
// is refused and so is a symbolic link that leads out of the folder (followed to the end of a
// chain, also when it dangles, since a create through it would make its target). Existing names
// match case-insensitively, as on the device; names that do not exist yet keep the spelling given.
// Paths below a partition's mount folder ("\FlashDisk") resolve only while the storage manager
// has that partition mounted, also where a symbolic link leads there: the storage manager, which
// builds on this layer, tells the folder which mount folders are dismounted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

struct HostPath {
    std::filesystem::path path;
    DWORD error;  // ERROR_SUCCESS, or why the device path has no host path
    bool ok() const { return error == 0; }
};

class CE_EXPORT DeviceFolder {
  public:
    // The host folder, which must exist, that is the device's root "\" (a missing folder throws
    // std::filesystem::filesystem_error); an empty path leaves the device without a file
    // system (every path then fails with ERROR_PATH_NOT_FOUND).
    static void setRoot(const std::filesystem::path& root);
    static std::filesystem::path root();
    // ERROR_PATH_NOT_FOUND without a root or below an unmounted partition, ERROR_ACCESS_DENIED
    // for a path that would leave the folder, ERROR_INVALID_NAME for a name the device forbids.
    static HostPath resolve(std::u16string_view devicePath);
    // The root folders (names such as u"FlashDisk", matched case-insensitively) whose partition
    // is dismounted; replaces the previous list. None at start.
    static void setDismountedFolders(std::vector<std::u16string> folderNames);
    // How the device spells the host file name `host` (one name, no separators): its UTF-8
    // characters, with "<XX>" for each byte that is not valid UTF-8 and for each byte of a
    // character the device forbids in names ('<' becomes "<3C>"). resolve() takes back the
    // escapes of bytes from 0x80 up where they are not valid UTF-8, so a listed name can be
    // opened unless it holds a character the device forbids; no escape spells an ASCII byte.
    static std::u16string deviceName(std::string_view host);
};

}  // namespace platform
