// The window's stand-in in a build without SDL2.
#include "window/window_front_end.h"

namespace emulator {

bool windowBuiltIn() { return false; }

RunOutcome runInWindow(const RunOptions&, std::string_view, std::string_view, std::ostream&,
                       std::ostream& errors) {
    errors << "tindral: --window is not built in (this tindral was built without SDL2 or with "
              "TINDRAL_WINDOW off); drive the device with --script FILE\n";
    return {kExitUsage, false};
}

}  // namespace emulator
