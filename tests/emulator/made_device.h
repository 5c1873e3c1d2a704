// A device folder made beforehand, as `--create` makes one, so that a test's run finds an
// existing device and its messages hold only the run's own lines.
#pragma once

#include <sstream>

#include "device/device_session.h"
#include "platform/board.h"

namespace emulator {

inline void makeDevice(EmulatorOptions options) {
    options.createDevice = true;
    options.quiet = true;
    std::ostringstream made;
    { const DeviceSession session(options, SessionKind::readOnly, made); }
    platform::hw::Board::instance().reset(platform::hw::kChipEcDa);
}

}  // namespace emulator
