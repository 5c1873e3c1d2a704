// Characters the selected face lacks: they are drawn and measured with a face that has them
// (the full-width punctuation of the program's messages comes from WenQuanYi Micro Hei when
// DejaVu Sans is selected), and only a character no installed font has shows the missing-glyph
// box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dib_test_support.h"

namespace {

// Compares text drawn and measured on a small white bitmap, to show that a character the selected
// face lacks comes from a face that has it. The fixture owns the bitmap, the device context and
// the fonts. A test first picks a font with useFont, and the drawing and measuring helpers then
// work with whatever is selected. Drawing wipes the bitmap, outputs the text at a fixed point and
// returns the inked pixels, so results taken with different fonts can be compared. The
// parameterized tests cover glyph shape and advance, and the plain ones cover bold weight and line
// breaking.
constexpr int kWidth = 160;
constexpr int kHeight = 60;
constexpr const char16_t* kPrimaryFace = u"DejaVu Sans";
constexpr const char16_t* kFallbackFace = u"WenQuanYi Micro Hei";
constexpr const char16_t* kNowhere = u"\uE000";  // private use: no installed font has it

// The inked part of the bitmap, cropped to its bounding box.
struct Ink {
    // Right and bottom are exclusive, and the pixels are stored row by row from the top left of
    // this box.
    RECT box{};
    std::vector<COLORREF> pixels;
    // Compares size and content but not position, so the same glyph drawn elsewhere is still
    // equal. A test that cares about the position must compare the boxes itself.
    bool operator==(const Ink& o) const {
        return box.right - box.left == o.box.right - o.box.left &&
               box.bottom - box.top == o.box.bottom - o.box.top && pixels == o.pixels;
    }
};

class FontFallbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bitmap = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        dc = gui_test::dcWith(bitmap);
        // Leaves the background behind the glyphs alone, so that only their strokes alter the
        // white bitmap.
        SetBkMode(dc, TRANSPARENT);
        clear();
    }
    // The device context goes first, because the bitmap and the last font are still selected into
    // it and GDI objects must not be deleted while selected.
    void TearDown() override {
        DeleteDC(dc);
        DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
        for (HFONT f : fonts) DeleteObject(reinterpret_cast<HGDIOBJ>(f));
    }
    void clear() {
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void useFont(const char16_t* face, LONG weight = FW_NORMAL) {
        LOGFONTW f{};
        // A negative height asks for the character height, here 12 pixels, rather than the cell
        // height.
        f.lfHeight = -12;
        f.lfWeight = weight;
        // The copy leaves out the terminator. The zeroed structure supplies it, so a face name
        // must be shorter than the lfFaceName array.
        std::copy_n(face, std::char_traits<char16_t>::length(face), f.lfFaceName);
        HFONT font = CreateFontIndirectW(&f);
        ASSERT_NE(font, nullptr);
        // The font stays selected after this method returns, so it is kept here and deleted in
        // TearDown.
        fonts.push_back(font);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
    }
    int extent(std::u16string_view text) {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
        return size.cx;
    }
    Ink drawn(std::u16string_view text) {
        clear();
        EXPECT_TRUE(ExtTextOutW(dc, 10, 10, 0, nullptr, text.data(), static_cast<UINT>(text.size()),
                                nullptr));
        Ink ink;
        // Starts inside out so that the first inked pixel sets all four edges: a pixel at (12, 15)
        // gives left 12, top 15, right 13 and bottom 16.
        ink.box = RECT{kWidth, kHeight, 0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    ink.box.left = std::min<LONG>(ink.box.left, x);
                    ink.box.top = std::min<LONG>(ink.box.top, y);
                    ink.box.right = std::max<LONG>(ink.box.right, x + 1);
                    ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
                }
        // With no ink the box is still inside out, top 60 and bottom 0, so the loop does not run
        // and the pixels stay empty. Callers use that to detect that nothing was drawn.
        for (int y = ink.box.top; y < ink.box.bottom; ++y)
            for (int x = ink.box.left; x < ink.box.right; ++x)
                ink.pixels.push_back(GetPixel(dc, x, y));
        return ink;
    }
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    std::vector<HFONT> fonts;
};

