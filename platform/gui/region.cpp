// Rectangle-list regions. Subtraction splits a rectangle into at most four bands, so the list
// stays free of overlaps and the pixel count is exact.
#include "region.h"

#include <algorithm>

namespace platform::gui {

// Inverted edges count as empty, which intersection relies on: rectangles lying apart produce left
// beyond right or top beyond bottom.
bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Every empty result becomes the same zero rectangle, so no inverted edges reach the callers.
    if (rectEmpty(r)) return RECT{0, 0, 0, 0};
    return r;
}

RECT offsetRect(RECT r, LONG dx, LONG dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

namespace {

// Appends the parts of `r` outside `cut` to `out`.
void appendDifference(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
    const RECT common = intersection(r, cut);
    if (rectEmpty(common)) {
        out.push_back(r);
        return;
    }
    // The top and bottom bands take the full width, the side bands only the height of the common
    // part, so corners are not covered twice. Cutting (3,3,6,6) from (0,0,10,10) leaves
    // (0,0,10,3), (0,6,10,10), (0,3,3,6) and (6,3,10,6): 30 + 40 + 9 + 12 = 91 pixels, which is
    // 100 - 9.
    if (r.top < common.top) out.push_back(RECT{r.left, r.top, r.right, common.top});
    if (common.bottom < r.bottom) out.push_back(RECT{r.left, common.bottom, r.right, r.bottom});
    if (r.left < common.left) out.push_back(RECT{r.left, common.top, common.left, common.bottom});
    if (common.right < r.right)
        out.push_back(RECT{common.right, common.top, r.right, common.bottom});
}

}  // namespace

Region::Region(const RECT& r) {
    // Empty rectangles are kept out of the list, which lets empty() simply test for an empty list.
    if (!rectEmpty(r)) rects_.push_back(r);
}

// The smallest rectangle around all parts; it may include pixels that are not in the region.
RECT Region::bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::contains(LONG x, LONG y) const {
    return std::any_of(rects_.begin(), rects_.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    });
}

void Region::add(const RECT& r) {
    if (rectEmpty(r)) return;
    std::vector<RECT> pieces{r};
    // Only what the region does not cover yet is appended, so the list stays free of overlaps.
    // Adding (5,0,15,10) to (0,0,10,10) appends (10,0,15,10); adding an area already covered
    // appends nothing.
    for (const RECT& existing : rects_) {
        std::vector<RECT> next;
        for (const RECT& piece : pieces) appendDifference(piece, existing, next);
        pieces = std::move(next);
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::subtract(const RECT& r) {
    if (rectEmpty(r)) return;
    std::vector<RECT> next;
    for (const RECT& existing : rects_) appendDifference(existing, r, next);
    rects_ = std::move(next);
}

// An empty rectangle clears the region, whereas subtract leaves it unchanged.
void Region::intersect(const RECT& r) {
    std::vector<RECT> next;
    for (const RECT& existing : rects_) {
        const RECT common = intersection(existing, r);
        if (!rectEmpty(common)) next.push_back(common);
    }
    rects_ = std::move(next);
}

void Region::intersect(const Region& other) {
    std::vector<RECT> next;
    // Neither list overlaps within itself, so the common parts of all pairs do not overlap either
    // and need no further splitting.
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_) {
            const RECT common = intersection(a, b);
            if (!rectEmpty(common)) next.push_back(common);
        }
    rects_ = std::move(next);
}

void Region::offset(LONG dx, LONG dy) {
    // All parts move by the same amount, so they stay disjoint.
    for (RECT& r : rects_) r = offsetRect(r, dx, dy);
}

}  // namespace platform::gui
