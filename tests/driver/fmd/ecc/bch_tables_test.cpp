// Life of the BCH codecs' tables: Init builds them (allocating only what is missing), a second
// Init rebuilds in place, Free releases everything, and a failed allocation leaves a codec that
// refuses to work instead of touching a missing table.
#include <gtest/gtest.h>

#include <vector>

#include "driver/fmd/ecc/bch_codecs.h"
#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"
#include "platform/debug_log.h"
#include "platform/local_memory.h"

namespace {

using ::PrintTo;

using platform::LocalMemory;

constexpr int kTablesPerCodec = 5;

// Held by pointer, so that a test can tell by address which codec it was given; a copy would have
// an address of its own.
const BchCodec* const kCodecs[] = {&kBch13, &kBch8Message96};

class BchTablesTest : public testing::TestWithParam<const BchCodec*> {
  protected:
    // Frees before counting, so the baseline holds none of this codec's tables and every later
    // count can be stated as baseline plus tables.
    void SetUp() override {
        codec().free();
        baseline_ = LocalMemory::liveBlocks();
    }
    void TearDown() override {
        LocalMemory::allowAll();
        codec().free();
    }
    static const BchCodec& codec() { return *GetParam(); }

    // A codeword with three flipped bits and the original it must decode to.
    struct Damaged {
        GuardedCodeword original;
        GuardedCodeword damaged;
    };
    // The parity comes from the reference codec, so a valid codeword can be made even while the
    // codec under test has no tables. The positions must be distinct, since flipping one bit twice
    // would undo the error and the expected count of 3 would be wrong.
    static Damaged damagedCodeword(std::mt19937& random) {
        std::vector<BYTE> data = randomBytes(random, codec().dataBytes);
        GuardedCodeword original(data, codec().parityBytes(), codec().parityBits);
        codec().reference().encode(data.data(), codec().dataBytes, original.parity());
        GuardedCodeword damaged = original;
        for (int p : distinctPositions(random, 3, codec().codewordBits())) damaged.flip(p);
        return {original, damaged};
    }

    // Decoding must repair data and parity and report the three errors. The error count starts at
    // -1 and the parity buffer at 0x5A, so a call that writes nothing cannot pass.
    static void expectWorking(std::mt19937& random) {
        Damaged word = damagedCodeword(random);
        int errors = -1;
        EXPECT_EQ(1, codec().decode(word.damaged.data(), word.damaged.parity(), &errors));
        EXPECT_EQ(3, errors);
        EXPECT_EQ(word.original.dataBytes(), word.damaged.dataBytes());
        EXPECT_EQ(word.original.parityBytes(), word.damaged.parityBytes());

        std::vector<BYTE> parity(codec().parityBytes(), 0x5A);
        codec().encode(word.original.data(), parity.data());
        EXPECT_EQ(word.original.parityBytes(), parity);
    }

    // Without tables, decode must return 0 with an error count of 0 and leave both buffers as they
    // were, encode must not write any parity, and findErrors must return -1.
    static void expectRefusing(std::mt19937& random) {
        Damaged word = damagedCodeword(random);
        const auto data = word.damaged.dataBytes();
        const auto parity = word.damaged.parityBytes();
        int errors = -1;
        EXPECT_EQ(0, codec().decode(word.damaged.data(), word.damaged.parity(), &errors));
        EXPECT_EQ(0, errors);
        EXPECT_EQ(data, word.damaged.dataBytes());
        EXPECT_EQ(parity, word.damaged.parityBytes());

        std::vector<BYTE> untouched(codec().parityBytes(), 0x5A);
        codec().encode(word.original.data(), untouched.data());
        EXPECT_EQ(std::vector<BYTE>(codec().parityBytes(), 0x5A), untouched);

        // This is 1 + x, which vanishes at alpha^0 and so has a root at position 0. The -1
        // therefore means a refusal and not a locator without roots.
        const int locator[] = {1, 1};
        int position = -2;
        EXPECT_EQ(-1, codec().findErrors(locator, 1, &position));
    }

    std::size_t baseline_ = 0;
};

TEST_P(BchTablesTest, InitAllocatesEveryTableOnceAndFreeReleasesThem) {
    auto random = seededRandom(0x7AB1E001);
    expectRefusing(random);

    codec().init();
    EXPECT_EQ(baseline_ + kTablesPerCodec, LocalMemory::liveBlocks());
    expectWorking(random);

    // The tables already exist, so the count must stay at five above the baseline; allocating them
    // again would make it ten.
    codec().init();
    EXPECT_EQ(baseline_ + kTablesPerCodec, LocalMemory::liveBlocks());
    expectWorking(random);

    codec().free();
    EXPECT_EQ(baseline_, LocalMemory::liveBlocks());
    expectRefusing(random);
    // A second free with no tables left must release nothing more, or the count would drop below
    // the baseline.
    codec().free();
    EXPECT_EQ(baseline_, LocalMemory::liveBlocks());

    codec().init();
    EXPECT_EQ(baseline_ + kTablesPerCodec, LocalMemory::liveBlocks());
    expectWorking(random);
}

TEST_P(BchTablesTest, InitDoesNotTouchTheOtherCodec) {
    auto random = seededRandom(0x7AB1E002);
    // Compares addresses, which works because codec() returns the object the parameter points to
    // and not a copy.
    const BchCodec& other = &codec() == &kBch13 ? kBch8Message96 : kBch13;
    // An earlier test may have left the other codec initialised. Freed here, it can only work
    // again if the init below wrongly built its tables.
    other.free();
    codec().init();
    std::vector<BYTE> data(other.dataBytes, 0x11);
    std::vector<BYTE> parity(other.parityBytes(), 0x5A);
    other.encode(data.data(), parity.data());
    EXPECT_EQ(std::vector<BYTE>(other.parityBytes(), 0x5A), parity);
    // The error count is optional, and a null pointer must be accepted by a refusing decode as
    // well.
    EXPECT_EQ(0, other.decode(data.data(), parity.data(), nullptr));
    expectWorking(random);
}

INSTANTIATE_TEST_SUITE_P(Codecs, BchTablesTest, testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param->name); });

