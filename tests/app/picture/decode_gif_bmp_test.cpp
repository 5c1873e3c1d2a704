// GIF and BMP encodings through the whole conversion: interlaced GIF and run-length encoded BMP
// give their pixels.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace picturetest {
namespace {

using namespace imagingtest;

// 7 x 13: each interlace pass of a GIF ends part way through the rows.
TestImage stripes() {
    const Rgba colours[4] = {kRed, kGreen, kBlue, kWhite};
    TestImage image(7, 13, kBlack);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 7; ++x) image.at(x, y) = colours[(x + 3 * y) % 4];
    return image;
}

class DecodeGifBmpTest : public DecodeFixture {};

TEST_F(DecodeGifBmpTest, InterlacedGifGivesEveryRowInPlace) {
    const std::optional<BootPicture> picture = convert(encodeInterlacedGif(stripes()));
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(matches(*picture, stripes(), 0));
}

TEST_F(DecodeGifBmpTest, RunLengthEncodedBmpGivesItsPixels) {
    // 4 x 2 with a palette of red, green, blue and white; data bottom row first.
    const std::vector<Rgba> palette = {kRed, kGreen, kBlue, kWhite};
    TestImage expected(4, 2, kBlue);
    expected.at(0, 1) = kWhite;
    expected.at(1, 1) = kRed;
    expected.at(2, 1) = kGreen;
    struct Row {
        const char* name;
        int bitCount;
        std::string data;
    };
    const Row rows[] = {
        // A run of one white, three pixels as they are (padded), end of line; four blue; end.
        {"rle8", 8, std::string("\x01\x03\x00\x03\x00\x01\x02\x00\x00\x00\x04\x02\x00\x01", 14)},
        {"rle4", 4, std::string("\x01\x33\x00\x03\x01\x20\x00\x00\x04\x22\x00\x01", 12)},
    };
    for (const Row& row : rows) {
        const std::optional<BootPicture> picture =
            convert(encodeRleBmp(4, 2, row.bitCount, palette, row.data));
        ASSERT_TRUE(picture.has_value()) << row.name;
        EXPECT_TRUE(matches(*picture, expected, 0)) << row.name;
    }
}

}  // namespace
}  // namespace picturetest
