// The host folder that holds an emulated device, and what a new one gets:
//
//   nand.bin          the NAND chip's raw image (2048 data + 64 spare bytes a page), created
//                     erased by the board's image store when missing
//   Windows\          the system folder the program writes its driver library to
//   FlashDisk\        the flash partition's mount folder
//   Storage Card\     the memory card's folder
//   <program dir>\    the directory of the program's executable, with Up.bmp and Down.bmp (the
//                     button skins, drawn for the screen size) and logo.bmp (a sample picture)
//
// The pictures are drawn only into a program directory that this set-up creates (the root
// counts as created with a new device folder), so a device whose skins were removed on purpose
// stays that way. Existing files are never overwritten.
#pragma once

#include <filesystem>
#include <string_view>

#include "device/device_setup_error.h"
#include "options/options.h"

namespace emulator {

inline constexpr const char* kNandImageName = "nand.bin";

// Creates what is missing (see above) and makes `root` the device's root folder. Throws
// DeviceSetupError.
void prepareDeviceFolder(const std::filesystem::path& root, std::u16string_view programPath,
                         ScreenSize screen);

// "\Program Files\Tindral\Tindral.exe" -> "\Program Files\Tindral"; "" for a program at the
// root or with no path.
std::u16string programDirectory(std::u16string_view programPath);

}  // namespace emulator
