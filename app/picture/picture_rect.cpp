// The placement rule. All arithmetic is signed 32-bit with truncating division; only the choice
// of the deciding side compares the two ratios in double precision.
#include "picture/picture_file.h"

RECT CalcPictureRect(SIZE picture, SIZE screen) {
    const LONG usableHeight = screen.cy - screen.cy / 24 - 20;
    LONG w = picture.cx;
    LONG h = picture.cy;
    if (w > screen.cx || h > usableHeight) {
        const double widthRatio = static_cast<double>(w) / screen.cx;
        const double heightRatio = static_cast<double>(h) / usableHeight;
        if (widthRatio > heightRatio) {
            h = (h * screen.cx) / w;
            w = screen.cx;
        } else {
            w = (w * usableHeight) / h;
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
