// Puts the stand-in platform into the state of the device the options describe: its folder
// (device_folder_setup.h), the NAND chip on its image file, the storage manager's default
// partitions, the screen size, the program's path and the process table. Records of earlier
// message boxes and file dialogs are forgotten. Call it before the program starts; it throws
// DeviceSetupError when the device cannot be set up.
#pragma once

#include <vector>

#include "ce_types.h"
#include "options.h"

namespace emulator {

// Returns the process ids of options.processes, in their order.
std::vector<DWORD> bringUpDevice(const EmulatorOptions& options);

}  // namespace emulator
