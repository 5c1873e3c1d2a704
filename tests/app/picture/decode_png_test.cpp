// PNG layouts through the whole conversion: palette (with transparency too), grey, interlaced,
// 16-bit, each pixel compared with the picture that was encoded.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace picturetest {
namespace {

using namespace imagingtest;

// 13 x 11 (odd, so that Adam7's passes end part way), every pixel a colour of its own.
TestImage colourful() {
    // Red reaches 12 * 19 = 228 and green 10 * 23 = 230, so neither wraps, and their steps are
    // wide enough to stay distinct in 5-6-5. Blue does wrap: 12 * 10 * 7 = 840 is stored as 72.
    TestImage image(13, 11, kBlack);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            image.at(x, y) =
                Rgba{static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 23),
                     static_cast<std::uint8_t>(x * y * 7), 255};
    return image;
}

TestImage greyRamp() {
    TestImage image(13, 11, kBlack);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            // Wraps past 255: the last pixel is 156 + 290 = 446, stored as 190. Neighbours in a
            // row differ by 13, more than one 5-bit step, so a shifted pixel shows.
            const auto v = static_cast<std::uint8_t>(x * 13 + y * 29);
            image.at(x, y) = Rgba{v, v, v, 255};
        }
    return image;
}

class DecodePngTest : public DecodeFixture {};

TEST_F(DecodePngTest, EveryLayoutGivesItsPixels) {
    struct Row {
        const char* name;
        std::string bytes;
        TestImage expected;
    };
    // The 13 x 11 picture has 143 colours, which fits the 256 entries a PNG palette can hold.
    const Row rows[] = {
        {"palette", encodePngWith(colourful(), PngLayout::palette, false), colourful()},
        {"palette, interlaced", encodePngWith(colourful(), PngLayout::palette, true), colourful()},
        {"grey", encodePngWith(greyRamp(), PngLayout::grey, false), greyRamp()},
        {"grey, interlaced", encodePngWith(greyRamp(), PngLayout::grey, true), greyRamp()},
    };
    for (const Row& row : rows) {
        const std::optional<BootPicture> picture = convert(row.bytes);
        ASSERT_TRUE(picture.has_value()) << row.name;
        // PNG is lossless, so tolerance 0 demands exactly the 5-6-5 value of each source colour.
        EXPECT_TRUE(matches(*picture, row.expected, 0)) << row.name;
    }
}

TEST_F(DecodePngTest, SixteenBitSamplesGiveTheirSrgbValues) {
    // 3 x 1 pixels; a 16-bit sample v is the 8-bit value v / 257.
    TestImage colours(3, 1, kBlack);
    // The middle levels do the work here: a gamma change on the way would leave 0 and 255 alone
    // but move 128, 51 or 26.
    colours.at(0, 0) = Rgba{255, 128, 0, 255};
    colours.at(1, 0) = Rgba{26, 200, 100, 255};
    colours.at(2, 0) = Rgba{51, 51, 51, 255};
    TestImage greys(3, 1, kBlack);
    greys.at(0, 0) = Rgba{128, 128, 128, 255};
    greys.at(1, 0) = Rgba{51, 51, 51, 255};
    greys.at(2, 0) = kWhite;
    struct Row {
        const char* name;
        int channels;
        std::vector<std::uint16_t> samples;
        TestImage expected;
    };
    // Samples run pixel by pixel with the channels interleaved, so three pixels need 9, 12 or 3 of
    // them. 0x8080 is exactly 128 * 257, while 0x3380 is 13184, or 51.3 * 257, and must still come
    // out as 51. Full alpha in the rgba row keeps the black surface from showing through, so it
    // shares the expected colours of the rgb row.
    const Row rows[] = {
        {"rgb", 3, {0xFFFF, 0x8080, 0, 0x1A1A, 0xC8C8, 0x6464, 0x3333, 0x3333, 0x3333}, colours},
        {"rgba, opaque",
         4,
         {0xFFFF, 0x8080, 0, 0xFFFF, 0x1A1A, 0xC8C8, 0x6464, 0xFFFF, 0x3333, 0x3333, 0x3333,
          0xFFFF},
         colours},
        {"grey", 1, {0x8080, 0x3380, 0xFFFF}, greys},
    };
    for (const Row& row : rows) {
        const std::optional<BootPicture> picture =
            convert(encodePng16(3, 1, row.channels, row.samples));
        // An empty optional must stop the test here, since the next line dereferences it.
        ASSERT_TRUE(picture.has_value()) << row.name;
        EXPECT_TRUE(matches(*picture, row.expected, 0)) << row.name;
    }
}

}  // namespace
}  // namespace picturetest
