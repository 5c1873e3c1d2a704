// `tindral boot --device DIR [options] OUT.png`: the screen the device shows while it boots,
// drawn from what the flash holds. The stored picture is read with the driver's code
// (flash_reader.h), written as a ready picture file on a copy-on-write view of the device
// (--snapshot, always), and shown by the program's own preview window, whose screen is saved;
// so the placement, the bar and the loading text are the program's. A flash without a readable
// picture gives the screen of a device without one (an empty picture), and says so.
#pragma once

#include <span>
#include <string>

namespace emulator {

int bootCommand(std::span<const std::string> arguments);

}  // namespace emulator
