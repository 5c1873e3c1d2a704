// The walk that finds the picture area: which block marks move it and which do not, and a status
// that cannot be read.
#include <gtest/gtest.h>

#include <vector>

#include "fmd/fmd.h"
#include "stream/picture_walk.h"
#include "support/board_fixture.h"

namespace {

namespace hw = platform::hw;

std::vector<DWORD> blockRange(DWORD first, DWORD last) {
    std::vector<DWORD> blocks;
    for (DWORD b = first; b <= last; ++b) blocks.push_back(b);
    return blocks;
}

std::vector<DWORD> joined(std::vector<DWORD> a, const std::vector<DWORD>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Mark {
    DWORD block;
    DWORD status;
};

struct WalkCase {
    const char* name;
    std::vector<Mark> marks;
    std::vector<DWORD> area;
};
void PrintTo(const WalkCase& row, std::ostream* out) { *out << row.name; }

constexpr DWORD kReadOnlyRegion = BLOCK_STATUS_RESERVED | BLOCK_STATUS_READONLY;

const WalkCase kWalkCases[] = {
    {"Unmarked", {}, blockRange(17, 54)},
    {"ReservedAndReadOnlyCountAsGood",
     {{8, kReadOnlyRegion},
      {12, BLOCK_STATUS_READONLY},
      {17, BLOCK_STATUS_RESERVED},
      {30, kReadOnlyRegion},
      {54, BLOCK_STATUS_READONLY}},
     blockRange(17, 54)},
    {"BadInFront", {{10, BLOCK_STATUS_BAD}}, blockRange(18, 55)},
    {"BadInside",
     {{30, BLOCK_STATUS_BAD | BLOCK_STATUS_RESERVED}},
     joined(blockRange(17, 29), blockRange(31, 55))},
};

// A fresh chip with the flash media driver set up on it.
class WalkFixture : public testsupport::BoardFixture {
  protected:
    void SetUp() override {
        BoardFixture::SetUp();
        ASSERT_NE(FMD_Init(nullptr, nullptr, nullptr), nullptr) << debugLog.text();
    }
    void TearDown() override {
        FMD_Deinit(&nandContext);
        BoardFixture::TearDown();
    }
};

class PictureWalk : public WalkFixture, public testing::WithParamInterface<WalkCase> {};

TEST_P(PictureWalk, ListsTheAreaTheMarksLeave) {
    for (const Mark& mark : GetParam().marks)
        ASSERT_TRUE(FMD_SetBlockStatus(mark.block, mark.status));
    PictureBlockList blocks{};
    ASSERT_TRUE(walkPictureBlocks(static_cast<DWORD>(board().chip().blocks), blocks));
    EXPECT_EQ(std::vector<DWORD>(std::begin(blocks), std::end(blocks)), GetParam().area);
}

INSTANTIATE_TEST_SUITE_P(Marks, PictureWalk, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

class UnreadableStatus : public WalkFixture {};

// A chip busy past every poll: the first status read fails, and so does the walk, at once.
TEST_F(UnreadableStatus, FailsTheWalk) {
    injectsFaults();
    hw::FaultPlan plan;
    plan.busyPolls = 300000;
    board().setFaults(plan);
    PictureBlockList blocks{};
    EXPECT_FALSE(walkPictureBlocks(static_cast<DWORD>(board().chip().blocks), blocks));
    EXPECT_EQ(debugLog.count("FMD: Cannot read block\r\n"), 1u) << debugLog.text();
}

}  // namespace
