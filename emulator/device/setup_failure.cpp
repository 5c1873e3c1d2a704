/*
 * Runs one setup step and turns its failure into a printed line and an exit status; nullopt means
 * success.
 */
#include "device/setup_failure.h"

#include "device/device_setup_error.h"
#include "options/exit_status.h"
#include "options/usage_error.h"

namespace emulator {

std::optional<int> failureOf(const std::function<void()>& step, std::ostream& errors,
                             std::string_view prefix) {
    const auto report = [&](const std::exception& error, int status) {
        errors << prefix << ": " << error.what() << '\n';
        return status;
    };
    try {
        step();
        return std::nullopt;
    } catch (const UsageError& error) {
        // Handlers are tried in order, so the specific type precedes std::runtime_error, which
        // also covers DeviceSetupError. Other exceptions reach the caller.
        return report(error, kExitUsage);
    } catch (const std::runtime_error& error) {
        return report(error, kExitDeviceSetupFailed);
    }
}

}  // namespace emulator
