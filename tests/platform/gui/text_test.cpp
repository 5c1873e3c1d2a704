// Text: fonts from LOGFONTW, the extent that GetTextExtentPoint32W reports against the pixels
// drawn, alignment, line breaking and background modes.
#include <gtest/gtest.h>

#include "dib_test_support.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 80;

// Each test draws into its own small bitmap and then examines the pixels, so no test depends on
// what another one drew.
class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        dc = gui_test::dcWith(bitmap);
        RECT all{0, 0, kWidth, kHeight};
        // inked() counts every pixel that is not white as ink, so the bitmap must start out white.
        // Transparent mode then lets the text calls change glyph pixels only.
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
    }
    void TearDown() override {
        // The DC goes first because GDI does not delete a bitmap or font properly while it is
        // still selected into a DC.
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
        if (font) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
    }
    // A negative height asks GDI for the character height rather than the cell height. A later
    // call replaces the selected font, and the font member then refers to the newest one.
    void useFont(LONG height, LONG weight = FW_NORMAL) {
        LOGFONTW f{};
        f.lfHeight = height;
        f.lfWeight = weight;
        const std::u16string face = u"Microsoft Sans Serif";
        // The face name has 20 characters and lfFaceName holds 32, so the zeroes from the
        // initialiser terminate it.
        std::copy(face.begin(), face.end(), f.lfFaceName);
        font = CreateFontIndirectW(&f);
        ASSERT_NE(font, nullptr);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    }
    // Bounding box of every pixel that is not white; empty when there is none.
    RECT inked() const {
        // The box starts inside out, so the first inked pixel sets all four edges. Right and
        // bottom are exclusive: a single pixel at (10, 10) gives 10, 10, 11, 11. Without ink,
        // right stays 0.
        RECT box{kWidth, kHeight, 0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    // Stays null in a test that never calls useFont, which is why TearDown checks it.
    HFONT font = nullptr;
};

TEST_F(TextTest, DrawnPixelsLieWithinTheReportedExtent) {
    useFont(-12);
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hello, World", 12, &extent));
    EXPECT_GT(extent.cx, 40);
    EXPECT_GE(extent.cy, 12);
    RECT r{10, 10, kWidth, kHeight};
    // DrawTextW returns the height of the text it drew, which for a single line must equal the
    // measured cy.
    EXPECT_EQ(DrawTextW(dc, u"Hello, World", -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE), extent.cy);
    const RECT ink = inked();
    ASSERT_LT(ink.left, ink.right) << "nothing drawn";
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.right, 10 + extent.cx + 1);
    EXPECT_LE(ink.bottom, 10 + extent.cy);
    // An upper bound alone would accept missing glyphs. With an extent of 60, the ink must be more
    // than 45 pixels wide.
    EXPECT_GT(ink.right - ink.left, extent.cx * 3 / 4);
}

TEST_F(TextTest, LargerAndBolderFontsMeasureLarger) {
    useFont(-12);
    SIZE small, large, bold;
    GetTextExtentPoint32W(dc, u"Sample", 6, &small);
    useFont(-24);
    GetTextExtentPoint32W(dc, u"Sample", 6, &large);
    useFont(-24, FW_BOLD);
    GetTextExtentPoint32W(dc, u"Sample", 6, &bold);
    // Doubling the height need not double the width exactly, so a factor of one and a half is
    // enough: 36 must grow beyond 54.
    EXPECT_GT(large.cx, small.cx * 3 / 2);
    EXPECT_GT(large.cy, small.cy * 3 / 2);
    EXPECT_GT(bold.cx, large.cx);
    LOGFONTW back{};
    // The font member is the last one created, so the bold one of height 24 is expected back.
    ASSERT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(font), sizeof back, &back),
              static_cast<int>(sizeof back));
    EXPECT_EQ(back.lfHeight, -24);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(std::u16string(back.lfFaceName), u"Microsoft Sans Serif");
}

