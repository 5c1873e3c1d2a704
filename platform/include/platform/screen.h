// Host-side view of the emulated device's screen: its size, its pixels as the user sees them
// (every visible window composed in z-order over the desktop) and a PNG snapshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "../ce_types.h"

namespace platform {

class CE_EXPORT Screen {
  public:
    // The screen's size in pixels, 240 x 320 until set. Set it before windows are created;
    // existing windows keep their places. Sizes outside 1 .. 4096 are refused (false).
    static bool setSize(int width, int height);
    static int width();
    static int height();
    // The composed screen, 5-6-5 values, rows top first, width() values per row.
    static std::vector<std::uint16_t> pixels();
    // One composed pixel; 0 outside the screen.
    static std::uint16_t pixel(int x, int y);
    // Writes the composed screen as an 8-bit RGB PNG file; false when it cannot be written.
    static bool savePng(const std::filesystem::path& file);
};

}  // namespace platform
