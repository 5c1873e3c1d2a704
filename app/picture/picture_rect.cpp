// The placement rule. Sizes and positions are signed 32-bit with truncating division; only the
// choice of the deciding side compares the two ratios in double precision, and the products
// before each division are taken 64 bits wide, so that no picture size overflows them.
// A picture or screen without area, or a screen too low to leave a usable height, places
// nothing: the result is the empty rectangle 0, 0, 0, 0. A shrunk side that would round to
// 0 pixels (a 1000 x 1 picture) keeps 1, the smallest picture that can be shown.
#include "picture/picture_file.h"

#include <cstdint>

namespace {

// a x b / c, truncated, for a quotient known to fit 32 bits; at least 1.
LONG ScaledSide(LONG a, LONG b, LONG c) {
    const std::int64_t scaled = static_cast<std::int64_t>(a) * b / c;
    return scaled < 1 ? 1 : static_cast<LONG>(scaled);
}

}  // namespace

RECT CalcPictureRect(SIZE picture, SIZE screen) {
    const LONG usableHeight = screen.cy - screen.cy / 24 - 20;
    LONG w = picture.cx;
    LONG h = picture.cy;
    if (w <= 0 || h <= 0 || screen.cx <= 0 || usableHeight <= 0) return RECT{0, 0, 0, 0};
    if (w > screen.cx || h > usableHeight) {
        const double widthRatio = static_cast<double>(w) / screen.cx;
        const double heightRatio = static_cast<double>(h) / usableHeight;
        if (widthRatio > heightRatio) {
            h = ScaledSide(h, screen.cx, w);
            w = screen.cx;
        } else {
            w = ScaledSide(w, usableHeight, h);
            h = usableHeight;
        }
    }
    RECT placement;
    placement.left = (screen.cx - w) / 2;
    placement.top = (screen.cy - h) / 2 - screen.cy / 24;
    placement.right = placement.left + w;
    placement.bottom = placement.top + h;
    return placement;
}
