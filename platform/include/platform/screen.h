// Host-side view of the emulated device's screen: its size, its pixels as the user sees them
// (every visible window composed in z-order over the desktop), a PNG snapshot, and word of
// when the screen may have changed, for a host window that shows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "../ce_types.h"

namespace platform {

// An 8-bit-a-channel colour as the host shows a 5-6-5 screen pixel.
struct HostRgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    bool operator==(const HostRgb&) const = default;
};

// 5-6-5 widened to 8 bits a channel by bit replication: the channel's bits, then its top bits
// again in the low bits that remain (5 bits abcde give abcdeabc, 6 bits abcdef give abcdefab),
// so 0 stays 0, the largest value becomes 255 and the steps are as even as 8 bits allow. The
// one rule for everything the host shows or writes of the screen and of 5-6-5 pictures.
constexpr HostRgb widen565(std::uint16_t pixel) {
    const unsigned r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return HostRgb{static_cast<std::uint8_t>((r << 3) | (r >> 2)),
                   static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                   static_cast<std::uint8_t>((b << 3) | (b >> 2))};
}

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
    // Writes the composed screen as an 8-bit RGB PNG file (widen565); false when it cannot be
    // written.
    static bool savePng(const std::filesystem::path& file);

    // Called whenever what the screen shows may have changed: when a user-interface thread has
    // handled what it was given and waits for more (its painting, and any window it showed,
    // moved, hid or destroyed, are then done), when such a thread ends (its windows go with
    // it) and when the screen's size is set. An idle device makes no calls. The listener runs
    // on the thread that made the change, possibly with the window manager's lock held: it may
    // only take note (set a flag, wake a thread of its own) and must not call the platform.
    // Null removes it.
    using ChangeListener = void (*)(void* context);
    static void setChangeListener(ChangeListener listener, void* context);
};

}  // namespace platform
