/*
 * Stores the name of a NAND image's chip beside it and settles which chip a session uses. A
 * missing record gives an empty result and a damaged one throws, so the fallback is never used to
 * cover up a broken record.
 */
#include "device/chip_record.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "device/device_folder_setup.h"
#include "options/options.h"

namespace emulator {

std::optional<platform::hw::ChipType> readChipRecord(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / kChipRecordName;
    std::error_code failed;
    // Links are not followed, so a dangling link counts as a record and ends in the error below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, failed))) return {};
    std::ifstream input;
    // Anything but a regular file, such as a folder or a link, leaves the stream unopened; getline
    // then fails and the error is thrown.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, failed)))
        input.open(file);
    std::string line;
    if (!input || !std::getline(input, line))
        throw DeviceSetupError("cannot read the chip record " + file.string());
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const platform::hw::ChipType* chip = findChip(line);
    if (chip == nullptr)
        throw DeviceSetupError("the chip record " + file.string() + " names no known chip ('" +
                               line + "'; the chips are " + chipList() + ")");
    return *chip;
}

void writeChipRecord(const std::filesystem::path& folder, const platform::hw::ChipType& chip) {
    const std::filesystem::path file = folder / kChipRecordName;
    std::ofstream output(file, std::ios::trunc);
    output << chip.name << '\n';
    // Closing writes out the buffer, so a full disk shows in the test that follows.
    output.close();
    if (!output) throw DeviceSetupError("cannot write the chip record " + file.string());
}

platform::hw::ChipType chooseChip(const std::optional<platform::hw::ChipType>& recorded,
                                  const std::optional<platform::hw::ChipType>& given,
                                  const platform::hw::ChipType& fallback) {
    // Names are C strings, so their text is compared, not their pointers.
    if (recorded && given && std::strcmp(recorded->name, given->name) != 0)
        throw DeviceSetupError(std::string("the device's NAND image was made for the chip \"") +
                               recorded->name + "\" (" + kChipRecordName + "), not for --chip \"" +
                               given->name + "\"");
    if (recorded) return *recorded;
    if (given) return *given;
    return fallback;
}

}  // namespace emulator
