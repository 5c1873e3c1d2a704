/*
 * Reports why the device stops, then ends the process on the spot.
 */
#include "window/power_off.h"

#include <cstdio>
#include <cstdlib>

#include "device/device_session.h"

namespace emulator {

void powerOff(std::ostream& errors, std::string_view why) {
    errors << "tindral: power off: " << why
           << "; the device stopped at once, nand.bin keeps what the chip had written\n";
    errors.flush();
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers, hence the explicit flushes before it.
    std::_Exit(kExitPowerCut);
}

}  // namespace emulator
