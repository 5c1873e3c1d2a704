// How large the device's screen is drawn. Each device pixel is a whole number of window pixels
// on a side (nearest neighbour, so pixels stay sharp), and the window never needs more room
// than the display offers: the default scale, 2, is lowered where the display's usable area
// (without panels and docks) is smaller, and a scale the user asks for is capped the same
// way. A window the user resizes shows the largest whole scale that fits, centred, with the
// rest of the window black.
#pragma once

#include <optional>

namespace emulator {

inline constexpr int kDefaultWindowScale = 2;

struct ScaleChoice {
    int scale;
    bool capped;  // the scale asked for did not fit
};

// The scale for a screen of `width` x `height` on a display with `roomWidth` x `roomHeight`
// usable pixels; at least 1, even on a display smaller than the screen.
ScaleChoice windowScale(std::optional<int> asked, int width, int height, int roomWidth,
                        int roomHeight);

struct ScreenPlacement {
    int scale;
    int left;  // of the screen's picture in the window
    int top;
};

// Where a screen of `width` x `height` is drawn in a window of `windowWidth` x `windowHeight`.
ScreenPlacement placementIn(int windowWidth, int windowHeight, int width, int height);

}  // namespace emulator
