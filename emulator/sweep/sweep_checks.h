// What a sweep checks after each cut, decided from the pages a device copy's overlay holds
// (what the runs on it wrote), never by comparing whole images: the bytes changed outside the
// picture area, and whether the final image is the uncut update's. The area is found by the
// driver's rule read straight from the raw bad-block bytes, independent of the driver's code:
// blocks 0 to 3 count as good, a block with a bad-block byte other than 0xFF in its first or
// second page is bad, the first 17 good blocks are skipped and the next 38 are the area.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "device/block_owners.h"
#include "platform/board.h"
#include "platform/nand_store.h"

namespace emulator {

// `base` as the device reads it under `plan`: the bad-block byte of each factory-bad block 0x00
// in its marked page, as the board writes it when it applies the plan. The result reads `base`,
// which must outlive it.
std::unique_ptr<platform::hw::OverlayStore> withFactoryMarks(const platform::hw::PageStore& base,
                                                             const platform::hw::FaultPlan& plan);

// The area's blocks, ascending; empty when the rule finds none (fewer than 55 good blocks, or
// the 55th is the device's last block).
std::vector<std::size_t> pictureAreaBlocks(const platform::hw::PageStore& flash);

// What changed outside the area: the bytes, and the blocks they lie in, in runs of one owner
// as the base held them (the owner of a block the run overwrote).
struct OutsideChanges {
    std::size_t bytes = 0;
    std::vector<BlockRun> blocks;
};

// Bytes that differ from the base in the pages `copy` holds outside `areaBlocks`, and whose
// blocks they are.
OutsideChanges changesOutside(const platform::hw::OverlayStore& copy,
                              const platform::hw::PageStore& base,
                              const std::vector<std::size_t>& areaBlocks);

// "block 55: OS image (reserved, read-only); blocks 63-64: flash-disk sectors (8 in use)"
std::string describeBlocks(const std::vector<BlockRun>& runs);

// Whether two overlays of the same base read the same bytes on every page.
bool sameImage(const platform::hw::OverlayStore& a, const platform::hw::OverlayStore& b);

// A page store that reads another one it does not own, so that many overlays share one
// base; it is never written.
class BorrowedStore final : public platform::hw::PageStore {
  public:
    explicit BorrowedStore(const platform::hw::PageStore& store) : store_(store) {}
    std::size_t pageCount() const override { return store_.pageCount(); }
    platform::hw::RawPage read(std::size_t page) const override { return store_.read(page); }
    void write(std::size_t page, const platform::hw::RawPage& bytes) override;
    void eraseBlock(std::size_t block) override;

  private:
    const platform::hw::PageStore& store_;
};

}  // namespace emulator
