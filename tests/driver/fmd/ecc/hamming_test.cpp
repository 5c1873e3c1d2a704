// The Hamming ECC of 512-byte blocks: the parity table, the known ECC values, the word-at-a-time
// calculation against the plain one, what ffsCorrectData returns for every single-bit and every
// two-bit error, and eccCorrect on pages and blocks with its messages in both wordings.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/fmd/ecc/reference_hamming.h"
#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"
#include "fmd/ecc/hamming.h"
#include "fmd/nand_context.h"
#include "platform/debug_log.h"
#include "support/same_bytes.h"

namespace {

using ::PrintTo;
using testsupport::sameBytes;

using Ecc = std::array<BYTE, 3>;
using Block = std::vector<BYTE>;

constexpr int kBlockBytes = 512;
constexpr int kBlockBits = 8 * kBlockBytes;

Ecc calculated(const Block& data) {
    Ecc ecc{};
    eccCalculate(data.data(), static_cast<unsigned>(data.size()), ecc.data());
    return ecc;
}

void flipBit(Block& data, int bit) { data[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8)); }

std::string hexLine(const BYTE* ecc) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%x, 0x%x, 0x%x \r\n", ecc[0], ecc[1], ecc[2]);
    return line;
}

std::string withPart(const char* format, int part) {
    char line[128];
    std::snprintf(line, sizeof line, format, part);
    return line;
}

class HammingTest : public testing::Test {
  protected:
    void SetUp() override { nandContext.writeVerify = 0; }
    void TearDown() override { nandContext.writeVerify = 0; }
    platform::DebugCapture output_;
};

TEST_F(HammingTest, ParityTableIsTheSmartMediaTable) {
    const BYTE start[] = {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A};
    EXPECT_TRUE(sameBytes(start, std::span(eccParityTable).first(std::size(start))));
    EXPECT_EQ(0x00, eccParityTable[0xFF]);
    EXPECT_EQ(referenceParityTable(), eccParityTable);
}

struct KnownEcc {
    const char* name;
    BYTE fill;
    BYTE firstByte;
    Ecc ecc;
};

class HammingKnownEccTest : public testing::TestWithParam<KnownEcc> {};

TEST_P(HammingKnownEccTest, BlockHasTheKnownEcc) {
    Block data(kBlockBytes, GetParam().fill);
    data[0] = GetParam().firstByte;
    EXPECT_EQ(GetParam().ecc, calculated(data));
}