// One row per failing allocation: tablesBeforeFailure allocations succeed and the next one fails,
// so 0 stops at the power table and 4 at the wide encoder table.
struct AllocationFailure {
    const char* name;
    const BchCodec* codec;
    int tablesBeforeFailure;
};

class BchAllocationFailureTest : public testing::TestWithParam<AllocationFailure> {
  protected:
    // Init allocates only missing tables, so all of them must be gone for the failure to hit the
    // table the row names.
    void SetUp() override { GetParam().codec->free(); }
    void TearDown() override {
        LocalMemory::allowAll();
        GetParam().codec->free();
    }
};

TEST_P(BchAllocationFailureTest, PrintsOutOfMemoryRefusesAndRecoversOnTheNextInit) {
    const BchCodec& codec = *GetParam().codec;
    const int before = GetParam().tablesBeforeFailure;
    auto random = seededRandom(0x7AB1E003 + static_cast<std::uint32_t>(before));
    platform::DebugCapture output;
    const std::size_t baseline = LocalMemory::liveBlocks();

    // With before = 2 the power and log tables are allocated and the encoder table fails. The
    // limit is lifted right after init so that the second init below can succeed.
    LocalMemory::failAfter(before);
    codec.init();
    LocalMemory::allowAll();
    EXPECT_EQ("Out of memory.\r\n", output.text());
    // The tables obtained before the failure stay allocated and wait for the next init.
    EXPECT_EQ(baseline + before, LocalMemory::liveBlocks());

    // Refuses with the tables that did get allocated.
    std::vector<BYTE> data = randomBytes(random, codec.dataBytes);
    std::vector<BYTE> parity(codec.parityBytes(), 0x5A);
    codec.encode(data.data(), parity.data());
    EXPECT_EQ(std::vector<BYTE>(codec.parityBytes(), 0x5A), parity);
    const auto stored = data;
    int errors = -1;
    EXPECT_EQ(0, codec.decode(data.data(), parity.data(), &errors));
    EXPECT_EQ(0, errors);
    EXPECT_EQ(stored, data);
    EXPECT_EQ(std::vector<BYTE>(codec.parityBytes(), 0x5A), parity);
    // Degree 2 is within the supported range, so only the missing tables can explain the refusal.
    const int locator[] = {1, 3, 5};
    int positions[2] = {};
    EXPECT_EQ(-1, codec.findErrors(locator, 2, positions));

    // The next Init allocates only what is missing and builds every table.
    output.clear();
    codec.init();
    EXPECT_EQ("", output.text());
    // Shows that the surviving tables were reused: after a failure at before = 2 the count is five
    // above the baseline, where allocating all tables anew would give seven.
    EXPECT_EQ(baseline + kTablesPerCodec, LocalMemory::liveBlocks());
    GuardedCodeword word(data, codec.parityBytes(), codec.parityBits);
    codec.reference().encode(data.data(), codec.dataBytes, word.parity());
    const auto good = word.parityBytes();
    std::vector<BYTE> fresh(codec.parityBytes());
    codec.encode(data.data(), fresh.data());
    EXPECT_EQ(good, fresh);
    // Damages the first and the last position of the codeword, so the rebuilt tables have to serve
    // both of its ends.
    word.flip(0);
    word.flip(codec.codewordBits() - 1);
    EXPECT_EQ(1, codec.decode(word.data(), word.parity(), &errors));
    EXPECT_EQ(2, errors);
    EXPECT_EQ(stored, word.dataBytes());
    EXPECT_EQ(good, word.parityBytes());

    codec.free();
    EXPECT_EQ(baseline, LocalMemory::liveBlocks());
}

// Init allocates the power, log, encoder and syndrome tables, then the wide encoder table.
const AllocationFailure kAllocationFailures[] = {
    {"bch13_power", &kBch13, 0},           {"bch13_log", &kBch13, 1},
    {"bch13_encoder", &kBch13, 2},         {"bch13_syndrome", &kBch13, 3},
    {"bch13_wide_encoder", &kBch13, 4},    {"bch8_power", &kBch8Message96, 0},
    {"bch8_log", &kBch8Message96, 1},      {"bch8_encoder", &kBch8Message96, 2},
    {"bch8_syndrome", &kBch8Message96, 3}, {"bch8_wide_encoder", &kBch8Message96, 4},
};

INSTANTIATE_TEST_SUITE_P(Tables, BchAllocationFailureTest, testing::ValuesIn(kAllocationFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
