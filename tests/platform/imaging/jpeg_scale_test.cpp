// The scale a JPEG is decoded at: four and a half decoded pixels for each shown one, the picture
// fitted into the screen's width and the height above its bottom bar, and the largest scale
// within the pixel limits where the sharp one is over them. Each row's figures are worked out by
// hand from those rules (libjpeg rounds a side at n/8 up).
#include <gtest/gtest.h>

#include "decoders.h"

namespace {

struct ScaleRow {
    const char* name;
    long long width, height;
    SIZE screen;
    unsigned scale;  // n of n/8
};

void PrintTo(const ScaleRow& row, std::ostream* out) { *out << row.name; }

const ScaleRow kRows[] = {
    // Shown at 240 x 180: 3/8 gives 1500 x 1125, 2/8 only 1000 x 750 (four to a shown pixel).
    {"Photo4000x3000OnTheSmallScreen", 4000, 3000, {240, 320}, 3},
    {"Photo5184x3888OnTheSmallScreen", 5184, 3888, {240, 320}, 2},
    {"Photo9248x6936OnTheSmallScreen", 9248, 6936, {240, 320}, 1},
    // Shown at 240 x 180, 4/8 gives exactly 1080 x 810: four and a half, enough.
    {"ExactlyFourAndAHalfAcrossAndDown", 2160, 1620, {240, 320}, 4},
    // 800 x 600 leaves 555 rows above the bar: shown at 740 x 555, 7/8 (3500 x 2625) is enough;
    // fitted into all 600 rows it would take 8/8.
    {"FittedIntoTheUsableHeight", 4000, 3000, {800, 600}, 7},
    // Shown at 954 x 716: 7/8 gives 4536 x 3402, within the limits.
    {"Photo5184x3888On1024x768", 5184, 3888, {1024, 768}, 7},
    {"Photo5184x3888On1280x800", 5184, 3888, {1280, 800}, 7},
    // Shown at 1024 x 682 (1120 x 747): 7/8 is enough but 5250 x 3500 is over 16,777,216 pixels;
    // 6/8 (4500 x 3000) is the largest within.
    {"Photo6000x4000On1024x768", 6000, 4000, {1024, 768}, 6},
    {"Photo6000x4000On1280x800", 6000, 4000, {1280, 800}, 6},
    // Fits as it is: no reduced scale has four and a half pixels to a shown one.
    {"SmallPictureAtFullSize", 200, 100, {240, 320}, 8},
    // Shown at 954 x 716, 3/8 would be sharp; 6000 x 4500 is over the limit: 2/8
    // (4000 x 3000).
    {"Photo16000x12000On1024x768", 16000, 12000, {1024, 768}, 2},
};

class JpegScaleTest : public testing::TestWithParam<ScaleRow> {};

TEST_P(JpegScaleTest, IsTheSmallestSharpScaleWithinTheLimits) {
    const ScaleRow& row = GetParam();
    EXPECT_EQ(platform::imaging::jpegScale(row.width, row.height, row.screen), row.scale);
}

INSTANTIATE_TEST_SUITE_P(Pictures, JpegScaleTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
