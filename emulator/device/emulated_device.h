// Puts the stand-in platform into the state of the device the options describe: the storage
// manager's partitions (one that refuses to dismount with the refuse-dismount fault), the NAND
// chip on its page store with the fault plan, the screen size, the program's path and the
// process table. Records of earlier message boxes and file dialogs are forgotten. The device
// folder must have been prepared (device_folder_setup.h) and made the device's root. Call it
// before the program starts; it throws DeviceSetupError when the device cannot be set up.
#pragma once

#include <memory>
#include <vector>

#include "ce_types.h"
#include "options/options.h"
#include "platform/nand_store.h"

namespace emulator {

// The storage manager's stores, every partition mounted (and refusing to dismount with the
// refuse-dismount fault). Done first, so that the device folder's "\FlashDisk" resolves.
void configureStores(const DeviceFaults& faults);

// The rest, once the stores are configured and the folder prepared. Returns the process ids of
// options.processes, in their order.
std::vector<DWORD> bringUpDevice(const EmulatorOptions& options, const platform::hw::ChipType& chip,
                                 std::unique_ptr<platform::hw::PageStore> store);

// The whole bring-up without a session (no lock, no chip record): the folder prepared, the
// chip of the options on the folder's image, which is made erased when missing whatever
// options.layout says. For tests that drive the platform directly.
std::vector<DWORD> bringUpDevice(const EmulatorOptions& options);

}  // namespace emulator
