/*
 * Computes whole-number scales and the centred position from plain sizes, without touching the
 * window.
 */
#include "window/window_fit.h"

#include <algorithm>

namespace emulator {
namespace {

// The tighter direction decides: a 240 x 320 screen in 800 x 700 gives min(3, 2) = 2. Width and
// height must not be zero.
int largestScale(int roomWidth, int roomHeight, int width, int height) {
    return std::max(1, std::min(roomWidth / width, roomHeight / height));
}

}  // namespace

ScaleChoice windowScale(std::optional<int> asked, int width, int height, int roomWidth,
                        int roomHeight) {
    const int fits = largestScale(roomWidth, roomHeight, width, height);
    if (asked) return {std::min(*asked, fits), *asked > fits};
    return {std::min(kDefaultWindowScale, fits), false};
}

ScreenPlacement placementIn(int windowWidth, int windowHeight, int width, int height) {
    const int scale = largestScale(windowWidth, windowHeight, width, height);
    // An oversized picture starts at 0 rather than at a negative offset.
    return {scale, std::max(0, (windowWidth - width * scale) / 2),
            std::max(0, (windowHeight - height * scale) / 2)};
}

}  // namespace emulator