struct FallbackCase {
    const char* name;
    const char16_t* text;
    LONG weight;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the structure.
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class FallbackGlyphTest : public FontFallbackTest,
                          public ::testing::WithParamInterface<FallbackCase> {};

// The glyph drawn with the primary face is the fallback face's own glyph, not the box.
TEST_P(FallbackGlyphTest, DrawsAndMeasuresTheCoveringFacesGlyph) {
    const FallbackCase& c = GetParam();
    // The reference comes from the fallback face selected directly, at the same weight as the
    // later drawing through the primary face.
    useFont(kFallbackFace, c.weight);
    const Ink direct = drawn(c.text);
    const int directWidth = extent(c.text);
    useFont(kPrimaryFace, c.weight);
    const Ink viaPrimary = drawn(c.text);
    const Ink box = drawn(kNowhere);
    // Two empty results would compare equal, so the comparisons below mean something only once ink
    // is known to exist.
    ASSERT_FALSE(direct.pixels.empty()) << "the fallback face drew nothing";
    ASSERT_FALSE(box.pixels.empty()) << "the missing-glyph box was not drawn";
    EXPECT_TRUE(viaPrimary == direct);
    EXPECT_FALSE(viaPrimary == box);
    // The primary face is still selected here, so this measures through the fallback.
    EXPECT_EQ(extent(c.text), directWidth);
    EXPECT_EQ(viaPrimary.box.left, direct.box.left);  // both start at the same pen position
}

INSTANTIATE_TEST_SUITE_P(
    Characters, FallbackGlyphTest,
    ::testing::Values(FallbackCase{"FullWidthExclamation", u"\uFF01", FW_NORMAL},
                      FallbackCase{"IdeographicFullStop", u"\u3002", FW_NORMAL},
                      FallbackCase{"BoldFullWidthExclamation", u"\uFF01", FW_BOLD}),
    [](const auto& info) { return std::string(info.param.name); });

// Summed darkness of the ink, so that a heavier stroke counts more.
long darkness(const Ink& ink) {
    long sum = 0;
    // White adds 0 and black adds 255. One channel is enough for grey text.
    for (COLORREF c : ink.pixels) sum += 255 - GetGValue(c);
    return sum;
}

TEST_F(FontFallbackTest, BoldFallbackGlyphIsEmboldened) {
    useFont(kPrimaryFace);
    const Ink regular = drawn(u"\uFF01");
    const int regularWidth = extent(u"\uFF01");
    useFont(kPrimaryFace, FW_BOLD);
    const Ink bold = drawn(u"\uFF01");
    // Bold must be more than a quarter darker: if the regular glyph sums to 1000, bold has to
    // exceed 1250.
    EXPECT_GT(darkness(bold), darkness(regular) * 5 / 4);
    EXPECT_GE(extent(u"\uFF01"), regularWidth);
}

struct AdvanceCase {
    const char* name;
    const char16_t* text;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << c.name; }

class FallbackAdvanceTest : public FontFallbackTest,
                            public ::testing::WithParamInterface<AdvanceCase> {};

// A bar drawn after the text lands exactly where the text's extent says the text ends.
TEST_P(FallbackAdvanceTest, ExtentIsTheDrawnAdvance) {
    useFont(kPrimaryFace);
    const std::u16string text = GetParam().text;
    const Ink bar = drawn(u"|");
    const Ink after = drawn(text + u"|");
    ASSERT_FALSE(bar.pixels.empty());
    // The bar is the last thing drawn, so its right edge is the right edge of the ink. If the text
    // measures 30, that edge must move right by exactly 30.
    EXPECT_EQ(after.box.right, bar.box.right + extent(text));
    EXPECT_EQ(extent(text + u"|"), extent(text) + extent(u"|"));
}

INSTANTIATE_TEST_SUITE_P(Strings, FallbackAdvanceTest,
                         ::testing::Values(AdvanceCase{"FullWidthOnly", u"\uFF01\u3002"},
                                           AdvanceCase{"Mixed", u"Done\uFF01 Bye\u3002"},
                                           AdvanceCase{"Quotes", u"\u201Cfile\u201D\uFF01"},
                                           AdvanceCase{"MissingEverywhere", u"a\uE000b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontFallbackTest, WordBreakMeasuresFallbackCharacters) {
    useFont(kPrimaryFace);
    const std::u16string first = u"Update finished\uFF01";
    const std::u16string text = first + u" Please restart\u3002";
    // Exactly the width of the first sentence, so the line fits only if its full-width mark is
    // measured as extent measures it.
    const int width = extent(first);
    RECT measure{0, 0, width, 0};
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(DrawTextW(dc, text.c_str(), -1, &measure, DT_WORDBREAK | DT_CALCRECT),
              2 * tm.tmHeight);
    // The space at the break is not counted in the width of the line.
    EXPECT_EQ(measure.right, width);
    // A fresh rectangle is needed because DT_CALCRECT has overwritten the first one.
    RECT narrower{0, 0, width - 1, 0};
    EXPECT_GT(DrawTextW(dc, text.c_str(), -1, &narrower, DT_WORDBREAK | DT_CALCRECT),
              2 * tm.tmHeight)
        << "the first line must no longer fit one pixel narrower";
}

}  // namespace
