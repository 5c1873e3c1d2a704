// Host-side view of the window system's glyph cache: each character is hinted and rendered once
// per face, pixel size and weight and kept, within a byte budget, for every later measuring and
// drawing. Tests read what it holds and may give it another budget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../ce_types.h"

namespace platform {

struct GlyphCacheState {
    std::size_t glyphs;      // held now
    std::size_t bytes;       // their coverage bitmaps and entries
    std::size_t capacity;    // the budget in bytes
    std::uint64_t hits;      // glyphs taken from the cache
    std::uint64_t rendered;  // glyphs hinted and rendered
};

class CE_EXPORT FontCache {
  public:
    static constexpr std::size_t kDefaultGlyphCapacity = 1024 * 1024;

    static GlyphCacheState glyphs();
    // A new budget; glyphs beyond it go at once, the least recently used first.
    static void setGlyphCapacity(std::size_t bytes);
};

}  // namespace platform
