// Pixel access of the host-side picture: reads must lie inside it; writes and fills outside it
// are clipped away.
#include "output/rgb_image.h"

#include <algorithm>
#include <cassert>

namespace emulator {

RgbImage::RgbImage(int width, int height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {
    assert(width > 0 && height > 0);
}

Rgb RgbImage::at(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    // Row by row from the top: in a picture 100 wide, (5, 2) is pixel 2 * 100 + 5 = 205.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

void RgbImage::set(int x, int y, Rgb colour) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = colour;
}

void RgbImage::fill(const PixelRect& rect, Rgb colour) {
    // The bounds are cut to the picture before looping, so a huge rectangle costs no more than the
    // picture itself. Left -3 and right 4 paint columns 0 to 3; an empty or reversed rectangle
    // paints nothing.
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, height_); ++y)
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, width_); ++x)
            set(x, y, colour);
}

}  // namespace emulator
