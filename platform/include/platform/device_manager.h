// Host-side view of the device manager: what is active and what a driver's DllMain did.
#pragma once

#include <cstddef>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT DeviceManager {
  public:
    // Devices activated and not yet deactivated.
    static std::size_t activeDevices();
    // `listener(context)` runs on the activating or deactivating thread after each activation
    // and deactivation, until it is replaced (null for none); the host front end shows from
    // it what the device does.
    using ChangeListener = void (*)(void* context);
    static void setChangeListener(ChangeListener listener, void* context);
    // True once DisableThreadLibraryCalls was called for `module`, the instance handle that
    // DllMain receives (the host loader's handle of the library).
    static bool threadCallsDisabled(HMODULE module);
    // While set, no driver library can be loaded (as when the host loader fails on it):
    // activation then fails as for a library that cannot be found.
    static void refuseLoading(bool refuse);
};

}  // namespace platform
