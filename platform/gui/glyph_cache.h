// Rendered glyphs shared by every font instance: the hinted coverage bitmaps, keyed by face,
// pixel size, weight and character, so that a character is loaded, hinted and rendered once
// however often and by whichever DC it is drawn. The cache keeps what it holds within a byte
// budget and lets the least recently used glyphs go first. It runs under the window manager's
// lock, like the rest of the font layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform::gui {

struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // rows x width, 0 to 255
};

struct GlyphKey {
    const void* face;  // the font instance's own face, also for characters a fallback draws
    int pixelSize;
    bool bold;
    char32_t character;
    bool operator==(const GlyphKey&) const = default;
};

class GlyphCache {
  public:
    // What a cached glyph is counted as: its coverage bytes and this much for its entry.
    static constexpr std::size_t kEntryBytes = 96;
    static constexpr std::size_t kDefaultCapacity = 1024 * 1024;

    explicit GlyphCache(std::size_t capacityBytes = kDefaultCapacity) : capacity_(capacityBytes) {}

    // The cached glyph, now the most recently used, or null.
    std::shared_ptr<const Glyph> find(const GlyphKey& key);
    // Caches a rendered glyph and returns it; older glyphs go until the rest fits the budget
    // (the new one stays, even when it alone is larger).
    std::shared_ptr<const Glyph> insert(const GlyphKey& key, Glyph glyph);
    // A smaller budget lets glyphs go at once.
    void setCapacity(std::size_t capacityBytes);

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t capacity() const { return capacity_; }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t insertions() const { return insertions_; }

  private:
    struct KeyHash {
        std::size_t operator()(const GlyphKey& key) const;
    };
    struct Entry {
        GlyphKey key;
        std::shared_ptr<const Glyph> glyph;
    };
    using Order = std::list<Entry>;  // most recently used first

    static std::size_t costOf(const Glyph& glyph) { return glyph.coverage.size() + kEntryBytes; }
    void evictBeyond(std::size_t capacityBytes, const Order::iterator& keep);

    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t insertions_ = 0;
    Order order_;
    std::unordered_map<GlyphKey, Order::iterator, KeyHash> entries_;
};

}  // namespace platform::gui
