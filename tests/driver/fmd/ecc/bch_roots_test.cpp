// The error positions of a locator (bch13FindErrors, bch8FindErrors) must be exactly what the
// Chien search over the shortened codeword records: same positions, same order, same count, for
// locators that split into distinct roots inside the codeword and for every other kind (roots
// outside the shortened length, repeated roots, factors without roots, zero coefficients).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver/fmd/ecc/bch_codecs.h"
#include "driver/fmd/ecc/named_rows.h"
#include "driver/fmd/ecc/seeded_random.h"

namespace {

using ::PrintTo;

// Every test starts with tables that init has just built and ends with them released, so no test
// relies on what an earlier one left behind.
class BchRootsTest : public testing::TestWithParam<BchCodec> {
  protected:
    void SetUp() override { codec().init(); }
    void TearDown() override { codec().free(); }
    static const BchCodec& codec() { return GetParam(); }
    static const ReferenceBch& reference() { return GetParam().reference(); }

    // Runs the codec under test. The buffer has one slot per degree and starts at -1, a position
    // the Chien search cannot report, so a slot that is counted but not written shows up in the
    // comparison.
    static std::vector<int> found(const std::vector<int>& locator) {
        const int degree = static_cast<int>(locator.size()) - 1;
        std::vector<int> positions(degree, -1);
        const int count = codec().findErrors(locator.data(), degree, positions.data());
        EXPECT_GE(count, 0);
        // A refusal of -1 has already failed the check above; the clamp keeps it from becoming a
        // huge unsigned size in resize.
        positions.resize(std::max(count, 0));
        return positions;
    }

    static std::vector<int> chien(const std::vector<int>& locator) {
        return reference().chienSearch(locator.data(), static_cast<int>(locator.size()) - 1,
                                       codec().codewordBits());
    }

    // (1 + alpha^p1 x)(1 + alpha^p2 x)...: vanishes at alpha^-p for each p.
    static std::vector<int> locatorWithRoots(const std::vector<int>& positions) {
        // Starts from the polynomial 1 and multiplies in one factor per position: each coefficient
        // keeps its place and is also added, times alpha^p, to the next one. Positions {0, 1},
        // with alpha^0 = 1 and alpha^1 = 2, take {1} to {1, 1} and then to {1, 3, 2}.
        std::vector<int> locator{1};
        for (int p : positions) {
            const int root = reference().alphaPower(p);
            std::vector<int> product(locator.size() + 1, 0);
            for (std::size_t i = 0; i < locator.size(); ++i) {
                product[i] ^= locator[i];
                product[i + 1] ^= reference().multiply(locator[i], root);
            }
            locator = product;
        }
        return locator;
    }
};

TEST_P(BchRootsTest, RandomLocatorsGiveWhatTheChienSearchGives) {
    auto random = seededRandom(0x2007C001);
    const int patterns = codec().dataBytes > 100 ? 2500 : 6000;
    std::uniform_int_distribution<int> element(1, reference().fieldSize());
    for (int pattern = 0; pattern < patterns; ++pattern) {
        const int degree = 1 + pattern % 4;
        std::vector<int> locator(degree + 1, 0);
        locator[0] = 1;
        // About one coefficient in six is zero. It can be the last one, and then the true degree
        // of the polynomial is below the degree passed in.
        for (int i = 1; i <= degree; ++i) locator[i] = random() % 6 == 0 ? 0 : element(random);
        ASSERT_EQ(chien(locator), found(locator)) << testing::PrintToString(locator);
    }
}

TEST_P(BchRootsTest, LocatorsWithChosenRootsGiveWhatTheChienSearchGives) {
    auto random = seededRandom(0x2007C002);
    std::uniform_int_distribution<int> anywhere(0, reference().fieldSize() - 1);
    std::uniform_int_distribution<int> inside(0, codec().codewordBits() - 1);
    int complete = 0;
    for (int pattern = 0; pattern < 3000; ++pattern) {
        const int degree = 1 + pattern % 4;
        std::vector<int> roots;
        for (int i = 0; i < degree; ++i) {
            const int kind = static_cast<int>(random() % 8);
            // The first root has nothing to repeat, so kind 0 falls through to a root inside the
            // codeword.
            if (kind == 0 && !roots.empty()) {
                roots.push_back(roots[random() % roots.size()]);  // repeated root
            } else if (kind == 1) {
                roots.push_back(anywhere(random));  // possibly past the shortened codeword
            } else {
                roots.push_back(inside(random));
            }
        }
        const std::vector<int> locator = locatorWithRoots(roots);
        const std::vector<int> positions = found(locator);
        ASSERT_EQ(chien(locator), positions) << testing::PrintToString(roots);

        std::vector<int> expected = roots;
        // Descending order is the order in which positions are reported. It also puts equal roots
        // side by side for adjacent_find and the largest root in front for the range check.
        std::sort(expected.begin(), expected.end(), std::greater<>());
        const bool distinct =
            std::adjacent_find(expected.begin(), expected.end()) == expected.end();
        const bool allInside = expected.front() < codec().codewordBits();
        if (distinct && allInside) {
            ++complete;
            ASSERT_EQ(expected, positions) << testing::PrintToString(roots);
        } else {
            // A repeated root is reported once and a root past the codeword not at all: roots {5,
            // 5} give the single position 5 for degree 2.
            ASSERT_LT(static_cast<int>(positions.size()), degree) << testing::PrintToString(roots);
        }
    }
    EXPECT_GT(complete, 1000);
}

TEST_P(BchRootsTest, DegreeZeroHasNoRootsAndDegreesAboveFourAreRefused) {
    // Seven coefficients and six slots are enough even for degree 6, so the refusals below are
    // about the degree alone. Degree 0 is valid and gives a count of 0, not -1.
    const int locator[] = {1, 5, 7, 9, 11, 13, 15};
    int positions[6] = {};
    EXPECT_EQ(0, codec().findErrors(locator, 0, positions));
    EXPECT_EQ(-1, codec().findErrors(locator, 5, positions));
    EXPECT_EQ(-1, codec().findErrors(locator, 6, positions));
    EXPECT_EQ(-1, codec().findErrors(locator, -1, positions));
}

INSTANTIATE_TEST_SUITE_P(Codecs, BchRootsTest, testing::ValuesIn(kAllBchCodecs), codecName);

}  // namespace
