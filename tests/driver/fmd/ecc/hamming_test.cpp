// The Hamming ECC of 512-byte blocks: the parity table, the known ECC values, the word-at-a-time
// calculation against the plain one, and what eccCorrectBlock returns and changes for every
// single-bit and every two-bit error. The codec says nothing; the messages belong to the driver's
// page check (tests/driver/fmd/controller/hamming_check_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/reference_hamming.h"
#include "driver/fmd/ecc/seeded_random.h"
#include "fmd/ecc/hamming.h"
#include "platform/debug_log.h"
#include "support/same_bytes.h"

namespace {

using ::PrintTo;
using testsupport::sameBytes;

using Ecc = std::array<BYTE, 3>;
using Block = std::vector<BYTE>;

constexpr int kBlockBytes = 512;
constexpr int kBlockBits = 8 * kBlockBytes;

// The length is taken from the block, so the same helper serves blocks of any size.
Ecc calculated(const Block& data) {
    Ecc ecc{};
    eccCalculate(data.data(), static_cast<unsigned>(data.size()), ecc.data());
    return ecc;
}

// Bits are numbered from the least significant bit of byte 0: bit 10 is mask 0x04 in byte 1.
void flipBit(Block& data, int bit) { data[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8)); }

// Every test also checks that the codec printed nothing.
class HammingTest : public testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ("", output_.text()); }
    platform::DebugCapture output_;
};

TEST_F(HammingTest, ParityTableIsTheSmartMediaTable) {
    // Fixed values come first because comparing with the reference table alone would miss a
    // mistake that both tables share. Entry 1 is 0x55: bit 0 belongs to one group of each column
    // pair, giving 0x15, and makes the total parity in bit 6 odd.
    const BYTE start[] = {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A};
    EXPECT_TRUE(sameBytes(start, std::span(eccParityTable).first(std::size(start))));
    // All eight bits set leave an even number in every group, so the entry is zero.
    EXPECT_EQ(0x00, eccParityTable[0xFF]);
    EXPECT_EQ(referenceParityTable(), eccParityTable);
}

// A block filled with one value except for its first byte, and the ECC it must give.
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

