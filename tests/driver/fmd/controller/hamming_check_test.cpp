// The 1-bit page check: eccCorrect on pages and blocks and ffsCorrectData on one block, with their
// messages in both wordings and the part number of the quarter being checked.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"
#include "fmd/controller/hamming_check.h"
#include "fmd/ecc/hamming.h"
#include "platform/debug_log.h"
#include "support/same_bytes.h"

namespace {

using ::PrintTo;
using testsupport::sameBytes;

using Block = std::vector<BYTE>;

// The data covered by one 3-byte code; a 2048-byte page holds four such quarters.
constexpr int kBlockBytes = 512;

// Counts bits from bit 0 of byte 0: 8 * 5 + 2 = 42 is byte 5, mask 0x04. A second flip of the same
// bit restores it.
void flipBit(Block& data, int bit) { data[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8)); }

// The values are not padded, so 0x0a prints as 0xa, and the space before the line end is part of
// the expected text.
std::string hexLine(const BYTE* ecc) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%x, 0x%x, 0x%x \r\n", ecc[0], ecc[1], ecc[2]);
    return line;
}

// For the messages that carry a part number; `format` must hold exactly one int conversion. The
// data-bit message has none and is used as it stands.
std::string withPart(const char* format, int part) {
    char line[128];
    std::snprintf(line, sizeof line, format, part);
    return line;
}

// The two wordings of each message: the read-back of a write verification has its own.
struct Wording {
    const char* name;
    EccWording wording;
    const char* dataBit;
    const char* eccBit;         // with the part number
    const char* uncorrectable;  // with the part number
};

// These texts are compared byte for byte with the output, so they must keep the exact spelling and
// spacing the driver prints.
const Wording kWordings[] = {
    {"reading", EccWording::Reading, "ECC check, one bit is corrected. \r\n",
     "ECC check, ecc value is corrected %d. \r\n",
     "ERROR: ffsCorrectData(), can't correct ECC error %d. \r\n"},
    {"verifying_a_write", EccWording::VerifyingWrite,
     "ECC check, one bit is corrected when write. \r\n",
     "ECC check, ecc value is corrected when wirte %d partion. \r\n",
     "ERROR: ffsCorrectData(), can't correct ECC error when write %d partion. \r\n"},
};

class HammingCheckTest : public testing::TestWithParam<Wording> {
  protected:
    // Makes a matching page and code that the tests use as the reference: they damage copies and
    // compare the result with `page_` and `ecc_`.
    void SetUp() override {
        auto random = seededRandom(0x4A33E004);
        page_ = randomBytes(random, 4 * kBlockBytes);
        for (int q = 0; q < 4; ++q) {
            // Quarter 2, for example, covers bytes 1024 to 1535 and has its code in bytes 6 to 8.
            eccCalculate(page_.data() + q * kBlockBytes, kBlockBytes, ecc_.data() + 3 * q);
        }
    }

    EccWording wording() const { return GetParam().wording; }

    Block page_;
    std::array<BYTE, 12> ecc_{};
    // Messages add up over a test, so it has to be cleared before a later result is checked on its
    // own.
    platform::DebugCapture output_;
};

TEST_P(HammingCheckTest, CleanPageIsUsableAndSilent) {
    Block data = page_;
    auto read = ecc_;
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 2048, read.data(), 12, wording()));
    EXPECT_TRUE(sameBytes(page_, data));
    EXPECT_EQ(ecc_, read);
    EXPECT_EQ("", output_.text());
}

