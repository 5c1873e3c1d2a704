// Transparency through the whole conversion, one rule for every format: what a pixel's alpha
// leaves uncovered shows the conversion surface, which is black, so the boot picture stores
// transparent pixels black and half-covered ones darkened.
#include <gtest/gtest.h>

#include <functional>

#include "decode_fixture.h"

namespace picturetest {
namespace {

using namespace imagingtest;

struct FormatRow {
    const char* name;
    std::function<std::string(const TestImage&)> encode;
    bool partial;  // the format stores alpha between 0 and 255
};

void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

class DecodeTransparencyTest : public DecodeFixture,
                               public testing::WithParamInterface<FormatRow> {};

TEST_P(DecodeTransparencyTest, StoresWhatTheAlphaLeavesUncoveredBlack) {
    // Left to right: clear green, red at 136/255 (a level every format here can store), blue,
    // blue.
    TestImage picture(4, 1, kBlue);
    picture.at(0, 0) = Rgba{0, 255, 0, 0};
    TestImage expected(4, 1, kBlue);
    expected.at(0, 0) = kBlack;
    if (GetParam().partial) {
        picture.at(1, 0) = Rgba{255, 0, 0, 136};
        expected.at(1, 0) = Rgba{136, 0, 0, 255};
    }
    const std::optional<BootPicture> converted = convert(GetParam().encode(picture));
    ASSERT_TRUE(converted.has_value());
    EXPECT_TRUE(matches(*converted, expected, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeTransparencyTest,
    testing::Values(
        FormatRow{"PngAlpha", encodePng, true},
        FormatRow{"PngPaletteTransparency",
                  [](const TestImage& i) { return encodePngWith(i, PngLayout::palette, false); },
                  true},
        FormatRow{"GifTransparentColour", encodeGif, false},
        FormatRow{"Bmp32BitAlphaMask",
                  [](const TestImage& i) { return encodeBmpWithAlpha(i, 32, 0xFF000000); }, true},
        FormatRow{"Bmp16BitAlphaMask",
                  [](const TestImage& i) { return encodeBmpWithAlpha(i, 16, 0xF000); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace picturetest