// Bytes 0x00 and 0xFF both have a zero table entry, so nothing accumulates and the inverted result
// is FF FF FF. With 0x01 in byte 0, one bit of every pair is set, which gives 55 55 55 and,
// inverted, AA AA AA.
INSTANTIATE_TEST_SUITE_P(Blocks, HammingKnownEccTest,
                         testing::Values(KnownEcc{"erased", 0xFF, 0xFF, {0xFF, 0xFF, 0xFF}},
                                         KnownEcc{"zeros", 0x00, 0x00, {0xFF, 0xFF, 0xFF}},
                                         KnownEcc{"first_bit", 0x00, 0x01, {0xAA, 0xAA, 0xAA}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HammingTest, ZeroBlockReadWithTheEccOfFirstBitGetsThatBitBack) {
    Block data(kBlockBytes, 0x00);
    Ecc read{0xAA, 0xAA, 0xAA};
    const Ecc calc = calculated(data);
    // The two ECCs differ by 55 55 55, exactly one bit in each pair, which is the mark of a single
    // data bit error. The bits that are set spell byte 0, bit 0, so that bit is flipped to match
    // the ECC that was read.
    EXPECT_EQ(kEccDataBitCorrected, eccCorrectBlock(data.data(), read.data(), calc.data()));
    Block expected(kBlockBytes, 0x00);
    expected[0] = 0x01;
    EXPECT_TRUE(sameBytes(expected, data));
    EXPECT_EQ((Ecc{0xAA, 0xAA, 0xAA}), read);
}

TEST_F(HammingTest, CleanBlockIsLeftAlone) {
    auto random = seededRandom(0x4A33E006);
    Block data = randomBytes(random, kBlockBytes);
    const Block original = data;
    // The ECC as read is passed as a modifiable buffer and may be repaired, so a separate copy is
    // kept to show that it did not change.
    Ecc read = calculated(data);
    const Ecc stored = read;
    EXPECT_EQ(kEccClean, eccCorrectBlock(data.data(), read.data(), stored.data()));
    EXPECT_TRUE(sameBytes(original, data));
    EXPECT_EQ(stored, read);
}

TEST_F(HammingTest, CalculationEqualsThePlainFormForAnyLength) {
    auto random = seededRandom(0x4A33E001);
    // The lengths lie on and next to multiples of 8 and 64, where a word-at-a-time loop hands over
    // to its tail, and include the empty block and blocks beyond 512 bytes.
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

// The generator is seeded with a fixed number, so a block that fails under its name can be
// produced again.
Block randomBlock(std::uint32_t seed) {
    std::mt19937 random(seed);
    return randomBytes(random, kBlockBytes);
}

const SweepBlock kSweepBlocks[] = {
    {"zeros", Block(kBlockBytes, 0x00)},     {"erased", Block(kBlockBytes, 0xFF)},
    {"alternating", patterned(0x55, 0xAA)},  {"random_seed_1001", randomBlock(1001)},
    {"random_seed_1002", randomBlock(1002)},
};

// Each test runs once per sweep block, and here too the codec must print nothing.
class HammingSweepTest : public testing::TestWithParam<SweepBlock> {
  protected:
    void TearDown() override { EXPECT_EQ("", output_.text()); }
    platform::DebugCapture output_;
};

// A flipped data bit changes one bit in each of the nine address pairs and three column pairs, 12
// of the 24 ECC bits, and which ones tells the byte and the bit. All 4096 positions are tried, and
// the ECC that was read must stay as it was.
TEST_P(HammingSweepTest, EverySingleDataBitFlipIsCorrected) {
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    for (int bit = 0; bit < kBlockBits; ++bit) {
        Block data = original;
        flipBit(data, bit);
        Ecc read = stored;
        const Ecc calc = calculated(data);
        ASSERT_EQ(kEccDataBitCorrected, eccCorrectBlock(data.data(), read.data(), calc.data()))
            << "bit " << bit;
        ASSERT_TRUE(sameBytes(original, data)) << "bit " << bit;
        ASSERT_EQ(stored, read) << "bit " << bit;
    }
}

TEST_P(HammingSweepTest, EverySingleEccBitFlipIsRepairedInTheReadEcc) {
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    // The data is intact, so the stored ECC also serves as the calculated one. The two then differ
    // in a single bit, which places the error in the ECC, and the repair must go into the copy
    // that was read.
    for (int bit = 0; bit < 24; ++bit) {
        Block data = original;
        Ecc read = stored;
        read[bit / 8] ^= static_cast<BYTE>(1 << (bit % 8));
        ASSERT_EQ(kEccCodeBitCorrected, eccCorrectBlock(data.data(), read.data(), stored.data()))
            << "ECC bit " << bit;
        ASSERT_TRUE(sameBytes(original, data)) << "ECC bit " << bit;
        ASSERT_EQ(stored, read) << "ECC bit " << bit;
    }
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
            // Both XORs zero would flip the same bit twice and leave no error at all.
            if (addressXor == 0 && bitXor == 0) continue;
            const int address = static_cast<int>(random() % kBlockBytes);
            const int bitNumber = static_cast<int>(random() % 8);
            Block data = original;
            flipBit(data, 8 * address + bitNumber);
            // The partner stays inside the block because 512 and 8 are powers of two. Byte 5, bit
            // 2 with XORs 3 and 1 is paired with byte 6, bit 3.
            flipBit(data, 8 * (address ^ addressXor) + (bitNumber ^ bitXor));
            // An uncorrectable block must come back exactly as damaged, without an attempted
            // repair.
            const Block damaged = data;
            Ecc read = stored;
            const Ecc calc = calculated(data);
            ASSERT_EQ(kEccUncorrectable, eccCorrectBlock(data.data(), read.data(), calc.data()))
                << "bytes " << address << " and " << (address ^ addressXor) << ", bits "
                << bitNumber << " and " << (bitNumber ^ bitXor);
            ASSERT_TRUE(sameBytes(damaged, data));
            ASSERT_EQ(stored, read);
            ++checked;
        }
    }
    // 512 address XORs times 8 bit XORs, less the skipped one, make 4095 classes.
    EXPECT_EQ(kBlockBits - 1, checked);
}

TEST_P(HammingSweepTest, OneDataBitWithOneEccBitAndTwoEccBitsAreUncorrectable) {
    auto random = seededRandom(0x4A33E003);
    const Block& original = GetParam().data;
    const Ecc stored = calculated(original);
    // The data bit alone would change one bit in every pair. The extra ECC bit spoils one of those
    // pairs, leaving both or neither of its bits changed, so the pattern no longer names a
    // position.
    for (int round = 0; round < 3000; ++round) {
        Block data = original;
        flipBit(data, static_cast<int>(random() % kBlockBits));
        const Block damaged = data;
        Ecc read = stored;
        const int eccBit = static_cast<int>(random() % 24);
        read[eccBit / 8] ^= static_cast<BYTE>(1 << (eccBit % 8));
        // Taken after the flip: the damaged ECC has to come back still damaged.
        const Ecc readBefore = read;
        const Ecc calc = calculated(data);
        ASSERT_EQ(kEccUncorrectable, eccCorrectBlock(data.data(), read.data(), calc.data()));
        ASSERT_TRUE(sameBytes(damaged, data));
        ASSERT_EQ(readBefore, read);
    }
    // Runs through all 276 pairs of different ECC bits. The data is untouched, so the stored ECC
    // again stands in for the calculated one.
    for (int first = 0; first < 24; ++first) {
        for (int second = first + 1; second < 24; ++second) {
            Block data = original;
            Ecc read = stored;
            read[first / 8] ^= static_cast<BYTE>(1 << (first % 8));
            read[second / 8] ^= static_cast<BYTE>(1 << (second % 8));
            const Ecc readBefore = read;
            ASSERT_EQ(kEccUncorrectable, eccCorrectBlock(data.data(), read.data(), stored.data()))
                << "ECC bits " << first << " and " << second;
            ASSERT_TRUE(sameBytes(original, data));
            ASSERT_EQ(readBefore, read);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, HammingSweepTest, testing::ValuesIn(kSweepBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
