// bch13's two encoders, each called by name so that both stay checked on any processor: the
// known parities, every single data bit (both encoders are linear over GF(2), so agreeing with
// the reference on every unit vector means agreeing on every block), random blocks, buffers at
// every alignment, message lengths that leave bytes below the folded blocks, refusal without
// tables, and which of them bch13Encode and bch13Decode use.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "driver/fmd/ecc/bch_codecs.h"
#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"
#include "fmd/ecc/bch_engine.h"

namespace {

using ::PrintTo;

using Parity = std::array<BYTE, 7>;
using Block = std::vector<BYTE>;

constexpr int kBlockBytes = 512;

struct EncoderRow {
    const char* name;
    Bch13Encoder encoder;
};

const EncoderRow kEncoders[] = {{"table", Bch13Encoder::Table},
                                {"carry_less", Bch13Encoder::CarryLess}};

Parity referenceParity(const BYTE* data) {
    Parity parity{};
    referenceBch13().encode(data, kBlockBytes, parity.data());
    return parity;
}

class Bch13EncoderTest : public testing::TestWithParam<EncoderRow> {
  protected:
    void SetUp() override {
        if (!bch13HasEncoder(GetParam().encoder)) {
            GTEST_SKIP() << "this processor has no carry-less multiply";
        }
        bch13Init();
    }
    void TearDown() override { bch13Free(); }

    static Parity encoded(const BYTE* data) {
        Parity parity;
        parity.fill(0x5A);
        bch13EncodeWith(GetParam().encoder, data, parity.data());
        return parity;
    }
};

TEST_P(Bch13EncoderTest, GivesTheKnownParities) {
    struct Known {
        const char* name;
        BYTE fill;
        BYTE first;
        Parity parity;
    };
    const Known known[] = {
        {"zeros", 0x00, 0x00, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"ones", 0xFF, 0xFF, {0x97, 0x38, 0x79, 0xAB, 0x9D, 0x49, 0xD0}},
        {"first_bit", 0x00, 0x80, {0x97, 0x47, 0x98, 0xD8, 0x60, 0x00, 0x00}},
    };
    for (const Known& row : known) {
        Block data(kBlockBytes, row.fill);
        data[0] = row.first;
        EXPECT_EQ(row.parity, encoded(data.data())) << row.name;
    }
}

TEST_P(Bch13EncoderTest, EverySingleDataBitGivesTheReferenceParity) {
    Block data(kBlockBytes, 0x00);
    for (int bit = 0; bit < 8 * kBlockBytes; ++bit) {
        data[bit / 8] = static_cast<BYTE>(0x80 >> (bit % 8));
        ASSERT_EQ(referenceParity(data.data()), encoded(data.data())) << "data bit " << bit;
        data[bit / 8] = 0x00;
    }
}

TEST_P(Bch13EncoderTest, RandomBlocksGiveTheReferenceParity) {
    auto random = seededRandom(0xB13E0001);
    for (int round = 0; round < 300; ++round) {
        const Block data = randomBytes(random, kBlockBytes);
        ASSERT_EQ(referenceParity(data.data()), encoded(data.data())) << "round " << round;
    }
}

TEST_P(Bch13EncoderTest, BlocksAtEveryAlignmentGiveTheReferenceParity) {
    auto random = seededRandom(0xB13E0002);
    const Block source = randomBytes(random, kBlockBytes + 64);
    for (int offset = 0; offset < 64; ++offset) {
        ASSERT_EQ(referenceParity(source.data() + offset), encoded(source.data() + offset))
            << "offset " << offset;
    }
}

// The engine takes any length up to 512 bytes; carry-less folds the whole 128-byte blocks at the
// high end and leaves the bytes below them to the table.
TEST_P(Bch13EncoderTest, EveryLengthGivesTheReferenceParity) {
    using Engine = BchEngine<Bch13Params>;
    const Engine::Encoder encoder = GetParam().encoder == Bch13Encoder::CarryLess
                                        ? Engine::Encoder::CarryLess
                                        : Engine::Encoder::Table;
    Engine engine;
    engine.init();
    auto random = seededRandom(0xB13E0004);
    const Block data = randomBytes(random, kBlockBytes);
    for (int length : {0, 1, 16, 127, 128, 129, 200, 255, 256, 383, 384, 385, 500, 511, 512}) {
        Parity expected{};
        referenceBch13().encode(data.data(), length, expected.data());
        Parity parity{};
        engine.encodeWith(encoder, data.data(), length, parity.data());
        EXPECT_EQ(expected, parity) << "length " << length;
    }
    engine.release();
}

TEST_P(Bch13EncoderTest, WithoutTablesLeavesTheParityAlone) {
    bch13Free();
    const Block data(kBlockBytes, 0xFF);
    Parity parity;
    parity.fill(0x5A);
    bch13EncodeWith(GetParam().encoder, data.data(), parity.data());
    Parity untouched;
    untouched.fill(0x5A);
    EXPECT_EQ(untouched, parity);
}

INSTANTIATE_TEST_SUITE_P(Encoders, Bch13EncoderTest, testing::ValuesIn(kEncoders),
                         [](const auto& info) { return std::string(info.param.name); });

class Bch13PreferredEncoderTest : public testing::Test {
  protected:
    void SetUp() override { bch13Init(); }
    void TearDown() override { bch13Free(); }
};

// bch13Encode and bch13Decode (which decides a clean quarter by one encode) agree with the
// encoder chosen for this processor: carry-less where it exists.
TEST_F(Bch13PreferredEncoderTest, EncodeAndDecodeUseTheCarryLessEncoderWhereItExists) {
    const Bch13Encoder preferred =
        bch13HasEncoder(Bch13Encoder::CarryLess) ? Bch13Encoder::CarryLess : Bch13Encoder::Table;
    std::printf("[   INFO   ] bch13 encodes with the %s encoder here\n",
                preferred == Bch13Encoder::CarryLess ? "carry-less" : "table");
    EXPECT_TRUE(bch13HasEncoder(Bch13Encoder::Table));

    auto random = seededRandom(0xB13E0003);
    for (int round = 0; round < 50; ++round) {
        Block data = randomBytes(random, kBlockBytes);
        Parity chosen{};
        bch13EncodeWith(preferred, data.data(), chosen.data());
        Parity parity{};
        bch13Encode(data.data(), parity.data());
        ASSERT_EQ(chosen, parity) << "round " << round;

        const Block original = data;
        int errors = -1;
        ASSERT_EQ(1, bch13Decode(data.data(), parity.data(), &errors));
        EXPECT_EQ(0, errors);
        EXPECT_EQ(original, data);
    }
}

}  // namespace
