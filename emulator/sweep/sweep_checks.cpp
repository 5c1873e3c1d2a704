/*
 * Judges a device copy by the pages its overlay lists as written, so the work grows with what the
 * runs wrote and not with the size of the image. The block list from pictureAreaBlocks() is what
 * changesOutside() leaves out; it gathers the other changed blocks into runs by owner, which
 * describeBlocks() turns into text. BorrowedStore lets withFactoryMarks() lay an overlay over a
 * base that it does not own.
 */
#include "sweep/sweep_checks.h"

#include <algorithm>
#include <set>

namespace emulator {

namespace hw = platform::hw;

namespace {

constexpr std::size_t kBootBlocks = 4;
constexpr std::size_t kSkippedGoodBlocks = 17;
constexpr std::size_t kAreaBlocks = 38;

bool readsBad(const hw::PageStore& flash, std::size_t block) {
    // Index kPageDataBytes is the first byte after the page's data, where the bad-block mark is.
    for (std::size_t page = 0; page < 2; ++page)
        if (flash.read(block * hw::kPagesPerBlock + page)[hw::kPageDataBytes] != 0xFF) return true;
    return false;
}

}  // namespace

std::unique_ptr<hw::OverlayStore> withFactoryMarks(const hw::PageStore& base,
                                                   const hw::FaultPlan& plan) {
    // The overlay owns the BorrowedStore, which holds only a reference to the base.
    auto marked = std::make_unique<hw::OverlayStore>(std::make_unique<BorrowedStore>(base));
    for (const hw::FactoryBadBlock& bad : plan.badBlocks) {
        const std::size_t page = bad.block * hw::kPagesPerBlock + std::size_t(bad.markedPage);
        // Reading the page through the overlay keeps its other bytes, and any mark already made,
        // when it is written back.
        hw::RawPage bytes = marked->read(page);
        bytes[hw::kPageDataBytes] = 0x00;
        marked->write(page, bytes);
    }
    return marked;
}

std::vector<std::size_t> pictureAreaBlocks(const hw::PageStore& flash) {
    const std::size_t blocks = flash.pageCount() / hw::kPagesPerBlock;
    std::vector<std::size_t> good;
    // Bad blocks are passed over uncounted, so each one below the area's end moves that end up.
    // With none bad the area is blocks 17 to 54; with block 10 bad it is 18 to 55.
    for (std::size_t b = 0; b < blocks && good.size() < kSkippedGoodBlocks + kAreaBlocks; ++b)
        if (b < kBootBlocks || !readsBad(flash, b)) good.push_back(b);
    // The size test must come first, because back() needs a list that is not empty.
    if (good.size() < kSkippedGoodBlocks + kAreaBlocks || good.back() == blocks - 1) return {};
    return {good.begin() + kSkippedGoodBlocks, good.end()};
}

OutsideChanges changesOutside(const hw::OverlayStore& copy, const hw::PageStore& base,
                              const std::vector<std::size_t>& areaBlocks) {
    const std::set<std::size_t> area(areaBlocks.begin(), areaBlocks.end());
    OutsideChanges changes;
    // The set yields each block once and in ascending order, which the merging into runs below
    // relies on.
    std::set<std::size_t> blocks;
    for (std::size_t page : copy.writtenPages()) {
        const std::size_t block = page / hw::kPagesPerBlock;
        if (area.count(block) != 0) continue;
        const hw::RawPage now = copy.read(page);
        const hw::RawPage before = base.read(page);
        // A page rewritten with the bytes it had before adds nothing, and does not by itself get
        // its block reported.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < hw::kRawPageBytes; ++i) changed += now[i] != before[i];
        changes.bytes += changed;
        if (changed != 0) blocks.insert(block);
    }
    for (std::size_t block : blocks) {
        const BlockUse use = blockUse(base, block, areaBlocks);
        BlockRun* last = changes.blocks.empty() ? nullptr : &changes.blocks.back();
        // Changed blocks 63 and 64 with one owner become the run 63-64 with their sectors in use
        // added up; a gap or another owner starts a new run.
        if (last != nullptr && last->last + 1 == block && last->use.owner == use.owner) {
            last->last = block;
            last->use.sectorsInUse += use.sectorsInUse;
        } else {
            changes.blocks.push_back({block, block, use});
        }
    }
    return changes;
}

std::string describeBlocks(const std::vector<BlockRun>& runs) {
    std::string text;
    for (const BlockRun& run : runs) {
        if (!text.empty()) text += "; ";
        text += run.first == run.last
                    ? "block " + std::to_string(run.first)
                    : "blocks " + std::to_string(run.first) + "-" + std::to_string(run.last);
        text += ": " + describe(run.use);
    }
    return text;
}

bool sameImage(const hw::OverlayStore& a, const hw::OverlayStore& b) {
    // A page that neither overlay wrote comes from the base they share, so only the pages written
    // in either need comparing. A page in both lists is compared twice, which does not alter the
    // result.
    std::vector<std::size_t> pages = a.writtenPages();
    const std::vector<std::size_t> more = b.writtenPages();
    pages.insert(pages.end(), more.begin(), more.end());
    return std::all_of(pages.begin(), pages.end(),
                       [&](std::size_t page) { return a.read(page) == b.read(page); });
}

// Throwing keeps one overlay from changing the base under the others that share it.
void BorrowedStore::write(std::size_t, const hw::RawPage&) {
    throw hw::ImageError("the sweep's base image is read only");
}

void BorrowedStore::eraseBlock(std::size_t) {
    throw hw::ImageError("the sweep's base image is read only");
}

}  // namespace emulator
