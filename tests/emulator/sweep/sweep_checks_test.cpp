// The sweep's checks over device copies: the area by the rule read from raw pages, the bytes
// changed outside it and the comparison of final images, all from the pages an overlay holds.
#include "sweep/sweep_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace emulator {
namespace {

namespace hw = platform::hw;

constexpr std::size_t kBlocks = 120;
constexpr std::size_t kPages = hw::kPagesPerBlock;

std::vector<std::size_t> blockRange(std::size_t first, std::size_t last) {
    std::vector<std::size_t> blocks;
    for (std::size_t b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

void markBad(hw::PageStore& store, std::size_t block, std::size_t page) {
    hw::RawPage raw = store.read(block * kPages + page);
    raw[hw::kPageDataBytes] = 0x00;
    store.write(block * kPages + page, raw);
}

hw::RawPage pageOf(std::uint8_t fill) {
    hw::RawPage raw;
    raw.fill(fill);
    return raw;
}

class SweepChecksTest : public testing::Test {
  protected:
    std::unique_ptr<hw::OverlayStore> copy() const {
        return std::make_unique<hw::OverlayStore>(std::make_unique<BorrowedStore>(base));
    }
    hw::MemoryStore base{kBlocks * kPages};
};

TEST_F(SweepChecksTest, AreaFollowsTheRule) {
    EXPECT_EQ(pictureAreaBlocks(base), blockRange(17, 54));
    markBad(base, 2, 0);  // blocks 0 to 3 count as good whatever they hold
    EXPECT_EQ(pictureAreaBlocks(base), blockRange(17, 54));
    markBad(base, 10, 1);  // the second page's byte counts too
    EXPECT_EQ(pictureAreaBlocks(base), blockRange(18, 55));
    markBad(base, 30, 0);
    std::vector<std::size_t> expected = blockRange(18, 29);
    for (std::size_t b = 31; b <= 56; ++b) expected.push_back(b);
    EXPECT_EQ(pictureAreaBlocks(base), expected);
}

TEST_F(SweepChecksTest, AreaMayNotEndOnTheLastBlock) {
    for (std::size_t b = 54; b < kBlocks - 2; ++b) markBad(base, b, 0);
    std::vector<std::size_t> expected = blockRange(17, 53);
    expected.push_back(kBlocks - 2);
    EXPECT_EQ(pictureAreaBlocks(base), expected) << "ends just before the last block";
    markBad(base, kBlocks - 2, 1);
    EXPECT_TRUE(pictureAreaBlocks(base).empty()) << "the 55th good block is the last one";
}

TEST_F(SweepChecksTest, CountsOnlyChangedBytesOfPagesOutsideTheArea) {
    base.write(5 * kPages + 1, pageOf(0x11));
    auto device = copy();
    const auto area = blockRange(17, 54);
    EXPECT_EQ(changesOutside(*device, base, area).bytes, 0u);

    device->eraseBlock(20);                        // inside: not counted
    device->write(30 * kPages + 2, pageOf(0x00));  // inside
    device->write(5 * kPages + 1, pageOf(0x11));   // rewritten with the same bytes
    const OutsideChanges none = changesOutside(*device, base, area);
    EXPECT_EQ(none.bytes, 0u);
    EXPECT_TRUE(none.blocks.empty());

    hw::RawPage changed = pageOf(0xFF);
    changed[7] = 0x7F;
    changed[hw::kPageDataBytes + 3] = 0x00;
    device->write(55 * kPages, changed);  // just behind the area: two bytes
    EXPECT_EQ(changesOutside(*device, base, area).bytes, 2u);
    device->eraseBlock(5);  // the whole page 1 of block 5 goes back to 0xFF
    EXPECT_EQ(changesOutside(*device, base, area).bytes, 2u + hw::kRawPageBytes);
}

// The blocks that changed are named by what the base held in them, in runs of one owner.
TEST_F(SweepChecksTest, NamesTheOwnersOfTheBlocksThatChanged) {
    hw::RawPage osImage = pageOf(0x3C);
    osImage[hw::kPageDataBytes] = 0xFF;      // good
    osImage[hw::kPageDataBytes + 1] = 0xFC;  // reserved, read-only
    for (std::size_t block : {55, 56}) base.write(block * kPages, osImage);
    hw::RawPage flashDisk = pageOf(0x5A);
    flashDisk[hw::kPageDataBytes] = 0xFF;
    flashDisk[hw::kPageDataBytes + 1] = 0xFF;
    for (std::size_t i = 2; i < 6; ++i) flashDisk[hw::kPageDataBytes + i] = 0;  // logical 0
    flashDisk[hw::kPageDataBytes + 6] = 0xF9;                                   // in use
    flashDisk[hw::kPageDataBytes + 7] = 0xFF;
    base.write(63 * kPages + 2, flashDisk);
    auto device = copy();
    for (std::size_t block : {55, 56, 63, 90}) device->eraseBlock(block);
    const OutsideChanges changes = changesOutside(*device, base, blockRange(17, 54));
    ASSERT_EQ(changes.blocks.size(), 2u);
    EXPECT_EQ(describeBlocks(changes.blocks),
              "blocks 55-56: OS image (reserved, read-only); block 63: flash-disk sectors (1 in "
              "use)")
        << "block 90 was erased already and did not change";
    const auto written = [](const hw::RawPage& page) {
        return static_cast<std::size_t>(
            std::count_if(page.begin(), page.end(), [](std::uint8_t b) { return b != 0xFF; }));
    };
    EXPECT_EQ(changes.bytes, 2 * written(osImage) + written(flashDisk));
}

TEST_F(SweepChecksTest, ImagesCompareOverThePagesEitherCopyHolds) {
    auto a = copy();
    auto b = copy();
    EXPECT_TRUE(sameImage(*a, *b));
    a->write(40 * kPages, pageOf(0x12));
    EXPECT_FALSE(sameImage(*a, *b)) << "a page only one copy holds";
    EXPECT_FALSE(sameImage(*b, *a));
    b->write(40 * kPages, pageOf(0x12));
    EXPECT_TRUE(sameImage(*a, *b));
    b->write(41 * kPages, hw::erasedPage());  // held, but reads as the base does
    EXPECT_TRUE(sameImage(*a, *b));
    hw::RawPage torn = pageOf(0x12);
    torn[hw::kRawPageBytes - 1] = 0x10;
    b->write(40 * kPages, torn);
    EXPECT_FALSE(sameImage(*a, *b)) << "one bit in the last spare byte";
}

TEST_F(SweepChecksTest, TheBorrowedBaseIsNeverWritten) {
    BorrowedStore borrowed(base);
    EXPECT_THROW(borrowed.write(0, pageOf(0)), hw::ImageError);
    EXPECT_THROW(borrowed.eraseBlock(0), hw::ImageError);
    EXPECT_EQ(base.read(0), hw::erasedPage());
}

}  // namespace
}  // namespace emulator