// Only the sign of expectedLeft matters: zero stands for the left edge, positive for centred,
// negative for flush right.
struct AlignCase {
    const char* name;
    UINT format;
    int expectedLeft;  // of the text's extent, in the 20 .. 180 rectangle
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class TextAlignTest : public TextTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(TextAlignTest, AlignmentPlacesTheExtent) {
    useFont(-12);
    SIZE extent;
    GetTextExtentPoint32W(dc, u"Middle", 6, &extent);
    RECT r{20, 0, 180, 40};
    // GDI honours DT_VCENTER only together with DT_SINGLELINE.
    DrawTextW(dc, u"Middle", -1, &r, GetParam().format | DT_SINGLELINE | DT_VCENTER);
    const RECT ink = inked();
    // For an extent 40 wide the left edge is 20 when left aligned, 80 when centred and 140 when
    // right aligned.
    const int left = GetParam().expectedLeft < 0    ? 180 - extent.cx
                     : GetParam().expectedLeft == 0 ? 20
                                                    : 20 + (160 - extent.cx) / 2;
    EXPECT_GE(ink.left, left);
    EXPECT_LE(ink.right, left + extent.cx + 1);
    EXPECT_GE(ink.top, (40 - extent.cy) / 2);
    EXPECT_LE(ink.bottom, (40 - extent.cy) / 2 + extent.cy);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextAlignTest,
                         ::testing::Values(AlignCase{"Left", DT_LEFT, 0},
                                           AlignCase{"Centre", DT_CENTER, 1},
                                           AlignCase{"Right", DT_RIGHT, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextTest, WordBreakKeepsLinesInsideTheRectangle) {
    useFont(-12);
    // The path contains no space, so a word wider than the rectangle has to be split itself for
    // the width limit to hold.
    const char16_t* text = u"Confirm to shutdown process:\\FlashDisk\\averyveryverylongname.exe";
    // DT_CALCRECT keeps the width as the limit for breaking and works out the height, so bottom
    // can start at 0.
    RECT measure{0, 0, 120, 0};
    const int height = DrawTextW(dc, text, -1, &measure, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    EXPECT_GE(height, 3 * tm.tmHeight);
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_LE(measure.right, 120);
    EXPECT_EQ(inked().right, 0) << "DT_CALCRECT must not draw";
    // The same width of 120, moved by 5, so the lines break where they did when measured.
    RECT r{5, 5, 125, 5 + height};
    DrawTextW(dc, text, -1, &r, DT_WORDBREAK);
    const RECT ink = inked();
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 125);
    EXPECT_LE(ink.bottom, 5 + height);
    EXPECT_GT(ink.bottom, 5 + height - tm.tmHeight);  // the last line is drawn too
}

TEST_F(TextTest, LineBreaksAndOpaqueBackground) {
    useFont(-12);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    RECT r{0, 0, kWidth, kHeight};
    // The carriage return and line feed together make one break, hence two lines and not three.
    const int height = DrawTextW(dc, u"one\r\ntwo", -1, &r, DT_LEFT);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    EXPECT_EQ(height, 2 * tm.tmHeight);
    SIZE two;
    GetTextExtentPoint32W(dc, u"two", 3, &two);
    // The second line's cell is filled with the background colour where no glyph is.
    EXPECT_EQ(GetPixel(dc, 0, tm.tmHeight), RGB(0, 0, 255));
    // The fill ends with the line's own text, not at the edge of the rectangle.
    EXPECT_EQ(GetPixel(dc, two.cx + 2, tm.tmHeight), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 2 * tm.tmHeight), RGB(255, 255, 255));
}

TEST_F(TextTest, ExtTextOutOpaqueFillsTheRectangle) {
    // ETO_OPAQUE fills with the background colour even though SetUp chose transparent mode, and
    // the null string adds no glyphs.
    SetBkColor(dc, RGB(255, 0, 0));
    RECT bar{0, 60, 150, 80};
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &bar, nullptr, 0, nullptr));
    EXPECT_EQ(GetPixel(dc, 0, 60), RGB(255, 0, 0));
    // Right and bottom are exclusive, so (149, 79) is the last pixel filled.
    EXPECT_EQ(GetPixel(dc, 149, 79), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 150, 79), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 59), RGB(255, 255, 255));
}

}  // namespace
