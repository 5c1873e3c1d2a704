// The two failures every subcommand reports the same way before (or instead of) its run: a bad
// input named on the command line (UsageError, status 2) and a device that cannot be set up
// (DeviceSetupError, status 1; so is any other error of the host, such as an image that cannot
// be read).
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

namespace emulator {

// Runs `step`. When it throws one of those failures, the message goes to `errors` as
// "PREFIX: MESSAGE" and its status is returned; nothing when `step` went through.
std::optional<int> failureOf(const std::function<void()>& step, std::ostream& errors,
                             std::string_view prefix = "tindral");

}  // namespace emulator
