// JPEG encodings through the whole conversion: progressive, grey, CMYK and YCCK
// pictures give their pixels; one cut short is refused with the conversion's message.
#include <gtest/gtest.h>

#include "decode_fixture.h"

namespace picturetest {
namespace {

using namespace imagingtest;

// 48 x 32 in flat 16 x 16 squares, so that JPEG keeps each colour; the squares of the grey
// picture are greys.
TestImage squares(bool grey) {
    const Rgba colours[6] = {{200, 40, 40, 255},  {40, 180, 60, 255},   {50, 60, 210, 255},
                             {230, 230, 60, 255}, {128, 128, 128, 255}, {20, 20, 20, 255}};
    TestImage image(48, 32, kBlack);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const Rgba& c = colours[(y / 16) * 3 + x / 16];
            image.at(x, y) = grey ? Rgba{c.r, c.r, c.r, 255} : c;
        }
    return image;
}

JpegOptions jpeg(JpegColour colour, bool progressive) {
    JpegOptions o;
    o.colour = colour;
    o.progressive = progressive;
    return o;
}

class DecodeJpegTest : public DecodeFixture {};

TEST_F(DecodeJpegTest, EveryEncodingGivesItsPixels) {
    struct Row {
        const char* name;
        JpegOptions options;
        bool grey;
    };
    const Row rows[] = {
        {"baseline", jpeg(JpegColour::ycc, false), false},
        {"progressive", jpeg(JpegColour::ycc, true), false},
        {"grey", jpeg(JpegColour::grey, false), true},
        {"grey, progressive", jpeg(JpegColour::grey, true), true},
        {"cmyk", jpeg(JpegColour::cmyk, false), false},
        {"adobe cmyk, inverted", jpeg(JpegColour::adobeCmyk, false), false},
        {"adobe ycck, progressive", jpeg(JpegColour::adobeYcck, true), false},
    };
    for (const Row& row : rows) {
        const std::optional<BootPicture> picture =
            convert(encodeJpegWith(squares(row.grey), row.options));
        ASSERT_TRUE(picture.has_value()) << row.name;
        EXPECT_TRUE(matches(*picture, squares(row.grey), 6)) << row.name;
    }
}

TEST_F(DecodeJpegTest, DataCutShortIsRefusedThoughTheEndMarkerFollows) {
    const std::string whole = encodeJpegWith(squares(false), jpeg(JpegColour::ycc, true));
    const std::string cut = whole.substr(0, whole.size() * 2 / 3) + "\xFF\xD9";
    EXPECT_FALSE(convert(cut).has_value());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"File does not exist or is not correct format");
    EXPECT_FALSE(exists(u"\\My Documents\\picture.tmp"));
}

}  // namespace
}  // namespace picturetest
