// The power switch of the device in the window: the device stops at once, whatever it was
// doing, nand.bin keeps what the chip had written, and tindral ends with status 5.
#pragma once

#include <ostream>
#include <string_view>

namespace emulator {

// `why` completes "power off: ..." on `errors`.
[[noreturn]] void powerOff(std::ostream& errors, std::string_view why);

}  // namespace emulator
