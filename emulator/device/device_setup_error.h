// Why a device could not be set up (a folder that cannot be made, a NAND image that does not
// fit the chip; status 1); the message names the file.
#pragma once

#include <stdexcept>

namespace emulator {

class DeviceSetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace emulator
