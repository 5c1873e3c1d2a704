// The in-memory page store: a page costs memory only once it holds something other than 0xFF.
#include <algorithm>
#include <string>

#include "platform/nand_store.h"

namespace platform::hw {

// Built once, on the first call, and shared by the reads and comparisons that follow.
const RawPage& erasedPage() {
    static const RawPage erased = [] {
        RawPage page;
        page.fill(0xFF);
        return page;
    }();
    return erased;
}

PageStore::~PageStore() = default;

MemoryStore::MemoryStore(std::size_t pages) : pages_(pages) {}

std::size_t MemoryStore::pageCount() const { return pages_.size(); }

// An empty pointer stands for an erased page; at() throws std::out_of_range for a page beyond the
// store.
RawPage MemoryStore::read(std::size_t page) const {
    const auto& stored = pages_.at(page);
    return stored ? *stored : erasedPage();
}

void MemoryStore::write(std::size_t page, const RawPage& bytes) {
    auto& stored = pages_.at(page);
    // Writing all 0xFF frees the page's memory, so a stored page is one that holds something else.
    if (bytes == erasedPage()) {
        stored.reset();
    } else if (stored) {
        *stored = bytes;
    } else {
        stored = std::make_unique<RawPage>(bytes);
    }
}

void MemoryStore::eraseBlock(std::size_t block) {
    const std::size_t first = block * kPagesPerBlock;
    // Checked before the iterators are formed, as moving them past end() would be undefined; a
    // block only partly in the store is refused whole.
    if (first + kPagesPerBlock > pages_.size()) {
        throw std::out_of_range("erase of block " + std::to_string(block) + " beyond the store");
    }
    std::for_each(pages_.begin() + static_cast<std::ptrdiff_t>(first),
                  pages_.begin() + static_cast<std::ptrdiff_t>(first + kPagesPerBlock),
                  [](auto& stored) { stored.reset(); });
}

}  // namespace platform::hw