TEST_P(HammingCheckTest, EveryQuarterIsCorrected) {
    Block data = page_;
    auto read = ecc_;
    flipBit(data, 8 * 5 + 2);                        // quarter 0: data bit
    // A flipped code bit leaves the data alone; the repair is made in `read`, which is why it is
    // compared with `ecc_` below.
    read[3 + 2] ^= 0x04;                             // quarter 1: ECC bit
    // The last bit of the quarter: byte 1024 + 511 = 1535, bit 7.
    flipBit(data, 8 * (2 * kBlockBytes + 511) + 7);  // quarter 2: data bit
    read[9] ^= 0x80;                                 // quarter 3: ECC bit
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 2048, read.data(), 12, wording()));
    EXPECT_TRUE(sameBytes(page_, data));
    EXPECT_EQ(ecc_, read);
    // The messages follow the order of the quarters, counted from 0. Only the two code repairs
    // name theirs, 1 and 3.
    EXPECT_EQ(std::string(GetParam().dataBit) + withPart(GetParam().eccBit, 1) +
                  GetParam().dataBit + withPart(GetParam().eccBit, 3),
              output_.text());
}

TEST_P(HammingCheckTest, FailureInQuarterTwoKeepsEarlierCorrectionsAndStops) {
    Block data = page_;
    auto read = ecc_;
    flipBit(data, 8 * 17 + 3);                      // quarter 0: correctable
    read[3 + 1] ^= 0x10;                            // quarter 1: ECC bit
    // Two flips in one quarter are more than a one-bit code can repair.
    flipBit(data, 8 * (2 * kBlockBytes + 40) + 1);  // quarter 2: two bits
    flipBit(data, 8 * (2 * kBlockBytes + 300) + 6);
    // A single flip that could be repaired; finding it still there shows that the check stopped at
    // quarter 2.
    flipBit(data, 8 * (3 * kBlockBytes + 9) + 0);  // quarter 3: never checked
    // Copied after the damage, to show that the failing quarter and the one behind it are left as
    // they were read.
    const Block damaged = data;
    const auto readBefore = read;

    EXPECT_EQ(FALSE, eccCorrect(data.data(), 2048, read.data(), 12, wording()));

    const auto quarters = [](const Block& page, int first, int count) {
        return std::span(page).subspan(first * kBlockBytes, count * kBlockBytes);
    };
    EXPECT_TRUE(sameBytes(quarters(page_, 0, 2), quarters(data, 0, 2))) << "quarters 0 and 1";
    EXPECT_TRUE(sameBytes(quarters(damaged, 2, 2), quarters(data, 2, 2), 2 * kBlockBytes))
        << "quarters 2 and 3 as read";
    // The repair of quarter 1's code is kept although the call as a whole fails.
    EXPECT_TRUE(sameBytes(std::span(ecc_).subspan(3, 3), std::span(read).subspan(3, 3), 3));
    EXPECT_TRUE(sameBytes(std::span(readBefore).subspan(6), std::span(read).subspan(6), 6));

    BYTE calc[3];
    // The message prints the code calculated from the data as read, so the expected one comes from
    // the damaged copy. The code that was read for quarter 2 starts at byte 6.
    eccCalculate(damaged.data() + 2 * kBlockBytes, kBlockBytes, calc);
    EXPECT_EQ(std::string(GetParam().dataBit) + withPart(GetParam().eccBit, 1) +
                  withPart(GetParam().uncorrectable, 2) + "ERROR: Cal ECC is: " + hexLine(calc) +
                  "ERROR: Read ECC is:" + hexLine(readBefore.data() + 6),
              output_.text());
}

TEST_P(HammingCheckTest, SingleBlockIsCorrectedOrRejected) {
    Block data(page_.begin(), page_.begin() + kBlockBytes);
    // The page's first three code bytes belong to its first 512 bytes, so they fit this block.
    std::array<BYTE, 3> read{ecc_[0], ecc_[1], ecc_[2]};
    flipBit(data, 8 * 200 + 4);
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 512, read.data(), 3, wording()));
    EXPECT_TRUE(sameBytes(std::span(page_).first(kBlockBytes), data));
    EXPECT_EQ(GetParam().dataBit, output_.text());

    output_.clear();
    // The first call repaired the data, so this flip damages the same bit anew and the next one
    // adds a second error.
    flipBit(data, 8 * 200 + 4);
    flipBit(data, 8 * 201 + 4);
    const Block damaged = data;
    EXPECT_EQ(FALSE, eccCorrect(data.data(), 512, read.data(), 3, wording()));
    EXPECT_TRUE(sameBytes(damaged, data));
    // A single block counts as part 0, and unlike the page check it prints no lines with the
    // calculated and the read code.
    EXPECT_EQ(withPart(GetParam().uncorrectable, 0), output_.text());
}

