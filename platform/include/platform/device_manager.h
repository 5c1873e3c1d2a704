// Host-side view of the device manager: what is active and what a driver's DllMain did.
#pragma once

#include <cstddef>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT DeviceManager {
  public:
    // Devices activated and not yet deactivated.
    static std::size_t activeDevices();
    // True once DisableThreadLibraryCalls was called for `module`, the instance handle that
    // DllMain receives (the host loader's handle of the library).
    static bool threadCallsDisabled(HMODULE module);
    // While set, no driver library can be loaded (as when the host loader fails on it):
    // activation then fails as for a library that cannot be found.
    static void refuseLoading(bool refuse);
};

}  // namespace platform
