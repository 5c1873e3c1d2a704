// Rectangle and point helpers (a rectangle holds its left and top edges, not its right and
// bottom ones) and MulDiv.
#include <algorithm>
#include <cstdlib>

#include "window_manager.h"

using namespace platform::gui;

extern "C" {

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect) return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

// A null pointer counts as empty, as does a rectangle whose edges are inverted.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rectEmpty(*rect); }

// With left 0 and right 10, x = 9 is inside and x = 10 is not, so adjoining rectangles never both
// claim a point.
BOOL PtInRect(const RECT* rect, POINT point) {
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
           point.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = offsetRect(*rect, dx, dy);
    return TRUE;
}

// Negative amounts shrink the rectangle. Shrinking by more than half its size crosses the edges,
// which IsRectEmpty then reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect) return FALSE;
    *rect = RECT{rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

// Rectangles that merely touch do not intersect: the result is set to all zeros and FALSE is
// returned.
BOOL IntersectRect(LPRECT result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    *result = intersection(*a, *b);
    return !rectEmpty(*result);
}

BOOL UnionRect(LPRECT result, const RECT* a, const RECT* b) {
    if (!result || !a || !b) return FALSE;
    // An empty rectangle must not stretch the union: (0,0,0,0) with (50,50,60,60) gives
    // (50,50,60,60), not (0,0,60,60). If both are empty, the second is copied and FALSE returned.
    if (rectEmpty(*a))
        *result = *b;
    else if (rectEmpty(*b))
        *result = *a;
    else
        *result = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                       std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !rectEmpty(*result);
}

// Compares edges, not areas, so two empty rectangles with different coordinates are unequal.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

BOOL CopyRect(LPRECT to, const RECT* from) {
    if (!to || !from) return FALSE;
    *to = *from;
    return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The product is formed in 64 bits, so it cannot overflow before the division.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long divisor = std::llabs(denominator);
    // Adding half the divisor rounds to nearest, halves away from zero, because the sign is put
    // back afterwards: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives -3.
    const long long magnitude = (std::llabs(product) + divisor / 2) / divisor;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // extern "C"
