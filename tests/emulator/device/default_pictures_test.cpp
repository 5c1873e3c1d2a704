/*
 * Checks the drawn skins, the 565 colour snapping, the sample picture and the label font by
 * comparing and counting pixels instead of using stored pictures. The skin tests run once for each
 * screen size and draw a released and a pressed skin, with the button rectangles taken from
 * kSkinButtons. The helpers tell whether a pixel lies in a button, how many pixels differ and
 * which colours a rectangle holds. The font tests measure a label, draw it into an image and
 * search that image for the ink.
 */
#include "device/default_pictures.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "output/label_font.h"

namespace emulator {
namespace {

bool insideAnyButton(int x, int y) {
    for (const SkinButton& button : kSkinButtons)
        if (button.rect.contains(x, y)) return true;
    return false;
}

// The rectangle is half-open, so right and bottom are not visited. It is not clipped: a caller has
// to pass one that lies within both images.
int differingPixels(const RgbImage& a, const RgbImage& b, const PixelRect& rect) {
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) count += a.at(x, y) == b.at(x, y) ? 0 : 1;
    return count;
}

// Duplicates collapse in the set, so its size is the number of distinct colours. The tuple
// supplies the ordering that std::set needs.
std::set<std::tuple<int, int, int>> coloursIn(const RgbImage& image, const PixelRect& rect) {
    std::set<std::tuple<int, int, int>> colours;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const Rgb c = image.at(x, y);
            colours.insert({c.r, c.g, c.b});
        }
    return colours;
}

class SkinTest : public testing::TestWithParam<std::pair<int, int>> {
  protected:
    int width() const { return GetParam().first; }
    int height() const { return GetParam().second; }
};

TEST_P(SkinTest, SkinsDifferOnlyInsideTheButtons) {
    const RgbImage up = drawSkin(width(), height(), ButtonLook::released);
    const RgbImage down = drawSkin(width(), height(), ButtonLook::pressed);
    // The loops below take their bounds from the parameter, so a picture of another size has to
    // stop the test here.
    ASSERT_EQ(up.width(), width());
    ASSERT_EQ(up.height(), height());
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (!insideAnyButton(x, y)) {
                ASSERT_EQ(up.at(x, y), down.at(x, y)) << x << "," << y;
            }
}

TEST_P(SkinTest, PressedLookIsClearlyDifferentAndLabelled) {
    const RgbImage up = drawSkin(width(), height(), ButtonLook::released);
    const RgbImage down = drawSkin(width(), height(), ButtonLook::pressed);
    for (const SkinButton& button : kSkinButtons) {
        const PixelRect& r = button.rect;
        // The helpers read the whole rectangle, so a button that the screen cuts off is left out.
        // One that ends exactly at the edge still counts, because right and bottom are exclusive.
        if (r.right > width() || r.bottom > height()) continue;
        // More than nine tenths must differ: a 40 by 20 button has 800 pixels, so at least 721.
        EXPECT_GT(differingPixels(up, down, r), r.width() * r.height() * 9 / 10) << button.label;
        // Face, two bevel colours and the label's ink.
        EXPECT_EQ(coloursIn(up, r).size(), 4u) << button.label;
        EXPECT_EQ(coloursIn(down, r).size(), 4u) << button.label;
    }
}

TEST_P(SkinTest, EveryColourIsExactIn565) {
    for (ButtonLook look : {ButtonLook::released, ButtonLook::pressed}) {
        const RgbImage skin = drawSkin(width(), height(), look);
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                ASSERT_EQ(exact565(skin.at(x, y)), skin.at(x, y)) << x << "," << y;
    }
}

// The device's screen, a wider one and one that cuts the buttons off.
INSTANTIATE_TEST_SUITE_P(Screens, SkinTest,
                         testing::Values(std::pair{240, 320}, std::pair{480, 272},
                                         std::pair{200, 240}),
                         [](const auto& info) {
                             // Test names may not contain commas or spaces, so 240 and 320 become
                             // "240x320".
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST(Exact565Test, KeepsRepresentableColoursAndSnapsOthers) {
    EXPECT_EQ(exact565({255, 255, 255}), (Rgb{255, 255, 255}));
    EXPECT_EQ(exact565({0, 0, 0}), (Rgb{0, 0, 0}));
    // 0x13 keeps its top five bits (0x10) and repeats the high bits below them.
    EXPECT_EQ(exact565({0x13, 0x13, 0x13}), (Rgb{0x10, 0x10, 0x10}));
    for (int value = 0; value < 256; ++value) {
        const auto v = static_cast<std::uint8_t>(value);
        const Rgb snapped = exact565({v, v, v});
        EXPECT_EQ(exact565(snapped), snapped) << value;
        // Filling the low bits must not disturb the kept ones, five for red and six for green:
        // 0x13 becomes 0x10, and both give 2 here and 4 for green.
        EXPECT_EQ(snapped.r >> 3, value >> 3);
        EXPECT_EQ(snapped.g >> 2, value >> 2);
    }
}

TEST(SamplePictureTest, IsColourful) {
    const RgbImage picture = drawSamplePicture(240, 320);
    EXPECT_GT(coloursIn(picture, {0, 0, 240, 320}).size(), 1000u);
}

TEST(LabelFontTest, CoversTheButtonLabelsOnly) {
    for (const SkinButton& button : kSkinButtons) EXPECT_TRUE(labelFontCovers(button.label));
    EXPECT_FALSE(labelFontCovers("OK"));
}

TEST(LabelFontTest, DrawsWithinItsMeasuredBox) {
    constexpr int kScale = 2;
    const int width = labelWidth("browse", kScale);
    // The glyphs take 25 columns and the gaps 5; 30 columns at scale 2 are 60 pixels. No gap
    // follows the last glyph.
    EXPECT_EQ(width, ((4 + 4 + 4 + 5 + 4 + 4) + 5) * kScale);  // six glyphs, five gaps
    EXPECT_EQ(labelHeight(kScale), 18);

    const Rgb ink{255, 0, 0};
    // The label's box spans 10 to 70 across and 5 to 23 down, which leaves room on all sides for
    // stray ink to show up.
    RgbImage image(100, 40);
    drawLabel(image, 10, 5, "browse", kScale, ink);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (!(image.at(x, y) == ink)) continue;
            ++inked;
            EXPECT_TRUE((PixelRect{10, 5, 10 + width, 5 + labelHeight(kScale)}.contains(x, y)));
        }
    // Without this, a label that drew nothing would pass the loop above.
    EXPECT_GT(inked, 0);
    // The first column of "b" is its stem: set from the top row down to the x-height.
    for (int y = 5; y < 5 + 7 * kScale; ++y) EXPECT_EQ(image.at(10, y), ink) << y;
}

}  // namespace
}  // namespace emulator
