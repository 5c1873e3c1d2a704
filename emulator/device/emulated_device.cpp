// Bringing up the emulated device in the order the platform needs: partitions, NAND chip on its
// store, screen, program path and processes; then the records of earlier message boxes and
// file dialogs are cleared.
#include "device/emulated_device.h"

#include <algorithm>
#include <stdexcept>

#include "device/device_folder_setup.h"
#include "platform/board.h"
#include "platform/file_dialogs.h"
#include "platform/message_boxes.h"
#include "platform/module.h"
#include "platform/processes.h"
#include "platform/screen.h"
#include "platform/storage_manager.h"
#include "platform/nand_store.h"
#include "platform/text.h"

namespace emulator {

// Edits a local copy of the default stores and hands the complete set over in one configure call.
// The fault marks every partition of every store, so no single one can be chosen.
void configureStores(const DeviceFaults& faults) {
    std::vector<platform::StoreSetup> stores = platform::StorageManager::defaultStores();
    if (faults.refuseDismount)
        for (auto& store : stores)
            for (auto& partition : store.partitions) partition.refusesDismount = true;
    platform::StorageManager::configure(std::move(stores));
}

std::vector<DWORD> bringUpDevice(const EmulatorOptions& options) {
    configureStores(options.faults);
    prepareDeviceFolder(options.deviceFolder, platform::toUtf16(options.programPath),
                        options.screen);
    const platform::hw::ChipType& chip = options.chip;
    // The image path lies inside the device folder, so this must stay after prepareDeviceFolder.
    const std::string image = (options.deviceFolder / kNandImageName).string();
    std::unique_ptr<platform::hw::PageStore> store;
    try {
        // The store is sized from the same chip that goes to the board below, so the two agree on
        // the page count.
        store = std::make_unique<platform::hw::ImageStore>(image, chip.pages());
    } catch (const platform::hw::ImageError& error) {
        // Only ImageError is translated; other exceptions pass through unchanged.
        throw DeviceSetupError(error.what());
    }
    return bringUpDevice(options, chip, std::move(store));
}

// Takes over the store and installs it first. A later throw for the screen size rolls nothing
// back: the board then already runs on the new chip and store.
std::vector<DWORD> bringUpDevice(const EmulatorOptions& options, const platform::hw::ChipType& chip,
                                 std::unique_ptr<platform::hw::PageStore> store) {
    try {
        platform::hw::Board::instance().reset(chip, std::move(store), options.faults.plan);
    } catch (const std::invalid_argument& error) {
        // The board's std::invalid_argument is reported as a fault plan that does not fit.
        throw DeviceSetupError(std::string("the fault plan does not fit the chip: ") +
                               error.what());
    }

    if (!platform::Screen::setSize(options.screen.width, options.screen.height))
        throw DeviceSetupError("the screen cannot be " + std::to_string(options.screen.width) +
                               " x " + std::to_string(options.screen.height));
    platform::setProgramPath(platform::toUtf16(options.programPath));

    platform::ProcessTable::reset();
    // Entry i is the id of options.processes[i]; a name listed twice is added twice and gets two
    // entries.
    std::vector<DWORD> processIds;
    for (const std::string& process : options.processes) {
        processIds.push_back(platform::ProcessTable::add(platform::toUtf16(process)));
        // Names are compared exactly, before conversion to UTF-16. A refused name that is not
        // among options.processes has no effect.
        if (std::ranges::find(options.refusedProcesses, process) != options.refusedProcesses.end())
            platform::ProcessTable::refuseOpen(processIds.back());
    }
    platform::MessageBoxes::clear();
    platform::FileDialogs::clear();
    return processIds;
}

}  // namespace emulator