// ffsCorrectData returns the codec's result and words it with the part it is given.
TEST_P(HammingCheckTest, BlockCheckSaysEachResult) {
    const Block original(page_.begin(), page_.begin() + kBlockBytes);
    const std::array<BYTE, 3> stored{ecc_[0], ecc_[1], ecc_[2]};
    // Takes data and code by value, so a repair never reaches the caller's copies. The code is
    // calculated from the data as passed, damage included, and the output is cleared just before
    // the call under test.
    const auto check = [&](Block data, std::array<BYTE, 3> read, int part) {
        std::array<BYTE, 3> calc{};
        eccCalculate(data.data(), kBlockBytes, calc.data());
        output_.clear();
        return ffsCorrectData(data.data(), read.data(), calc.data(), wording(), part);
    };

    EXPECT_EQ(kEccClean, check(original, stored, 1));
    EXPECT_EQ("", output_.text());

    Block oneBit = original;
    flipBit(oneBit, 8 * 77 + 5);
    EXPECT_EQ(kEccDataBitCorrected, check(oneBit, stored, 1));
    EXPECT_EQ(GetParam().dataBit, output_.text());

    std::array<BYTE, 3> eccBit = stored;
    eccBit[1] ^= 0x20;
    EXPECT_EQ(kEccCodeBitCorrected, check(original, eccBit, 3));
    EXPECT_EQ(withPart(GetParam().eccBit, 3), output_.text());

    // `oneBit` still holds its flip because `check` repaired only its own copy, so one more flip
    // makes two.
    Block twoBits = oneBit;
    flipBit(twoBits, 8 * 400 + 1);
    EXPECT_EQ(kEccUncorrectable, check(twoBits, stored, 2));
    EXPECT_EQ(withPart(GetParam().uncorrectable, 2), output_.text());
}

INSTANTIATE_TEST_SUITE_P(Wordings, HammingCheckTest, testing::ValuesIn(kWordings),
                         [](const auto& info) { return std::string(info.param.name); });

// The tests above use the pairs 2048 with 12 and 512 with 3; each row here departs from both.
struct WrongParameters {
    const char* name;
    int length;
    int eccLength;
};

class HammingCheckWrongParametersTest : public testing::TestWithParam<WrongParameters> {};

TEST_P(HammingCheckWrongParametersTest, AreReportedAndChangeNothing) {
    platform::DebugCapture output;
    auto random = seededRandom(0x4A33E005);
    // The buffers have the full page sizes whatever the row says, so even a pair accepted by
    // mistake would stay inside them.
    Block data = randomBytes(random, 2048);
    const Block before = data;
    // An arbitrary code that was not calculated from the data; both must come back exactly as they
    // went in.
    std::array<BYTE, 12> read{0x12, 0x34, 0x56};
    const auto readBefore = read;
    EXPECT_EQ(FALSE, eccCorrect(data.data(), GetParam().length, read.data(), GetParam().eccLength,
                                EccWording::Reading));
    EXPECT_EQ(before, data);
    EXPECT_EQ(readBefore, read);
    EXPECT_EQ("ERROR: eccCorrect(), input param is error. \r\n", output.text());
}

// half_page has the usual three code bytes per 512 bytes and must still be refused, so a matching
// ratio is not enough. The lengths are signed, which is why a negative one is tried too.
INSTANTIATE_TEST_SUITE_P(Pairs, HammingCheckWrongParametersTest,
                         testing::Values(WrongParameters{"page_with_block_ecc", 2048, 3},
                                         WrongParameters{"block_with_page_ecc", 512, 12},
                                         WrongParameters{"half_page", 1024, 6},
                                         WrongParameters{"nothing", 0, 0},
                                         WrongParameters{"page_short_ecc", 2048, 11},
                                         WrongParameters{"negative", -512, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
