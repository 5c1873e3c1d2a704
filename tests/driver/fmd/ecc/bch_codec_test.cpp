// Encoding and decoding of the bch13 and bch8 codecs: the known parities, corrections of one to
// four flipped bits anywhere in the codeword, clean codewords, what happens beyond four errors,
// and equality with the plain reference codec.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/fmd/ecc/bch_codecs.h"
#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"

namespace {

using ::PrintTo;

std::vector<BYTE> filled(std::size_t count, BYTE value) { return std::vector<BYTE>(count, value); }

// Takes the vector by value and changes that copy; it must hold at least one byte.
std::vector<BYTE> withFirstByte(std::vector<BYTE> bytes, BYTE first) {
    bytes[0] = first;
    return bytes;
}

// A message with its known parity. The codec's encode takes bare pointers, so data must hold
// exactly dataBytes bytes and parity exactly parityBytes(): the tests size their output buffers
// from the parity given here.
struct ParityVector {
    const char* name;
    const BchCodec* codec;
    std::vector<BYTE> data;
    std::vector<BYTE> parity;
};

// Builds the codec's tables before each test and releases them after it, so every row starts from
// a fresh init.
class BchParityVectorTest : public testing::TestWithParam<ParityVector> {
  protected:
    void SetUp() override { GetParam().codec->init(); }
    void TearDown() override { GetParam().codec->free(); }
};

// Parities of the codec description's examples.
const ParityVector kParityVectors[] = {
    {"bch13_zeros", &kBch13, filled(512, 0x00), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"bch13_ones", &kBch13, filled(512, 0xFF), {0x97, 0x38, 0x79, 0xAB, 0x9D, 0x49, 0xD0}},
    {"bch13_first_bit",
     &kBch13,
     withFirstByte(filled(512, 0x00), 0x80),
     {0x97, 0x47, 0x98, 0xD8, 0x60, 0x00, 0x00}},
    {"bch8_64_pattern",
     &kBch8Message64,
     {0x55, 0xAA, 0x55, 0xAA, 0x00, 0x00, 0x00, 0x00},
     {0xC2, 0xA7, 0x2A, 0xC5}},
    {"bch8_96_ones", &kBch8Message96, filled(12, 0xFF), {0x78, 0x72, 0xF6, 0xE8}},
    {"bch8_96_zeros", &kBch8Message96, filled(12, 0x00), {0x00, 0x00, 0x00, 0x00}},
};

TEST_P(BchParityVectorTest, FastAndReferenceEncodersGiveTheKnownParity) {
    const ParityVector& vector = GetParam();
    // Filled with 0x5A so that a byte the encoder fails to write shows up, even in the rows whose
    // parity is all zeros.
    std::vector<BYTE> fast(vector.parity.size(), 0x5A);
    vector.codec->encode(vector.data.data(), fast.data());
    EXPECT_EQ(vector.parity, fast);

    // The reference has to meet the same known values, because the random tests below take its
    // answers as correct.
    std::vector<BYTE> reference(vector.parity.size(), 0x5A);
    vector.codec->reference().encode(vector.data.data(), vector.codec->dataBytes, reference.data());
    EXPECT_EQ(vector.parity, reference);
}

// The parity is copied in from the table instead of being encoded, so this checks the decoder
// without relying on the encoder.
TEST_P(BchParityVectorTest, KnownCodewordDecodesClean) {
    const ParityVector& vector = GetParam();
    GuardedCodeword codeword(vector.data, vector.codec->parityBytes(), vector.codec->parityBits);
    std::memcpy(codeword.parity(), vector.parity.data(), vector.parity.size());
    // Starts at -1, which is no valid count, so the 0 expected below proves that the decoder
    // stored a result.
    int errors = -1;
    EXPECT_EQ(1, vector.codec->decode(codeword.data(), codeword.parity(), &errors));
    EXPECT_EQ(0, errors);
    EXPECT_EQ(vector.data, codeword.dataBytes());
    EXPECT_EQ(vector.parity, codeword.parityBytes());
}

INSTANTIATE_TEST_SUITE_P(Vectors, BchParityVectorTest, testing::ValuesIn(kParityVectors),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs each test below once per codec in kAllBchCodecs. GetParam is only valid while a
// parameterised test runs, so codec() must not be called from static initialisers.
class BchCodecTest : public testing::TestWithParam<BchCodec> {
  protected:
    void SetUp() override { codec().init(); }
    void TearDown() override { codec().free(); }
    static const BchCodec& codec() { return GetParam(); }
};

TEST_P(BchCodecTest, FastEncoderEqualsReferenceOnRandomData) {
    auto random = seededRandom(0xB0C0DE01);
    for (int round = 0; round < 300; ++round) {
        const auto data = randomBytes(random, codec().dataBytes);
        std::vector<BYTE> fast(codec().parityBytes());
        std::vector<BYTE> reference(codec().parityBytes());
        codec().encode(data.data(), fast.data());
        codec().reference().encode(data.data(), codec().dataBytes, reference.data());
        ASSERT_EQ(reference, fast) << "round " << round;
    }
}

// Each codeword is decoded twice, with and without a place for the error count, because passing
// null for it is allowed.
TEST_P(BchCodecTest, CleanCodewordReturnsOneWithNoErrorsAndStaysUnchanged) {
    auto random = seededRandom(0xB0C0DE02);
    for (int round = 0; round < 50; ++round) {
        GuardedCodeword codeword = encodedCodeword(codec(), randomBytes(random, codec().dataBytes));
        // Decoding corrects in place, so the expected bytes are copied out beforehand.
        const auto data = codeword.dataBytes();
        const auto parity = codeword.parityBytes();
        int errors = -1;
        ASSERT_EQ(1, codec().decode(codeword.data(), codeword.parity(), &errors));
        EXPECT_EQ(0, errors);
        ASSERT_EQ(1, codec().decode(codeword.data(), codeword.parity(), nullptr));
        EXPECT_EQ(data, codeword.dataBytes());
        EXPECT_EQ(parity, codeword.parityBytes());
        EXPECT_TRUE(codeword.guardsIntact());
    }
}

// Walks every coefficient of the codeword, parity as well as data: 4148 positions for bch13 (4096
// + 52), 128 for bch8_96 and 96 for bch8_64.
TEST_P(BchCodecTest, EverySingleFlipIsCorrected) {
    auto random = seededRandom(0xB0C0DE03);
    const GuardedCodeword original =
        encodedCodeword(codec(), randomBytes(random, codec().dataBytes));
    for (int position = 0; position < codec().codewordBits(); ++position) {
        // A fresh copy for each position keeps the flips from adding up and leaves the original
        // for comparison.
        GuardedCodeword codeword = original;
        codeword.flip(position);
        int errors = -1;
        ASSERT_EQ(1, codec().decode(codeword.data(), codeword.parity(), &errors))
            << "position " << position;
        EXPECT_EQ(1, errors) << "position " << position;
        ASSERT_EQ(original.dataBytes(), codeword.dataBytes()) << "position " << position;
        ASSERT_EQ(original.parityBytes(), codeword.parityBytes()) << "position " << position;
    }
}

TEST_P(BchCodecTest, OneToFourRandomFlipsAnywhereAreCorrected) {
    auto random = seededRandom(0xB0C0DE04);
    constexpr int kPatternsPerCount = 1500;
    for (int block = 0; block < 10; ++block) {
        const GuardedCodeword original =
            encodedCodeword(codec(), randomBytes(random, codec().dataBytes));
        // Each of the 10 blocks gets 4 * 1500 / 10 = 600 patterns. The flip count cycles through 1
        // to 4, so a block sees each count 150 times and the whole test 1500 times.
        for (int pattern = 0; pattern < 4 * kPatternsPerCount / 10; ++pattern) {
            const int flips = 1 + pattern % 4;
            // The positions must differ: flipping the same bit twice would restore it and leave
            // fewer errors than the count expected below.
            const auto positions = distinctPositions(random, flips, codec().codewordBits());
            GuardedCodeword codeword = original;
            for (int p : positions) codeword.flip(p);
            int errors = -1;
            ASSERT_EQ(1, codec().decode(codeword.data(), codeword.parity(), &errors))
                << testing::PrintToString(positions);
            ASSERT_EQ(flips, errors) << testing::PrintToString(positions);
            ASSERT_EQ(original.dataBytes(), codeword.dataBytes())
                << testing::PrintToString(positions);
            ASSERT_EQ(original.parityBytes(), codeword.parityBytes())
                << testing::PrintToString(positions);
            ASSERT_TRUE(codeword.guardsIntact());
        }
    }
}

// Beyond four flips a bounded-distance decoder either gives up or lands on another codeword;
// either way it must agree with the reference in every bit and stay inside the buffers.
TEST_P(BchCodecTest, FiveOrMoreFlipsMatchTheReferenceAndStayInsideTheBuffers) {
    auto random = seededRandom(0xB0C0DE05);
    // The 512-byte codec gets 600 patterns, the two short ones 4000 each.
    const int patterns = codec().dataBytes > 100 ? 600 : 4000;
    int corrected = 0;
    for (int pattern = 0; pattern < patterns; ++pattern) {
        // Every tenth pattern flips half of the codeword, 2074 bits for bch13; the others flip 5
        // to 12 bits. Pattern 8 flips 5 + 0 = 5, pattern 9 takes the half.
        const int flips = pattern % 10 == 9 ? codec().codewordBits() / 2 : 5 + pattern % 8;
        GuardedCodeword fast = encodedCodeword(codec(), randomBytes(random, codec().dataBytes));
        for (int p : distinctPositions(random, flips, codec().codewordBits())) fast.flip(p);
        // Copied after the flips, so both decoders start from the same damaged codeword and each
        // corrects its own buffers.
        GuardedCodeword plain = fast;

        int fastErrors = -1;
        int plainErrors = -1;
        const int fastResult = codec().decode(fast.data(), fast.parity(), &fastErrors);
        const int plainResult = codec().reference().decode(plain.data(), codec().dataBytes,
                                                           plain.parity(), &plainErrors);
        ASSERT_EQ(plainResult, fastResult) << "pattern " << pattern;
        ASSERT_EQ(plainErrors, fastErrors) << "pattern " << pattern;
        ASSERT_EQ(plain.dataBytes(), fast.dataBytes()) << "pattern " << pattern;
        ASSERT_EQ(plain.parityBytes(), fast.parityBytes()) << "pattern " << pattern;
        ASSERT_TRUE(fast.guardsIntact()) << "pattern " << pattern;
        // Success here means that a different codeword lay within four flips, so the count must be
        // 1 to 4 although more bits were flipped. A count of 0 would mean that the flips
        // themselves had formed a valid codeword.
        if (fastResult == 1) {
            ++corrected;
            EXPECT_GE(fastErrors, 1);
            EXPECT_LE(fastErrors, 4);
        } else {
            // Giving up still reports at least one error, unlike a refused message length, which
            // reports 0.
            EXPECT_GE(fastErrors, 1);
        }
    }
    // Printed for information; no expected number of such patterns is checked.
    std::printf("[   INFO   ] %d of %d patterns landed on another codeword\n", corrected, patterns);
}

INSTANTIATE_TEST_SUITE_P(Codecs, BchCodecTest, testing::ValuesIn(kAllBchCodecs), codecName);

class Bch13Test : public testing::Test {
  protected:
    void SetUp() override { bch13Init(); }
    void TearDown() override { bch13Free(); }
};

// Parity byte 6 carries only bits 51-48 of the 52 parity bits; its low four bits are not part of
// the codeword.
TEST_F(Bch13Test, LowBitsOfTheLastParityByteAreIgnoredAndCleared) {
    auto random = seededRandom(0xB0C0DE06);
    // Tries every non-zero value of the four spare bits, 1 to 15.
    for (BYTE low = 1; low < 16; ++low) {
        GuardedCodeword codeword = encodedCodeword(kBch13, randomBytes(random, 512));
        const auto data = codeword.dataBytes();
        const auto parity = codeword.parityBytes();
        // The encoder leaves the spare bits at zero, so the saved parity is also what the decoder
        // must restore after they are set.
        ASSERT_EQ(0, parity[6] & 0x0F);

        // Set directly in the byte, since flip() counts codeword bits and cannot reach these for
        // bch13.
        codeword.parity()[6] |= low;
        int errors = -1;
        EXPECT_EQ(1, bch13Decode(codeword.data(), codeword.parity(), &errors));
        EXPECT_EQ(0, errors);
        EXPECT_EQ(parity, codeword.parityBytes());
        EXPECT_EQ(data, codeword.dataBytes());

        // Set again because the decode above has cleared them. With two real errors added, the
        // count must be 2: the spare bits are not counted even on the path that corrects.
        codeword.parity()[6] |= low;
        // Positions 4 to 18 lie in parity bytes 0 to 2, away from byte 6; positions from 1001 on
        // lie in the data.
        codeword.flip(3 + low);
        codeword.flip(1000 + low);
        EXPECT_EQ(1, bch13Decode(codeword.data(), codeword.parity(), &errors));
        EXPECT_EQ(2, errors);
        EXPECT_EQ(parity, codeword.parityBytes());
        EXPECT_EQ(data, codeword.dataBytes());
    }
}

// Calls bch8 directly with lengths chosen at run time, where the BchCodec rows are fixed at 64 and
// 96 bits.
class Bch8LengthTest : public testing::Test {
  protected:
    void SetUp() override { bch8Init(); }
    void TearDown() override { bch8Free(); }
};

TEST_F(Bch8LengthTest, EveryMessageLengthEncodesAndCorrectsLikeTheReference) {
    auto random = seededRandom(0xB0C0DE07);
    // 27 bytes (216 bits) is the longest message tried here; 28 bytes is among the refused lengths
    // below. At 0 bytes the codeword is the 32 parity bits alone.
    for (int bytes = 0; bytes <= 27; ++bytes) {
        for (int round = 0; round < 40; ++round) {
            const auto data = randomBytes(random, bytes);
            GuardedCodeword fast(data, 4, 32);
            bch8Encode(fast.data(), 8 * bytes, fast.parity());
            std::vector<BYTE> reference(4);
            referenceBch8().encode(data.data(), bytes, reference.data());
            ASSERT_EQ(reference, fast.parityBytes()) << bytes << " bytes";

            // Runs through 1 to 8 flips, five rounds of each, covering both sides of the
            // four-error limit.
            const int flips = 1 + round % 8;
            for (int p : distinctPositions(random, flips, 8 * bytes + 32)) fast.flip(p);
            GuardedCodeword plain = fast;
            int fastErrors = -1;
            int plainErrors = -1;
            ASSERT_EQ(referenceBch8().decode(plain.data(), bytes, plain.parity(), &plainErrors),
                      bch8Decode(fast.data(), 8 * bytes, fast.parity(), &fastErrors))
                << bytes << " bytes, " << flips << " flips";
            ASSERT_EQ(plainErrors, fastErrors);
            ASSERT_EQ(plain.dataBytes(), fast.dataBytes());
            ASSERT_EQ(plain.parityBytes(), fast.parityBytes());
            ASSERT_TRUE(fast.guardsIntact());
            // Up to four flips the original data must come back; beyond that only agreement with
            // the reference is required.
            if (flips <= 4) {
                ASSERT_EQ(data, fast.dataBytes()) << bytes << " bytes";
            }
        }
    }
}

TEST_F(Bch8LengthTest, OnlyWholeBytesOfTheLengthCount) {
    auto random = seededRandom(0xB0C0DE08);
    const auto data = randomBytes(random, 13);
    std::vector<BYTE> whole(4);
    std::vector<BYTE> ragged(4);
    bch8Encode(data.data(), 96, whole.data());
    // 103 bits hold 12 whole bytes and 7 bits over, so this must equal the 96-bit parity, although
    // byte 12 exists and holds random data.
    bch8Encode(data.data(), 103, ragged.data());
    EXPECT_EQ(whole, ragged);

    // The codeword is 96 + 32 bits: a flip in the last data bit is found, byte 12 is never
    // touched.
    GuardedCodeword codeword(data, 4, 32);
    std::copy(whole.begin(), whole.end(), codeword.parity());
    // Position 127 is data bit 95, the lowest bit of byte 11. It is found only if the decoder also
    // rounds its length of 100 bits down to 96.
    codeword.flip(96 + 32 - 1);
    int errors = -1;
    EXPECT_EQ(1, bch8Decode(codeword.data(), 100, codeword.parity(), &errors));
    EXPECT_EQ(1, errors);
    // Compares all 13 bytes, so a change to byte 12, which lies outside the message, would show as
    // well.
    EXPECT_EQ(data, codeword.dataBytes());
}

// Lengths that must be refused. Minus one needs its own row: in C++ -1 / 8 is 0, so a check on the
// byte count alone would take it for an empty message, while -8 gives -1.
struct BadLength {
    const char* name;
    int lengthBits;
};

class Bch8BadLengthTest : public testing::TestWithParam<BadLength> {
  protected:
    void SetUp() override { bch8Init(); }
    void TearDown() override { bch8Free(); }
};

TEST_P(Bch8BadLengthTest, IsRefusedWithoutTouchingTheBuffers) {
    // 40 bytes cover the longest length tried, 320 bits.
    std::vector<BYTE> data(40, 0x3C);
    std::vector<BYTE> parity(4, 0x5A);
    bch8Encode(data.data(), GetParam().lengthBits, parity.data());
    EXPECT_EQ(std::vector<BYTE>(4, 0x5A), parity);

    int errors = -1;
    // A refused decode returns 0 and also overwrites the count with 0 instead of leaving the -1.
    EXPECT_EQ(0, bch8Decode(data.data(), GetParam().lengthBits, parity.data(), &errors));
    EXPECT_EQ(0, errors);
    EXPECT_EQ(std::vector<BYTE>(40, 0x3C), data);
    EXPECT_EQ(std::vector<BYTE>(4, 0x5A), parity);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Bch8BadLengthTest,
                         testing::Values(BadLength{"negative", -8}, BadLength{"minus_one", -1},
                                         BadLength{"twenty_eight_bytes", 224},
                                         BadLength{"far_too_long", 320}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