INSTANTIATE_TEST_SUITE_P(Blocks, HammingKnownEccTest,
                         testing::Values(KnownEcc{"erased", 0xFF, 0xFF, {0xFF, 0xFF, 0xFF}},
                                         KnownEcc{"zeros", 0x00, 0x00, {0xFF, 0xFF, 0xFF}},
                                         KnownEcc{"first_bit", 0x00, 0x01, {0xAA, 0xAA, 0xAA}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HammingTest, ZeroBlockReadWithTheEccOfFirstBitGetsThatBitBack) {
    Block data(kBlockBytes, 0x00);
    Ecc read{0xAA, 0xAA, 0xAA};
    const Ecc calc = calculated(data);
    EXPECT_EQ(kEccDataBitCorrected, ffsCorrectData(data.data(), read.data(), calc.data()));
    Block expected(kBlockBytes, 0x00);
    expected[0] = 0x01;
    EXPECT_TRUE(sameBytes(expected, data));
    EXPECT_EQ((Ecc{0xAA, 0xAA, 0xAA}), read);
}

TEST_F(HammingTest, CalculationEqualsThePlainFormForAnyLength) {
    auto random = seededRandom(0x4A33E001);
    for (unsigned length : {0u, 1u, 7u, 8u, 63u, 64u, 65u, 100u, 511u, 512u, 513u, 1000u, 2048u}) {
        for (int round = 0; round < 30; ++round) {
            const Block data = randomBytes(random, length);
            Ecc fast{};
            Ecc plain{};
            eccCalculate(data.data(), length, fast.data());
            referenceEccCalculate(data.data(), length, plain.data());
            ASSERT_EQ(plain, fast) << "length " << length << ", round " << round;
        }
    }
}

// Blocks the single- and two-bit sweeps run over.
struct SweepBlock {
    const char* name;
    Block data;
};

Block patterned(BYTE even, BYTE odd) {
    Block data(kBlockBytes);
    for (int i = 0; i < kBlockBytes; ++i) data[i] = i % 2 == 0 ? even : odd;
    return data;
}

Block randomBlock(std::uint32_t seed) {
    std::mt19937 random(seed);
    return randomBytes(random, kBlockBytes);
}

const SweepBlock kSweepBlocks[] = {
    {"zeros", Block(kBlockBytes, 0x00)},     {"erased", Block(kBlockBytes, 0xFF)},
    {"alternating", patterned(0x55, 0xAA)},  {"random_seed_1001", randomBlock(1001)},
    {"random_seed_1002", randomBlock(1002)},
};

class HammingSweepTest : public testing::TestWithParam<SweepBlock> {
  protected:
    // The messages of ffsCorrectData carry the part counter that eccCorrect left behind; checking
    // a clean block sets it to 0.
    void SetUp() override {
        nandContext.writeVerify = 0;
        Block clean(kBlockBytes, 0x00);
        Ecc ecc = calculated(clean);
        ASSERT_EQ(TRUE, eccCorrect(clean.data(), kBlockBytes, ecc.data(), 3));
    }
    platform::DebugCapture output_;
};

TEST_P(HammingSweepTest, EverySingleDataBitFlipIsCorrected) {
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    for (int bit = 0; bit < kBlockBits; ++bit) {
        Block data = original;
        flipBit(data, bit);
        Ecc read = stored;
        const Ecc calc = calculated(data);
        ASSERT_EQ(kEccDataBitCorrected, ffsCorrectData(data.data(), read.data(), calc.data()))
            << "bit " << bit;
        ASSERT_TRUE(sameBytes(original, data)) << "bit " << bit;
        ASSERT_EQ(stored, read) << "bit " << bit;
    }
    EXPECT_EQ(static_cast<std::size_t>(kBlockBits),
              output_.count("ECC check, one bit is corrected. \r\n"));
}

TEST_P(HammingSweepTest, EverySingleEccBitFlipIsRepairedInTheReadEcc) {
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    for (int bit = 0; bit < 24; ++bit) {
        Block data = original;
        Ecc read = stored;
        read[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        ASSERT_EQ(kEccCodeBitCorrected, ffsCorrectData(data.data(), read.data(), stored.data()))
            << "ECC bit " << bit;
        ASSERT_TRUE(sameBytes(original, data)) << "ECC bit " << bit;
        ASSERT_EQ(stored, read) << "ECC bit " << bit;
    }
    EXPECT_EQ(24u, output_.count("ECC check, ecc value is corrected 0. \r\n"));
}

// The ECC difference that two flipped data bits cause depends only on the XOR of their byte
// addresses and the XOR of their bit numbers: each LO/LE pair and each column pair changes in
// both bits where the two differ and in neither where they agree. One pair of flips per
// (address XOR, bit XOR) class therefore covers every two-bit data error.
TEST_P(HammingSweepTest, EveryTwoBitDataErrorIsUncorrectable) {
    auto random = seededRandom(0x4A33E002);
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    int checked = 0;
    for (int addressXor = 0; addressXor < kBlockBytes; ++addressXor) {
        for (int bitXor = 0; bitXor < 8; ++bitXor) {
            if (addressXor == 0 && bitXor == 0) continue;
            const int address = static_cast<int>(random() % kBlockBytes);
            const int bitNumber = static_cast<int>(random() % 8);
            Block data = original;
            flipBit(data, 8 * address + bitNumber);
            flipBit(data, 8 * (address ^ addressXor) + (bitNumber ^ bitXor));
            const Block damaged = data;
            Ecc read = stored;
            const Ecc calc = calculated(data);
            ASSERT_EQ(kEccUncorrectable, ffsCorrectData(data.data(), read.data(), calc.data()))
                << "bytes " << address << " and " << (address ^ addressXor) << ", bits "
                << bitNumber << " and " << (bitNumber ^ bitXor);
            ASSERT_TRUE(sameBytes(damaged, data));
            ASSERT_EQ(stored, read);
            ++checked;
        }
    }
    EXPECT_EQ(kBlockBits - 1, checked);
    EXPECT_EQ(static_cast<std::size_t>(checked),
              output_.count("ERROR: ffsCorrectData(), can't correct ECC error 0. \r\n"));
}

TEST_P(HammingSweepTest, OneDataBitWithOneEccBitAndTwoEccBitsAreUncorrectable) {
    auto random = seededRandom(0x4A33E003);
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    for (int round = 0; round < 3000; ++round) {
        Block data = original;
        flipBit(data, static_cast<int>(random() % kBlockBits));
        const Block damaged = data;
        Ecc read = stored;
        const int eccBit = static_cast<int>(random() % 24);
        read[eccBit / 8] ^= static_cast<BYTE>(1 << (eccBit % 8));
        const Ecc readBefore = read;
        const Ecc calc = calculated(data);
        ASSERT_EQ(kEccUncorrectable, ffsCorrectData(data.data(), read.data(), calc.data()));
        ASSERT_TRUE(sameBytes(damaged, data));
        ASSERT_EQ(readBefore, read);
    }
    for (int first = 0; first < 24; ++first) {
        for (int second = first + 1; second < 24; ++second) {
            Block data = original;
            Ecc read = stored;
            read[first / 8] ^= static_cast<BYTE>(1 << (first % 8));
            read[second / 8] ^= static_cast<BYTE>(1 << (second % 8));
            const Ecc readBefore = read;
            ASSERT_EQ(kEccUncorrectable, ffsCorrectData(data.data(), read.data(), stored.data()))
                << "ECC bits " << first << " and " << second;
            ASSERT_TRUE(sameBytes(original, data));
            ASSERT_EQ(readBefore, read);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HammingSweepTest, testing::ValuesIn(kSweepBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// The two wordings of each message: writeVerify is 1 while FMD_WriteSector runs.
struct Wording {
    const char* name;
    DWORD writeVerify;
    const char* dataBit;
    const char* eccBit;         // with the part number
    const char* uncorrectable;  // with the part number
};

const Wording kWordings[] = {
    {"reading", 0, "ECC check, one bit is corrected. \r\n",
     "ECC check, ecc value is corrected %d. \r\n",
     "ERROR: ffsCorrectData(), can't correct ECC error %d. \r\n"},
    {"verifying_a_write", 1, "ECC check, one bit is corrected when write. \r\n",
     "ECC check, ecc value is corrected when wirte %d partion. \r\n",
     "ERROR: ffsCorrectData(), can't correct ECC error when write %d partion. \r\n"},
};

class HammingPageTest : public testing::TestWithParam<Wording> {
  protected:
    void SetUp() override {
        nandContext.writeVerify = GetParam().writeVerify;
        auto random = seededRandom(0x4A33E004);
        page_ = randomBytes(random, 4 * kBlockBytes);
        for (int q = 0; q < 4; ++q) {
            eccCalculate(page_.data() + q * kBlockBytes, kBlockBytes, ecc_.data() + 3 * q);
        }
    }
    void TearDown() override { nandContext.writeVerify = 0; }

    Block page_;
    std::array<BYTE, 12> ecc_{};
    platform::DebugCapture output_;
};

TEST_P(HammingPageTest, CleanPageIsUsableAndSilent) {
    Block data = page_;
    auto read = ecc_;
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 2048, read.data(), 12));
    EXPECT_TRUE(sameBytes(page_, data));
    EXPECT_EQ(ecc_, read);
    EXPECT_EQ("", output_.text());
}

TEST_P(HammingPageTest, EveryQuarterIsCorrected) {
    Block data = page_;
    auto read = ecc_;
    flipBit(data, 8 * 5 + 2);                        // quarter 0: data bit
    read[3 + 2] ^= 0x04;                             // quarter 1: ECC bit
    flipBit(data, 8 * (2 * kBlockBytes + 511) + 7);  // quarter 2: data bit
    read[9] ^= 0x80;                                 // quarter 3: ECC bit
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 2048, read.data(), 12));
    EXPECT_TRUE(sameBytes(page_, data));
    EXPECT_EQ(ecc_, read);
    EXPECT_EQ(std::string(GetParam().dataBit) + withPart(GetParam().eccBit, 1) +
                  GetParam().dataBit + withPart(GetParam().eccBit, 3),
              output_.text());
}

TEST_P(HammingPageTest, FailureInQuarterTwoKeepsEarlierCorrectionsAndStops) {
    Block data = page_;
    auto read = ecc_;
    flipBit(data, 8 * 17 + 3);                      // quarter 0: correctable
    read[3 + 1] ^= 0x10;                            // quarter 1: ECC bit
    flipBit(data, 8 * (2 * kBlockBytes + 40) + 1);  // quarter 2: two bits
    flipBit(data, 8 * (2 * kBlockBytes + 300) + 6);
    flipBit(data, 8 * (3 * kBlockBytes + 9) + 0);  // quarter 3: never checked
    const Block damaged = data;
    const auto readBefore = read;

    EXPECT_EQ(FALSE, eccCorrect(data.data(), 2048, read.data(), 12));

    const auto quarters = [](const Block& page, int first, int count) {
        return std::span(page).subspan(first * kBlockBytes, count * kBlockBytes);
    };
    EXPECT_TRUE(sameBytes(quarters(page_, 0, 2), quarters(data, 0, 2))) << "quarters 0 and 1";
    EXPECT_TRUE(sameBytes(quarters(damaged, 2, 2), quarters(data, 2, 2), 2 * kBlockBytes))
        << "quarters 2 and 3 as read";
    EXPECT_TRUE(sameBytes(std::span(ecc_).subspan(3, 3), std::span(read).subspan(3, 3), 3));
    EXPECT_TRUE(sameBytes(std::span(readBefore).subspan(6), std::span(read).subspan(6), 6));

    BYTE calc[3];
    referenceEccCalculate(damaged.data() + 2 * kBlockBytes, kBlockBytes, calc);
    EXPECT_EQ(std::string(GetParam().dataBit) + withPart(GetParam().eccBit, 1) +
                  withPart(GetParam().uncorrectable, 2) + "ERROR: Cal ECC is: " + hexLine(calc) +
                  "ERROR: Read ECC is:" + hexLine(readBefore.data() + 6),
              output_.text());
}

TEST_P(HammingPageTest, SingleBlockIsCorrectedOrRejected) {
    Block data(page_.begin(), page_.begin() + kBlockBytes);
    std::array<BYTE, 3> read{ecc_[0], ecc_[1], ecc_[2]};
    flipBit(data, 8 * 200 + 4);
    EXPECT_EQ(TRUE, eccCorrect(data.data(), 512, read.data(), 3));
    EXPECT_TRUE(sameBytes(std::span(page_).first(kBlockBytes), data));
    EXPECT_EQ(GetParam().dataBit, output_.text());

    output_.clear();
    flipBit(data, 8 * 200 + 4);
    flipBit(data, 8 * 201 + 4);
    const Block damaged = data;
    EXPECT_EQ(FALSE, eccCorrect(data.data(), 512, read.data(), 3));
    EXPECT_TRUE(sameBytes(damaged, data));
    EXPECT_EQ(withPart(GetParam().uncorrectable, 0), output_.text());
}

INSTANTIATE_TEST_SUITE_P(Wordings, HammingPageTest, testing::ValuesIn(kWordings),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrongParameters {
    const char* name;
    int length;
    int eccLength;
};

class HammingWrongParametersTest : public testing::TestWithParam<WrongParameters> {};

TEST_P(HammingWrongParametersTest, AreReportedAndChangeNothing) {
    platform::DebugCapture output;
    auto random = seededRandom(0x4A33E005);
    Block data = randomBytes(random, 2048);
    const Block before = data;
    std::array<BYTE, 12> read{0x12, 0x34, 0x56};
    const auto readBefore = read;
    EXPECT_EQ(FALSE, eccCorrect(data.data(), GetParam().length, read.data(), GetParam().eccLength));
    EXPECT_EQ(before, data);
    EXPECT_EQ(readBefore, read);
    EXPECT_EQ("ERROR: eccCorrect(), input param is error. \r\n", output.text());
}

INSTANTIATE_TEST_SUITE_P(Pairs, HammingWrongParametersTest,
                         testing::Values(WrongParameters{"page_with_block_ecc", 2048, 3},
                                         WrongParameters{"block_with_page_ecc", 512, 12},
                                         WrongParameters{"half_page", 1024, 6},
                                         WrongParameters{"nothing", 0, 0},
                                         WrongParameters{"page_short_ecc", 2048, 11},
                                         WrongParameters{"negative", -512, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
