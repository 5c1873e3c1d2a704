// The chip a device folder's NAND image was made for, recorded in a small text file beside
// nand.bin ("nand.chip", the chip's name on one line). The image alone cannot tell: an EC DA
// image and a 2C AA 90 one have the same size but different ECC layouts.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/board.h"

namespace emulator {

inline constexpr const char* kChipRecordName = "nand.chip";

// The recorded chip, or nothing when the folder has no record. Throws DeviceSetupError for a
// record that cannot be read or names no supported chip.
std::optional<platform::hw::ChipType> readChipRecord(const std::filesystem::path& folder);
// Writes the record; throws DeviceSetupError when it cannot.
void writeChipRecord(const std::filesystem::path& folder, const platform::hw::ChipType& chip);

// The chip a session uses: the record's, which a --chip given must match (else
// DeviceSetupError naming both), or the given one, else `fallback`.
platform::hw::ChipType chooseChip(const std::optional<platform::hw::ChipType>& recorded,
                                  const std::optional<platform::hw::ChipType>& given,
                                  const platform::hw::ChipType& fallback);

}  // namespace emulator
