// A set of pixels as a list of non-overlapping rectangles: the update region of a window and
// the clip of a DC. Only the few operations painting needs are offered.
#pragma once

#include <vector>

#include "ce_gui.h"

namespace platform::gui {

bool rectEmpty(const RECT& r);
RECT intersection(const RECT& a, const RECT& b);
RECT offsetRect(RECT r, LONG dx, LONG dy);

class Region {
  public:
    Region() = default;
    explicit Region(const RECT& r);

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    RECT bounds() const;
    bool contains(LONG x, LONG y) const;

    void add(const RECT& r);
    void subtract(const RECT& r);
    void intersect(const RECT& r);
    void intersect(const Region& other);
    void offset(LONG dx, LONG dy);
    void clear() { rects_.clear(); }

  private:
    std::vector<RECT> rects_;
};

}  // namespace platform::gui
