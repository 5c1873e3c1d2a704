// tindral's exit statuses, the same for every subcommand.
#pragma once

namespace emulator {

inline constexpr int kExitOk = 0;
inline constexpr int kExitDeviceSetupFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitScriptFailed = 3;
inline constexpr int kExitUpdateFailed = 4;
inline constexpr int kExitPowerCut = 5;

}  // namespace emulator
