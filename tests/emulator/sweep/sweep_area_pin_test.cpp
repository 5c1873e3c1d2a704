// The two readings of where the picture lies must agree: the driver's walk over its block
// status reads (which the updater and `nand info` use) and the sweep's own check, written
// independently from the raw bad-block bytes. Random bad-block sets, each from a printed seed,
// cover bad blocks in front of and inside the area, in blocks 0 to 3 (which both count as good)
// and chips whose bad blocks leave the area no room, or just enough up to the last block.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>

#include "fmd/fmd.h"
#include "fmd/operations/free_block_scan.h"
#include "platform/board.h"
#include "stream/picture_walk.h"
#include "support/board_fixture.h"
#include "sweep/sweep_checks.h"

namespace emulator {
namespace {

namespace hw = platform::hw;

// The smaller chip (1024 blocks), so that a walk to its end stays quick.
const hw::ChipType kChip = hw::kChipEcF1;

// The driver's walk on the board as it is, or nothing when it finds no area.
std::vector<std::size_t> driverWalk() {
    PVOID handle = FMD_Init(nullptr, nullptr, nullptr);
    EXPECT_NE(handle, nullptr);
    FlashInfo info{};
    EXPECT_TRUE(FMD_GetInfo(&info));
    PictureBlockList area;
    const bool found = walkPictureBlocks(info.dwNumBlocks, area);
    releaseFreeBlockScan();
    FMD_Deinit(handle);
    if (!found) return {};
    return {std::begin(area), std::end(area)};
}

// A bad-block byte other than 0xFF in the block's first or second page.
void markBad(hw::PageStore& flash, std::size_t block, std::mt19937& random) {
    const std::size_t page = block * hw::kPagesPerBlock + random() % 2;
    hw::RawPage raw = flash.read(page);
    raw[hw::kPageDataBytes] = static_cast<BYTE>(random() % 0xFF);
    flash.write(page, raw);
}

struct BadBlockSet {
    const char* name;
    double share;  // of the blocks in front of the tail, marked bad at random
    // From a random block between 50 and 74 on, every block but perhaps the last is bad: the
    // area then ends in front of the tail, on the last block, or finds no room.
    bool badTail;
    std::uint32_t firstSeed;
};

const BadBlockSet kSets[] = {{"FewBadBlocks", 0.03, false, 1000},
                             {"ManyBadBlocks", 0.3, false, 2000},
                             {"BadTail", 0.03, true, 3000}};

class AreaReadingsAgree : public testsupport::BoardFixture {
  protected:
    AreaReadingsAgree() : BoardFixture(kChip) {}

    // Puts in a chip with the bad blocks of `set` for `seed` and returns what the sweep's check
    // finds on it.
    std::vector<std::size_t> useRandomChip(const BadBlockSet& set, std::uint32_t seed) {
        auto flash = std::make_unique<hw::MemoryStore>(kChip.pages());
        std::mt19937 random(seed);
        std::bernoulli_distribution bad(set.share);
        const std::size_t last = kChip.blocks - 1;
        const std::size_t tail = set.badTail ? 50 + random() % 25 : kChip.blocks;
        for (std::size_t block = 0; block < tail; ++block)
            if (bad(random)) markBad(*flash, block, random);
        for (std::size_t block = tail; block < last; ++block) markBad(*flash, block, random);
        if (set.badTail && random() % 2 == 0) markBad(*flash, last, random);
        std::vector<std::size_t> independent = pictureAreaBlocks(*flash);
        board().reset(kChip, std::move(flash));
        return independent;
    }
};

TEST_F(AreaReadingsAgree, OnRandomBadBlockSets) {
    std::size_t found = 0, missing = 0;
    for (const BadBlockSet& set : kSets) {
        for (std::uint32_t seed = set.firstSeed; seed < set.firstSeed + 40; ++seed) {
            SCOPED_TRACE(std::string(set.name) + ", seed " + std::to_string(seed));
            const std::vector<std::size_t> independent = useRandomChip(set, seed);
            EXPECT_EQ(driverWalk(), independent);
            ++(independent.empty() ? missing : found);
        }
    }
    // Both outcomes occur, so that the comparison covered the chip's end as well.
    EXPECT_GT(found, 60u);
    EXPECT_GT(missing, 10u);
}

}  // namespace
}  // namespace emulator
