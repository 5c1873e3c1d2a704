/*
 * Builds a filled chip for whole-update tests and judges the result from its raw pages. SetUp
 * comes first: it puts in the misreading store, fills blocks with seeded data, keeps that state as
 * `filled` and writes the picture file. makeCorrectRun then records the flash that a fault-free
 * update leaves and restores the pages it changed, so a faulty run starts from the same bytes.
 * ruleArea finds the area by the blocks' marks, and pictureAt reads the picture back from it.
 */
#include "faulty_update_fixture.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace safetytest {

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 287;
constexpr unsigned kSeed = 1043;
// Good blocks are counted from 0, so the area is good blocks 17 to 54 and is complete once 17 + 38
// = 55 are found.
constexpr std::size_t kSkippedGoodBlocks = 17;
constexpr std::size_t kAreaBlocks = 38;

// Pages 0 to 2 of blocks 0 to 70, 200 and the last block hold seeded data the way a file
// system could have left them (spare areas blank, so no block reads bad).
void fillBlocks(std::size_t lastBlock, unsigned seed) {
    std::printf("blocks filled from seed %u\n", seed);
    std::mt19937 random(seed);
    std::vector<std::size_t> blocks = blockRange(0, 70);
    blocks.push_back(200);
    blocks.push_back(lastBlock);
    for (std::size_t block : blocks) {
        for (std::size_t page = 0; page < 3; ++page) {
            hw::RawPage raw = hw::erasedPage();
            for (std::size_t i = 0; i < hw::kPageDataBytes; ++i)
                raw[i] = static_cast<std::uint8_t>(random());
            hw::Board::instance().writePage(block * hw::kPagesPerBlock + page, raw);
        }
    }
}

bool readsBad(std::size_t block) {
    const auto& board = hw::Board::instance();
    // Either of the first two pages may carry the mark, and whatever differs from 0xFF counts as
    // bad, 0xFE as well as 0x00.
    for (std::size_t page = 0; page < 2; ++page)
        if (board.readPage(block * hw::kPagesPerBlock + page)[hw::kPageDataBytes] != 0xFF)
            return true;
    return false;
}

}  // namespace

void MisreadAfterErase::arm(std::size_t page, std::size_t byte, int bit) {
    page_ = page;
    byte_ = byte;
    bit_ = bit;
    erased_ = false;
    done_ = false;
    // Set last, so a thread that sees it turn true also sees the target and the cleared flags.
    armed_ = true;
}

hw::RawPage MisreadAfterErase::read(std::size_t page) const {
    hw::RawPage bytes = pages_.read(page);
    if (armed_ && erased_ && !done_ && page == page_) {
        // Changes the returned copy and leaves the stored page alone, so the next read is right
        // again.
        bytes[byte_] ^= static_cast<std::uint8_t>(1u << bit_);
        done_ = true;
    }
    return bytes;
}

void MisreadAfterErase::eraseBlock(std::size_t block) {
    pages_.eraseBlock(block);
    if (armed_ && block == page_ / hw::kPagesPerBlock) erased_ = true;
}

void PrintTo(const ChipMode& mode, std::ostream* out) { *out << mode.name; }

std::vector<std::size_t> blockRange(std::size_t first, std::size_t last) {
    std::vector<std::size_t> blocks;
    for (std::size_t b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

std::vector<std::size_t> without(std::vector<std::size_t> blocks, std::size_t block) {
    blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
    return blocks;
}

void FaultyUpdateTest::SetUp() {
    options.chip = chip_;
    UpdateFixture::SetUp();
    auto store = std::make_unique<MisreadAfterErase>(options.chip.pages());
    // Taken before the move empties the unique_ptr; the board owns the store from then on.
    store_ = store.get();
    board().reset(options.chip, std::move(store));
    fillBlocks(options.chip.blocks - 1, kSeed);
    filled = board().snapshot();
    const auto file = updatetest::bootPictureFile(updatetest::headerFor(kWidth, kHeight),
                                                  kWidth * kHeight * 2, kSeed + 1);
    writeDeviceFile(kPicturePath, file);
    sent_ = updatetest::sentBytes(file);
}

void FaultyUpdateTest::makeCorrectRun(const hw::FaultPlan& plan) {
    hw::FaultPlan factoryMarks;
    // Erase, program and flip faults of the plan are left out, so this update can succeed.
    factoryMarks.badBlocks = plan.badBlocks;
    board().setFaults(factoryMarks);
    ASSERT_EQ(update(), std::vector{kSucceeded}) << "the correct run";
    reference_ = board().snapshot();
    for (std::size_t page : board().changedPages(filled)) {
        // A page the snapshot does not list was erased at that time and goes back as an erased
        // page.
        const auto kept = filled.writtenPages.find(page);
        board().writePage(page,
                          kept == filled.writtenPages.end() ? hw::erasedPage() : kept->second);
    }
    board().setFaults({});
    ASSERT_TRUE(board().changedPages(filled).empty());
    board().clearCounters();
    debugLog.clear();
}

std::vector<std::size_t> FaultyUpdateTest::differingFromCorrectRun() const {
    return board().changedPages(*reference_);
}

std::vector<std::size_t> FaultyUpdateTest::ruleArea() const {
    const std::size_t blocks = board().chip().blocks;
    std::vector<std::size_t> good = {0, 1, 2, 3};
    for (std::size_t b = 4; b < blocks && good.size() < kSkippedGoodBlocks + kAreaBlocks; ++b)
        if (!readsBad(b)) good.push_back(b);
    // good[54] is the area's last block, and there is no area if that is the device's last. With
    // block 21 bad the result is 17 to 20 and 22 to 55.
    if (good.size() < kSkippedGoodBlocks + kAreaBlocks ||
        good[kSkippedGoodBlocks + kAreaBlocks - 1] == blocks - 1)
        return {};
    return {good.begin() + kSkippedGoodBlocks, good.begin() + kSkippedGoodBlocks + kAreaBlocks};
}

std::vector<std::uint8_t> FaultyUpdateTest::pictureAt(const std::vector<std::size_t>& area) const {
    std::vector<std::uint8_t> bytes;
    // Sector 67 is page 3 of the area's second block. The 137768 bytes fill 67 pages and 552 bytes
    // of one more. An area that is too short, such as ruleArea's empty result, makes at() throw.
    for (std::size_t s = 0; bytes.size() < sent_.size(); ++s) {
        const std::size_t page =
            area.at(s / hw::kPagesPerBlock) * hw::kPagesPerBlock + s % hw::kPagesPerBlock;
        const hw::RawPage raw = board().readPage(page);
        const std::size_t take = std::min(hw::kPageDataBytes, sent_.size() - bytes.size());
        bytes.insert(bytes.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return bytes;
}

std::vector<std::size_t> FaultyUpdateTest::changedBlocks(const hw::Snapshot& before) {
    std::vector<std::size_t> blocks;
    for (std::size_t page : board().changedPages(before)) {
        const std::size_t block = page / hw::kPagesPerBlock;
        // Comparing with the last entry removes duplicates as long as changedPages lists pages in
        // ascending order.
        if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
    }
    return blocks;
}

}  // namespace safetytest
