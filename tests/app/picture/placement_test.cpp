// The placement rule: a table of pictures and screens with the rectangle each gives. It needs
// nothing but the rule itself, so it runs in every build, the device's CPU included.
#include <gtest/gtest.h>

#include <string>

#include "picture/picture_file.h"

namespace picturetest {
namespace {

struct PlacementRow {
    const char* name;
    SIZE picture;
    SIZE screen;
    RECT expected;
};

class PlacementTest : public testing::TestWithParam<PlacementRow> {};

TEST_P(PlacementTest, FitsCentresAndLifts) {
    const RECT r = CalcPictureRect(GetParam().picture, GetParam().screen);
    const RECT& e = GetParam().expected;
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
}

void PrintTo(const PlacementRow& row, std::ostream* out) { *out << row.name; }

constexpr SIZE kQvga{240, 320};

INSTANTIATE_TEST_SUITE_P(
    Pictures, PlacementTest,
    testing::Values(
        PlacementRow{"small_kept", {100, 50}, kQvga, {70, 122, 170, 172}},
        PlacementRow{"landscape_width_decides", {640, 480}, kQvga, {0, 57, 240, 237}},
        PlacementRow{"portrait_height_decides", {480, 640}, kQvga, {12, 3, 227, 290}},
        PlacementRow{"screen_sized_shrinks_to_usable_height", {240, 320}, kQvga, {12, 3, 227, 290}},
        PlacementRow{"exactly_usable", {240, 287}, kQvga, {0, 3, 240, 290}},
        PlacementRow{"one_pixel_too_wide", {241, 100}, kQvga, {0, 97, 240, 196}},
        PlacementRow{"square", {300, 300}, kQvga, {0, 27, 240, 267}},
        // Other screens: U = 640 - 26 - 20 = 594; U = 480 - 20 - 20 = 440.
        PlacementRow{"vga_portrait_small", {100, 50}, {480, 640}, {190, 269, 290, 319}},
        PlacementRow{"vga_landscape_tall", {1000, 2000}, {640, 480}, {210, 0, 430, 440}},
        // A side that would shrink to 0 keeps 1 pixel; the other side is the fitted one.
        PlacementRow{"wide_thin_keeps_one_row", {1000, 1}, kQvga, {0, 146, 240, 147}},
        PlacementRow{"tall_thin_keeps_one_column", {1, 1000}, kQvga, {119, 3, 120, 290}},
        PlacementRow{"one_pixel", {1, 1}, kQvga, {119, 146, 120, 147}},
        // Products of more than 32 bits: 100000 x 287 and 70000 x 240.
        PlacementRow{"huge_portrait", {70000, 100000}, kQvga, {20, 3, 220, 290}},
        PlacementRow{"huge_landscape", {100000, 70000}, kQvga, {0, 63, 240, 231}},
        PlacementRow{"largest_sides", {0x7FFFFFFF, 0x7FFFFFFF}, kQvga, {0, 27, 240, 267}},
        // Nothing to place: the empty rectangle.
        PlacementRow{"empty_picture", {0, 0}, kQvga, {0, 0, 0, 0}},
        PlacementRow{"zero_width", {0, 50}, kQvga, {0, 0, 0, 0}},
        PlacementRow{"negative_height", {20, -10}, kQvga, {0, 0, 0, 0}},
        PlacementRow{"negative_screen", {20, 10}, {-240, 320}, {0, 0, 0, 0}},
        PlacementRow{"empty_screen", {20, 10}, {0, 0}, {0, 0, 0, 0}},
        // Screen height 19: usable height 19 - 0 - 20 = -1; 20: 0; 21: 1.
        PlacementRow{"screen_19_high", {100, 50}, {240, 19}, {0, 0, 0, 0}},
        PlacementRow{"screen_20_high", {100, 50}, {240, 20}, {0, 0, 0, 0}},
        PlacementRow{"screen_21_high", {100, 50}, {240, 21}, {119, 10, 121, 11}},
        PlacementRow{"screen_21_high_wide", {480, 1}, {240, 21}, {0, 10, 240, 11}}),
    [](const testing::TestParamInfo<PlacementRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace picturetest
