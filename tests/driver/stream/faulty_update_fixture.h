// A fixture for whole updates under chip faults: the program's progress dialog and worker, the
// driver loaded by the device manager, and a chip of the test's ECC mode on an in-memory store
// whose blocks outside the picture area hold data, so that an erase anywhere shows. It reads
// the flash back by itself (the area rule over the raw bad-block bytes, the picture's bytes at
// the area's pages), independent of the driver's code, and can make the correct run of an
// update first, to compare the faulty run's flash with it page for page.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "platform/board.h"
#include "platform/debug_log.h"
#include "update_fixture.h"

namespace safetytest {

namespace hw = platform::hw;

inline constexpr LPCWSTR kPicturePath = u"\\Storage Card\\boot.bmp";
inline constexpr UINT kIconHand = 0x10;
inline constexpr UINT kIconExclamation = 0x30;
inline constexpr UINT kIconAsterisk = 0x40;

inline const updatetest::BoxSeen kSucceeded{u"Windows CE Boot picture updated successfully!",
                                            u"Success", kIconAsterisk, 35,
                                            u"Load partition success"};
// The driver refused the write.
inline const std::vector<updatetest::BoxSeen> kWriteRefused{
    {u"Error2", u"Error", kIconExclamation, 29, u"Updating pictures..."},
    {u"Image update failed!", u"Error", kIconHand, 29, u"Updating pictures..."}};
// The driver refused the read-back.
inline const std::vector<updatetest::BoxSeen> kReadBackRefused{
    {u"Data validation failure!", u"Error", kIconHand, 31, u"Verifying the data..."}};

// Page storage that misreads one bit once: the first read of a chosen page after its block was
// erased returns that bit inverted, as a weak cell of a freshly erased page may read. The
// board's own read flips count loads from the moment they are applied, so they cannot reach a
// load that follows others of the same page; this one reaches the record read right after an
// erase.
class MisreadAfterErase final : public hw::PageStore {
  public:
    explicit MisreadAfterErase(std::size_t pages) : pages_(pages) {}

    void arm(std::size_t page, std::size_t byte, int bit);
    bool misreadDone() const { return done_; }

    std::size_t pageCount() const override { return pages_.pageCount(); }
    hw::RawPage read(std::size_t page) const override;
    void write(std::size_t page, const hw::RawPage& bytes) override { pages_.write(page, bytes); }
    void eraseBlock(std::size_t block) override;

  private:
    hw::MemoryStore pages_;
    std::size_t page_ = 0;
    std::size_t byte_ = 0;
    int bit_ = 0;
    std::atomic<bool> armed_ = false;
    std::atomic<bool> erased_ = false;
    mutable std::atomic<bool> done_ = false;
};

struct ChipMode {
    const char* name;
    hw::ChipType chip;
};
void PrintTo(const ChipMode& mode, std::ostream* out);
inline const ChipMode kChipModes[] = {{"OneBitEcc", hw::kChipEcDa},
                                      {"FourBitEcc", hw::kChip2cAa90}};

class FaultyUpdateTest : public updatetest::UpdateFixture {
  protected:
    explicit FaultyUpdateTest(const ChipMode& mode) : chip_(mode.chip) {}
    void SetUp() override;

    static hw::Board& board() { return hw::Board::instance(); }
    MisreadAfterErase& store() { return *store_; }

    // Runs the update of the test's picture; returns the boxes the user saw.
    std::vector<updatetest::BoxSeen> update() { return runUpdate(kPicturePath); }
    // Runs the correct update (with `plan`'s factory bad blocks only) and keeps the flash it
    // leaves as reference(); then puts the flash back as it was, the plan aside and the
    // counters and debug output cleared.
    void makeCorrectRun(const hw::FaultPlan& plan = {});
    const hw::Snapshot& reference() const { return *reference_; }
    // Pages that differ from the correct run's flash.
    std::vector<std::size_t> differingFromCorrectRun() const;

    // The area by the rule, from the raw bad-block bytes of each block's first two pages.
    std::vector<std::size_t> ruleArea() const;
    // The picture's bytes (width, height, pixels) read from `area`'s pages of the raw chip.
    std::vector<std::uint8_t> pictureAt(const std::vector<std::size_t>& area) const;
    // What the update must store.
    const std::vector<std::uint8_t>& sentPicture() const { return sent_; }
    // Blocks whose pages changed since `before`.
    static std::vector<std::size_t> changedBlocks(const hw::Snapshot& before);

    platform::DebugCapture debugLog;
    hw::Snapshot filled;  // the flash before the first update

  private:
    hw::ChipType chip_;
    MisreadAfterErase* store_ = nullptr;
    std::vector<std::uint8_t> sent_;
    std::optional<hw::Snapshot> reference_;
};

// Block numbers first to last.
std::vector<std::size_t> blockRange(std::size_t first, std::size_t last);
std::vector<std::size_t> without(std::vector<std::size_t> blocks, std::size_t block);

}  // namespace safetytest
