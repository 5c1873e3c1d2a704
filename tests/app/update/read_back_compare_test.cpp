// The update worker's read-back compare against a driver that returns other bytes without an
// error. Misread bits beyond what the page's ECC can correct do not always make the read fail:
// three bits in one 512-byte quarter look to the Hamming code like one correctable bit (it then
// inverts a fourth), and five bits can lie within four of another BCH codeword (it then inverts
// four more). The read succeeds and only the compare stands between the user and a false
// success, for the width and height in front of the pixels as for the pixels themselves.
#include <gtest/gtest.h>

#include "platform/board.h"
#include "platform/debug_log.h"
#include "platform/storage_manager.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

namespace hw = platform::hw;

constexpr LPCWSTR kPicturePath = u"\\Storage Card\\boot.bmp";
constexpr int kWidth = 240;
constexpr int kHeight = 287;
constexpr unsigned kSeed = 9173;
constexpr std::size_t kAreaPage = kFirstPictureBlock * hw::kPagesPerBlock;
constexpr std::size_t kQuarterBytes = 512;

// The 4-bit mode's seven parity bytes of quarter 0, behind the spare's first eight bytes.
constexpr std::size_t kParityOfQuarter0 = hw::kPageDataBytes + 8;

struct MisreadBit {
    std::size_t byte;  // in the raw page
    int bit;
};

struct MiscorrectionCase {
    const char* name;
    hw::ChipType chip;
    std::size_t page;  // 0: the area's first page, whose first 8 bytes are width and height
    std::vector<MisreadBit> bits;
    const char* correctionLine;  // what the driver prints as it "corrects", or nullptr
};

void PrintTo(const MiscorrectionCase& row, std::ostream* out) { *out << row.name; }

// The Hamming code takes three misread bits of one quarter for one bit at the XOR of their
// positions: here byte 0 ^ 1 ^ 2 = 3, bit 0 ^ 1 ^ 2 = 3 of the prefix, and byte
// 100 ^ 200 ^ 300 = 384, bit 0 ^ 1 ^ 5 = 4 of the pixels.
// BCH is linear, so what it makes of misread bits does not depend on the data, and any quarter
// behaves as the first. In the pixels: five bits that the driver's own codec, fed random
// five-bit errors, took for four others. In the prefix: a codeword that differs from the
// stored one only in three prefix bits and eleven of the quarter's parity bits (the lightest
// one the search over up to three prefix bits found); all but four of its bits misread, the
// codec completes it, and only prefix bytes come out wrong.
const MiscorrectionCase kCases[] = {
    {"HammingInThePrefix",
     hw::kChipEcDa,
     0,
     {{0, 0}, {1, 1}, {2, 2}},
     "ECC check, one bit is corrected."},
    {"HammingInThePixels",
     hw::kChipEcDa,
     3,
     {{100, 0}, {200, 1}, {300, 5}},
     "ECC check, one bit is corrected."},
    {"BchInThePrefix",
     hw::kChip2cAa90,
     0,
     {{1, 2},
      {1, 6},
      {7, 7},
      {kParityOfQuarter0, 0},
      {kParityOfQuarter0, 6},
      {kParityOfQuarter0 + 1, 2},
      {kParityOfQuarter0 + 2, 1},
      {kParityOfQuarter0 + 3, 6},
      {kParityOfQuarter0 + 3, 7},
      {kParityOfQuarter0 + 4, 2}},
     nullptr},
    {"BchInThePixels",
     hw::kChip2cAa90,
     5,
     {{2 * kQuarterBytes + 402, 3},
      {2 * kQuarterBytes + 279, 2},
      {2 * kQuarterBytes + 412, 7},
      {2 * kQuarterBytes + 84, 4},
      {2 * kQuarterBytes + 386, 2}},
     nullptr},
};

class ReadBackCompare : public UpdateFixture,
                        public testing::WithParamInterface<MiscorrectionCase> {
  protected:
    ReadBackCompare() {
        options.chip = GetParam().chip;
        options.chipGiven = true;
    }
};

TEST_P(ReadBackCompare, RefusesBytesTheDriverMiscorrectedWithoutAnError) {
    const MiscorrectionCase& row = GetParam();
    writeDeviceFile(kPicturePath,
                    bootPictureFile(headerFor(kWidth, kHeight), kWidth * kHeight * 2, kSeed));
    hw::FaultPlan plan;
    for (const MisreadBit& bit : row.bits)
        plan.flips.push_back({kAreaPage + row.page, bit.byte, bit.bit, hw::kForever});
    hw::Board::instance().setFaults(plan);
    const hw::Snapshot before = hw::Board::instance().snapshot();
    platform::DebugCapture log;

    EXPECT_EQ(runUpdate(kPicturePath),
              (std::vector<BoxSeen>{
                  {u"Data validation failure!", u"Error", 0x10, 31, u"Verifying the data..."}}));
    // The driver read every sector: the difference is the compare's finding.
    EXPECT_FALSE(platform::DebugLog::contains("Read Data was error!")) << log.text();
    if (row.correctionLine != nullptr) {
        EXPECT_TRUE(platform::DebugLog::contains(row.correctionLine)) << log.text();
    }
    EXPECT_EQ(changedOutsideArea(before), "");
    expectDriverRemoved();
    EXPECT_EQ(platform::StorageManager::partitionState(u"MSFlash", u"Part00")->mountRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(Misreads, ReadBackCompare, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
