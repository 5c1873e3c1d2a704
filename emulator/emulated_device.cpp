// Bringing up the emulated device in the order the platform needs: partitions, folder, NAND
// chip on its image, screen, program path and processes; then the records of earlier message
// boxes and file dialogs are cleared.
#include "emulated_device.h"

#include <memory>

#include "device_folder_setup.h"
#include "platform/board.h"
#include "platform/file_dialogs.h"
#include "platform/message_boxes.h"
#include "platform/module.h"
#include "platform/processes.h"
#include "platform/screen.h"
#include "platform/storage_manager.h"
#include "platform/text.h"

namespace emulator {

std::vector<DWORD> bringUpDevice(const EmulatorOptions& options) {
    const std::u16string programPath = platform::toUtf16(options.programPath);
    platform::StorageManager::configure(platform::StorageManager::defaultStores());
    prepareDeviceFolder(options.deviceFolder, programPath, options.screen);

    const std::string image = (options.deviceFolder / kNandImageName).string();
    try {
        platform::hw::Board::instance().reset(
            options.chip, std::make_unique<platform::hw::ImageStore>(image, options.chip.pages()));
    } catch (const platform::hw::ImageError& error) {
        throw DeviceSetupError(error.what());
    }

    if (!platform::Screen::setSize(options.screen.width, options.screen.height))
        throw DeviceSetupError("the screen cannot be " + std::to_string(options.screen.width) +
                               " x " + std::to_string(options.screen.height));
    platform::setProgramPath(programPath);

    platform::ProcessTable::reset();
    std::vector<DWORD> processIds;
    for (const std::string& process : options.processes) {
        processIds.push_back(platform::ProcessTable::add(platform::toUtf16(process)));
        if (process == options.refusedProcess)
            platform::ProcessTable::refuseOpen(processIds.back());
    }
    platform::MessageBoxes::clear();
    platform::FileDialogs::clear();
    return processIds;
}

}  // namespace emulator
