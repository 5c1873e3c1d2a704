// The readiness check and the placement rule.
#include <gtest/gtest.h>

#include "picture/picture_file.h"
#include "picture_fixture.h"

namespace picturetest {
namespace {

struct ReadinessRow {
    const char* name;
    std::string bytes;
    BOOL ready;
};

std::string withByte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

const std::vector<std::uint16_t> kFourPixels(4, 0xF800);

class ReadinessTest : public PictureFixture {};

TEST_F(ReadinessTest, TestsSizeBitCountAndCompressionOnly) {
    const std::string ready = bootPictureBytes(2, 2, kFourPixels, 0x200000);
    const ReadinessRow rows[] = {
        {"bfSize 0x200000", ready, TRUE},
        {"bfSize 0x200001", bootPictureBytes(2, 2, kFourPixels, 0x200001), FALSE},
        {"bfSize with the top bit set", bootPictureBytes(2, 2, kFourPixels, 0x80000036), FALSE},
        {"24 bits", bootPictureBytes(2, 2, kFourPixels, 70, 24), FALSE},
        {"8 bits", bootPictureBytes(2, 2, kFourPixels, 70, 8), FALSE},
        {"bit fields", bootPictureBytes(2, 2, kFourPixels, 70, 16, 3), FALSE},
        {"header alone, no pixels", bootPictureBytes(2, 2, {}, 54), TRUE},
        {"53 bytes", ready.substr(0, 53), FALSE},
        {"BM only", "BM", FALSE},
        {"MB", withByte(ready, 0, 'M'), FALSE},
        // A top-down file is converted, so that its negative height never reaches the flash.
        {"top-down", bootPictureBytes(2, -2, kFourPixels, 62), FALSE},
        // Not examined: the sizes, the info header's length, the pixel offset.
        {"larger than any screen", bootPictureBytes(5000, 4000, {}, 1000), TRUE},
        {"height 0", bootPictureBytes(2, 0, {}, 54), TRUE},
        {"info header of 124 bytes", withByte(ready, 14, 124), TRUE},
        {"pixel offset 0", withByte(ready, 10, 0), TRUE},
    };
    for (const ReadinessRow& row : rows) {
        put(u"\\My Documents\\p.bmp", row.bytes);
        EXPECT_EQ(IsReadyBitmap(CString(u"\\My Documents\\p.bmp")), row.ready) << row.name;
    }
    EXPECT_FALSE(IsReadyBitmap(CString(u"\\My Documents\\missing.bmp")));
    EXPECT_EQ(read(u"\\My Documents\\p.bmp").size(), ready.size()) << "the file stays as it was";
}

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
