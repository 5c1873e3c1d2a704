// The glyph cache's bookkeeping: a list in order of use and a hash map into it.
#include "glyph_cache.h"

#include <functional>

namespace platform::gui {

// Each glyph sits in a list ordered by last use, and a hash map leads from its key to its list
// node. A hit or an insertion brings the glyph to the front, and eviction takes from the back. The
// byte count is the sum of costOf over the list, so it changes with each node added or removed.
std::size_t GlyphCache::KeyHash::operator()(const GlyphKey& key) const {
    std::size_t hash = std::hash<const void*>{}(key.face);
    auto mix = [&hash](std::size_t value) {
        hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    };
    mix(static_cast<std::size_t>(key.pixelSize));
    mix(key.bold ? 1 : 0);
    mix(static_cast<std::size_t>(key.character));
    return hash;
}

std::shared_ptr<const Glyph> GlyphCache::find(const GlyphKey& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    // Splicing relinks the node without copying it, so the iterator in the map stays valid.
    order_.splice(order_.begin(), order_, found->second);
    ++hits_;
    return found->second->glyph;
}

std::shared_ptr<const Glyph> GlyphCache::insert(const GlyphKey& key, Glyph glyph) {
    // An older glyph under the same key leaves first, or its bytes would be counted twice.
    if (const auto found = entries_.find(key); found != entries_.end()) {
        bytes_ -= costOf(*found->second->glyph);
        order_.erase(found->second);
        entries_.erase(found);
    }
    auto shared = std::make_shared<const Glyph>(std::move(glyph));
    bytes_ += costOf(*shared);
    order_.push_front(Entry{key, shared});
    entries_[key] = order_.begin();
    ++insertions_;
    evictBeyond(capacity_, order_.begin());
    return shared;
}

void GlyphCache::setCapacity(std::size_t capacityBytes) {
    capacity_ = capacityBytes;
    evictBeyond(capacity_, order_.end());
}

void GlyphCache::evictBeyond(std::size_t capacityBytes, const Order::iterator& keep) {
    while (bytes_ > capacityBytes && !order_.empty()) {
        const auto last = std::prev(order_.end());
        // setCapacity passes end(), which matches no node, so there the cache may empty
        // completely.
        if (last == keep) break;
        bytes_ -= costOf(*last->glyph);
        // The map entry goes first because its key is read from the node.
        entries_.erase(last->key);
        order_.erase(last);
    }
}

}  // namespace platform::gui
